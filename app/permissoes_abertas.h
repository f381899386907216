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
// The program's folder itself where group or others may write it: a use
// file put there naming another machine refuses every start. Where another
// user owns it and only they may write it, the line says whose it is:
// start the program as them, or give the folder to the program's user when
// they do not run it.
//
// The settings file and the key file: each that shows read for group or
// others.
// A file's mode as a message gives it: "0644".
std::string ModoDoArquivo(unsigned mode);

// The line about the program's folder alone, empty when others may not
// write it: a start refused by a use file says it too.
std::string AvisoDaPastaDoPrograma(const std::string& pasta_programa);

std::vector<std::string> AvisosDePermissoes(const std::string& pasta_programa,
                                            const std::string& configuracao,
                                            const std::string& chave);

}  // namespace vorn

#endif  // VORN_APP_PERMISSOES_ABERTAS_H_
