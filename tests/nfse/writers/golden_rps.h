#ifndef VORN_TESTS_NFSE_WRITERS_GOLDEN_RPS_H_
#define VORN_TESTS_NFSE_WRITERS_GOLDEN_RPS_H_

#include <string>
#include <string_view>
#include <vector>

#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/writers/pnfs_nfse_w_class.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {

// What the note's generation takes from the provider definition and the
// configuration before it writes. The defaults are those of every golden
// unless a case says otherwise.
struct ConfiguracaoEscritor {
  TnfseProvedor provedor = TnfseProvedor::proNenhum;
  std::string prefixo4;
  std::string identificador = "Id";
  std::string url = "http://www.exemplo.gov.br/nfse";
  std::string def_tipos = "tipos.xsd";
  std::string servico_enviar = "envio.xsd";
  std::string quebra_de_linha = "|";
  std::string versao_xml = "1.00";
  std::string versao_dados = "1.0";
  std::string prefixo3;
  TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taHomologacao;
};

struct ResultadoEscrita {
  bool ok = false;
  std::string xml;
  std::vector<std::string> alertas;
  std::string id;  // NFSe.InfID.ID after the run
};

// Sets every caller property on a writer, as the note's generation does.
void Configurar(TNFSeWClass& escritor, const ConfiguracaoEscritor& cfg);

// The caller's protocol: layout from the provider, properties, GerarXml.
ResultadoEscrita Escrever(TNFSe& nfse, const ConfiguracaoEscritor& cfg);

// A file under the test data folder; one final line break is dropped, so a
// golden may end with a newline.
std::string LerArquivoTeste(const std::string& relativo);
// Expected alerts: one per line; a missing or empty file means none.
std::vector<std::string> LerAlertas(const std::string& relativo);

// Empty when the text is well-formed XML 1.0, else libxml2's complaint.
// Namespace declarations are not checked: a prefix may be left undeclared.
std::string ErroDeBoaFormacao(std::string_view xml);

// Puts a comma-decimal locale (pt_BR) in force for the whole process, built
// in the scratch folder when the system has none; false when it cannot be.
// DesativarLocaleComVirgula goes back to the classic locale.
bool AtivarLocaleComVirgula();
void DesativarLocaleComVirgula();

// One golden: a model, a writer configuration, and the files that hold the
// hand-derived XML (<arquivo>.xml) and alerts (<arquivo>.alertas).
struct CasoGolden {
  std::string nome;
  ConfiguracaoEscritor cfg;
  std::vector<Modificador> modelo;
  std::string arquivo;      // relative to the test data folder, no extension
  std::string id_esperado;  // NFSe.InfID.ID the run must leave behind
};

// Checks the golden file itself for well-formedness, then the writer's XML,
// alerts, result and RPS Id against it (gtest expectations).
void VerificarGolden(const CasoGolden& caso);

}  // namespace vorn::teste

#endif  // VORN_TESTS_NFSE_WRITERS_GOLDEN_RPS_H_
