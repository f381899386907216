#ifndef VORN_NFSE_READERS_PNFS_RET_PREPARACAO_H_
#define VORN_NFSE_READERS_PNFS_RET_PREPARACAO_H_

#include <string>
#include <string_view>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

// The preparation every answer reader runs before reading by tag name.
// IssCuritiba answers keep their prefixes and lose only the namespace
// declarations; every other answer loses its tags' prefixes (and the
// provider's own tokens), the xml:lang attribute unless `remover_xml_lang`
// is false, and the namespace declarations. Never raises.
std::string PrepararResposta(std::string_view resposta, TnfseProvedor provedor,
                             bool remover_xml_lang = true);

// Prepares leitor.Arquivo() in place and points Grupo at the whole prepared
// text, so a field read before any extraction searches the whole answer.
void PrepararLeitor(TLeitor& leitor, TnfseProvedor provedor, bool remover_xml_lang = true);

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_PREPARACAO_H_
