#ifndef VORN_FRAMEWORK_PCN_LEITOR_H_
#define VORN_FRAMEWORK_PCN_LEITOR_H_

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pcn_conversao.h"
#include "framework/pcn_valor.h"
#include "platform/base/datetime.h"

namespace vorn {

// Reads values out of an XML text by searching tag texts, without building a
// document tree. A caller loads the whole text, cuts a group out of it with
// rExtrai (descending level by level) and reads that group's fields with
// rCampo, rAtributo and rCampoCNPJCPF.
//
// The levels and the current group are views into one shared text, never
// copies of it: descending into a 20 MB answer costs no memory. A text the
// caller assigns to the group becomes a base of its own, unless it lies
// inside the loaded text (Grupo = Arquivo), which is then viewed, not copied.
//
// Group extraction remembers, per source level and closing tag, how far it
// already skipped and whether no closing tag follows, so walking items 1, 2,
// 3, ... of a large text never rescans it from the start, not even for a name
// that is absent. A long text gets an index of its tags at its first search,
// so finding a tag or a field costs the same in a 20 MB answer as in one
// invoice, and a name it does not hold is known absent at once.
class TLeitor {
 public:
  static constexpr int kNiveis = 11;

  TLeitor();
  ~TLeitor();
  // Copies would share the lazily built indexes.
  TLeitor(const TLeitor&) = delete;
  TLeitor& operator=(const TLeitor&) = delete;

  // The whole XML text being read.
  const std::string& Arquivo() const;
  void SetArquivo(std::string texto);

  // The text in which rCampo, rAtributo and rCampoCNPJCPF search; set by
  // rExtrai and free to be assigned by callers (SetGrupo(Arquivo())). The
  // view stays valid until the group and the levels move to another text.
  std::string_view Grupo() const { return grupo_.Texto(); }
  void SetGrupo(std::string_view texto);

  // Loads a text file (UTF-8, or Windows-1252 when it is not valid UTF-8)
  // with every line followed by CR LF. Raises EFileError when the file
  // cannot be read.
  bool CarregarArquivo(const std::string& caminho);
  // Takes the stream's whole text unchanged.
  bool CarregarArquivo(std::istream& stream);

  // The item-th (1-based) group from <TagInicio ...> to the first following
  // </TagFim> in the text of level nivel - 1; stored as level nivel and as
  // Grupo. Empty (levels unchanged, Grupo empty) when the group, or an item
  // before it, is absent or not closed, or nivel is outside 1..10. The
  // result is a view into the loaded text, valid as Grupo() is.
  std::string_view rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim = "",
                           int item = 1);

  // The field <TAG>...</TAG> of Grupo (tag letter case ignored), converted
  // by Tipo: text for tcStr/tcEsp, int64_t for tcInt, double for the decimal
  // types, TDateTime for the date and time types (zero when the field is
  // empty). A non-empty date that does not form a valid date raises
  // EConvertError; tcBoolStr, tcStrOrig and tcNumStr raise Exception.
  // A field preceded by <TAGparada> counts as absent.
  TValorCampo rCampo(TpcnTipoCampo Tipo, const std::string& TAG,
                     const std::string& TAGparada = "") const;

  // Typed forms of rCampo for the readers' many calls.
  std::string rCampoStr(const std::string& TAG, const std::string& TAGparada = "") const;
  std::string rCampoEsp(const std::string& TAG, const std::string& TAGparada = "") const;
  int64_t rCampoInt(const std::string& TAG, const std::string& TAGparada = "") const;
  double rCampoDec(const std::string& TAG, const std::string& TAGparada = "") const;
  // Tipo is one of the date and time types.
  TDateTime rCampoData(TpcnTipoCampo Tipo, const std::string& TAG,
                       const std::string& TAGparada = "") const;

  // The CNPJ field of Grupo, or its CPF field when the CNPJ is blank.
  std::string rCampoCNPJCPF(const std::string& TAGparada = "") const;

  // The value of attribute Atributo in Grupo, looked for after the first
  // occurrence of Tag when it occurs earlier; empty when absent.
  std::string rAtributo(const std::string& Atributo, const std::string& Tag = "") const;

  // 1-based position of the last (possibly overlapping) occurrence of SubStr
  // in S; 0 when absent.
  static size_t PosLast(std::string_view SubStr, std::string_view S);

 private:
  // A text held by the reader, with the index of its tags, built at its
  // first search when the text is long enough to be worth it.
  struct Base;
  // A part of a shared text. `id` names the text for as long as the program
  // runs (never reused), so remembered offsets are never applied to another.
  struct Trecho {
    std::shared_ptr<const Base> base;
    uint64_t id = 0;
    size_t inicio = 0;
    size_t tamanho = 0;
    std::string_view Texto() const;
    bool MesmoTexto(const Trecho& o) const {
      return id == o.id && inicio == o.inicio && tamanho == o.tamanho;
    }
  };
  // Where the skipping of one closing tag in one source level stopped.
  struct Salto {
    uint64_t id = 0;  // the source level's text and offsets
    size_t inicio = 0, tamanho = 0;
    std::string tag_fim;
    int itens = 0;          // closing tags skipped
    size_t posicao = 0;     // offset in the level right after the last one
    bool esgotado = false;  // no closing tag at or after posicao
  };

  static Trecho NovoTexto(std::string texto);
  Salto& SaltoDe(int nivel_fonte, const std::string& tag_fim);
  // First occurrence of `agulha` in the part [de, ate) of `t`, as an offset
  // in `t`; npos when absent.
  static size_t Procurar(const Trecho& t, std::string_view agulha, bool sem_caixa, size_t de = 0,
                         size_t ate = std::string_view::npos);
  std::string_view TextoDoCampo(const std::string& TAG, const std::string& TAGparada) const;

  // Level 0 is the loaded text; niveis_[0] stays unused.
  Trecho arquivo_;
  std::array<Trecho, kNiveis> niveis_;
  Trecho grupo_;
  std::array<std::vector<Salto>, kNiveis> saltos_;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_PCN_LEITOR_H_
