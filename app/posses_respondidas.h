#ifndef VORN_APP_POSSES_RESPONDIDAS_H_
#define VORN_APP_POSSES_RESPONDIDAS_H_

#include <set>
#include <string>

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

// The record's file, in the work folder.
std::string ArquivoDeRespondidas(const std::string& pasta_programa);
// The line of the claim at `caminho` (not following a link); empty when it
// is gone.
std::string ChaveDaPosse(const std::string& caminho);
// The lines of the record, as `registro` takes them, the whole file. Raises
// EFileError, also for one too large to hold: a record that cannot be read
// whole must not read as empty, nor in part.
std::set<std::string> LerRespondidas(const std::string& pasta_programa);
// ChaveDaPosse of the claim at `caminho` when `registro` holds it, by its
// line or by one an earlier version wrote (its size, modification time to
// the nanosecond and name, the inode first in the oldest); else empty.
std::string ChaveRegistrada(const std::set<std::string>& registro, const std::string& caminho);
// Replaces the record, on disk when it returns; none when empty. Raises
// EFileError.
void GravarRespondidas(const std::string& pasta_programa, const std::set<std::string>& chaves);

// Records the entry at `caminho`, in the folder of a run that is gone, as
// answered, as a start does: for one whose result a run wrote and that it
// could not remove. `registro` is the record as read, and gets its line.
// Raises EFileError.
void RegistrarPosseRespondida(const std::string& pasta_programa, const std::string& caminho,
                              std::set<std::string>& registro);

}  // namespace vorn

#endif  // VORN_APP_POSSES_RESPONDIDAS_H_
