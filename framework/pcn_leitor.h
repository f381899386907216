#ifndef VORN_FRAMEWORK_PCN_LEITOR_H_
#define VORN_FRAMEWORK_PCN_LEITOR_H_

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "framework/pcn_conversao.h"
#include "framework/pcn_valor.h"
#include "platform/base/datetime.h"

namespace vorn {

// Reads values out of an XML text by searching tag texts, without building a
// document tree. A caller loads the whole text, cuts a group out of it with
// rExtrai (descending level by level) and reads that group's fields with
// rCampo, rAtributo and rCampoCNPJCPF.
//
// Group extraction remembers, per source level, how far it already skipped
// for a closing tag, so walking items 1, 2, 3, ... of a large text does not
// rescan the text from its start at every step.
class TLeitor {
 public:
  static constexpr int kNiveis = 11;

  TLeitor() = default;

  // The whole XML text being read.
  const std::string& Arquivo() const { return arquivo_; }
  void SetArquivo(std::string texto);

  // The text in which rCampo, rAtributo and rCampoCNPJCPF search; set by
  // rExtrai and free to be assigned by callers (Grupo = Arquivo()).
  std::string Grupo;

  // Loads a text file (UTF-8, or Windows-1252 when it is not valid UTF-8)
  // with every line followed by CR LF. Raises EFileError when the file
  // cannot be read.
  bool CarregarArquivo(const std::string& caminho);
  // Takes the stream's whole text unchanged.
  bool CarregarArquivo(std::istream& stream);

  // The item-th (1-based) group from <TagInicio ...> to the first following
  // </TagFim> in the text of level nivel - 1; stored as level nivel and as
  // Grupo. Empty (levels unchanged, Grupo empty) when the group, or an item
  // before it, is absent or not closed, or nivel is outside 1..10.
  std::string rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim = "",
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
  // Where the skipping of closing tags in one source level stopped last time.
  struct Salto {
    uint64_t versao = 0;  // version of the source text the offsets belong to
    std::string tag_fim;
    int itens = 0;       // closing tags skipped
    size_t posicao = 0;  // offset right after the last one skipped
  };

  std::string_view Nivel(int n) const;
  std::string_view TextoDoCampo(const std::string& TAG, const std::string& TAGparada) const;

  std::string arquivo_;
  // Level 0 is arquivo_; niveis_[0] stays unused.
  std::array<std::string, kNiveis> niveis_;
  // A version per level, changed whenever that level's text is replaced, so
  // that a remembered offset is never applied to another text.
  std::array<uint64_t, kNiveis> versoes_{};
  std::array<Salto, kNiveis> saltos_;
  uint64_t proxima_versao_ = 1;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_PCN_LEITOR_H_
