/*
 * Builds, sends and reads the NFS-e web service operations. Each TNFSeOperacao is bound to one
 * kOperacoes row, and through member pointers into the provider's configuration that row picks the
 * envelope, SOAP action, answer group, schemas, layout, status and file names. Its helpers load
 * the envelope's tags, prefix them, join the RPS, check counts and size, sign and validate the
 * lot, and isolate the answer. TNFSeEnviarLoteRPS::DefinirDadosMsg runs these in a fixed order
 * inside one generator lifetime, and its TratarResposta reads the receipt, checks that it names
 * the lot sent and copies the municipality's keys into the notes. TNFSeGerarLoteRPS reuses that
 * build to write the lot without reading an answer.
 */
#include "nfse/services/vorn_nfse_web_services.h"

#include <string>
#include <string_view>
#include <vector>

#include "framework/pcn_aux.h"
#include "framework/security/recusa_soap.h"
#include "framework/vorn_dfe_caminho.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_util.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "nfse/readers/pnfs_ret_env_lote.h"
#include "nfse/services/mescla_nfse.h"
#include "nfse/services/nfse_original.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_exception.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/date_format.h"
#include "platform/base/files.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/text.h"
#include "platform/xml/xml_bem_formado.h"

namespace vorn {
namespace {

// An element named `nome` opens somewhere in `xml`.
bool ContemElemento(const std::string& xml, const std::string& nome) {
  // Matches only a whole element name: "<nome" must be followed by whitespace, '/' or '>', so
  // looking for "Lote" does not match "<LoteRps". An occurrence at the very end of the text does
  // not count.
  const std::string abertura = "<" + nome;
  for (size_t pos = xml.find(abertura); pos != std::string::npos;
       pos = xml.find(abertura, pos + 1)) {
    const size_t depois = pos + abertura.size();
    if (depois < xml.size() &&
        std::string_view(" \t\r\n/>").find(xml[depois]) != std::string_view::npos)
      return true;
  }
  return false;
}

using P = TnfseProvedor;
using S = TStatusVornNFSe;
using L = TLayOutNFSe;

constexpr const char* kCRLF = "\r\n";
// 512000 bytes is 500 × 1024, the 500 Kbytes named in VerificarTamanho's message.
constexpr size_t kTamanhoMaximoDados = 512000;

// One row per operation, found by ConfigOperacao. GerarLote shares EnviarLote's envelope, action
// and layout but has no answer file name. TesteEnvio differs from EnviarLote in envelope, action
// and one of its two schemas.
const TConfigOperacao kOperacoes[] = {
    {TOperacaoNFSe::EnviarLote, "EnviarLoteRPS", &TConfigEnvelope::Recepcionar,
     &TConfigSoapAction::Recepcionar, &TConfigGrupoMsgRet::Recepcionar,
     &TConfigSchemas::ServicoEnviar, &TConfigSchemas::ServicoEnviar, L::LayNfseRecepcaoLote,
     S::stNFSeRecepcao, "env-lot", "rec"},
    {TOperacaoNFSe::GerarLote, "EnviarLoteRPS", &TConfigEnvelope::Recepcionar,
     &TConfigSoapAction::Recepcionar, &TConfigGrupoMsgRet::Recepcionar,
     &TConfigSchemas::ServicoEnviar, &TConfigSchemas::ServicoEnviar, L::LayNfseRecepcaoLote,
     S::stNFSeRecepcao, "lot-rps", ""},
    {TOperacaoNFSe::TesteEnvio, "TesteEnvioLoteRPS", &TConfigEnvelope::Teste,
     &TConfigSoapAction::Teste, &TConfigGrupoMsgRet::Recepcionar, &TConfigSchemas::ServicoTeste,
     &TConfigSchemas::ServicoEnviar, L::LayNfseRecepcaoLote, S::stNFSeRecepcao, "env-lot", "rec"},
    {TOperacaoNFSe::EnviarSincrono, "NFSeEnviarSincrono", &TConfigEnvelope::RecSincrono,
     &TConfigSoapAction::RecSincrono, &TConfigGrupoMsgRet::RecSincrono,
     &TConfigSchemas::ServicoEnviarSincrono, &TConfigSchemas::ServicoEnviarSincrono,
     L::LayNfseRecepcaoLoteSincrono, S::stNFSeRecepcao, "env-lotS", "recS"},
    {TOperacaoNFSe::GerarNFSe, "NFSeGerarNFSe", &TConfigEnvelope::Gerar, &TConfigSoapAction::Gerar,
     &TConfigGrupoMsgRet::Gerar, &TConfigSchemas::ServicoGerar, &TConfigSchemas::ServicoGerar,
     L::LayNfseGerar, S::stNFSeRecepcao, "ger-nfse", "lista-nfse"},
    {TOperacaoNFSe::SubstituirNFSe, "NFSeSubNfse", &TConfigEnvelope::Substituir,
     &TConfigSoapAction::Substituir, &TConfigGrupoMsgRet::Substituir,
     &TConfigSchemas::ServicoSubstituir, &TConfigSchemas::ServicoSubstituir,
     L::LayNfseSubstituiNfse, S::stNFSeSubstituicao, "ped-sub", "sub"},
    {TOperacaoNFSe::AbrirSessao, "NFSeAbrirSessao", &TConfigEnvelope::AbrirSessao,
     &TConfigSoapAction::AbrirSessao, &TConfigGrupoMsgRet::AbrirSessao,
     &TConfigSchemas::ServicoAbrirSessao, &TConfigSchemas::ServicoAbrirSessao,
     L::LayNfseAbrirSessao, S::stNFSeAbrirSessao, "abr-ses", "sesA"},
    {TOperacaoNFSe::FecharSessao, "NFSeFecharSessao", &TConfigEnvelope::FecharSessao,
     &TConfigSoapAction::FecharSessao, &TConfigGrupoMsgRet::FecharSessao,
     &TConfigSchemas::ServicoFecharSessao, &TConfigSchemas::ServicoFecharSessao,
     L::LayNfseFecharSessao, S::stNFSeFecharSessao, "fec-ses", "sesF"},
    {TOperacaoNFSe::ConsultarSituacao, "NFSeConsSitLoteRPS", &TConfigEnvelope::ConsSit,
     &TConfigSoapAction::ConsSit, &TConfigGrupoMsgRet::ConsSit, &TConfigSchemas::ServicoConSit,
     &TConfigSchemas::ServicoConSit, L::LayNfseConsultaSitLoteRps, S::stNFSeConsultaSituacao,
     "con-sit", "sit"},
    {TOperacaoNFSe::ConsultarLote, "NFSeConsLote", &TConfigEnvelope::ConsLote,
     &TConfigSoapAction::ConsLote, &TConfigGrupoMsgRet::ConsLote, &TConfigSchemas::ServicoConLot,
     &TConfigSchemas::ServicoConLot, L::LayNfseConsultaLote, S::stNFSeConsulta, "con-lot",
     "lista-nfse"},
    {TOperacaoNFSe::ConsultarNFSeRps, "NFSeConsNfseRPS", &TConfigEnvelope::ConsNFSeRps,
     &TConfigSoapAction::ConsNFSeRps, &TConfigGrupoMsgRet::ConsNFSeRps,
     &TConfigSchemas::ServicoConRps, &TConfigSchemas::ServicoConRps, L::LayNfseConsultaNfseRps,
     S::stNFSeConsulta, "con-nfse-rps", "comp-nfse"},
    {TOperacaoNFSe::ConsultarNFSe, "NFSeConsNfse", &TConfigEnvelope::ConsNFSe,
     &TConfigSoapAction::ConsNFSe, &TConfigGrupoMsgRet::ConsNFSe, &TConfigSchemas::ServicoConNfse,
     &TConfigSchemas::ServicoConNfse, L::LayNfseConsultaNfse, S::stNFSeConsulta, "con-nfse",
     "lista-nfse"},
    {TOperacaoNFSe::CancelarNFSe, "NFSeCancNfse", &TConfigEnvelope::Cancelar,
     &TConfigSoapAction::Cancelar, &TConfigGrupoMsgRet::Cancelar, &TConfigSchemas::ServicoCancelar,
     &TConfigSchemas::ServicoCancelar, L::LayNfseCancelaNfse, S::stNFSeCancelamento, "ped-can",
     "can"},
};

// Operations whose request a provider cannot build. Sigep's RPS join takes
// each RPS from a credentials group that its RPS writer never writes: its
// lots (sent, test-sent or only generated), generation and substitution
// would carry no RPS.
struct OperacaoSemRequisicao {
  TnfseProvedor provedor;
  TOperacaoNFSe operacao;
};
// Scanned by RecusaDoProvedor; a pair not listed here is allowed.
constexpr OperacaoSemRequisicao kOperacoesSemRequisicao[] = {
    {P::proSigep, TOperacaoNFSe::EnviarLote}, {P::proSigep, TOperacaoNFSe::GerarLote},
    {P::proSigep, TOperacaoNFSe::TesteEnvio}, {P::proSigep, TOperacaoNFSe::EnviarSincrono},
    {P::proSigep, TOperacaoNFSe::GerarNFSe},  {P::proSigep, TOperacaoNFSe::SubstituirNFSe},
};

// PrefixarTags leaves TagElemento without Prefixo3 for these providers; TagGrupo is still
// prefixed.
constexpr ConjuntoProvedores kTagElementoSemPrefixo{P::proIssDSF, P::proBetha, P::proCTA};
// CopiarChaves throws when these providers answer with fewer keys than notes, since keys are
// paired with notes by position.
constexpr ConjuntoProvedores kUmaChavePorNota{P::proGoverna, P::proCTA, P::proIPM, P::proGiap};
// Providers whose receipt keys name their RPS: each goes to that RPS's note.
constexpr ConjuntoProvedores kChavesPorRps{P::proSP, P::proNotaBlu};
// The xmlns="" written by the join is kept in the final lot for these providers and stripped for
// all others.
constexpr ConjuntoProvedores kMantemNamespaceVazio{P::proSP, P::proNotaBlu};
// These providers have kDeclaracaoUTF8 removed from the lot after signing.
constexpr ConjuntoProvedores kSemDeclaracaoAposAssinar{P::proSMARAPD, P::proGiap};

}  // namespace

// Holds a reference to the caller's generator pointer and puts a fresh TNFSeG in it, releasing it
// in the destructor. GerarDadosMsg is therefore usable only inside the scope of one
// GeradorDaRequisicao.
GeradorDaRequisicao::GeradorDaRequisicao(std::unique_ptr<TNFSeG>& g) : g_(g) {
  g_ = std::make_unique<TNFSeG>();
}

GeradorDaRequisicao::~GeradorDaRequisicao() { g_.reset(); }

// A zero date gives an empty string instead of a formatted one.
std::string DataHoraOuVazio(TDateTime d) { return d.IsZero() ? std::string() : DateTimeToStr(d); }

// Throws for an operation with no row, so every TNFSeOperacao holds a valid FConfig.
const TConfigOperacao& ConfigOperacao(TOperacaoNFSe operacao) {
  for (const TConfigOperacao& c : kOperacoes) {
    if (c.operacao == operacao) return c;
  }
  throw EVornNFSeException("Operação sem configuração");
}

// 408 or any 5xx: the server gave no verdict on the request.
bool StatusSemRecusa(int Status) { return Status == 408 || Status >= 500; }

bool StatusAceito(int Status) { return Status >= 200 && Status < 300; }

// Empty when the provider can build the operation's request; otherwise the refusal text, naming
// the operation's layout.
std::string RecusaDoProvedor(TnfseProvedor provedor, const std::string& xProvedor,
                             TOperacaoNFSe operacao) {
  for (const OperacaoSemRequisicao& o : kOperacoesSemRequisicao) {
    if (o.provedor == provedor && o.operacao == operacao)
      return "A requisição [" + DescricaoLayOutNFSe(ConfigOperacao(operacao).Layout) +
             "] do provedor " + xProvedor +
             " não é suportada: o RPS deste provedor não pode ser montado";
  }
  return "";
}

// --- TNFSeOperacao -----------------------------------------------------------

TNFSeOperacao::TNFSeOperacao(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais,
                             TOperacaoNFSe AOperacao)
    : TNFSeWebService(AOwner), FNotasFiscais(ANotasFiscais), FConfig(&ConfigOperacao(AOperacao)) {
  // The base class's NotasFiscais pointer is aimed at the same collection held in FNotasFiscais.
  NotasFiscais = &ANotasFiscais;
}

// Resets the base state, then restores the operation's status, layout and file names from its row,
// and drops any protocol left from a previous run.
void TNFSeOperacao::Clear() {
  TNFSeWebService::Clear();
  Status = FConfig->Status;
  Layout = FConfig->Layout;
  FPArqEnv = FConfig->ArqEnv;
  FPArqResp = FConfig->ArqResp;
  Protocolo.clear();
}

void TNFSeOperacao::PrepararServico() {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const std::string recusa =
      RecusaDoProvedor(geral.Provedor(), geral.xProvedor(), FConfig->operacao);
  if (!recusa.empty()) {
    LevantarErro(recusa);
    // A log handler that took the error stops nothing: the request must not
    // go out.
    throw EVornNFSeException(recusa);
  }
  TNFSeWebService::PrepararServico();
}

// The operations that can create, cancel or replace invoices, whose failures must not be taken as
// proof that nothing happened.
bool TNFSeOperacao::AlteraEstado() const {
  switch (FConfig->operacao) {
    case TOperacaoNFSe::EnviarLote:
    case TOperacaoNFSe::EnviarSincrono:
    case TOperacaoNFSe::GerarNFSe:
    case TOperacaoNFSe::CancelarNFSe:
    case TOperacaoNFSe::SubstituirNFSe:
      return true;
    default:
      return false;
  }
}

// True when a state-changing call got no refusal in the answer and either no verdict (408, 5xx) or
// a 2xx status; the result then cannot be assumed to have failed.
bool TNFSeOperacao::RespostaSemRecusa() const {
  const int status = StatusRecebido();
  return AlteraEstado() && RecusaRecebida().empty() &&
         (StatusSemRecusa(status) || StatusAceito(status));
}

void TNFSeOperacao::TransmitirEnvelope() {
  try {
    TNFSeWebService::TransmitirEnvelope();
    // A fault that does not refuse the request (the server's own) leaves it
    // as unknown at 200 as at 500.
    std::string recusa;
    // FalhaDoServidor is true only when the answer carries a SOAP fault text and that fault held
    // no refusal.
    FalhaDoServidor = !TextoDaFalhaSoap(RetornoWS(), recusa).empty() && recusa.empty();
  } catch (const EVornDFeEnvioIncerto&) {
    // Already uncertain: passed on unchanged.
    throw;
  } catch (const EVornDFeException& e) {
    // Any other error on a request that may have taken effect is turned into an uncertain send.
    if (RespostaSemRecusa()) throw EVornDFeEnvioIncerto(e.what());
    throw;
  }
}

void TNFSeOperacao::DefinirServicoEAction() {
  FPServico = FConfig->Servico;
  // The action is read through the row's member pointer into the provider's SoapAction
  // configuration.
  FPSoapAction = ConfiguracoesNFSe().Geral().ConfigSoapAction().*(FConfig->SoapAction);
  TNFSeWebService::DefinirServicoEAction();
}

void TNFSeOperacao::DefinirURL() {
  // Layout is set again before the base class picks the URL from it.
  Layout = FConfig->Layout;
  TNFSeWebService::DefinirURL();
}

std::string TNFSeOperacao::PrefixoArquivos() {
  // The prefix may come from an answer (the lot number): it names a file,
  // never a folder.
  const std::string prefixo = PrefixoDaClasse();
  if (prefixo.empty() || prefixo == "." || prefixo == "..") return prefixo;
  return SanitizeFileName(prefixo);
}

const TParamEnvelope& TNFSeOperacao::Envelope() const {
  return ConfiguracoesNFSe().Geral().ConfigEnvelope().*(FConfig->Envelope);
}

// Copies the operation's envelope parts and service schema. It must run before PrefixarTags and
// MontarTagsGrupo, which read TagGrupo and TagElemento.
void TNFSeOperacao::CarregarEnvelope() {
  const TParamEnvelope& env = Envelope();
  CabecalhoStr = env.CabecalhoStr;
  DadosStr = env.DadosStr;
  TagGrupo = env.TagGrupo;
  TagElemento = env.TagElemento;
  DocElemento = env.DocElemento;
  InfElemento = env.InfElemento;
  xsdServico = ConfiguracoesNFSe().Geral().ConfigSchemas().*(FConfig->Schema);
  PrepararNameSpaces(env.IncluiEncodingCab);
}

void TNFSeOperacao::PrefixarTags(const ConjuntoProvedores& TagElementoSemPrefixo) {
  // Prefixes unconditionally, so a second call would double the prefix.
  if (!TagGrupo.empty()) TagGrupo = Prefixo3 + TagGrupo;
  if (!TagElemento.empty() && !TagElementoSemPrefixo.Contem(Provedor))
    TagElemento = Prefixo3 + TagElemento;
}

// Signed or original RPS are chosen by the [Assinar] RPS setting.
void TNFSeOperacao::JuntarNotas() { JuntarNotas(ConfiguracoesNFSe().Geral().ConfigAssinar().RPS); }

// Joins every note into vNotas through JuntarRpsAssinados or JuntarRpsOriginais. Only the unsigned
// join is checked afterwards for well-formedness.
void TNFSeOperacao::JuntarNotas(bool assinados) {
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    if (assinados)
      JuntarRpsAssinados(FNotasFiscais[i].XMLAssinado());
    else
      JuntarRpsOriginais(FNotasFiscais[i].XMLOriginal());
  }
  if (assinados) return;
  // The join cuts each RPS where the definition's version says its elements
  // are; a definition the layout cannot use leaves text no signer or
  // municipality can read. The lot around them declares their prefixes.
  const std::string motivo = MotivoXmlMalFormado(vNotas, true, false);
  if (motivo.empty()) return;
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  LevantarErro("Os RPS do provedor " + geral.xProvedor() + " não formam um lote em XML (" + motivo +
               "): a versão [XML] VersaoXML=" + geral.ConfigXML().VersaoXML + " do arquivo " +
               geral.xProvedor() + ".ini não serve ao leiaute do provedor");
}

void TNFSeOperacao::VerificarNotas(int Maximo) {
  const int quantidade = FNotasFiscais.Count();
  auto excedido = [&](int maximo) {
    LevantarErro("ERRO: Conjunto de RPS transmitidos (máximo de " + std::to_string(maximo) +
                 " RPS) excedido. Quantidade atual: " + std::to_string(quantidade));
  };
  // An empty collection is refused before the maximum is checked.
  if (quantidade <= 0) LevantarErro("ERRO: Nenhum RPS adicionado ao Lote");
  if (quantidade > Maximo) excedido(Maximo);
  // Where the join keeps only the last note, the others would silently
  // never be sent.
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  bool ok = false;
  // The version comes from the configured VersaoXML text; the success flag ok is not consulted.
  const TVersaoNFSe versao = TextoParaVersaoNFSe(ok, geral.ConfigXML().VersaoXML);
  // Example: three RPS for SMARAPD outside ve200 with RPS signing on are reported as exceeding a
  // maximum of 1.
  if (quantidade > 1 && LoteGuardaSoUltimaNota(geral.Provedor(), versao, geral.ConfigAssinar().RPS))
    excedido(1);
}

void TNFSeOperacao::VerificarTamanho() {
  // Bytes of the UTF-8 data: what travels.
  const size_t tamanho = FPDadosMsg.size();
  // Example: 600000 bytes exceeds the limit and is reported as 585 Kbytes, by integer division.
  if (tamanho > kTamanhoMaximoDados)
    LevantarErro("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                 std::to_string(tamanho / 1024) + " Kbytes");
}

// Puts a new receipt reader into Ret and parses FPRetWS, so IsolarResposta must run first.
// NumeroLote is overwritten only when the receipt carries a lot number. The messages are cleared
// so the caller can rebuild them.
const TInfRec& TNFSeOperacao::LerRecibo(std::unique_ptr<TretEnvLote>& Ret,
                                        std::string& NumeroLote) {
  Ret = std::make_unique<TretEnvLote>();
  Ret->Leitor().SetArquivo(FPRetWS);
  Ret->Provedor = Provedor;
  Ret->LerXml();
  const TInfRec& rec = Ret->InfRec();
  DataRecebimento = rec.DataRecebimento;
  Protocolo = rec.Protocolo;
  if (!rec.NumeroLote.empty()) NumeroLote = rec.NumeroLote;
  FPMsg.clear();
  aMsg.clear();
  return rec;
}

// A five-line CRLF summary of the receipt for aMsg.
std::string TNFSeOperacao::ResumoRecibo(const std::string& NumeroLoteResposta) const {
  return std::string("Método........ : ") + DescricaoLayOutNFSe(Layout) + kCRLF +
         "Numero do Lote : " + NumeroLoteResposta + kCRLF +
         "Recebimento... : " + DataHoraOuVazio(DataRecebimento) + kCRLF +
         "Protocolo..... : " + Protocolo + kCRLF +
         "Provedor...... : " + ConfiguracoesNFSe().Geral().xProvedor() + kCRLF;
}

void TNFSeOperacao::RecusarLoteInvalido(bool Assina) {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  // With lot signing asked for, a message without the group element to sign is reported. A group
  // that is empty or absent from the layout is not checked here.
  if (Assina && !TagGrupo.empty() && !ContemElemento(FPDadosMsg, TagGrupo))
    LevantarErro("O lote do provedor " + geral.xProvedor() + " não tem o elemento " + TagGrupo +
                 " a assinar: o arquivo " + geral.xProvedor() +
                 ".ini pede [Assinar] Lote=1, que o leiaute do provedor não usa");
}

// Checks the lot, derives the signature selection data from TagGrupo, then replaces FPDadosMsg
// with the signed lot.
void TNFSeOperacao::AssinarLote(bool Assina) {
  RecusarLoteInvalido(Assina);
  CalcularDadosAssinatura(TagGrupo);
  FPDadosMsg = FNotasFiscais.AssinarLote(FPDadosMsg, TagGrupo, TagElemento, Assina, xSignatureNode,
                                         xDSIGNSLote, xIdSignature);
}

void TNFSeOperacao::ValidarLote() {
  TConfiguracoesNFSe& conf = ConfiguracoesNFSe();
  // Validation runs only when the provider's configuration asks for it.
  if (!conf.Geral().ConfigSchemas().Validar) return;
  FNotasFiscais.ValidarLote(
      FPDadosMsg,
      conf.Arquivos().PathSchemas() + conf.Geral().ConfigSchemas().*(FConfig->SchemaValidacao));
}

std::string TNFSeOperacao::MensagemSemServico() const {
  return MensagemSemServico(DescricaoLayOutNFSe(FConfig->Layout));
}

std::string TNFSeOperacao::MensagemSemServico(const std::string& Funcionalidade) const {
  return "A funcionalidade [" + Funcionalidade +
         "] não foi disponibilizada pelo provedor: " + ConfiguracoesNFSe().Geral().xProvedor();
}

void TNFSeOperacao::RecusarAspasNoNumero(const std::string& Numero) {
  // Either quote kind makes the number invalid.
  if (Numero.find_first_of("'\"") != std::string::npos)
    LevantarErro("ERRO: Numero da NFS-e inválido, não pode conter aspas: " + Numero);
}

const std::string& TNFSeOperacao::IsolarResposta() {
  const TConfigGrupoMsgRet& grupos = ConfiguracoesNFSe().Geral().ConfigGrupoMsgRet();
  // Keeps only the answer group configured for this operation, and leaves it in FPRetWS for
  // LerRecibo.
  FPRetWS = IsolarRetorno(grupos.GrupoMsg, grupos.*(FConfig->GrupoMsgRet));
  return FPRetWS;
}

// --- TNFSeEnviarLoteRPS --------------------------------------------------------

TNFSeEnviarLoteRPS::TNFSeEnviarLoteRPS(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais,
                                       TOperacaoNFSe AOperacao)
    : TNFSeOperacao(AOwner, ANotasFiscais, AOperacao) {}

TNFSeEnviarLoteRPS::~TNFSeEnviarLoteRPS() = default;

// Fills the generator with the lot's totals and the first note's data. It indexes note 0, so it
// needs a non-empty collection; DefinirDadosMsg checks the count first through VerificarNotas.
void TNFSeEnviarLoteRPS::CarregarLote() {
  TNFSeG& g = *GerarDadosMsg;
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const int quantidade = FNotasFiscais.Count();
  const TNFSe& primeira = FNotasFiscais[0].NFSe();

  // The emission period runs from the earliest to the latest DataEmissao across the notes.
  TDateTime inicial = primeira.DataEmissao;
  TDateTime final_ = primeira.DataEmissao;
  Currency servicos, deducoes, iss, iss_retido, tributos;
  int qtd_tributos = 0;
  for (int i = 0; i < quantidade; ++i) {
    const TNFSe& n = FNotasFiscais[i].NFSe();
    const TValores& v = n.Servico.Valores;
    if (n.DataEmissao < inicial) inicial = n.DataEmissao;
    if (n.DataEmissao > final_) final_ = n.DataEmissao;
    for (Currency aliquota :
         {v.AliquotaPis, v.AliquotaCofins, v.AliquotaCsll, v.AliquotaInss, v.AliquotaIr}) {
      // Counts every positive rate across all notes: two notes each with PIS and COFINS rates give
      // 4.
      if (aliquota > Currency()) ++qtd_tributos;
    }
    servicos = SomarMoeda(servicos, v.ValorServicos);
    deducoes = SomarMoeda(deducoes, v.ValorDeducoes);
    iss = SomarMoeda(iss, v.ValorIss);
    iss_retido = SomarMoeda(iss_retido, v.ValorIssRetido);
    for (Currency imposto : {v.ValorIr, v.ValorCofins, v.ValorPis, v.ValorInss, v.ValorCsll})
      tributos = SomarMoeda(tributos, imposto);
  }

  g.NumeroLote = NumeroLote;
  g.QtdeNotas = quantidade;
  // vNotas must be filled by JuntarNotas before this point.
  g.Notas = vNotas;
  g.Transacao = FNotasFiscais.Transacao;
  g.DataInicial = inicial;
  g.DataFinal = final_;
  g.ValorTotalServicos = servicos;
  g.ValorTotalDeducoes = deducoes;
  g.NumeroRps = primeira.IdentificacaoRps.Numero;
  g.SerieRps = primeira.IdentificacaoRps.Serie;
  g.OptanteSimples = primeira.OptanteSimplesNacional;
  // CTA uses the issuer's web access key from the configuration; other providers use the first
  // note's provider key.
  g.ChaveAcessoPrefeitura =
      Provedor == P::proCTA ? geral.Emitente().WebChaveAcesso : primeira.Prestador.ChaveAcesso;
  // Only CONAM receives the ISS totals, tax totals and Simples data.
  if (Provedor == P::proCONAM) {
    g.AliquotaSN = primeira.Servico.Valores.AliquotaSN;
    g.QtdTributos = qtd_tributos;
    g.ValorNota = servicos;
    g.ValorIss = iss;
    g.ValorIssRetido = iss_retido;
    g.ValorTotalTributos = tributos;
    g.ExigibilidadeISS = primeira.Servico.ExigibilidadeISS;
    g.DataOptanteSimples = primeira.DataOptanteSimplesNacional;
  }
}

// Builds FPDadosMsg for the lot. Count check, envelope, then inside one generator lifetime:
// prefixing, join, group tags, issuer, totals and body generation. Signing, rewriting and the size
// check follow, with size measured on the final text.
void TNFSeEnviarLoteRPS::DefinirDadosMsg() {
  VerificarNotas(qMaxRps);
  CarregarEnvelope();
  {
    // GerarDadosMsg exists only until the end of this block, which is why IdLote is read inside
    // it.
    GeradorDaRequisicao gerador(GerarDadosMsg);
    // Must precede MontarTagsGrupo, which builds every tag from the prefixed TagGrupo.
    PrefixarTags(kTagElementoSemPrefixo);
    JuntarNotas();
    MontarTagsGrupo();
    // Only the opening tag is checked for empty declarations.
    RecusarNameSpaceVazio(TagI);
    CarregarDadosEmitente();
    CarregarLote();
    ConfigurarOpcoesGerador(GerarDadosMsg->Gerador.Opcoes);
    const std::string corpo = GerarDadosMsg->Gera_DadosMsgEnviarLote();
    if (Provedor == P::proISSNET) {
      // ISSNET's DadosSenha goes after the body, inside the closing tag.
      FPDadosMsg = TagI + corpo + DadosSenha + TagF;
    } else if (Provedor == P::proEL) {
      // EL sends the lot as escaped text inside the arquivo element, without its declaration.
      const std::string lote = EscaparComoTexto(ReplaceAll(corpo, kDeclaracaoUTF8, ""));
      // The issuer's digits, as the generator writes it in every other EL
      // request: the office may keep its CNPJ formatted.
      FPDadosMsg = TagI + "<identificacaoPrestador>" + GerarDadosMsg->CNPJ() +
                   "</identificacaoPrestador>" + "<hashIdentificador>" + HashIdent +
                   "</hashIdentificador>" + "<arquivo>" + lote + "</arquivo>" + TagF;
    } else {
      FPDadosMsg = TagI + corpo + TagF;
    }
    // Read before the generator is released at the end of the block.
    IDLote = GerarDadosMsg->IdLote();
  }

  DadosEnvelope = Envelope().Envelope;
  // Thema lots of one to three notes use the limited operation; envelope and action are renamed
  // together so they agree.
  if (Provedor == P::proThema && FNotasFiscais.Count() < 4) {
    DadosEnvelope = ReplaceAll(DadosEnvelope, "recepcionarLoteRps", "recepcionarLoteRpsLimitado");
    FPSoapAction = ReplaceAll(FPSoapAction, "recepcionarLoteRps", "recepcionarLoteRpsLimitado");
  }

  // The lot is signed and validated only when both data and envelope exist; an empty result is
  // reported unless the provider is IPM.
  if (!FPDadosMsg.empty() && !DadosEnvelope.empty()) {
    AssinarLote(ConfiguracoesNFSe().Geral().ConfigAssinar().Lote);
    if (!kMantemNamespaceVazio.Contem(Provedor))
      FPDadosMsg = ReplaceAll(FPDadosMsg, " xmlns=\"\"", "");
    if (kSemDeclaracaoAposAssinar.Contem(Provedor))
      FPDadosMsg = ReplaceAll(FPDadosMsg, kDeclaracaoUTF8, "");
    ValidarLote();
  } else if (Provedor != P::proIPM) {
    LevantarErro(MensagemSemServico());
  }

  // Declaration handling, provider rewrites and the size check run for every provider, signed or
  // not.
  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
  ReescreverAposAssinatura();
  VerificarTamanho();
}

// Text substitutions made on the signed lot, after AssinarLote, for a few providers.
void TNFSeEnviarLoteRPS::ReescreverAposAssinatura() {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  auto atributo = [](std::string_view uri) { return " xmlns=\"" + std::string(uri) + "\""; };
  switch (Provedor) {
    case P::proPronim:
      FPDadosMsg = ReplaceAll(FPDadosMsg, atributo(kNamespaceAbrasfV1), "");
      break;
    case P::proTinus:
      FPDadosMsg = ReplaceAll(FPDadosMsg, "EnviarLoteRpsEnvio", "Arg");
      // For this municipality code the production-host namespace attribute is removed; otherwise,
      // in homologation, the production host is swapped for the homologation host.
      if (geral.CodigoMunicipio() == 2407104) {
        FPDadosMsg =
            ReplaceAll(FPDadosMsg, atributo("http://" + std::string(kHostTinusProducao)), "");
      } else if (ConfiguracoesNFSe().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao) {
        FPDadosMsg = ReplaceAll(FPDadosMsg, kHostTinusProducao, kHostTinusHomologacao);
      }
      break;
    case P::proDSFSJC:
      FPDadosMsg =
          ReplaceAll(FPDadosMsg, kNamespaceAbrasfNacional, kNamespaceAbrasfNacionalBarraUnica);
      break;
    case P::proSimplISSv2:
      // SimplISSv2's root loses its default ABRASF national namespace declaration.
      FPDadosMsg = ReplaceAll(FPDadosMsg, "EnviarLoteRpsEnvio" + atributo(kNamespaceAbrasfNacional),
                              "EnviarLoteRpsEnvio");
      break;
    default:
      break;
  }
}

// Writes the receipt's keys into the notes. Providers in kChavesPorRps match keys by RPS; the
// others pair key i with note i, and extra keys or notes are left alone.
void TNFSeEnviarLoteRPS::CopiarChaves() {
  const TInfRec& rec = FRetEnvLote->InfRec();
  const TChaveNFeRPSColecao& chaves = rec.ListaChaveNFeRPS;
  const int quantidade = FNotasFiscais.Count();
  // The protocol goes on every note first: a lot the municipality took is
  // named by it even when its keys cannot be copied.
  for (int i = 0; i < quantidade; ++i) {
    TNFSe& nfse = FNotasFiscais[i].NFSe();
    nfse.Protocolo = Protocolo;
    nfse.dhRecebimento = DataRecebimento;
  }
  if (kChavesPorRps.Contem(Provedor)) {
    CopiarChavesPorRps();
    return;
  }
  // Positional pairing needs one key per note: 2 keys for 3 notes throws.
  if (kUmaChavePorNota.Contem(Provedor) && chaves.Count() < quantidade)
    throw EVornNFSeException("Resposta com " + std::to_string(chaves.Count()) + " chave(s) para " +
                             std::to_string(quantidade) + " nota(s)");
  for (int i = 0; i < quantidade && i < chaves.Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais[i];
    TNFSe& nfse = nota.NFSe();
    const TChaveNFeRPS& chave = chaves[i].ChaveNFeRPS;
    switch (Provedor) {
      case P::proGoverna:
        nfse.Numero = chave.Numero;
        break;
      case P::proCTA:
        nfse.Numero = chave.Numero;
        nfse.CodigoVerificacao = chave.CodigoVerificacao;
        nfse.NumeroLote = rec.NumeroLote;
        break;
      case P::proIPM:
      case P::proGiap:
        nfse.Numero = chave.Numero;
        nfse.CodigoVerificacao = chave.CodigoVerificacao;
        nfse.Link = chave.Link;
        // Giap regenerates and saves the note's XML with the new number; IPM authorises the note
        // only when the number is not blank.
        if (Provedor == P::proGiap) {
          nota.GerarXML();
          nota.GravarXML();
        } else if (!Trim(chave.Numero).empty()) {
          AutorizarNotaIPM(nota);
        }
        break;
      default:
        break;
    }
  }
}

// Matches each key to its note with NotaDaChave. Keys for other RPS are collected and reported as
// a warning on every note instead of being written anywhere.
void TNFSeEnviarLoteRPS::CopiarChavesPorRps() {
  const TInfRec& rec = FRetEnvLote->InfRec();
  std::vector<std::string> de_outros;
  for (int i = 0; i < rec.ListaChaveNFeRPS.Count(); ++i) {
    const TChaveNFeRPS& chave = rec.ListaChaveNFeRPS[i].ChaveNFeRPS;
    NotaFiscal* nota = NotaDaChave(FNotasFiscais, chave);
    if (nota == nullptr) {
      de_outros.push_back(DescricaoDaNFSe(chave.Numero, chave.NumeroRPS, chave.SerieRPS));
      continue;
    }
    // A key without the invoice's number proves no invoice.
    if (Trim(chave.Numero).empty()) continue;
    TNFSe& nfse = nota->NFSe();
    nfse.Numero = chave.Numero;
    nfse.CodigoVerificacao = chave.CodigoVerificacao;
    nfse.NumeroLote = rec.NumeroLote;
  }
  for (const std::string& outra : de_outros)
    for (int i = 0; i < FNotasFiscais.Count(); ++i)
      FNotasFiscais[i].AdicionarAvisoRetorno("O recibo da prefeitura trouxe " + outra +
                                             ", que não é do " + RpsDasNotas(FNotasFiscais) +
                                             ": não foi registrada");
}

// True when the receipt cannot be compared (the provider does not echo lot numbers, or either
// number is blank) or when the numbers match. Example: lot 15 sent, receipt for 16: NumeroLote
// goes back to 15, the answer is marked doubtful and the messages explain it.
bool TNFSeEnviarLoteRPS::ReciboDoLoteEnviado(const TInfRec& rec, const std::string& enviado) {
  const std::string recebido = Trim(rec.NumeroLote);
  if (!ReciboEcoaNumeroLote(Provedor) || recebido.empty() || Trim(enviado).empty() ||
      MesmoNumero(recebido, enviado))
    return true;
  // LerRecibo had overwritten NumeroLote with the received number; the sent one is restored.
  NumeroLote = enviado;
  RespostaEmDuvida = true;
  FPMsg = "A prefeitura respondeu com o recibo do lote " + recebido +
          (Protocolo.empty() ? "" : " (protocolo " + Protocolo + ")") + ", e não do lote " +
          enviado + " enviado";
  aMsg = ResumoRecibo(rec.NumeroLote);
  return false;
}

// IPM answers the send with the invoice itself: its number with success is
// an authorised invoice, kept as the municipality wrote it.
void TNFSeEnviarLoteRPS::AutorizarNotaIPM(NotaFiscal& Nota) {
  TNFSe nfse;
  nfse.Numero = Nota.NFSe().Numero;
  nfse.DataEmissao = DataRecebimento;
  nfse.PrestadorServico.IdentificacaoPrestador.Cnpj = SomenteDigitos(Nota.NFSe().Prestador.Cnpj);
  // The note keeps the answer's "retorno" element, or the whole answer when that element is
  // absent.
  nfse.XML = ExtrairElemento(FPRetWS, "retorno");
  if (nfse.XML.empty()) nfse.XML = FPRetWS;
  Nota.NFSe().XML = nfse.XML;
  Nota.SetConfirmada(true);
  const std::vector<std::string> originais = NFSeOriginais(RetornoOriginal(), "retorno");
  // The first original "retorno" text from the raw answer, if any, is saved with the note.
  SalvarArquivoNFSe(*this, Nota, nfse, originais.empty() ? std::string() : originais.front());
}

bool TNFSeEnviarLoteRPS::TratarResposta() {
  IsolarResposta();
  // Kept before LerRecibo replaces NumeroLote with the receipt's number.
  const std::string enviado = NumeroLote;
  const TInfRec& rec = LerRecibo(FRetEnvLote, NumeroLote);
  // A receipt of another lot proves nothing of this one: it is neither
  // followed up under that number nor taken for this lot's.
  if (!ReciboDoLoteEnviado(rec, enviado)) return false;
  // Keys and summary are taken only when the receipt carries a protocol.
  if (!Protocolo.empty()) {
    CopiarChaves();
    aMsg = ResumoRecibo(rec.NumeroLote);
  }

  bool sucesso;
  // Success means a true Sucesso flag for SP and NotaBlu, at least one key for Giap, and a
  // protocol for everyone else.
  if (Provedor == P::proSP || Provedor == P::proNotaBlu)
    sucesso = SameText(rec.Sucesso, "true");
  else if (Provedor == P::proGiap)
    sucesso = rec.ListaChaveNFeRPS.Count() > 0;
  else
    sucesso = !rec.Protocolo.empty();

  // For DBSeller, any messages that AdicionarMensagens reports turn the result into failure.
  if (AdicionarMensagens(rec.MsgRetorno) && Provedor == P::proDBSeller) sucesso = false;
  std::vector<NotaFiscal*> notas;
  for (int i = 0; i < FNotasFiscais.Count(); ++i) notas.push_back(&FNotasFiscais[i]);
  AlertasNasNotas(notas, rec.MsgRetorno, true);
  return sucesso;
}

// --- TNFSeGerarLoteRPS ---------------------------------------------------------

void TNFSeGerarLoteRPS::DefinirDadosMsg() {
  // The qualified names write the base class's members, which this class's own NumeroLote and
  // qMaxRps hide.
  TNFSeEnviarLoteRPS::NumeroLote = NumeroLote;
  TNFSeEnviarLoteRPS::qMaxRps = qMaxRps;
  TNFSeEnviarLoteRPS::DefinirDadosMsg();
  // In synchronous mode the generated root element name is renamed in the text.
  if (Sincrono)
    FPDadosMsg = ReplaceAll(FPDadosMsg, "EnviarLoteRpsEnvio", "EnviarLoteRpsSincronoEnvio");
}

// Builds the envelope and writes the files without transmitting anything. EncerrarServico runs on
// both paths, and any error is rethrown after it.
bool TNFSeGerarLoteRPS::Executar() {
  try {
    PrepararServico();
    DefinirDadosMsg();
    MontarEnvelopeSoap();
    GravarArquivosEnvio();
    TratarResposta();
  } catch (...) {
    EncerrarServico();
    throw;
  }
  EncerrarServico();
  return true;
}

bool TNFSeGerarLoteRPS::TratarResposta() {
  FPMsg.clear();
  aMsg.clear();
  if (FNotasFiscais.Count() > 0) {
    // The first note is given the generated file's path: with a prefix "123" and FPArqEnv set to
    // "lot-rps" by Clear, the name is "123-lot-rps.xml" in the save folder.
    const DestinoGravacao destino =
        DestinoParaGravar(PrefixoArquivos() + "-" + FPArqEnv + ".xml", "",
                          ConfiguracoesNFSe().Arquivos().PathSalvar());
    FNotasFiscais[0].SetNomeArq(PathJoin(destino.pasta, destino.nome));
  }
  return true;
}

}  // namespace vorn
