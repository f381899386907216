#ifndef VORN_APP_PERMISSOES_ABERTAS_H_
#define VORN_APP_PERMISSOES_ABERTAS_H_

#include <string>
#include <vector>

namespace vorn {

// What a start says, before any trigger, of what lets other users in where
// the program keeps its records and secrets. Nothing here stops the run: it
// can work, and each line says what the office sets.
//
// The program's folder and XML/ANDAMENTO: where the program's own new
// files show write for group or others whatever mode it gives them (a CIFS
// mount with file_mode=0777 or 0664, any mount that shows every file so),
// the claims a killed run leaves there are doubts, never sent. Said once
// per file system. The look also tells the trust unit whom the program's
// own files belong to there (a share that maps users), before any claim
// there is read.
//
// `segredos` (the settings, the key file): each that shows read for group
// or others.
std::vector<std::string> AvisosDePermissoes(const std::string& pasta_programa,
                                            const std::vector<std::string>& segredos);

}  // namespace vorn

#endif  // VORN_APP_PERMISSOES_ABERTAS_H_
