#include "golden_rps.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/writers/pnfs_nfse_w.h"

namespace vorn::teste {

void Configurar(TNFSeWClass& w, const ConfiguracaoEscritor& cfg) {
  w.Provedor = cfg.provedor;
  w.Prefixo3 = cfg.prefixo3;
  w.Prefixo4 = cfg.prefixo4;
  w.Identificador = cfg.identificador;
  w.QuebradeLinha = cfg.quebra_de_linha;
  w.URL = cfg.url;
  bool ok = false;
  w.VersaoNFSe = TextoParaVersaoNFSe(ok, cfg.versao_xml);
  w.DefTipos = cfg.def_tipos;
  w.ServicoEnviar = cfg.servico_enviar;
  w.VersaoDados = cfg.versao_dados;
  w.Ambiente = cfg.ambiente;
  w.Gerador.Opcoes.FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  w.Gerador.Opcoes.RetirarAcentos = true;
  w.Gerador.Opcoes.RetirarEspacos = true;
  w.Gerador.Opcoes.IdentarXML = false;
}

ResultadoEscrita Escrever(TNFSe& nfse, const ConfiguracaoEscritor& cfg) {
  TNFSeW facade(&nfse);
  facade.SetLayOutXML(LayoutPorProvedor(cfg.provedor));
  Configurar(facade.NFSeWClass(), cfg);
  ResultadoEscrita r;
  r.ok = facade.GerarXml();
  const TGerador& g = facade.NFSeWClass().Gerador;
  r.xml = g.ArquivoFormatoXML;
  for (int i = 0; i < g.ListaDeAlertas.Count(); ++i)
    r.alertas.push_back(g.ListaDeAlertas.Strings(i));
  r.id = nfse.InfID.ID;
  return r;
}

std::string LerArquivoTeste(const std::string& relativo) {
  std::ifstream in(std::string(VORN_TEST_DATA) + "/" + relativo, std::ios::binary);
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string texto = ss.str();
  if (!texto.empty() && texto.back() == '\n') texto.pop_back();
  return texto;
}

std::vector<std::string> LerAlertas(const std::string& relativo) {
  std::vector<std::string> alertas;
  std::istringstream in(LerArquivoTeste(relativo));
  for (std::string linha; std::getline(in, linha);) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (!linha.empty()) alertas.push_back(linha);
  }
  return alertas;
}

std::string ErroDeBoaFormacao(std::string_view xml) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return "sem contexto do libxml2";
  xmlDocPtr doc =
      xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), "rps.xml", "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string erro;
  // Only XML 1.0 well-formedness counts; namespace errors leave it set.
  if (doc == nullptr || !ctxt->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    erro = e != nullptr && e->message != nullptr ? e->message : "mal formado";
    if (erro.empty()) erro = "mal formado";
  }
  if (doc != nullptr) xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return erro;
}

bool AtivarLocaleComVirgula() {
  // glibc reads locales built outside the system folder through LOCPATH.
  const std::string pasta = std::string(VORN_TEST_TMP) + "/locales";
  const std::string destino = pasta + "/pt_BR.UTF-8";
  std::filesystem::create_directories(pasta);
  if (!std::filesystem::exists(destino + "/LC_NUMERIC")) {
    const std::string cmd = "localedef -i pt_BR -f UTF-8 '" + destino + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(destino + "/LC_NUMERIC")) {
      return false;
    }
  }
  setenv("LOCPATH", pasta.c_str(), 1);
  if (std::setlocale(LC_ALL, "pt_BR.UTF-8") == nullptr) return false;
  try {
    std::locale::global(std::locale("pt_BR.UTF-8"));
  } catch (const std::exception&) {
    std::setlocale(LC_ALL, "C");
    return false;
  }
  return true;
}

void DesativarLocaleComVirgula() {
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

void VerificarGolden(const CasoGolden& caso) {
  SCOPED_TRACE(caso.nome);
  const std::string esperado = LerArquivoTeste(caso.arquivo + ".xml");
  ASSERT_FALSE(esperado.empty()) << "golden ausente: " << caso.arquivo << ".xml";
  EXPECT_EQ(ErroDeBoaFormacao(esperado), "") << caso.arquivo << ".xml";
  const std::vector<std::string> alertas = LerAlertas(caso.arquivo + ".alertas");

  auto nfse = Modelo(caso.modelo);
  const ResultadoEscrita r = Escrever(*nfse, caso.cfg);
  EXPECT_EQ(r.xml, esperado);
  EXPECT_EQ(r.alertas, alertas);
  EXPECT_EQ(r.ok, alertas.empty());
  EXPECT_EQ(r.id, caso.id_esperado);
}

}  // namespace vorn::teste
