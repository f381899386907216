#ifndef VORN_APP_POSSES_RESPONDIDAS_H_
#define VORN_APP_POSSES_RESPONDIDAS_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"

namespace vorn {

// The record of the claims of gone runs whose result was written while the
// program could not take them (the folder of a run of another user): a run
// that takes one over later only removes it, and no start answers it again.
// One line each, the claim told by what a move, a copy and a restore of the
// program's folder keep and no two claims share: the name of the folder it
// was left in (a run's names its pid, start and boot) and its own. Not by
// its times, which a restore may keep to the second and a copy may give two
// triggers alike, nor its inode or device.
// So a claim's line names its place, and changes when the claim moves to
// another folder: an answered claim is removed where it lies, never moved,
// or a run killed between the move and the removal would leave a claim no
// line names, which the next start would send.

// The lines of the record as the program holds them: the file's text once,
// as read, with a sorted index of its lines, and the lines added since. A
// set of strings would take about twice the file, which may hold millions.
class Respondidas {
 public:
  Respondidas() = default;

  // Whether it holds the line `chave`; a line of the oldest version is held
  // without the inode it starts with.
  bool Contem(std::string_view chave) const;
  // The number of different lines.
  size_t Quantas() const { return distintas_ + novas_.size(); }
  // Adds the line `chave`; false when it was there.
  bool Adicionar(const std::string& chave);
  // The same lines, in whatever order and form.
  bool operator==(const Respondidas& outro) const;
  // Why the file at the record's name was not taken, its lines none of
  // these (a link, never followed, a FIFO or the like, never opened, or a
  // file another user could have written: see LerRespondidas); empty when
  // it was, or there was none.
  const std::string& Desconsiderado() const { return desconsiderado_; }

 private:
  friend Respondidas LerRespondidas(const std::string& pasta_programa);
  friend void GravarRespondidas(const std::string& pasta_programa, const Respondidas& registro);
  friend void RegistrarPosseRespondida(const std::string& pasta_programa,
                                       const std::string& caminho, Respondidas& registro);
  friend void ReverRespondidas(const std::string& pasta_programa,
                               std::optional<Respondidas>& registro);

  // The record whose file holds `texto`, of kMaximoRespondidas at most.
  explicit Respondidas(std::string texto);
  // The line at `inicio` in `texto_`, its oldest version's inode skipped.
  std::string_view Linha(uint32_t inicio) const;

  std::string texto_;
  // Where each line of `texto_` starts (past the oldest version's inode),
  // sorted by the line.
  std::vector<uint32_t> linhas_;
  size_t distintas_ = 0;
  // Lines added since the read, none of them in `texto_`.
  std::set<std::string, std::less<>> novas_;
  // The file's state when this was read from it or last written to it by
  // this process: while the file stays so, this is what it holds. The
  // identity of the entry at its name (a link taken as itself); empty for
  // no file; none when it cannot be told.
  std::optional<std::vector<FileIdentity>> identidade_;
  std::string desconsiderado_;
};

// A record that can be read but is larger than the program reads.
class ERespondidasGrandes : public EFileError {
 public:
  ERespondidasGrandes(const std::string& mensagem, long long tamanho)
      : EFileError(mensagem), tamanho_(tamanho) {}
  const char* ClassName() const override { return "ERespondidasGrandes"; }
  // The size found, in bytes.
  long long Tamanho() const { return tamanho_; }

 private:
  long long tamanho_;
};

// The largest record the program reads, in bytes. Far beyond what any
// office leaves (some 9,000 claims a MB): past it the record is refused
// whole, never read in part.
inline constexpr size_t kMaximoRespondidas = size_t{256} << 20;

// The record's file, in the work folder.
std::string ArquivoDeRespondidas(const std::string& pasta_programa);
// The line of the claim at `caminho` (not following a link); empty when it
// is gone.
std::string ChaveDaPosse(const std::string& caminho);
// The record, the whole file. Raises EFileError, also for one too large to
// hold (ERespondidasGrandes): a record that cannot be read whole must not
// read as empty, nor in part. What no one but the program's user or root
// can have made is not the record, and none of its lines drops a claim: a
// link (never followed), a FIFO, a device or a socket (never opened), a
// file WrittenByProgramOnly does not hold for. It reads as no record, with
// Desconsiderado() saying why, and the next GravarRespondidas puts the
// program's own in its place.
Respondidas LerRespondidas(const std::string& pasta_programa);
// `registro` made what the file holds now: kept while the file is as it was
// when `registro` was read from it or written to it (FileIdentityOf), else
// read again, so that a run does not read an unchanged record at every
// pass.
// Raises EFileError as LerRespondidas does, `registro` left empty then.
void ReverRespondidas(const std::string& pasta_programa, std::optional<Respondidas>& registro);
// ChaveDaPosse of the claim at `caminho` when `registro` holds it, by its
// line or by one an earlier version wrote (its size, modification time to
// the nanosecond and name, the inode first in the oldest); else empty.
std::string ChaveRegistrada(const Respondidas& registro, const std::string& caminho);
// Replaces the record with the lines of `registro`, a file of the
// program's own (FileMode::kOwn) in place of whatever stood at its name,
// never written through a link; on disk when it returns; none when it has
// none. Raises EFileError.
void GravarRespondidas(const std::string& pasta_programa, const Respondidas& registro);

// What the program says of a record not taken, `por_que` being its
// Desconsiderado().
std::string MensagemDeRegistroDesconsiderado(const std::string& pasta_programa,
                                             const std::string& por_que);

// Records the entry at `caminho`, in the folder of a run that is gone, as
// answered, as a start does: for one whose result a run wrote and that it
// could not remove. `registro` is the record as read, and gets its line.
// Raises EFileError.
void RegistrarPosseRespondida(const std::string& pasta_programa, const std::string& caminho,
                              Respondidas& registro);

}  // namespace vorn

#endif  // VORN_APP_POSSES_RESPONDIDAS_H_
