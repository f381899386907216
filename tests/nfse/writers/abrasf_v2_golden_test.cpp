#include <gtest/gtest.h>

#include "golden_rps.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

ConfiguracaoEscritor Cfg(TnfseProvedor provedor, std::string prefixo4 = "",
                         std::string versao_dados = "1.0") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  cfg.prefixo4 = std::move(prefixo4);
  cfg.versao_xml = "2.00";
  cfg.versao_dados = std::move(versao_dados);
  return cfg;
}

Currency Reais(int64_t inteiro) { return Currency::FromInt(inteiro); }

void CompetenciaLocal(TNFSe& n) { n.Competencia = "01/03/2024"; }
// As the invoice reader stores a date-time competence.
void CompetenciaDataHoraLocal(TNFSe& n) { n.Competencia = "01/03/2024 00:00:00"; }
void RazaoSocialPrestador(TNFSe& n) { n.PrestadorServico.RazaoSocial = "Vorn Sistemas"; }

void TelefoneSigep(TNFSe& n) {
  n.Tomador.Endereco.TipoLogradouro = "Rua";
  n.Tomador.Contato.DDD = "11";
  n.Tomador.Contato.TipoTelefone = "CO";
}

void LinhasDeServico(TNFSe& n) {
  auto& a = n.Servico.ItemServico.New();
  a.ValorServicos = Reais(1000);
  a.ValorIss = Reais(50);
  a.Aliquota = Reais(5);
  a.BaseCalculo = Reais(1000);
  a.Discriminacao = "Licença;anual";
  auto& b = n.Servico.ItemServico.New();
  b.ValorServicos = Reais(500);
  b.ValorIss = Reais(25);
  b.Aliquota = Reais(5);
  b.BaseCalculo = Reais(500);
  b.Discriminacao = "Suporte";
}

void PaisDoTomador(TNFSe& n) { n.Tomador.Endereco.CodigoPais = 249; }
void TomadorNacional(TNFSe& n) { n.Tomador.TomadorExterior = TnfseSimNao::snNao; }

const CasoGolden kCasos[] = {
    {"ABRASFv2 with prefix ns4:, CNPJ taker",
     Cfg(proABRASFv2, "ns4:"),
     {ComTomadorCnpj},
     "abrasf_v2/abrasfv2_ns4_tomador_cnpj",
     "123A1"},
    {"WebISSv2, CPF taker, deductions, cancelled, local competence",
     Cfg(proWebISSv2),
     {ComTomadorCpf, ComDeducoes, Cancelado, CompetenciaLocal},
     "abrasf_v2/webissv2_cpf_cancelado",
     "123A1"},
    {"Tecnos without taker, stored date-time competence",
     Cfg(ProTecnos),
     {CompetenciaDataHoraLocal, RazaoSocialPrestador},
     "abrasf_v2/tecnos_sem_tomador",
     "1112223330001810000000000000123"},
    {"Sigep, CNPJ taker with telephone details",
     Cfg(proSigep),
     {ComTomadorCnpj, TelefoneSigep},
     "abrasf_v2/sigep_tomador_cnpj",
     ""},
    {"fintelISS, two service lines, data version 2.01",
     Cfg(profintelISS, "", "2.01"),
     {ComTomadorCnpj, LinhasDeServico},
     "abrasf_v2/fintel_iss_lista_servicos",
     "123A1"},
    {"Pronimv2, foreign taker, decimals suppressed",
     Cfg(proPronimv2),
     {ComTomadorEstrangeiro, PaisDoTomador},
     "abrasf_v2/pronimv2_tomador_estrangeiro",
     ""},
    {"Virtual with an intermediary",
     Cfg(proVirtual),
     {ComTomadorCnpj, ComIntermediario},
     "abrasf_v2/virtual_intermediario",
     ""},
    {"iiBrasilv2, CNPJ taker",
     Cfg(proiiBrasilv2),
     {ComTomadorCnpj, TomadorNacional},
     "abrasf_v2/iibrasilv2_tomador_cnpj",
     "123A1"},
};

TEST(AbrasfV2Golden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

}  // namespace
}  // namespace vorn::teste
