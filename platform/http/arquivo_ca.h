#ifndef VORN_PLATFORM_HTTP_ARQUIVO_CA_H_
#define VORN_PLATFORM_HTTP_ARQUIVO_CA_H_

#include <string>

#include "platform/base/text.h"
#include "platform/base/trust.h"

namespace vorn::platform {

// The settings' CA file decides which servers the run trusts, so it counts
// only where no one but the program's user or root could have put it: its
// own (trust.h), written by no one else, in a folder no one else may write
// (where another could rename their own file over it). The system's bundle
// is trusted as the system keeps it.

// The program's folder, where its settings file lies. A CA file there is
// the settings file's peer: whoever owns or may write that folder chooses
// the settings, and with them the CA file, already, so its owner counts as
// the program's for it and its folder's write bits are said by the start's
// lines on the program's folder, not refused here.
void PastaDaConfiguracao(const std::string& pasta);

// Why the CA file at `arquivo`, whose owner as opened is `dono`, is not
// trusted, in the office's words ("é de outro usuário (ana)", "fica numa
// pasta que o grupo ou outros podem alterar"); empty when it is.
std::string CaAlheio(const std::string& arquivo, const FileOwner& dono);

// The CA file at `arquivo` read whole, its trust (CaAlheio) told by the
// file opened: `por_que` non-empty and nothing returned when it is not
// trusted. Raises EFileError when it cannot be read.
Bytes LerArquivoCa(const std::string& arquivo, std::string& por_que);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_HTTP_ARQUIVO_CA_H_
