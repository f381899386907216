/*
 * Golden-file tests of the ABRASF 1 writer. Each CasoGolden row gives a name, the writer settings,
 * the model modifiers, a golden file path and an expected Id, and VerificarGolden writes the note
 * and compares it with that file. The helpers below are the modifiers peculiar to these rows.
 */
#include <gtest/gtest.h>

#include "golden_rps.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// prefixo4 defaults to empty and identificador to "Id"; the Betha row without identifier passes ""
// to drop the attribute.
ConfiguracaoEscritor Cfg(TnfseProvedor provedor, std::string prefixo4 = "",
                         std::string identificador = "Id") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  cfg.prefixo4 = std::move(prefixo4);
  cfg.identificador = std::move(identificador);
  return cfg;
}

// Blanks the number, series, date, provider CNPJ and description, and gives the taker 12 digits,
// which fits neither an 11-digit CPF nor a 14-digit CNPJ. Its row expects an empty Id and a golden
// file holding the resulting alerts.
void Incompleto(TNFSe& n) {
  n.IdentificacaoRps.Numero = "";
  n.IdentificacaoRps.Serie = "";
  n.DataEmissao = TDateTime();
  n.Prestador.Cnpj = "";
  n.Servico.Discriminacao = "";
  n.Tomador.IdentificacaoTomador.CpfCnpj = "123456789012";
}

// NFSeBrasil writes raw 500 (0.05) times 100 as 5.00, and keeps the dash of "12-3" in the InfRps
// attribute.
void NumeroComTracoAliquotaFracao(TNFSe& n) {
  n.IdentificacaoRps.Numero = "12-3";
  n.Servico.Valores.Aliquota = Currency::FromRaw(500);  // 0.05
}

void InscricaoEstadualTomador(TNFSe& n) {
  n.Tomador.IdentificacaoTomador.InscricaoEstadual = "110042490114";
}

const CasoGolden kCasos[] = {
    {"ABRASFv1, CNPJ taker",
     Cfg(proABRASFv1),
     {ComTomadorCnpj},
     "abrasf_v1/abrasfv1_tomador_cnpj",
     "123A1"},
    {"ABRASFv1, missing and short values",
     Cfg(proABRASFv1),
     {ComTomadorCnpj, Incompleto},
     "abrasf_v1/abrasfv1_alertas",
     ""},
    {"GINFES, CPF taker, deductions, cancelled replacing 122",
     Cfg(proGINFES),
     {ComTomadorCpf, ComDeducoes, Cancelado},
     "abrasf_v1/ginfes_tomador_cpf_cancelado",
     "123A1"},
    {"ISSNET with prefix tc:, foreign taker",
     Cfg(proISSNET, "tc:"),
     {ComTomadorEstrangeiro},
     "abrasf_v1/issnet_tomador_estrangeiro",
     "123A1"},
    {"NFSeBrasil, intermediary, raw number in InfRps",
     Cfg(proNFSeBrasil),
     {ComTomadorCnpj, ComIntermediario, NumeroComTracoAliquotaFracao},
     "abrasf_v1/nfsebrasil_intermediario",
     "123A1"},
    {"SimplISS with prefix sis:, three items",
     Cfg(proSimplISS, "sis:"),
     {ComTomadorCnpj, InscricaoEstadualTomador, ComItens(3)},
     "abrasf_v1/simpliss_tres_itens",
     "123A1"},
    {"Betha, instalments, construction, ISS withheld",
     Cfg(proBetha),
     {ComTomadorCnpj, ComParcelas(2), ComConstrucaoCivil, ComIssRetido},
     "abrasf_v1/betha_parcelas_obra",
     "123A1"},
    {"Betha, no taker, no identifier, cash",
     Cfg(proBetha, "", ""),
     {},
     "abrasf_v1/betha_sem_tomador",
     "123A1"},
    {"Publica, instalments, Simples opt-in",
     Cfg(proPublica),
     {ComTomadorCpf, ComParcelas(2), OptanteSimples},
     "abrasf_v1/publica_parcelas_simples",
     "123A1"},
};

TEST(AbrasfV1Golden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

}  // namespace
}  // namespace vorn::teste
