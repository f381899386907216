/*
 * Builds the query requests (lot situation, lot, invoice by RPS, invoices by number or period) on
 * a shared TNFSeConsulta base, and reads their answers. Each DefinirDadosMsg loads the envelope,
 * prefixes TagGrupo and builds the group tags. It then copies the query fields into the shared
 * generator, wraps the body in TagI and TagF, and finishes through ConcluirPedido: signing, the
 * XML declaration, the envelope, then the Tinus and DSFSJC rewrites. The situation query signs
 * inline instead, because Publica's body must be reordered between signing and rewriting. It also
 * repeats the exchange while the lot awaits processing, and reads the final state in
 * ProcessarSituacao.
 */
#include "nfse/services/pnfs_nfse_consultas.h"

#include <cstdint>

#include "framework/pcn_gerador.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/readers/pnfs_ret_sit_lote.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/date_format.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
constexpr TpcnTipoCampo tcStr = TpcnTipoCampo::tcStr;

constexpr const char* kCRLF = "\r\n";
// The floor for the pause between situation queries; a smaller configured interval is raised to
// it.
constexpr uint32_t kIntervaloMinimo = 1000;

// Providers whose lot awaits processing under "1" and whose codes read
// otherwise than the ABRASF ones.
constexpr ConjuntoProvedores kCodigosProprios{P::proEquiplano, P::proEL};
// Providers whose RPS query reads the first note, so an empty collection is refused for them.
constexpr ConjuntoProvedores kConsultaRpsExigeNota{P::proIssDSF, P::proGoverna, P::proGiap};
// Providers whose RPS query sends the note list built by ListaDeNotas, with the lot and
// transaction.
constexpr ConjuntoProvedores kListaDeNotas{P::proIssDSF, P::proCTA};

// Indexed by the value TextoParaSituacaoLote returns, so the order of the texts must follow that
// value's order.
const char* const kTextoSituacaoAbrasf[] = {"Lote não Recebido.", "Lote não Processado.",
                                            "Lote Processado com Erro.",
                                            "Lote Processado com Sucesso."};

}  // namespace

// --- TNFSeConsulta -----------------------------------------------------------

void TNFSeConsulta::Clear() {
  // The protocol is what the caller asks about.
  const std::string protocolo = Protocolo;
  TNFSeOperacao::Clear();
  Protocolo = protocolo;
}

// Runs after signing, so the signature covers the text before Tinus's root Raiz is renamed to Arg,
// or before DSFSJC's namespace is replaced.
void TNFSeConsulta::ReescreverConsulta(const std::string& Raiz) {
  if (Provedor == P::proTinus) {
    FPDadosMsg = ReplaceAll(FPDadosMsg, Raiz, "Arg");
    if (ConfiguracoesNFSe().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao)
      FPDadosMsg = ReplaceAll(FPDadosMsg, kHostTinusProducao, kHostTinusHomologacao);
  } else if (Provedor == P::proDSFSJC) {
    FPDadosMsg =
        ReplaceAll(FPDadosMsg, kNamespaceAbrasfNacional, kNamespaceAbrasfNacionalBarraUnica);
  }
}

// Empty data skips the signature, leaving the caller's emptiness check to raise its own message;
// the rewrite comes last so it cannot alter what was signed.
void TNFSeConsulta::ConcluirPedido(bool Assina, const std::string& MsgErro,
                                   const std::string& Raiz) {
  if (Assina && !FPDadosMsg.empty()) AssinarDadosMsg(FPDadosMsg, TagGrupo, InfElemento, MsgErro);
  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
  DadosEnvelope = Envelope().Envelope;
  ReescreverConsulta(Raiz);
}

bool TNFSeConsulta::TratarListaNFSe() {
  FPMsg.clear();
  aMsg.clear();
  IsolarResposta();
  return ProcessarListaNFSe();
}

// --- TNFSeConsultarSituacaoLoteRPS -------------------------------------------

TNFSeConsultarSituacaoLoteRPS::TNFSeConsultarSituacaoLoteRPS(TVornNFSe* AOwner,
                                                             TNotasFiscais& ANotasFiscais)
    : TNFSeConsulta(AOwner, ANotasFiscais, TOperacaoNFSe::ConsultarSituacao) {}

TNFSeConsultarSituacaoLoteRPS::~TNFSeConsultarSituacaoLoteRPS() = default;

void TNFSeConsultarSituacaoLoteRPS::Clear() {
  TNFSeConsulta::Clear();
  FSituacao.clear();
}

// The guard restores the idle status on every exit, thrown or not. After the initial wait, the
// base Executar runs once and then up to Tentativas more times while it returns true; with
// Tentativas 3 and an interval of 500 there are at most four queries, 1000 apart. A negative count
// means no retries.
bool TNFSeConsultarSituacaoLoteRPS::Executar() {
  TVornNFSe& componente = VornNFSe();
  componente.SetStatus(TStatusVornNFSe::stNFSeConsultaSituacao);
  ScopeGuard ocioso([&componente] { componente.SetStatus(TStatusVornNFSe::stNFSeIdle); });
  // An exchange whose failure the log handler took reads no answer: the
  // situation is then empty, not an earlier query's.
  FRetSitLote.reset();

  const TWebServicesConf& ws = ConfiguracoesNFSe().WebServices();
  Sleep(ws.AguardarConsultaRet());
  const uint32_t intervalo =
      ws.IntervaloTentativas() > kIntervaloMinimo ? ws.IntervaloTentativas() : kIntervaloMinimo;
  const int32_t tentativas = ws.Tentativas();

  bool nao_processado = TNFSeConsulta::Executar();
  for (int32_t i = 0; nao_processado && i < tentativas; ++i) {
    Sleep(intervalo);
    nao_processado = TNFSeConsulta::Executar();
  }
  return ProcessarSituacao();
}

// Signs inline instead of through ConcluirPedido, since Publica's reorder must come after the
// envelope and before the rewrite.
void TNFSeConsultarSituacaoLoteRPS::DefinirDadosMsg() {
  CarregarEnvelope();
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    if (!TagGrupo.empty()) TagGrupo = Prefixo3 + TagGrupo;
    if (!DocElemento.empty()) DocElemento = Prefixo3 + DocElemento;
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI);
    CarregarDadosEmitente();
    TNFSeG& g = *GerarDadosMsg;
    g.Protocolo = Protocolo;
    g.NumeroLote = NumeroLote;
    ConfigurarOpcoesGerador(g.Gerador.Opcoes);
    FPDadosMsg = TagI + g.Gera_DadosMsgConsSitLote() + TagF;
    IDLote = g.IdLote();
  }

  CalcularDadosAssinatura(TagGrupo);
  FPDadosMsg =
      FNotasFiscais.AssinarXML(FPDadosMsg, DocElemento, InfElemento, geral.ConfigAssinar().ConsSit,
                               xSignatureNode, xDSIGNSLote, xIdSignature);
  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
  DadosEnvelope = Envelope().Envelope;

  if (Provedor == P::proPublica) {
    // The protocol goes after the signature, as the root's last child. An
    // unsigned request has no such place and stays as built.
    const size_t fim_assinatura = FPDadosMsg.find("</Signature>");
    if (fim_assinatura != std::string::npos) {
      const std::string elemento = "<Protocolo>" + Protocolo + "</Protocolo>";
      std::string dados = FPDadosMsg.substr(0, fim_assinatura);
      // Any Protocolo element is dropped from the part before the signature and appended once
      // after it; whatever stood after </Signature> is replaced by the closing root tag.
      dados = ReplaceAll(dados, elemento, "");
      FPDadosMsg = dados + "</Signature>" + elemento + "</ConsultarSituacaoLoteRpsEnvio>";
    }
  }
  ReescreverConsulta("ConsultarSituacaoLoteRpsEnvio");

  if (FPDadosMsg.empty() || DadosEnvelope.empty()) LevantarErro(MensagemSemServico());
}

// Returns true while the lot awaits processing: situation "1" for Equiplano and EL, "2" for the
// others; this is what the retry loop in Executar repeats on.
bool TNFSeConsultarSituacaoLoteRPS::TratarResposta() {
  FPMsg.clear();
  aMsg.clear();
  FRetSitLote = std::make_unique<TretSitLote>();
  IsolarResposta();
  FRetSitLote->Leitor().SetArquivo(FPRetWS);
  FRetSitLote->Provedor = Provedor;
  FRetSitLote->LerXml();
  FSituacao = FRetSitLote->InfSit().Situacao;
  return FSituacao == (kCodigosProprios.Contem(Provedor) ? "1" : "2");
}

std::string TNFSeConsultarSituacaoLoteRPS::TextoSituacao() const {
  // Equiplano and EL read only the first character, and swap the meanings of 3 and 4: "3" means
  // success for Equiplano and warnings for EL.
  if (kCodigosProprios.Contem(Provedor)) {
    if (FSituacao.empty()) return {};
    switch (FSituacao[0]) {
      case '1':
        return "Aguardando processamento";
      case '2':
        return "Não Processado, lote com erro";
      case '3':
        return Provedor == P::proEquiplano ? "Lote Processado com sucesso"
                                           : "Lote Processado com avisos";
      case '4':
        return Provedor == P::proEquiplano ? "Lote Processado com avisos"
                                           : "Lote Processado com sucesso";
      default:
        return {};
    }
  }
  bool ok = false;
  // The conversion's success flag is not consulted; whatever value it returns picks the text.
  return kTextoSituacaoAbrasf[static_cast<int>(TextoParaSituacaoLote(ok, FSituacao))];
}

// Called after all retries. When no reader exists, because the exchange failed, or the answer has
// no messages, every note receives FSituacao and aMsg gets a summary; otherwise the messages are
// added. Returns true when no message reached FPMsg.
bool TNFSeConsultarSituacaoLoteRPS::ProcessarSituacao() {
  FPMsg.clear();
  aMsg.clear();
  const TInfSit* inf = FRetSitLote ? &FRetSitLote->InfSit() : nullptr;
  if (inf == nullptr || inf->MsgRetorno.Count() == 0) {
    for (int i = 0; i < FNotasFiscais.Count(); ++i) FNotasFiscais[i].NFSe().Situacao = FSituacao;
    aMsg = std::string("Método........ : ") + DescricaoLayOutNFSe(Layout) + kCRLF +
           "Numero do Lote : " + (inf ? inf->NumeroLote : std::string()) + kCRLF +
           "Situação...... : " + FSituacao + "-" + TextoSituacao() + kCRLF;
  } else {
    AdicionarMensagens(inf->MsgRetorno);
  }
  // For ABRASF codes, situation "3" marks the lot as processed with errors.
  if (!kCodigosProprios.Contem(Provedor)) MarcarProcessadoComErros(FSituacao == "3");
  return FPMsg.empty();
}

// --- TNFSeConsultarLoteRPS ---------------------------------------------------

std::string TNFSeConsultarLoteRPS::PrefixoDaClasse() {
  // Drops spaces and " (),-./" from the protocol, so "12.345-6" gives "123456".
  std::string prefixo;
  for (char c : Protocolo) {
    if (std::string_view(" (),-./").find(c) == std::string_view::npos) prefixo += c;
  }
  return prefixo;
}

void TNFSeConsultarLoteRPS::DefinirDadosMsg() {
  CarregarEnvelope();
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    if (!TagGrupo.empty()) TagGrupo = Prefixo3 + TagGrupo;
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI);
    CarregarDadosEmitente();
    TNFSeG& g = *GerarDadosMsg;
    g.Protocolo = Protocolo;
    g.NumeroLote = NumeroLote;
    ConfigurarOpcoesGerador(g.Gerador.Opcoes);
    FPDadosMsg = TagI + g.Gera_DadosMsgConsLote() + TagF;
    IDLote = g.IdLote();
  }
  // NFSeBrasil sends the bare protocol, which ConcluirPedido then signs and wraps in the envelope.
  if (Provedor == P::proNFSeBrasil) FPDadosMsg = Protocolo;

  ConcluirPedido(ConfiguracoesNFSe().Geral().ConfigAssinar().ConsLote,
                 "Falha ao Assinar - Consultar Lote de RPS: ", "ConsultarLoteRpsEnvio");

  // IPM posts a form: it needs neither.
  if ((FPDadosMsg.empty() || DadosEnvelope.empty()) && Provedor != P::proIPM)
    LevantarErro(MensagemSemServico());
}

bool TNFSeConsultarLoteRPS::TratarResposta() {
  const bool sucesso = TratarListaNFSe();
  FSituacao = RetornoNFSe->Situacao;
  // The lot is marked as processed with errors only when its situation is "3" and the answer holds
  // no invoice.
  MarcarProcessadoComErros(FSituacao == "3" && RetornoNFSe->ListaNFSe().CompNFSe.Count() == 0);
  return sucesso;
}

// --- TNFSeConsultarNFSeRPS ---------------------------------------------------

std::string TNFSeConsultarNFSeRPS::ListaDeNotas() const {
  // The first note decides the form: with a number the list names invoices, otherwise RPSs, and
  // notes lacking the chosen key are skipped. The invoice list takes the emitter's registration,
  // while the RPS list takes each note's provider registration.
  if (FNotasFiscais.Count() == 0) return {};
  const std::string& im_emitente = ConfiguracoesNFSe().Geral().Emitente().InscMun;
  TGerador g;
  if (!FNotasFiscais[0].NFSe().Numero.empty()) {
    g.wGrupo("NotaConsulta");
    for (int i = 0; i < FNotasFiscais.Count(); ++i) {
      const TNFSe& n = FNotasFiscais[i].NFSe();
      if (n.Numero.empty()) continue;
      g.wGrupo("Nota Id=\"nota:" + n.Numero + "\"");
      g.wCampo(tcStr, "", "InscricaoMunicipalPrestador", 1, 11, 1, im_emitente);
      g.wCampo(tcStr, "#1", "NumeroNota", 1, 12, 1, SomenteDigitos(n.Numero));
      g.wCampo(tcStr, "", "CodigoVerificacao", 1, 255, 1, n.CodigoVerificacao);
      g.wGrupo("/Nota");
    }
    g.wGrupo("/NotaConsulta");
  } else {
    g.wGrupo("RPSConsulta");
    for (int i = 0; i < FNotasFiscais.Count(); ++i) {
      const TNFSe& n = FNotasFiscais[i].NFSe();
      if (n.IdentificacaoRps.Numero.empty()) continue;
      // A CTA RPS with no series is sent as series "99".
      const std::string serie =
          Provedor == P::proCTA && n.SeriePrestacao.empty() ? "99" : n.SeriePrestacao;
      g.wGrupo("RPS Id=\"rps:" + n.IdentificacaoRps.Numero + "\"");
      g.wCampo(tcStr, "", "InscricaoMunicipalPrestador", 1, 11, 1, n.Prestador.InscricaoMunicipal);
      g.wCampo(tcStr, "#1", "NumeroRPS", 1, 12, 1, SomenteDigitos(n.IdentificacaoRps.Numero));
      g.wCampo(tcStr, "", "SeriePrestacao", 1, 2, 1, serie);
      g.wGrupo("/RPS");
    }
    g.wGrupo("/RPSConsulta");
  }
  return g.ArquivoFormatoXML;
}

void TNFSeConsultarNFSeRPS::DefinirDadosMsg() {
  // Giap takes the first note as well: without one it would read past the
  // collection.
  if (FNotasFiscais.Count() == 0 && kConsultaRpsExigeNota.Contem(Provedor))
    LevantarErro("ERRO: Nenhum RPS carregado ao componente");
  CarregarEnvelope();
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    if (!TagGrupo.empty()) TagGrupo = Prefixo3 + TagGrupo;
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI);
    if (kListaDeNotas.Contem(Provedor)) vNotas = ListaDeNotas();
    CarregarDadosEmitente();
    TNFSeG& g = *GerarDadosMsg;
    g.NumeroRps = NumeroRps;
    g.SerieRps = Serie;
    g.TipoRps = Tipo;
    if (kListaDeNotas.Contem(Provedor)) {
      g.NumeroLote = NumeroLote;
      g.Transacao = FNotasFiscais.Transacao;
      g.Notas = vNotas;
    } else if (Provedor == P::proGoverna) {
      const TNFSe& primeira = FNotasFiscais[0].NFSe();
      g.ChaveAcessoPrefeitura = primeira.Prestador.ChaveAcesso;
      g.CodVerificacaoRPS = primeira.CodigoVerificacao;
    } else if (Provedor == P::proGiap) {
      g.CodVerificacaoRPS = FNotasFiscais[0].NFSe().CodigoVerificacao;
    }
    ConfigurarOpcoesGerador(g.Gerador.Opcoes);
    std::string corpo = g.Gera_DadosMsgConsNFSeRPS();
    // Integridade is computed over the body alone and appended after it, before TagI and TagF are
    // added.
    if (Provedor == P::proiiBrasilv2) {
      Integridade = VornNFSe().GerarIntegridade(corpo);
      TGerador campo;
      campo.wCampo(tcStr, "", "Integridade", 1, 2000, 1, Integridade);
      corpo += campo.ArquivoFormatoXML;
    }
    FPDadosMsg = TagI + corpo + TagF;
    IDLote = g.IdLote();
  }
  // NFSeBrasil sends the bare RPS number in place of the built XML.
  if (Provedor == P::proNFSeBrasil) FPDadosMsg = NumeroRps;

  ConcluirPedido(ConfiguracoesNFSe().Geral().ConfigAssinar().ConsNFSeRps,
                 "Falha ao Assinar - Consultar NFSe por RPS: ", "ConsultarNfseRpsEnvio");

  if (FPDadosMsg.empty() || DadosEnvelope.empty())
    LevantarErro(MensagemSemServico("Consultar NFSe por RPS"));
}

// --- TNFSeConsultarNFSe ------------------------------------------------------

std::string TNFSeConsultarNFSe::PrefixoDaClasse() {
  // Two dates of eight digits each, start then end, make up the file prefix.
  return FormatDateTime("yyyymmdd", DataInicial) + FormatDateTime("yyyymmdd", DataFinal);
}

void TNFSeConsultarNFSe::DefinirDadosMsg() {
  CarregarEnvelope();
  // SP switches to the period request only when both dates are set; the name still takes Prefixo3
  // below.
  if (Provedor == P::proSP && DataInicial > TDateTime() && DataFinal > TDateTime())
    TagGrupo = "PedidoConsultaNFePeriodo";
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    // Governa takes Prefixo4 even when TagGrupo is empty; the others take Prefixo3 only on a
    // non-empty name.
    if (Provedor == P::proGoverna)
      TagGrupo = Prefixo4 + TagGrupo;
    else if (!TagGrupo.empty())
      TagGrupo = Prefixo3 + TagGrupo;
    MontarTagsGrupo();
    RecusarNameSpaceVazio(TagI);
    CarregarDadosEmitente();
    TNFSeG& g = *GerarDadosMsg;
    g.DataInicial = DataInicial;
    g.DataFinal = DataFinal;
    g.NumeroNFSe = NumeroNFSe;
    g.Pagina = Pagina;
    g.SetCNPJTomador(CNPJTomador);
    g.IMTomador = IMTomador;
    g.NomeInter = NomeInter;
    g.SetCNPJInter(CNPJInter);
    g.IMInter = IMInter;
    g.SerieNFSe = Serie;
    ConfigurarOpcoesGerador(g.Gerador.Opcoes);
    FPDadosMsg = TagI + g.Gera_DadosMsgConsNFSe() + TagF;
    IDLote = g.IdLote();
  }
  // NFSeBrasil sends the bare invoice number, which ConcluirPedido then signs and wraps in the
  // envelope.
  if (Provedor == P::proNFSeBrasil) FPDadosMsg = NumeroNFSe;

  ConcluirPedido(ConfiguracoesNFSe().Geral().ConfigAssinar().ConsNFSe,
                 "Falha ao Assinar - Consultar NFSe: ", "ConsultarNfseEnvio");

  // Empty data or an empty envelope means the provider offers no invoice query.
  if (FPDadosMsg.empty() || DadosEnvelope.empty())
    LevantarErro(MensagemSemServico("Consultar NFSe"));
}

}  // namespace vorn
