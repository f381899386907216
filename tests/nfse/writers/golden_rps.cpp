/*
 * Shared helpers for the writer tests. Configurar copies a ConfiguracaoEscritor onto a writer and
 * fixes the generator options. Escrever adds the layout choice and GerarXml, and gathers the XML,
 * alerts, result and Id. The file readers load goldens and expected alerts from the test data
 * folder, and ErroDeBoaFormacao checks XML with libxml2. VerificarGolden ties these together and
 * then calls VerificarMaximos, which rewrites the model's free texts to find each length limit by
 * watching the alert list.
 */
#include "golden_rps.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include <unistd.h>

#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/text.h"

namespace vorn::teste {

// The generator options are fixed here rather than taken from cfg. Goldens are compared byte for
// byte, so accent and space removal and the lack of indentation shape every expected file.
void Configurar(TNFSeWClass& w, const ConfiguracaoEscritor& cfg) {
  w.Provedor = cfg.provedor;
  w.Prefixo3 = cfg.prefixo3;
  w.Prefixo4 = cfg.prefixo4;
  w.Identificador = cfg.identificador;
  w.QuebradeLinha = cfg.quebra_de_linha;
  w.URL = cfg.url;
  bool ok = false;
  // The success flag of the conversion is discarded; whatever TextoParaVersaoNFSe returns becomes
  // the version.
  w.VersaoNFSe = TextoParaVersaoNFSe(ok, cfg.versao_xml);
  w.DefTipos = cfg.def_tipos;
  w.ServicoEnviar = cfg.servico_enviar;
  w.VersaoDados = cfg.versao_dados;
  w.Ambiente = cfg.ambiente;
  // The placeholders produce alerts such as "TAG:<LoteRps> ID:/ChvAcs() - Tamanho menor que o
  // mínimo permitido [***]."
  w.Gerador.Opcoes.FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  w.Gerador.Opcoes.RetirarAcentos = true;
  w.Gerador.Opcoes.RetirarEspacos = true;
  w.Gerador.Opcoes.IdentarXML = false;
}

ResultadoEscrita Escrever(TNFSe& nfse, const ConfiguracaoEscritor& cfg) {
  // The facade works on the caller's note, so a change the writer makes to InfID.ID is visible
  // there and copied into r.id.
  TNFSeW facade(&nfse);
  facade.SetLayOutXML(LayoutPorProvedor(cfg.provedor));
  Configurar(facade.NFSeWClass(), cfg);
  ResultadoEscrita r;
  // VerificarGolden requires this to be true exactly when the golden expects no alerts.
  r.ok = facade.GerarXml();
  const TGerador& g = facade.NFSeWClass().Gerador;
  r.xml = g.ArquivoFormatoXML;
  for (int i = 0; i < g.ListaDeAlertas.Count(); ++i)
    r.alertas.push_back(g.ListaDeAlertas.Strings(i));
  r.id = nfse.InfID.ID;
  return r;
}

std::string LerArquivoTeste(const std::string& relativo) {
  // The file is opened in binary so line ends come through unchanged. A missing file returns "",
  // which VerificarGolden reports as an absent golden.
  std::ifstream in(std::string(VORN_TEST_DATA) + "/" + relativo, std::ios::binary);
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string texto = ss.str();
  // Only one '\n' is dropped; a file ending in "\r\n" keeps its '\r'.
  if (!texto.empty() && texto.back() == '\n') texto.pop_back();
  return texto;
}

std::vector<std::string> LerAlertas(const std::string& relativo) {
  std::vector<std::string> alertas;
  std::istringstream in(LerArquivoTeste(relativo));
  for (std::string linha; std::getline(in, linha);) {
    // Strips a '\r' left by CRLF files, and skips blank lines, so a trailing empty line adds no
    // alert.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (!linha.empty()) alertas.push_back(linha);
  }
  return alertas;
}

std::string ErroDeBoaFormacao(std::string_view xml) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return "sem contexto do libxml2";
  // NONET keeps the parser off the network, and NOERROR and NOWARNING keep libxml2 from printing.
  // The problems stay on the context for xmlCtxtGetLastError.
  xmlDocPtr doc =
      xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), "rps.xml", "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string erro;
  // Only XML 1.0 well-formedness counts; namespace errors leave it set.
  if (doc == nullptr || !ctxt->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    erro = e != nullptr && e->message != nullptr ? e->message : "mal formado";
    // Covers an error whose message text is empty, so a failure never returns "" and look
    // well-formed.
    if (erro.empty()) erro = "mal formado";
  }
  // The document and the context are freed on every path, before the text is returned.
  if (doc != nullptr) xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return erro;
}

namespace {

// Comma decimal, dot thousands, groups of three: with grouping on, 1234567.5 prints as
// "1.234.567,5".
struct VirgulaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

}  // namespace

bool AtivarLocaleComVirgula() {
  // glibc reads locales built outside the system folder through LOCPATH.
  const std::string pasta = std::string(VORN_TEST_TMP) + "/locales";
  const std::string destino = pasta + "/pt_BR.UTF-8";
  std::filesystem::create_directories(pasta);
  // The locale is built only once per scratch folder; later calls just point LOCPATH at it.
  if (!std::filesystem::exists(destino)) {
    // Tests running side by side build it too: each builds in a folder of its
    // own and renames it into place, so none reads a locale half written.
    const std::string obra = pasta + "/.obra-" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::remove_all(obra, ec);
    // The output of localedef is discarded. The quotes around the path keep spaces in the scratch
    // folder intact.
    const std::string cmd = "localedef -i pt_BR -f UTF-8 '" + obra + "' >/dev/null 2>&1";
    // A nonzero exit still counts as built when LC_NUMERIC was written to the work folder.
    const bool feito =
        std::system(cmd.c_str()) == 0 || std::filesystem::exists(obra + "/LC_NUMERIC");
    // The rename fails quietly when another process already put its copy in place. The remove_all
    // that follows then clears the leftover work folder.
    if (feito) std::filesystem::rename(obra, destino, ec);
    std::filesystem::remove_all(obra, ec);
    // Whichever process won the rename, success depends only on the destination existing now.
    if (!std::filesystem::exists(destino)) return false;
  }
  // Overwrites any LOCPATH already set, so this folder is the one searched.
  setenv("LOCPATH", pasta.c_str(), 1);
  if (std::setlocale(LC_ALL, "pt_BR.UTF-8") == nullptr) return false;
  // The C++ side gets its comma from a facet of its own: a named std::locale
  // goes through the C library's newlocale, which keeps memory it never
  // frees when LOCPATH is set.
  std::locale::global(std::locale(std::locale::classic(), new VirgulaDecimal));
  return true;
}

// Resets the C++ global locale and then the C library's, undoing both steps of
// AtivarLocaleComVirgula.
void DesativarLocaleComVirgula() {
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

namespace {

// The free texts of the model that the writers take as they stand.
struct CampoTexto {
  const char* nome;
  // Each accessor returns a reference, so one entry both reads a field (its current length) and
  // writes it. The table's index is also the index into the size vectors of AlertasCom.
  std::string& (*campo)(TNFSe&);
};
const CampoTexto kCamposTexto[] = {
    {"Discriminacao", [](TNFSe& n) -> std::string& { return n.Servico.Discriminacao; }},
    {"OutrasInformacoes", [](TNFSe& n) -> std::string& { return n.OutrasInformacoes; }},
    {"Prestador.RazaoSocial",
     [](TNFSe& n) -> std::string& { return n.PrestadorServico.RazaoSocial; }},
    {"Prestador.NomeFantasia",
     [](TNFSe& n) -> std::string& { return n.PrestadorServico.NomeFantasia; }},
    {"Prestador.Endereco",
     [](TNFSe& n) -> std::string& { return n.PrestadorServico.Endereco.Endereco; }},
    {"Prestador.Complemento",
     [](TNFSe& n) -> std::string& { return n.PrestadorServico.Endereco.Complemento; }},
    {"Prestador.Bairro",
     [](TNFSe& n) -> std::string& { return n.PrestadorServico.Endereco.Bairro; }},
    {"Tomador.RazaoSocial", [](TNFSe& n) -> std::string& { return n.Tomador.RazaoSocial; }},
    {"Tomador.Endereco", [](TNFSe& n) -> std::string& { return n.Tomador.Endereco.Endereco; }},
    {"Tomador.Complemento",
     [](TNFSe& n) -> std::string& { return n.Tomador.Endereco.Complemento; }},
    {"Tomador.Bairro", [](TNFSe& n) -> std::string& { return n.Tomador.Endereco.Bairro; }},
    {"Tomador.Email", [](TNFSe& n) -> std::string& { return n.Tomador.Contato.Email; }},
    {"Intermediario.RazaoSocial",
     [](TNFSe& n) -> std::string& { return n.IntermediarioServico.RazaoSocial; }},
};

// `tamanho` code points of `padrao` repeated.
std::string Texto(std::string_view padrao, size_t tamanho) {
  // The loop appends whole copies until at least tamanho code points are present, and Utf8Left
  // trims the excess. For "Çé&x<" and 12, three copies give 15, cut to 12. An empty pattern would
  // never grow the text.
  const size_t por_vez = Utf8Length(padrao);
  std::string t;
  for (size_t n = 0; n < tamanho; n += por_vez) t += padrao;
  return Utf8Left(t, tamanho);
}

// Every call builds a fresh model, so probes never see each other's edits. Only the alerts of the
// run are returned.
std::vector<std::string> AlertasCom(const CasoGolden& caso, const std::vector<size_t>& tamanhos,
                                    std::string_view padrao) {
  auto nfse = Modelo(caso.modelo);
  for (size_t i = 0; i < tamanhos.size(); ++i) {
    // A size of zero leaves the field as the model has it. This is also why the empty pattern
    // passed for the base run never reaches Texto.
    if (tamanhos[i] > 0) kCamposTexto[i].campo(*nfse) = Texto(padrao, tamanhos[i]);
  }
  return Escrever(*nfse, caso.cfg).alertas;
}

}  // namespace

// Each free text of the golden's model at the longest length its layout
// takes: found one text at a time with plain letters, then checked all at
// once with accented and escaped characters, which must count as one each.
void VerificarMaximos(const CasoGolden& caso) {
  SCOPED_TRACE(caso.nome + " at maximum lengths");
  // Ceiling of the search: a field that still fits at this length is treated as having no limit.
  constexpr size_t kTeto = 4096;
  const std::vector<size_t> nenhum(std::size(kCamposTexto), 0);
  // Alerts of the untouched model; a length fits when the run's alerts are exactly these.
  const std::vector<std::string> base = AlertasCom(caso, nenhum, "");
  std::vector<size_t> maximos = nenhum;
  for (size_t i = 0; i < std::size(kCamposTexto); ++i) {
    auto modelo = Modelo(caso.modelo);
    const size_t atual = Utf8Length(kCamposTexto[i].campo(*modelo));
    if (atual == 0) continue;  // a text the model leaves empty stays so
    auto cabe = [&](size_t n) {
      std::vector<size_t> t = nenhum;
      t[i] = n;
      return AlertasCom(caso, t, "x") == base;
    };
    // Probing needs a field that fits at its current length but not at the ceiling. A field that
    // already alerts at its current length is skipped as well.
    if (!cabe(atual) || cabe(kTeto)) continue;  // no limit of its own
    // Invariant: cabe_ate always fits and passa never does. For a current length of 10 and a limit
    // of 60, the midpoints 2053, 1031 and on narrow down until cabe_ate is 60 and passa is 61.
    size_t cabe_ate = atual, passa = kTeto;
    while (passa - cabe_ate > 1) {
      const size_t meio = cabe_ate + (passa - cabe_ate) / 2;
      (cabe(meio) ? cabe_ate : passa) = meio;
    }
    maximos[i] = cabe_ate;
  }
  // All maxima are applied together, so any alert from fields acting together also fails this
  // check.
  EXPECT_EQ(AlertasCom(caso, maximos, "Çé&x<"), base);
}

void VerificarGolden(const CasoGolden& caso) {
  SCOPED_TRACE(caso.nome);
  const std::string esperado = LerArquivoTeste(caso.arquivo + ".xml");
  // ASSERT stops only this helper, and the gtest trace keeps the case name.
  ASSERT_FALSE(esperado.empty()) << "golden ausente: " << caso.arquivo << ".xml";
  // The golden itself must parse, so a typo in the expected file fails here rather than as a text
  // mismatch.
  EXPECT_EQ(ErroDeBoaFormacao(esperado), "") << caso.arquivo << ".xml";
  const std::vector<std::string> alertas = LerAlertas(caso.arquivo + ".alertas");

  auto nfse = Modelo(caso.modelo);
  const ResultadoEscrita r = Escrever(*nfse, caso.cfg);
  EXPECT_EQ(r.xml, esperado);
  EXPECT_EQ(r.alertas, alertas);
  EXPECT_EQ(r.ok, alertas.empty());
  EXPECT_EQ(r.id, caso.id_esperado);
  // Runs after the comparisons, so a golden mismatch is still reported before the long probe.
  VerificarMaximos(caso);
}

}  // namespace vorn::teste
