#ifndef VORN_REPORT_DANFSE_DESCRICOES_H_
#define VORN_REPORT_DANFSE_DESCRICOES_H_

#include <string>

#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

// The texts the invoice report prints for the note's enumerations, as the
// providers' code lists word them (numbers, accents and slips included). A
// value without a text, or outside its enumeration, gives the empty text.

// The provider matters only for the 511 nature.
std::string DescricaoNaturezaOperacao(TnfseNaturezaOperacao t, TnfseProvedor AProvedor);
std::string DescricaoRegimeEspecialTributacao(TnfseRegimeEspecialTributacao t);
std::string DescricaoExigibilidadeISS(TnfseExigibilidadeISS t);
// Whether the tax is withheld.
std::string DescricaoSituacaoTributaria(TnfseSituacaoTributaria t);
std::string DescricaoSimNao(TnfseSimNao t);

}  // namespace vorn

#endif  // VORN_REPORT_DANFSE_DESCRICOES_H_
