#ifndef VORN_APP_POSSES_RESPONDIDAS_H_
#define VORN_APP_POSSES_RESPONDIDAS_H_

#include <set>
#include <string>

namespace vorn {

// The record of the claims of gone runs whose result was written while the
// program could not take them (the folder of a run of another user): a run
// that takes one over later only removes it, and no start answers it again.
// One line each, the claim told by what a change of its owner and a move of
// the program's folder to another disk keep (its size, modification time
// and name; not its inode nor the device, which a share may get anew at each
// mount).

// The record's file, in the work folder.
std::string ArquivoDeRespondidas(const std::string& pasta_programa);
// The line of the claim at `caminho` (not following a link); empty when it
// is gone.
std::string ChaveDaPosse(const std::string& caminho);
// The lines of the record; an earlier version's (the inode first) read as
// this one's. Raises EFileError: a record that cannot be read must not read
// as empty.
std::set<std::string> LerRespondidas(const std::string& pasta_programa);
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
