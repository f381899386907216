/*
 * Builds, sends and reads back the NFS-e sending operations: a test lot, a synchronous lot, the
 * generation of invoices, a substitution, the opening and closing of a session, and a raw XML
 * exchange. Each DefinirDadosMsg builds the body through GerarDadosMsg inside a
 * GeradorDaRequisicao block, then takes the provider's envelope and signs, validates and adjusts
 * the XML declaration. Each TratarResposta isolates the answer, reads it with a reader or the
 * receipt helper, and turns its provider messages into FPMsg/aMsg. Both sessions share one
 * DefinirDadosMsg and differ only in Corpo and Assina. The open step reads HashIdent from its
 * answer, and the close step sends whatever HashIdent it holds.
 */
#include "nfse/services/pnfs_nfse_envios.h"

#include <cstdint>
#include <limits>

#include "framework/pcn_aux.h"
#include "framework/pcn_gerador.h"
#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_abrir_sessao.h"
#include "nfse/readers/pnfs_ret_env_lote.h"
#include "nfse/readers/pnfs_ret_subs_nfse.h"
#include "nfse/services/pnfs_nfse_cancelar.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

// Line break used only in the log text of a failed raw exchange.
constexpr const char* kCRLF = "\r\n";
// Lot limit checked by both lot sends before any XML is built.
constexpr int kMaximoRps = 50;

// Provider sets handed to PrefixarTags; the test send's set is the synchronous set plus CTA.
constexpr ConjuntoProvedores kTesteSemPrefixo{P::proIssDSF, P::proBetha, P::proCTA};
constexpr ConjuntoProvedores kSincronoSemPrefixo{P::proIssDSF, P::proBetha};
// Providers allowed up to three RPS in one generation; every other provider is allowed one.
constexpr ConjuntoProvedores kGerarAteTres{P::proWebISS, P::proBHISS, P::proTiplanv2};

// For uri "u" this gives ` xmlns="u"`, which is the exact text SimplISSv2's rewrite removes.
std::string Atributo(std::string_view uri) { return " xmlns=\"" + std::string(uri) + "\""; }

// Raised when the body or the envelope comes out empty, which means the provider has no template
// for the operation.
std::string SemServico(const char* funcionalidade, const std::string& provedor) {
  return std::string("A funcionalidade [") + funcionalidade +
         "] não foi disponibilizada pelo provedor: " + provedor;
}

}  // namespace

// --- TNFSeTesteEnvioLoteRPS ----------------------------------------------------

void TNFSeTesteEnvioLoteRPS::DefinirDadosMsg() {
  VerificarNotas(kMaximoRps);
  CarregarEnvelope();
  {
    // Everything that reads GerarDadosMsg sits inside this block, where the guard lives, so IDLote
    // is taken before the block closes.
    GeradorDaRequisicao gerador(GerarDadosMsg);
    PrefixarTags(kTesteSemPrefixo);
    JuntarNotas();
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI);
    CarregarDadosEmitente();
    CarregarLote();
    ConfigurarOpcoesGerador(GerarDadosMsg->Gerador.Opcoes);
    FPDadosMsg = TagI + GerarDadosMsg->Gera_DadosMsgEnviarLote() + TagF;
    IDLote = GerarDadosMsg->IdLote();
  }
  DadosEnvelope = Envelope().Envelope;
  // An empty body or envelope means the provider does not offer the operation, so the call fails
  // before signing.
  if (FPDadosMsg.empty() || DadosEnvelope.empty()) LevantarErro(MensagemSemServico());
  // Signing comes before validation, so the signed XML is the one that gets validated and
  // measured.
  AssinarLote(ConfiguracoesNFSe().Geral().ConfigAssinar().Lote);
  ValidarLote();
  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
  VerificarTamanho();
}

// Success is the receipt's Sucesso text, compared to "true" without regard to case; messages are
// added either way.
bool TNFSeTesteEnvioLoteRPS::TratarResposta() {
  IsolarResposta();
  const TInfRec& rec = LerRecibo(FRetEnvLote, NumeroLote);
  // The summary is written only when a protocol is held after the receipt has been read.
  if (!Protocolo.empty()) aMsg = ResumoRecibo(rec.NumeroLote);
  AdicionarMensagens(rec.MsgRetorno);
  return SameText(rec.Sucesso, "true");
}

// --- TNFSeEnviarSincrono ---------------------------------------------------------

TNFSeEnviarSincrono::TNFSeEnviarSincrono(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFSeOperacao(AOwner, ANotasFiscais, TOperacaoNFSe::EnviarSincrono) {}

TNFSeEnviarSincrono::~TNFSeEnviarSincrono() = default;

void TNFSeEnviarSincrono::DefinirDadosMsg() {
  VerificarNotas(kMaximoRps);
  CarregarEnvelope();
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    PrefixarTags(kSincronoSemPrefixo);
    JuntarNotas();
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI);
    CarregarDadosEmitente();
    TNFSeG& g = *GerarDadosMsg;
    g.NumeroLote = NumeroLote;
    g.QtdeNotas = FNotasFiscais.Count();
    g.Notas = vNotas;
    ConfigurarOpcoesGerador(g.Gerador.Opcoes);
    FPDadosMsg = TagI + g.Gera_DadosMsgEnviarSincrono() + TagF;
    IDLote = g.IdLote();
  }
  DadosEnvelope = Envelope().Envelope;
  if (FPDadosMsg.empty() || DadosEnvelope.empty())
    LevantarErro(SemServico("Enviar Sincrono", ConfiguracoesNFSe().Geral().xProvedor()));
  AssinarLote(ConfiguracoesNFSe().Geral().ConfigAssinar().Lote);
  ValidarLote();
  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
  VerificarTamanho();
}

bool TNFSeEnviarSincrono::TratarResposta() {
  FPMsg.clear();
  aMsg.clear();
  IsolarResposta();
  // Any answer containing "CompNfse" is taken as the invoices themselves and read as an invoice
  // list instead of a receipt.
  NotaRetornada = FPRetWS.find("CompNfse") != std::string::npos;
  if (NotaRetornada) return ProcessarListaNFSe();

  const TInfRec& rec = LerRecibo(FRetEnvLote, NumeroLote);
  if (!Protocolo.empty()) {
    // Each note gets the lot's protocol and reception time, so later queries on these notes can
    // use them.
    for (int i = 0; i < FNotasFiscais.Count(); ++i) {
      TNFSe& nfse = FNotasFiscais[i].NFSe();
      nfse.Protocolo = Protocolo;
      nfse.dhRecebimento = DataRecebimento;
    }
    aMsg = ResumoRecibo(rec.NumeroLote);
  }
  AdicionarMensagens(rec.MsgRetorno);
  // Success depends only on the receipt carrying a protocol, even when messages were added.
  return !rec.Protocolo.empty();
}

// --- TNFSeGerarNFSe ----------------------------------------------------------------

void TNFSeGerarNFSe::Clear() {
  TNFSeOperacao::Clear();
  Situacao.clear();
}

void TNFSeGerarNFSe::DefinirServicoEAction() {
  FPServico = Config().Servico;
  FPSoapAction = ConfiguracoesNFSe().Geral().ConfigSoapAction().Gerar;
  // For Centi in homologation the action is renamed, e.g. "…/GerarNfse" becomes
  // "…/GerarNfseHomologacao"; the envelope gets the same rewrite further down.
  if (Provedor == P::proCenti &&
      ConfiguracoesNFSe().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao)
    FPSoapAction = ReplaceAll(FPSoapAction, "GerarNfse", "GerarNfseHomologacao");
  TNFSeWebService::DefinirServicoEAction();
}

void TNFSeGerarNFSe::DefinirDadosMsg() {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const int quantidade = FNotasFiscais.Count();
  // Zero notes fails before anything is built.
  if (quantidade <= 0) LevantarErro("ERRO: Nenhum RPS adicionado ao componente");
  // E.g. two notes pass for WebISS (limit 3) and fail for any other provider with "máximo de 1
  // RPS".
  const int maximo = kGerarAteTres.Contem(Provedor) ? 3 : 1;
  if (quantidade > maximo)
    LevantarErro("ERRO: Conjunto de RPS transmitidos (máximo de " + std::to_string(maximo) +
                 " RPS) excedido. Quantidade atual: " + std::to_string(quantidade));

  CarregarEnvelope();
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    PrefixarTags(ConjuntoProvedores{P::proEgoverneISS});
    JuntarNotas(geral.ConfigAssinar().RPS || geral.ConfigAssinar().RpsGerar);
    if (Provedor == P::proiiBrasilv2) {
      // For iiBrasilv2 the integrity value is computed over the joined notes and appended after
      // them as an Integridade element of 1 to 2000 characters, so the generator receives it as
      // part of Notas.
      Integridade = VornNFSe().GerarIntegridade(vNotas);
      TGerador g;
      g.wCampoNFSe(TpcnTipoCampo::tcStr, "", "Integridade", 1, 2000, 1, Integridade);
      vNotas += g.ArquivoFormatoXML;
    }
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI);
    CarregarDadosEmitente();
    TNFSeG& g = *GerarDadosMsg;
    g.NumeroRps = NumeroRps;
    g.NumeroLote = NumeroLote;
    g.QtdeNotas = quantidade;
    g.Notas = vNotas;
    ConfigurarOpcoesGerador(g.Gerador.Opcoes);
    FPDadosMsg = TagI + g.Gera_DadosMsgGerarNFSe() + TagF;
    IDLote = g.IdLote();
  }

  const bool homologacao =
      ConfiguracoesNFSe().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao;
  DadosEnvelope = Envelope().Envelope;
  if (Provedor == P::proCenti && homologacao)
    DadosEnvelope = ReplaceAll(DadosEnvelope, "GerarNfse", "GerarNfseHomologacao");

  // IPM tolerates an empty body or envelope without an error; it then skips signing and validation
  // and only gets the declaration adjustment.
  if (!FPDadosMsg.empty() && !DadosEnvelope.empty()) {
    // The signature data is computed from the group tag before the overrides below replace it for
    // Publica, Bethav2 and Sigep.
    CalcularDadosAssinatura(TagGrupo);
    // The signature goes after the RPS, inside the request element.
    if (Provedor == P::proPublica || Provedor == P::proBethav2)
      TagGrupo = Prefixo3 + "Rps></GerarNfseEnvio";
    else if (Provedor == P::proSigep)
      TagGrupo = Prefixo3 + "Rps></" + Prefixo3 + "GerarNfseEnvio";
    FPDadosMsg = FNotasFiscais.AssinarLote(FPDadosMsg, TagGrupo, TagElemento,
                                           geral.ConfigAssinar().LoteGerar, xSignatureNode,
                                           xDSIGNSLote, xIdSignature);
    ValidarLote();
    switch (Provedor) {
      case P::proRecife:
        // Recife's namespace is replaced by its schema location, and InfRps receives the data
        // namespace as an attribute.
        FPDadosMsg = ReplaceAll(FPDadosMsg, kNamespaceAbrasfV1, kSchemaLocationRecifeV1);
        FPDadosMsg = ReplaceAll(FPDadosMsg, "<InfRps", "<InfRps" + NameSpaceDad + " ");
        break;
      case P::proNotaBlu:
        // NotaBlu's envelope element carries an empty xmlns, which is removed.
        FPDadosMsg = ReplaceAll(FPDadosMsg, "EnvioRps xmlns=\"\"", "EnvioRps");
        break;
      case P::proSimplISSv2:
        // SimplISSv2's request element loses the national namespace attribute.
        FPDadosMsg = ReplaceAll(FPDadosMsg, "GerarNfseEnvio" + Atributo(kNamespaceAbrasfNacional),
                                "GerarNfseEnvio");
        break;
      default:
        break;
    }
  } else if (Provedor != P::proIPM) {
    LevantarErro(SemServico("Gerar NFSe", geral.xProvedor()));
  }
  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
}

bool TNFSeGerarNFSe::TratarResposta() {
  FPMsg.clear();
  aMsg.clear();
  IsolarResposta();
  return ProcessarListaNFSe();
}

// --- TNFSeSubstituirNFSe -------------------------------------------------------------

void TNFSeSubstituirNFSe::Clear() {
  TNFSeOperacao::Clear();
  DataHora = TDateTime();
  Situacao.clear();
}

// E.g. the default case with CNPJ "1", InscMun "2" and NumeroNFSe "3" gives the URI
// "pedidoCancelamento_123".
void TNFSeSubstituirNFSe::DefinirURI() {
  const TEmitenteConfNFSe& e = ConfiguracoesNFSe().Geral().Emitente();
  switch (Provedor) {
    case P::proPublica:
    case P::proEquiplano:
    case P::proISSNET:
    case P::proISSIntel:
      URI.clear();
      break;
    case P::proDigifred:
      URI = "CANC" + NumeroNFSe;
      break;
    case P::proSaatri:
      URI = "Cancelamento_" + e.CNPJ;
      break;
    case P::ProTecnos:
      URI = "2" + e.CNPJ + NumeroTecnos(NumeroNFSe);
      break;
    default:
      URI = "pedidoCancelamento_" + e.CNPJ + e.InscMun + NumeroNFSe;
      break;
  }
}

void TNFSeSubstituirNFSe::DefinirDadosMsg() {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const std::string& identificador = geral.ConfigGeral().Identificador;
  // With Identificador "Id" and NumeroNFSe "15" this gives ` Id="sub15"`; with no identifier
  // configured it gives no attribute at all.
  const std::string atributo =
      identificador.empty() ? "" : " " + identificador + "=\"sub" + NumeroNFSe + "\"";
  // The number ends up inside the quoted attribute value above, so it is checked before it is
  // used.
  RecusarAspasNoNumero(NumeroNFSe);
  CarregarEnvelope();
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    if (!TagGrupo.empty()) TagGrupo = Prefixo3 + TagGrupo;
    if (!DocElemento.empty()) DocElemento = Prefixo3 + DocElemento;
    JuntarNotas();
    DefinirURI();
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI + "<" + Prefixo3 + "SubstituirNfseEnvio" + NameSpaceDad + ">");
    // For IssDSF the joined notes are replaced by the cancellation list built from the same notes.
    if (Provedor == P::proIssDSF)
      vNotas = ListaNotasCancelamento(Provedor, FNotasFiscais, geral.Emitente().InscMun,
                                      MotivoCancelamento, CodigoCancelamento, Prefixo3, Prefixo4);
    CarregarDadosEmitente();
    TNFSeG& g = *GerarDadosMsg;
    g.NumeroNFSe = NumeroNFSe;
    g.CodigoCanc = CodigoCancelamento;
    g.MotivoCanc = MotivoCancelamento;
    g.NumeroRps = NumeroRps;
    g.QtdeNotas = FNotasFiscais.Count();
    g.Notas = vNotas;
    g.NumeroLote = FNotasFiscais.NumeroLote;
    g.Transacao = FNotasFiscais.Transacao;
    ConfigurarOpcoesGerador(g.Gerador.Opcoes);
    // Unlike the other operations this body is not wrapped in TagI/TagF, because only its Pedido
    // element is kept below.
    FPDadosMsg = g.Gera_DadosMsgSubstituirNFSe();
    IDLote = g.IdLote();
  }
  // Signing happens before the Pedido is extracted, so a signed Pedido keeps its signature in the
  // rebuilt body.
  if (geral.ConfigAssinar().Substituir && !FPDadosMsg.empty())
    AssinarDadosMsg(FPDadosMsg, DocElemento, InfElemento, "Falha ao Assinar - Substituir NFS-e: ");

  const std::string pedido = ExtrairElemento(FPDadosMsg, Prefixo3 + "Pedido");
  // Closes both groups it opens: the closing tags of some providers close
  // one of them or none.
  FPDadosMsg = "<" + Prefixo3 + "SubstituirNfseEnvio" + NameSpaceDad + ">" + "<" + Prefixo3 +
               "SubstituicaoNfse" + atributo + ">" + pedido + vNotas + "</" + Prefixo3 +
               "SubstituicaoNfse></" + Prefixo3 + "SubstituirNfseEnvio>";
  ValidarLote();
  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
  DadosEnvelope = Envelope().Envelope;
  if (FPDadosMsg.empty() || DadosEnvelope.empty())
    LevantarErro(SemServico("Substituir NFSe", geral.xProvedor()));
}

bool TNFSeSubstituirNFSe::TratarResposta() {
  // Each message of the answer is added to FPMsg, so any provider message makes the substitution
  // fail.
  IsolarResposta();
  // The reader is not kept: nothing of it is offered after the exchange.
  auto leitor = std::make_unique<TretSubsNFSe>();
  leitor->Leitor().SetArquivo(FPRetWS);
  leitor->Provedor = Provedor;
  leitor->LerXml();
  FPMsg.clear();
  aMsg.clear();
  AdicionarMensagens(leitor->MsgRetorno(), false);
  // An answer without the provider's answer nor a message (an empty body, a
  // proxy's page) is no substitution done.
  return FPMsg.empty() && leitor->RespostaEncontrada();
}

// --- Sessions ----------------------------------------------------------------------

void TNFSeSessao::DefinirDadosMsg() {
  // Shared by the open and close steps: only the body (Corpo) and the signing flag (Assina)
  // differ.
  CarregarEnvelope();
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    if (!TagGrupo.empty()) TagGrupo = Prefixo3 + TagGrupo;
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI);
    CarregarDadosEmitente();
    ConfigurarOpcoesGerador(GerarDadosMsg->Gerador.Opcoes);
    FPDadosMsg = TagI + Corpo() + TagF;
    IDLote = GerarDadosMsg->IdLote();
  }
  // The signature is made over the group tag, and a failure message names the configured layout.
  if (Assina() && !FPDadosMsg.empty())
    AssinarDadosMsg(FPDadosMsg, TagGrupo, "",
                    "Falha ao Assinar - " + DescricaoLayOutNFSe(Config().Layout) + ": ");
  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
  DadosEnvelope = Envelope().Envelope;
  if (FPDadosMsg.empty() || DadosEnvelope.empty()) LevantarErro(MensagemSemServico());
}

void TNFSeAbrirSessao::Clear() {
  TNFSeSessao::Clear();
  HashIdent.clear();
}

std::string TNFSeAbrirSessao::Corpo() { return GerarDadosMsg->Gera_DadosMsgAbrirSessao(); }

bool TNFSeAbrirSessao::Assina() const {
  return ConfiguracoesNFSe().Geral().ConfigAssinar().AbrirSessao;
}

bool TNFSeAbrirSessao::TratarResposta() {
  IsolarResposta();
  auto leitor = std::make_unique<TretAbrirSessao>();
  leitor->Leitor().SetArquivo(FPRetWS);
  leitor->Provedor = Provedor;
  leitor->LerXml();
  // The identifier is read before the messages so that the check below can see it.
  HashIdent = leitor->InfAbrirSessao().HashIdent;
  FPMsg.clear();
  aMsg.clear();
  AdicionarMensagens(leitor->InfAbrirSessao().MsgRetorno, false);
  // An answer that names no session (a group the definition does not cut to
  // its "return") would send the lot outside any session.
  if (FPMsg.empty() && HashIdent.empty()) {
    TMsgRetornoColecao sem_sessao;
    sem_sessao.New().Mensagem =
        "A prefeitura não informou o identificador da sessão; o lote não foi enviado";
    AdicionarMensagens(sem_sessao, false);
  }
  // Success means no messages at all, including the missing-session message added above.
  return FPMsg.empty();
}

std::string TNFSeFecharSessao::Corpo() {
  GerarDadosMsg->HashIdent = HashIdent;
  return GerarDadosMsg->Gera_DadosMsgFecharSessao();
}

bool TNFSeFecharSessao::Assina() const {
  return ConfiguracoesNFSe().Geral().ConfigAssinar().FecharSessao;
}

bool TNFSeFecharSessao::TratarResposta() {
  IsolarResposta();
  FPMsg.clear();
  aMsg.clear();
  // The close step always reports success; its answer adds no messages.
  return true;
}

// --- TNFSeEnvioWebService --------------------------------------------------------------

void TNFSeEnvioWebService::Clear() {
  TNFSeWebService::Clear();
  // Clear sets the status back to the raw-exchange value, as well as clearing the stored version.
  Status = TStatusVornNFSe::stNFSeEnvioWebService;
  FVersao.clear();
}

void TNFSeEnvioWebService::DefinirServicoEAction() {
  // The same configured value serves as both the SOAP action and the service name.
  FPSoapAction = SoapActionEnvio;
  FPServico = SoapActionEnvio;
  TNFSeWebService::DefinirServicoEAction();
}

void TNFSeEnvioWebService::DefinirURL() { FPURL = URLEnvio; }

void TNFSeEnvioWebService::DefinirDadosMsg() {
  // The given XML is sent unchanged; only its root's versao attribute is read, to fill
  // versaoDados.
  const TConfigXML& xml = ConfiguracoesNFSe().Geral().ConfigXML();
  CabecalhoStr = xml.CabecalhoStr;
  DadosStr = xml.DadosStr;
  TLeitor leitor;
  leitor.SetArquivo(XMLEnvio);
  leitor.SetGrupo(XMLEnvio);
  FVersao = leitor.rAtributo("versao");
  FPDadosMsg = XMLEnvio;
}

// The exchange's own envelope: the provider's templates do not know this
// call.
void TNFSeEnvioWebService::MontarEnvelopeSoap() { TDFeWebService::MontarEnvelopeSoap(); }

std::string TNFSeEnvioWebService::MontarCabecalhoSoap() {
  return TDFeWebService::MontarCabecalhoSoap();
}

std::string TNFSeEnvioWebService::GerarVersaoDadosSoap() {
  // When the root has no versao attribute this gives an empty "<versaoDados></versaoDados>".
  return "<versaoDados>" + FVersao + "</versaoDados>";
}

bool TNFSeEnvioWebService::TratarResposta() {
  // The result is the content of the soap:Body element, with the prefix as written; this step
  // never reports failure.
  FPRetWS = ConteudoElementoXml(ExtrairElemento(FPRetornoWS, "soap:Body"), "soap:Body");
  return true;
}

std::string TNFSeEnvioWebService::TextoLogErro(const std::exception&) {
  // The exception itself is not used; the log names the service and asks for a retry.
  return "WebService: " + FPServico + kCRLF + "- Inativo ou Inoperante tente novamente.";
}

}  // namespace vorn
