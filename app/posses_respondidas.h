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

// The record's file, in the work folder.
std::string ArquivoDeRespondidas(const std::string& pasta_programa);
// The line of the claim at `caminho` (not following a link); empty when it
// is gone.
std::string ChaveDaPosse(const std::string& caminho);
// The lines of the record, as `registro` takes them. Raises EFileError: a
// record that cannot be read must not read as empty.
std::set<std::string> LerRespondidas(const std::string& pasta_programa);
// ChaveDaPosse of the claim at `caminho` when `registro` holds it, by its
// line or by one an earlier version wrote (its size, modification time to
// the nanosecond and name, the inode first in the oldest); else empty.
std::string ChaveRegistrada(const std::set<std::string>& registro, const std::string& caminho);
// Replaces the record, on disk when it returns; none when empty. Raises
// EFileError.
void GravarRespondidas(const std::string& pasta_programa, const std::set<std::string>& chaves);

// Whether the claim at `caminho`, in the folder of a run that is gone, is
// one whose result a start already wrote: a run that may take it over later
// (its folder given to the program's user) only removes it, for the office
// was told what became of it, and a trigger it asked to drop again would
// otherwise be sent twice.
bool PosseRespondida(const std::string& pasta_programa, const std::string& caminho);
// Records the entry at `caminho`, in the folder of a run that is gone, as
// answered, as a start does: for one whose result a run wrote and that it
// could not remove. Raises EFileError.
void RegistrarPosseRespondida(const std::string& pasta_programa, const std::string& caminho);

}  // namespace vorn

#endif  // VORN_APP_POSSES_RESPONDIDAS_H_
