// Every request of every provider, as it leaves: well formed under the
// namespace rules, and with no namespace declared empty.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/vorn_dfe_util.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/services/pnfs_nfse_cancelar.h"
#include "nfse/services/pnfs_nfse_consultas.h"
#include "nfse/services/pnfs_nfse_envios.h"
#include "nfse/services/vorn_nfse_fluxo.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "platform/xml/xml_bem_formado.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/support/nota_teste.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using testing::ComponenteCom;
using testing::Mensagem;
using testing::PastaNova;

constexpr const char* kNameSpaceExemplo = "http://www.exemplo.gov.br/nfse";
// Every request signed, so a refusal shows that nothing was.
constexpr const char* kAssinar = "[Assinar]\nLote=1\nCancelar=1\nSubstituir=1\nConsSit=1\n";

struct Provedor {
  P valor;
  std::string nome;  // as the municipality file names it
};

// Every provider but none, from the table of names the model tests keep.
std::vector<Provedor> TodosOsProvedores() {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/tests/nfse/model/data/provedores.tsv");
  std::vector<Provedor> todos;
  for (std::string linha; std::getline(in, linha);) {
    if (linha.empty() || linha[0] == '#') continue;
    std::istringstream campos(linha);
    std::string ordinal, valor, nome;
    std::getline(campos, ordinal, '\t');
    std::getline(campos, valor, '\t');
    std::getline(campos, nome, '\t');
    bool ok = false;
    const P p = TextoParaProvedor(ok, nome);
    if (ok && p != P::proNenhum) todos.push_back({p, nome});
  }
  return todos;
}

std::string TextoVersao(TVersaoNFSe v) {
  switch (v) {
    case TVersaoNFSe::ve110:
      return "1.10";
    case TVersaoNFSe::ve200:
      return "2.00";
    default:
      return "1.00";
  }
}

// The version a provider's definition declares, which the RPS joins follow:
// its own, but for the ABRASF 2 writers at version 1 and CONAM, whose RPS
// join as version 2's, and NFSeBrasil, whose RPS join as version 1's.
std::string VersaoDaDefinicao(P p) {
  if (p == P::proNFSeBrasil) return "1.00";
  if (p == P::proCONAM || LayoutPorProvedor(p) == TLayOutXML::loABRASFv2) return "2.00";
  return TextoVersao(VersaoPorProvedor(p));
}

// A definition with every operation offered, the data namespace `ns`, and
// each body sent in `envelope` (as it is by default).
std::string DefinicaoCompleta(P p, const std::string& ns, const std::string& extra,
                              const std::string& envelope = "%DadosMsg%") {
  std::string d =
      "[Geral]\nIdentificador=Id\n[XML]\nVersaoXML=" + VersaoDaDefinicao(p) +
      "\nVersaoDados=" + VersaoDaDefinicao(p) + "\nNameSpace=" + ns +
      "\n[Schemas]\nValidar=0\nServicoEnviar=servico_enviar_lote_rps_envio.xsd\n"
      "ServicoConSit=servico_consultar_situacao_lote_rps_envio.xsd\n"
      "ServicoConLot=servico_consultar_lote_rps_envio.xsd\n"
      "ServicoConRps=servico_consultar_nfse_rps_envio.xsd\n"
      "ServicoConNfse=servico_consultar_nfse_envio.xsd\n"
      "ServicoCancelar=servico_cancelar_nfse_envio.xsd\nServicoGerar=servico_gerar_nfse.xsd\n"
      "ServicoEnviarSincrono=servico_enviar_lote_rps_sincrono.xsd\n"
      "ServicoSubstituir=servico_substituir_nfse.xsd\n"
      "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[URL_H]\n"
      "RecepcaoLoteRPS=https://hom.exemplo/ws\n";
  for (const char* secao : {"Recepcionar", "ConsSit", "ConsLote", "ConsNFSeRps", "ConsNFSe",
                            "Cancelar", "Gerar", "RecSincrono", "Substituir"})
    d += std::string("[") + secao + "]\nTexto1=" + envelope + "\n";
  return d + extra;
}

using Documento = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// The request parsed namespace-aware inside a neutral element (a body of
// several elements is another matter); `erro_ns` gets a namespace error,
// `bem_formado` tells the rest of the structure apart.
Documento Interpretar(const std::string& requisicao, std::string& erro_ns,
                      bool* bem_formado = nullptr) {
  const std::string xml = "<r>" + requisicao + "</r>";
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(),
                                                                    xmlFreeParserCtxt);
  Documento doc(xmlCtxtReadMemory(
                    ctxt.get(), xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                xmlFreeDoc);
  erro_ns.clear();
  if (doc == nullptr || !ctxt->nsWellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt.get());
    erro_ns = e != nullptr && e->message != nullptr ? e->message : "namespace";
  }
  if (bem_formado != nullptr) *bem_formado = doc != nullptr && ctxt->wellFormed;
  if (bem_formado == nullptr && doc != nullptr && !ctxt->wellFormed) erro_ns = "malformado";
  return doc;
}

// The request's first element.
xmlNodePtr Raiz(const Documento& doc) {
  xmlNodePtr no = xmlDocGetRootElement(doc.get())->children;
  while (no != nullptr && no->type != XML_ELEMENT_NODE) no = no->next;
  return no;
}

std::string Texto(const xmlChar* s) { return s == nullptr ? "" : reinterpret_cast<const char*>(s); }

bool TemNameSpacePadrao(xmlNodePtr no) {
  for (; no != nullptr && no->type == XML_ELEMENT_NODE; no = no->parent) {
    for (xmlNsPtr ns = no->nsDef; ns != nullptr; ns = ns->next)
      if (ns->prefix == nullptr) return !Texto(ns->href).empty();
  }
  return false;
}

// The first empty declaration: an empty prefixed namespace, or an empty
// default namespace that undeclares nothing (on the root or below an
// element without a default namespace); empty when none.
std::string DeclaracaoVazia(xmlNodePtr no, bool abaixo_tambem = true) {
  for (; no != nullptr; no = abaixo_tambem ? no->next : nullptr) {
    if (no->type != XML_ELEMENT_NODE) continue;
    for (xmlNsPtr ns = no->nsDef; ns != nullptr; ns = ns->next) {
      if (!Texto(ns->href).empty()) continue;
      if (ns->prefix != nullptr || !TemNameSpacePadrao(no->parent))
        return Texto(no->name) + " xmlns" + (ns->prefix ? ":" + Texto(ns->prefix) : "") + "=\"\"";
    }
    if (!abaixo_tambem) break;
    const std::string abaixo = DeclaracaoVazia(no->children);
    if (!abaixo.empty()) return abaixo;
  }
  return "";
}

std::string NameSpaceDoPrefixo(xmlNodePtr no, const char* prefixo) {
  for (xmlNsPtr ns = no->nsDef; ns != nullptr; ns = ns->next) {
    if (Texto(ns->prefix) == prefixo) return Texto(ns->href);
  }
  return "(nenhum)";
}

std::string Atributo(xmlNodePtr no, const char* nome, const char* ns) {
  xmlChar* v = xmlGetNsProp(no, BAD_CAST nome, BAD_CAST ns);
  const std::string texto = Texto(v);
  xmlFree(v);
  return texto;
}

// One provider's component with one generated note, and a transport that
// records every post.
// Counts in `assinaturas` every signature the component makes from now on.
void ContarAssinaturas(TVornNFSe& comp, int& assinaturas) {
  comp.SetOnAntesDeAssinar([&assinaturas](std::string&, const std::string&, const std::string&,
                                          const std::string&, const std::string&,
                                          const std::string&) { ++assinaturas; });
}

struct Cenario {
  std::string pasta;
  std::unique_ptr<TVornNFSe> comp;
  testing::TransporteRoteirizado transporte;
  bool com_rps = false;

  Cenario(const Provedor& p, const std::string& ns,
          TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao,
          int municipio = testing::kMunicipioTeste, const std::string& extra = "",
          const std::string& envelope = "%DadosMsg%") {
    // Each test its own folders: the tests of this file run side by side.
    pasta =
        PastaNova(std::string("requisicoes_") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + p.nome);
    comp = ComponenteCom(pasta, p.nome, DefinicaoCompleta(p.valor, ns, extra, envelope), ambiente,
                         municipio);
    testing::PreencherEmitente(*comp);
    comp->Configuracoes().Geral().Emitente().WebFraseSecr = "frase";
    comp->Configuracoes().Geral().SetCNPJPrefeitura("12.345.678/0001-99");
    comp->Configuracoes().WebServices().SetTentativas(1);
    transporte.Ligar(*comp);
    transporte.respostas = {"<Resposta/>"};
    TNFSe& nfse = comp->NotasFiscais().Add().NFSe();
    teste::PreencherBasico(nfse);
    nfse.Numero = "15";
    try {
      comp->NotasFiscais().GerarNFSe();
      com_rps = true;
    } catch (const Exception&) {
      // A layout without a writer: its lots have no body.
    }
  }
};

struct Operacao {
  const char* nome;
  bool precisa_rps;
  std::function<TNFSeWebService&(TWebServices&)> preparar;
};

const std::vector<Operacao>& Operacoes() {
  static const std::vector<Operacao> ops = {
      {"EnviarLote", true,
       [](TWebServices& w) -> TNFSeWebService& {
         w.EnviarLoteRPS().NumeroLote = "7";
         w.EnviarLoteRPS().qMaxRps = 50;
         return w.EnviarLoteRPS();
       }},
      {"EnviarSincrono", true,
       [](TWebServices& w) -> TNFSeWebService& {
         w.EnviarSincrono().NumeroLote = "7";
         return w.EnviarSincrono();
       }},
      {"Gerar", true,
       [](TWebServices& w) -> TNFSeWebService& {
         w.GerarNFSe().NumeroRps = "123";
         w.GerarNFSe().NumeroLote = "7";
         return w.GerarNFSe();
       }},
      {"ConsultarSituacao", false,
       [](TWebServices& w) -> TNFSeWebService& {
         w.ConsSitLoteRPS().Protocolo = "P1";
         w.ConsSitLoteRPS().NumeroLote = "7";
         return w.ConsSitLoteRPS();
       }},
      {"ConsultarLote", false,
       [](TWebServices& w) -> TNFSeWebService& {
         w.ConsLote().Protocolo = "P1";
         w.ConsLote().NumeroLote = "7";
         return w.ConsLote();
       }},
      {"ConsultarRps", false,
       [](TWebServices& w) -> TNFSeWebService& {
         w.ConsNFSeRps().NumeroRps = "123";
         w.ConsNFSeRps().Serie = "A1";
         w.ConsNFSeRps().Tipo = "1";
         return w.ConsNFSeRps();
       }},
      {"ConsultarNFSe", false,
       [](TWebServices& w) -> TNFSeWebService& {
         w.ConsNFSe().DataInicial = TDateTime::EncodeDate(2024, 5, 1);
         w.ConsNFSe().DataFinal = TDateTime::EncodeDate(2024, 5, 31);
         w.ConsNFSe().NumeroNFSe = "15";
         return w.ConsNFSe();
       }},
      {"Cancelar", false,
       [](TWebServices& w) -> TNFSeWebService& {
         w.CancNFSe().CodigoCancelamento = "1";
         w.CancNFSe().NumeroNFSe = "15";
         w.CancNFSe().MotivoCancelamento = "Erro de digitação";
         return w.CancNFSe();
       }},
      {"Substituir", true,
       [](TWebServices& w) -> TNFSeWebService& {
         w.SubNFSe().CodigoCancelamento = "1";
         w.SubNFSe().NumeroNFSe = "15";
         w.SubNFSe().MotivoCancelamento = "Erro de digitação";
         w.SubNFSe().NumeroRps = "123";
         return w.SubNFSe();
       }},
  };
  return ops;
}

// The request the operation posted; empty when it posted nothing (the
// provider offers no such service, or it has no body, or refuses it: then
// `erro`, when given, gets what it raised).
std::string Requisicao(Cenario& s, const Operacao& o, std::string* erro = nullptr) {
  TNFSeWebService& op = o.preparar(s.comp->WebServices());
  const size_t antes = s.transporte.envios.size();
  try {
    op.Executar();
  } catch (const Exception& e) {
    // The answer is a stub: only the request counts.
    if (erro != nullptr) *erro = e.Message();
  }
  if (s.transporte.envios.size() == antes) return "";
  return ReplaceAll(op.DadosMsg(), kDeclaracaoUTF8, "");
}

// Bodies that are not well formed as they are built, each with its reason.
struct Malformada {
  const char* requisicao;  // provider/operation
  const char* motivo;
};
const Malformada kMalformadas[] = {
    {"Lencois/Gerar", "the generation closes its group where it opens none"},
    {"Smarapd/Gerar", "as Lencois's"},
};

// Requests a provider cannot build, refused before anything is signed: Sigep
// takes each RPS from a credentials group its RPS writer never writes.
const char* const kRecusadas[] = {"Sigep/EnviarLote", "Sigep/EnviarSincrono", "Sigep/Gerar",
                                  "Sigep/Substituir"};

TEST(RequisicoesNameSpaces, EveryProviderAndOperationSendsWellFormedDeclarations) {
  const std::vector<Provedor> provedores = TodosOsProvedores();
  ASSERT_EQ(provedores.size(), static_cast<size_t>(kEnumCount<P>) - 1);
  int conferidas = 0;
  std::set<std::string> malformadas, recusadas;
  for (const Provedor& p : provedores) {
    // eGoverne's envelope declares the prefixes of its data, as the
    // provider's does: a request whose prefix nothing declares is never
    // posted.
    const std::string envelope =
        p.valor == P::proEgoverneISS
            ? "<Envelope xmlns:rgm=\"http://rgm.exemplo\" xmlns:rgm1=\"http://rgm1.exemplo\">"
              "%DadosMsg%</Envelope>"
            : "%DadosMsg%";
    Cenario s(p, kNameSpaceExemplo, TpcnTipoAmbiente::taProducao, testing::kMunicipioTeste, "",
              envelope);
    for (const Operacao& o : Operacoes()) {
      if (o.precisa_rps && !s.com_rps) continue;
      const std::string nome = p.nome + "/" + o.nome;
      SCOPED_TRACE(nome);
      std::string erro_op;
      const std::string xml = Requisicao(s, o, &erro_op);
      if (erro_op.find("não é suportada") != std::string::npos) recusadas.insert(nome);
      // Nothing goes out that a namespace-aware municipality cannot read.
      EXPECT_EQ(erro_op.find("regras de namespaces"), std::string::npos) << erro_op;
      if (xml.empty()) continue;
      ++conferidas;
      std::string erro;
      bool bem_formado = false;
      Documento doc = Interpretar(xml, erro, &bem_formado);
      // Prefixes the provider's envelope declares (eGoverne's) stay undefined
      // here; an empty namespace never is allowed.
      EXPECT_EQ(erro.find("mpty"), std::string::npos) << erro << "\n" << xml;
      ASSERT_NE(doc, nullptr) << xml;
      // The wrapper: the request's first element and its declarations.
      // A bare value (NFSeBrasil's queries) has no element to declare.
      xmlNodePtr raiz = Raiz(doc);
      if (raiz != nullptr) {
        EXPECT_EQ(DeclaracaoVazia(raiz, false), "") << xml;
      }
      if (!bem_formado) malformadas.insert(nome);
    }
  }
  // Most providers offer most operations: a run that checks few requests
  // checked nothing.
  EXPECT_GT(conferidas, 400);
  std::set<std::string> esperadas;
  for (const Malformada& m : kMalformadas) esperadas.insert(m.requisicao);
  EXPECT_EQ(malformadas, esperadas);
  EXPECT_EQ(recusadas, std::set<std::string>(std::begin(kRecusadas), std::end(kRecusadas)));
}

TEST(RequisicoesNameSpaces, ProviderNamespacesByName) {
  struct Caso {
    const char* nome;
    Provedor provedor;
    std::string ns;  // the definition's data namespace
    size_t operacao;
    std::function<void(xmlNodePtr raiz)> verificar;
  };
  const std::string lote_dsf = "http://localhost:8080/WsNFe2/lote";
  const std::string sp = "http://www.prefeitura.sp.gov.br/nfe";
  const Caso casos[] = {
      {"GinfesCancellation",
       {P::proGINFES, "Ginfes"},
       "http://www.ginfes.com.br",
       7,
       [](xmlNodePtr r) {
         EXPECT_EQ(Texto(r->name), "CancelarNfseEnvio");
         EXPECT_EQ(Texto(r->ns->href), "http://www.ginfes.com.br/servico_cancelar_nfse_envio");
         EXPECT_EQ(NameSpaceDoPrefixo(r, "ns4"), "http://www.ginfes.com.br/tipos");
       }},
      {"IssNetCancellation",
       {P::proISSNET, "ISSNet"},
       kNameSpaceExemplo,
       7,
       [](xmlNodePtr r) {
         const std::string base = "http://www.issnetonline.com.br/webserviceabrasf/vsd/";
         EXPECT_EQ(Texto(r->name), "CancelarNfseEnvio");
         EXPECT_EQ(Texto(r->ns->prefix), "p1");
         EXPECT_EQ(Texto(r->ns->href), base + "servico_cancelar_nfse_envio.xsd");
         EXPECT_EQ(NameSpaceDoPrefixo(r, "tc"), base + "tipos_complexos.xsd");
         EXPECT_EQ(NameSpaceDoPrefixo(r, "ts"), base + "tipos_simples.xsd");
       }},
      {"IssDSFLot",
       {P::proIssDSF, "IssDSF"},
       lote_dsf,
       0,
       [&](xmlNodePtr r) {
         EXPECT_EQ(Texto(r->ns->href), lote_dsf);
         EXPECT_EQ(NameSpaceDoPrefixo(r, "tipos"), "http://localhost:8080/WsNFe2/tp");
         EXPECT_EQ(
             Atributo(r, "schemaLocation", "http://www.w3.org/2001/XMLSchema-instance"),
             lote_dsf + " http://localhost:8080/WsNFe2/xsd/servico_enviar_lote_rps_envio.xsd");
       }},
      {"SPLot",
       {P::proSP, "SP"},
       sp,
       0,
       [&](xmlNodePtr r) {
         EXPECT_EQ(Texto(r->ns->href), sp);
         // Its header and RPS are unqualified, as its schema has them.
         int sem_namespace = 0;
         for (xmlNodePtr f = r->children; f != nullptr; f = f->next) {
           if (f->type != XML_ELEMENT_NODE) continue;
           EXPECT_EQ(f->ns, nullptr) << Texto(f->name);
           ++sem_namespace;
         }
         EXPECT_GE(sem_namespace, 2);
       }},
      {"SPQuery",
       {P::proSP, "SP"},
       sp,
       4,
       [&](xmlNodePtr r) { EXPECT_EQ(Texto(r->ns->href), sp); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario s(c.provedor, c.ns);
    const std::string xml = Requisicao(s, Operacoes()[c.operacao]);
    ASSERT_FALSE(xml.empty());
    std::string erro;
    Documento doc = Interpretar(xml, erro);
    ASSERT_TRUE(erro.empty()) << erro << "\n" << xml;
    xmlNodePtr raiz = Raiz(doc);
    ASSERT_NE(raiz, nullptr);
    ASSERT_NE(raiz->ns, nullptr) << xml;
    c.verificar(raiz);
  }
}

TEST(RequisicoesNameSpaces, TinusHostsRewrittenInTheRequest) {
  struct Caso {
    const char* nome;
    TpcnTipoAmbiente ambiente;
    size_t operacao;
    const char* presente;
    const char* ausente;
  };
  const auto H = TpcnTipoAmbiente::taHomologacao;
  const auto Pr = TpcnTipoAmbiente::taProducao;
  const Caso casos[] = {
      {"LotHomologation", H, 0, "http://www2.tinus.com.br", "http://www.tinus.com.br"},
      {"LotProduction", Pr, 0, "http://www.tinus.com.br", "http://www2.tinus.com.br"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario s({P::proTinus, "Tinus"}, "http://www.tinus.com.br", c.ambiente);
    const std::string xml = Requisicao(s, Operacoes()[c.operacao]);
    ASSERT_FALSE(xml.empty());
    EXPECT_NE(xml.find(c.presente), std::string::npos) << xml;
    EXPECT_EQ(xml.find(c.ausente), std::string::npos) << xml;
  }
}

TEST(RequisicoesNameSpaces, EmptyNamespaceRefusedBeforeSigningOrSending) {
  struct Caso {
    const char* nome;
    Provedor provedor;
    size_t operacao;
    std::string mensagem;
  };
  const Caso casos[] = {
      {"DefaultLot",
       {P::proBetha, "Betha"},
       0,
       "A requisição [Enviar Lote] do provedor Betha declara um namespace vazio: xmlns=\"\""},
      {"WebISSLotQuery",
       {P::proWebISS, "WebISS"},
       4,
       "A requisição [Consultar Lote] do provedor WebISS declara um namespace vazio: "
       "xmlns=\"\""},
      {"BethaCancellation",
       {P::proBetha, "Betha"},
       7,
       "A requisição [Cancelar NFS-e] do provedor Betha declara um namespace vazio: xmlns=\"\""},
      {"Substitution",
       {P::proBethav2, "Bethav2"},
       8,
       "A requisição [Substituir NFS-e] do provedor Bethav2 declara um namespace vazio: "
       "xmlns=\"\""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The definition names no data namespace.
    Cenario s(c.provedor, "", TpcnTipoAmbiente::taProducao, testing::kMunicipioTeste, kAssinar);
    int assinaturas = 0;
    ContarAssinaturas(*s.comp, assinaturas);
    std::vector<std::string> log;
    s.comp->OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
    TNFSeWebService& op = Operacoes()[c.operacao].preparar(s.comp->WebServices());
    EXPECT_EQ(Mensagem([&] { op.Executar(); }), c.mensagem);
    EXPECT_TRUE(s.transporte.envios.empty());
    EXPECT_EQ(assinaturas, 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "ERRO: " + c.mensagem);
  }
}

// Sigep's send, test send, lot generation, synchronous send, generation and
// substitution are refused,
// whether the operation is called alone or through the component (which
// signs the RPS first); its queries and cancellation go out.
TEST(RequisicoesNameSpaces, OperationTheProviderCannotBuildRefusedBeforeSigning) {
  struct Caso {
    const char* nome;
    std::function<void(TVornNFSe&)> chamar;
    std::string mensagem;  // empty: posted
  };
  const auto operacao = [](size_t i) {
    return [i](TVornNFSe& c) { Operacoes()[i].preparar(c.WebServices()).Executar(); };
  };
  const std::string recusa =
      "] do provedor Sigep não é suportada: o RPS deste provedor não "
      "pode ser montado";
  const Caso casos[] = {
      {"Lot", operacao(0), "A requisição [Enviar Lote" + recusa},
      {"SynchronousLot", operacao(1), "A requisição [Enviar Lote - Síncrono" + recusa},
      {"Generation", operacao(2), "A requisição [Gerar" + recusa},
      {"Substitution", operacao(8), "A requisição [Substituir NFS-e" + recusa},
      {"TestSend", [](TVornNFSe& c) { c.WebServices().TestaEnvio("7"); },
       "A requisição [Enviar Lote" + recusa},
      {"LotGeneration", [](TVornNFSe& c) { c.WebServices().GeraLote("7", 50, false); },
       "A requisição [Enviar Lote" + recusa},
      {"ComponentLot", [](TVornNFSe& c) { c.Enviar("7", false); },
       "A requisição [Enviar Lote" + recusa},
      {"ComponentTestSend", [](TVornNFSe& c) { c.TesteEnviar("7"); },
       "A requisição [Enviar Lote" + recusa},
      {"ComponentLotGeneration", [](TVornNFSe& c) { c.GerarLote("7", 50, false); },
       "A requisição [Enviar Lote" + recusa},
      {"ComponentSynchronousLot", [](TVornNFSe& c) { c.EnviarSincrono("7", false); },
       "A requisição [Enviar Lote - Síncrono" + recusa},
      {"ComponentGeneration", [](TVornNFSe& c) { c.Gerar(123, 7, false); },
       "A requisição [Gerar" + recusa},
      {"ComponentSubstitution", [](TVornNFSe& c) { c.SubstituirNFSe("1", "15", "Erro"); },
       "A requisição [Substituir NFS-e" + recusa},
      {"LotQueryGoesOut", operacao(4), ""},
      {"CancellationGoesOut", operacao(7), ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Every refused request would be signed, RPS included.
    const std::string assinar =
        c.mensagem.empty() ? "" : std::string(kAssinar) + "RPS=1\nRpsGerar=1\nLoteGerar=1\n";
    Cenario s({P::proSigep, "Sigep"}, kNameSpaceExemplo, TpcnTipoAmbiente::taProducao,
              testing::kMunicipioTeste, assinar);
    ASSERT_TRUE(s.com_rps);
    int assinaturas = 0;
    ContarAssinaturas(*s.comp, assinaturas);
    std::vector<std::string> log;
    s.comp->OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
    const std::string mensagem = Mensagem([&] { c.chamar(*s.comp); });
    if (c.mensagem.empty()) {
      EXPECT_EQ(s.transporte.envios.size(), 1u) << mensagem;
      continue;
    }
    EXPECT_EQ(mensagem, c.mensagem);
    EXPECT_TRUE(s.transporte.envios.empty());
    EXPECT_EQ(assinaturas, 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "ERRO: " + c.mensagem);
  }
}

// Every request is read as a namespace-aware municipality reads it before
// it goes: one that breaks the namespace rules (a prefix no declaration
// binds, in the envelope or in the data) is never posted, and the failure
// says why. WebFisco's requests type every element with xsi:type and
// declare what they use.
TEST(RequisicoesNameSpaces, ARequestNotNamespaceWellFormedIsNeverSent) {
  struct Caso {
    const char* nome;
    Provedor provedor;
    std::string envelope;  // of every operation of the definition
    std::string mensagem;  // of the lot's send; empty: every operation posted
  };
  const std::string soap =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "%DadosMsg%</soap:Body></soap:Envelope>";
  const std::string recusa =
      "A requisição [Enviar Lote] do provedor CIGA não segue as regras de namespaces do XML (";
  const Caso casos[] = {
      {"WebFiscoDeclaresItsTypes", {P::proWebFisco, "WebFisco"}, soap, ""},
      {"AbrasfInASoundEnvelope", {P::proCIGA, "CIGA"}, soap, ""},
      {"EnvelopePrefixUndeclared",
       {P::proCIGA, "CIGA"},
       "<soapenv:Envelope><soapenv:Body>%DadosMsg%</soapenv:Body></soapenv:Envelope>",
       recusa + "linha 1: Namespace prefix soapenv on Envelope is not defined); nada foi "
                "enviado à prefeitura"},
      {"EnvelopeNameNotQualified",
       {P::proCIGA, "CIGA"},
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:>"
       "%DadosMsg%</soap:></soap:Envelope>",
       recusa + "linha 1: Failed to parse QName 'soap:'); nada foi enviado à prefeitura"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario s(c.provedor, kNameSpaceExemplo, TpcnTipoAmbiente::taProducao, testing::kMunicipioTeste,
              "", c.envelope);
    if (!s.com_rps) {
      // WebFisco writes the first service item.
      TItemServicoCollectionItem& item = s.comp->NotasFiscais()[0].NFSe().Servico.ItemServico.Add();
      item.Descricao = "Consultoria";
      item.Quantidade = Currency::FromInt(1);
      item.ValorUnitario = Currency::FromInt(100);
      s.comp->NotasFiscais().GerarNFSe();
    }
    std::vector<std::string> log;
    s.comp->OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
    if (!c.mensagem.empty()) {
      EXPECT_EQ(Mensagem([&] { Operacoes()[0].preparar(s.comp->WebServices()).Executar(); }),
                c.mensagem);
      EXPECT_TRUE(s.transporte.envios.empty());
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), "ERRO: " + c.mensagem);
      continue;
    }
    int oferecidas = 0;
    for (const Operacao& o : Operacoes()) {
      SCOPED_TRACE(o.nome);
      const size_t antes = s.transporte.envios.size();
      std::string erro;
      try {
        o.preparar(s.comp->WebServices()).Executar();
      } catch (const Exception& e) {
        // The answer is a stub: only the request counts.
        erro = e.Message();
      }
      EXPECT_EQ(erro.find("namespaces"), std::string::npos) << erro;
      if (s.transporte.envios.size() == antes) continue;
      ++oferecidas;
      const std::string& enviado = s.transporte.envios.back().dados;
      EXPECT_EQ(MotivoXmlMalFormado(enviado), "") << enviado;
    }
    EXPECT_GE(oferecidas, 3);
  }
}

TEST(RequisicoesNameSpaces, QuoteInTheInvoiceNumberRefusedBeforeSigning) {
  struct Caso {
    const char* nome;
    size_t operacao;
    const char* numero;
  };
  const Caso casos[] = {
      {"CancellationApostrophe", 7, "12'3"},
      {"CancellationDoubleQuote", 7, "12\"3"},
      {"SubstitutionApostrophe", 8, "12'3"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario s({P::proBethav2, "Bethav2"}, kNameSpaceExemplo, TpcnTipoAmbiente::taProducao,
              testing::kMunicipioTeste, kAssinar);
    int assinaturas = 0;
    ContarAssinaturas(*s.comp, assinaturas);
    TNFSeWebService& op = Operacoes()[c.operacao].preparar(s.comp->WebServices());
    if (c.operacao == 7)
      s.comp->WebServices().CancNFSe().NumeroNFSe = c.numero;
    else
      s.comp->WebServices().SubNFSe().NumeroNFSe = c.numero;
    EXPECT_EQ(Mensagem([&] { op.Executar(); }),
              std::string("ERRO: Numero da NFS-e inválido, não pode conter aspas: ") + c.numero);
    EXPECT_TRUE(s.transporte.envios.empty());
    EXPECT_EQ(assinaturas, 0);
  }
}

}  // namespace
}  // namespace vorn
