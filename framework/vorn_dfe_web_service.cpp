/*
 * Runs one SOAP web-service exchange for the document component's operation classes. Executar
 * first prepares the URL and service, builds the body and envelope and saves the request copies.
 * It then transmits, and logs and saves the answer however TratarResposta ends. The base versions
 * of the operation-specific steps raise through LevantarErro, so each operation class supplies its
 * own. Values registered with AdicionarSegredo become "***" in every saved copy, in each form
 * FormasDosSegredos builds, while the text sent stays unchanged. One process-wide display
 * callback, guarded by a mutex, shows log lines that the owner's log handler did not take.
 */
#include "framework/vorn_dfe_web_service.h"

#include <algorithm>
#include <mutex>

#include "framework/pcn_aux.h"
#include "framework/pcn_time_zone.h"
#include "framework/vorn_dfe.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_util.h"
#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

// Function-local static, built on first use, so the lock exists before any caller needs it.
std::mutex& MutexExibir() {
  static std::mutex m;
  return m;
}

TExibirMensagem& Exibidor() {
  static TExibirMensagem exibir;
  return exibir;
}

// The callback is copied under the lock and called outside it, so a slow modal box never blocks
// DefinirExibirMensagem, and a callback that reinstalls itself does not deadlock on the
// non-recursive mutex.
void ExibirMensagem(const std::string& msg) {
  TExibirMensagem exibir;
  {
    std::lock_guard<std::mutex> lock(MutexExibir());
    exibir = Exibidor();
  }
  if (exibir) exibir(msg);
}

// ASCII letters and digits only; any other byte, those of multibyte UTF-8 characters included,
// counts as a boundary.
bool LetraOuDigito(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Replaces whole values only: an occurrence glued to a letter or digit is
// part of other text (a password "1" inside the date "2019-10-01").
void SubstituirValoresInteiros(std::string& texto, const std::string& de, const std::string& para) {
  // An empty value would match at every position.
  if (de.empty()) return;
  size_t p = texto.find(de);
  while (p != std::string::npos) {
    const bool antes_livre = p == 0 || !LetraOuDigito(texto[p - 1]);
    const size_t depois = p + de.size();
    const bool depois_livre = depois >= texto.size() || !LetraOuDigito(texto[depois]);
    if (antes_livre && depois_livre) {
      texto.replace(p, de.size(), para);
      // The search resumes after the inserted "***", so the replacement itself is never scanned.
      // Example: "12" in "a 123 12" is skipped at index 2, glued to '3', and replaced at index 6,
      // giving "a 123 ***".
      p = texto.find(de, p + para.size());
    } else {
      // A glued match advances by one, so overlapping candidates are still checked.
      p = texto.find(de, p + 1);
    }
  }
}

}  // namespace

// Installs under the same mutex that ExibirMensagem reads under; an empty function stops all
// display.
void DefinirExibirMensagem(TExibirMensagem exibir) {
  std::lock_guard<std::mutex> lock(MutexExibir());
  Exibidor() = std::move(exibir);
}

TDFeWebService::TDFeWebService(TVornDFe* AOwner)
    : FPSoapVersion("soap12"),
      FPSoapEnvelopeAtributtes(
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
          "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\""),
      FPHeaderElement("nfeCabecMsg"),
      FPBodyElement("nfeDadosMsg"),
      FPDFeOwner(AOwner) {
  // Without an owner, FPConfiguracoes stays null and every step that calls Dono raises with the
  // class name.
  if (AOwner != nullptr) FPConfiguracoes = &AOwner->Configuracoes();
}

TVornDFe& TDFeWebService::Dono() const {
  if (FPDFeOwner == nullptr)
    throw EVornDFeException(std::string(ClassName()) + " sem componente proprietário");
  return *FPDFeOwner;
}

// An empty value is never kept: it would be found in any text and force a redacted copy of every
// save.
void TDFeWebService::AdicionarSegredo(const std::string& Valor) {
  if (!Valor.empty()) FPSegredos.push_back(Valor);
}

// Forms are rebuilt on each call; duplicates, such as a plain value that every filter leaves
// unchanged, are harmless because the second pass finds nothing left.
std::vector<std::string> TDFeWebService::FormasDosSegredos() const {
  std::vector<std::string> formas;
  auto registrar = [&formas](std::string forma) {
    if (!forma.empty()) formas.push_back(std::move(forma));
  };
  for (const auto& s : FPSegredos) {
    registrar(s);
    registrar(EscaparXml(s));
    // A value written by the XML writers goes out through their text filter
    // (accents folded, blank runs collapsed, escaped), so it is saved in that
    // form too; and escaped once more where a request travels as text.
    for (bool espacos : {true, false})
      for (bool acentos : {true, false}) {
        // Each of the four on/off combinations of the two filter options, since the saved text may
        // have been written with any of them.
        const std::string filtrado = FiltrarTextoXml(espacos, s, acentos);
        registrar(filtrado);
        registrar(EscaparXml(filtrado));
      }
  }
  // Longest first, so a secret holding another is replaced whole.
  std::stable_sort(formas.begin(), formas.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return formas;
}

std::string TDFeWebService::Redigir(const std::string& Texto) const {
  std::string out = Texto;
  // Forms are applied longest first. Example: with secret "abc&d", the escaped form "abc&amp;d" is
  // replaced before "abc&d" and "abc", so no "***&amp;d" remnant is left.
  for (const auto& f : FormasDosSegredos()) SubstituirValoresInteiros(out, f, "***");
  return out;
}

// Unlike Dono, it answers false instead of raising when there is no owner.
bool TDFeWebService::TemIntegrador() const {
  return FPDFeOwner != nullptr && FPDFeOwner->Integrador() != nullptr;
}

void TDFeWebService::ConfigurarOpcoesGerador(TGeradorOpcoes& Opcoes) const {
  TVornDFe& dono = Dono();
  const TConfiguracoes& conf = dono.Configuracoes();
  Opcoes.FormatoAlerta = conf.Geral().FormatoAlerta();
  Opcoes.RetirarAcentos = conf.Geral().RetirarAcentos();
  Opcoes.RetirarEspacos = conf.Geral().RetirarEspacos();
  Opcoes.IdentarXML = conf.Geral().IdentarXML();
  Opcoes.QuebraLinha = conf.WebServices().QuebradeLinha();
  // This writes the time-zone setting into the shared object, so it affects everything that reads
  // it, not just `Opcoes`.
  ObterTimeZoneConf().Assign(&conf.WebServices().TimeZoneConf());
}

void TDFeWebService::LiberarRespostas() {
  // Swapping with an empty string gives the memory back; clear() would keep the capacity.
  std::string().swap(FPRetornoWS);
  std::string().swap(FPRetWS);
}

void TDFeWebService::Clear() {
  FPDadosMsg.clear();
  FPRetornoWS.clear();
  FPRetWS.clear();
  FPMsg.clear();
  // The integrator's parameters and answer fields are reset too, so the previous exchange's fields
  // are not read as this one's.
  if (TemIntegrador()) FPDFeOwner->Integrador()->Clear();
}

bool TDFeWebService::Executar() {
  RegistrarMensagem(std::string("Inicio ") + ClassName(), false);
  // The closing step puts the component's status back to idle, so it runs
  // however the exchange ends, a failed preparation included.
  ScopeGuard encerrar([this] { EncerrarServico(); });
  // Failures in these steps happen before the try below, so they leave Executar without passing
  // through LevantarFalha; nothing has been sent yet.
  PrepararServico();
  DefinirDadosMsg();
  if (TemIntegrador()) PrepararIntegrador();
  MontarEnvelopeSoap();
  {
    // The copies of one exchange go to the same folders: walked once for
    // them, never across the wait for the answer.
    const WalkStep passo;
    GravarArquivosEnvio();
  }
  bool respondido = false;
  try {
    TransmitirEnvelope();
    // Set only after TransmitirEnvelope returns, so a transmission failure never counts as
    // answered.
    respondido = true;
    // The answer is logged and saved whether or not it could be handled.
    ScopeGuard registrar([this] {
      RegistrarMensagem(TextoLogResposta(), true);
      const WalkStep passo;
      GravarArquivosResposta();
    });
    return TratarResposta();
  } catch (const Exception& e) {
    LevantarFalha(e, respondido);
  } catch (const std::exception& e) {
    LevantarFalha(e, respondido);
  }
  // Reached only when LevantarFalha returns instead of raising.
  return false;
}

// Once the server took the request, a failure reading or saving its answer
// leaves it done there, unknown here.
void TDFeWebService::LevantarFalha(const std::exception& E, bool Respondido) {
  // Wraps the failure only when three things hold: the server answered, the operation says the
  // answer is no refusal, and the failure is not already uncertain. The wrapper keeps the message
  // text but not the original type.
  if (Respondido && RespostaSemRecusa() &&
      dynamic_cast<const EVornDFeEnvioIncerto*>(&E) == nullptr) {
    const EVornDFeEnvioIncerto incerto(E.what());
    // The log text is still built from the original exception.
    LevantarErro(TextoLogErro(E), &incerto);
    return;
  }
  LevantarErro(TextoLogErro(E), &E);
}

void TDFeWebService::RegistrarMensagem(const std::string& Msg, bool Exibir) {
  if (Msg.empty()) return;
  bool tratado = false;
  // The owner's log handler goes first; the message is displayed only when the handler left
  // `tratado` false, the caller asked, settings exist and Visualizar is on.
  Dono().FazerLog(Msg, tratado);
  if (!tratado && Exibir && FPConfiguracoes != nullptr &&
      FPConfiguracoes->WebServices().Visualizar())
    ExibirMensagem(Msg);
}

void TDFeWebService::LevantarErro(const std::string& Msg, const std::exception* E) {
  Dono().GerarException(Msg, E);
}

void TDFeWebService::PrepararServico() {
  // Clearing first keeps a previous exchange's answers from being read as this one's.
  Clear();
  DefinirURL();
  if (FPURL.empty()) LevantarErro(std::string("URL não definida para: ") + ClassName());
  DefinirServicoEAction();
  if (FPServico.empty()) LevantarErro(std::string("Servico não definido para: ") + ClassName());
  if (FPSoapAction.empty())
    LevantarErro(std::string("SoapAction não definido para: ") + ClassName());
  // "*" passes the emptiness check above but is sent as an empty SoapAction.
  if (FPSoapAction == "*") FPSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  FPServico.clear();
  FPSoapAction.clear();
  // The base versions of the operation-specific steps always raise, so an operation class must
  // override each one it reaches.
  LevantarErro(std::string("DefinirServicoEAction não implementado para: ") + ClassName());
}

void TDFeWebService::DefinirURL() {
  LevantarErro(std::string("DefinirURL não implementado para: ") + ClassName());
}

void TDFeWebService::DefinirDadosMsg() {
  FPDadosMsg.clear();
  LevantarErro(std::string("DefinirDadosMsg não implementado para: ") + ClassName());
}

void TDFeWebService::PrepararIntegrador() {
  if (!TemIntegrador()) return;
  TVornIntegrador& integrador = *FPDFeOwner->Integrador();
  // The integrator is cleared, then given the data version and the numeric state code.
  integrador.Clear();
  integrador.Parametros().SetValues("versaoDados", FPVersaoServico);
  integrador.Parametros().SetValues(
      "cUF", std::to_string(Dono().Configuracoes().WebServices().UFCodigo()));
}

// With the defaults, this gives soap12:Envelope, then Header/nfeCabecMsg, then Body/nfeDadosMsg.
// Both elements take FPServico as default namespace. The header is left out when FPHeaderElement
// is empty.
void TDFeWebService::MontarEnvelopeSoap() {
  const std::string& p = FPSoapVersion;
  std::string env = "<" + p + ":Envelope " + FPSoapEnvelopeAtributtes + ">";
  if (!FPHeaderElement.empty()) {
    env += "<" + p + ":Header>";
    env += "<" + FPHeaderElement + " xmlns=\"" + FPServico + "\">";
    env += MontarCabecalhoSoap();
    env += "</" + FPHeaderElement + ">";
    env += "</" + p + ":Header>";
  }
  env += "<" + p + ":Body>";
  env += "<" + FPBodyElement + " xmlns=\"" + FPServico + "\">";
  env += FPDadosMsg;
  env += "</" + FPBodyElement + ">";
  env += "</" + p + ":Body>";
  env += "</" + p + ":Envelope>";
  FPEnvelopeSoap = env;
}

void TDFeWebService::GravarCopia(const std::string& NomeArquivo, const std::string& Conteudo,
                                 bool EhUTF8) {
  // A text that holds no secret is saved as it is: no copy of a large
  // answer.
  const std::vector<std::string> formas = FormasDosSegredos();
  // Any occurrence, glued or not, forces the redacted path; Redigir then replaces only whole
  // values.
  if (std::none_of(formas.begin(), formas.end(),
                   [&](const std::string& f) { return Conteudo.find(f) != std::string::npos; })) {
    Dono().Gravar(NomeArquivo, Conteudo, "", EhUTF8, true);
    return;
  }
  Dono().Gravar(NomeArquivo, Redigir(Conteudo), "", EhUTF8, true);
}

void TDFeWebService::GravarArquivosEnvio() {
  // Without a file name nothing is saved; the body and the envelope each follow their own Salvar
  // setting and share one timestamp prefix.
  if (FPArqEnv.empty()) return;
  const std::string prefixo = PrefixoArquivos();
  const TConfiguracoes& conf = Dono().Configuracoes();
  if (conf.Geral().Salvar())
    GravarCopia(prefixo + "-" + FPArqEnv + ".xml", FPDadosMsg, XmlContemAssinatura(FPDadosMsg));
  if (conf.WebServices().Salvar())
    GravarCopia(prefixo + "-" + FPArqEnv + "-soap.xml", FPEnvelopeSoap,
                XmlContemAssinatura(FPEnvelopeSoap));
}

void TDFeWebService::GravarArquivosResposta() {
  if (FPArqResp.empty()) return;
  const std::string prefixo = PrefixoArquivos();
  TVornDFe& dono = Dono();
  const TConfiguracoes& conf = dono.Configuracoes();
  // Answers are redacted too: a server may echo the request (a SOAP fault
  // often does).
  if (conf.Geral().Salvar())
    GravarCopia(prefixo + "-" + FPArqResp + ".xml", CopiaDaResposta(), true);
  if (conf.WebServices().Salvar())
    GravarCopia(prefixo + "-" + FPArqResp + "-soap.xml", CopiaDoEnvelopeDaResposta(), true);
}

void TDFeWebService::TransmitirEnvelope() {
  TVornDFe& dono = Dono();
  const TConfiguracoes& conf = dono.Configuracoes();
  FPRetWS.clear();
  FPRetornoWS.clear();
  FPStatusRecebido = 0;
  // Results are reset before the certificate check, so a failure there leaves no stale answer.
  FPRecusaRecebida.clear();

  const TCertificadosConf& cert = conf.Certificados();
  // Expiry is checked only when a certificate is configured by serial number, PFX data or PFX
  // file, and its validity check is enabled.
  if ((!cert.NumeroSerie().empty() || !cert.DadosPFX().empty() || !cert.ArquivoPFX().empty()) &&
      cert.VerificarValidade()) {
    TDateTime vencimento = dono.SSL().CertDataVenc();
    if (Now() > vencimento)
      throw EVornDFeException("Data de Validade do Certificado já expirou: " +
                              FormatDateTime("dd/mm/yyyy", vencimento));
  }

  // Text with no MIME type or an XML MIME type gets a UTF-8 declaration, unless the envelope is
  // signed.
  if ((FPMimeType.empty() || LowerCase(FPMimeType).find("xml") != std::string::npos) &&
      !XmlContemAssinatura(FPEnvelopeSoap))
    FPEnvelopeSoap = GarantirXmlUTF8(FPEnvelopeSoap);

  // The whole send repeats for as long as OnTransmitError asks for a retry; each attempt starts
  // from empty results.
  bool retentar = true;
  while (retentar) {
    retentar = false;
    bool tratado = false;
    FPRetWS.clear();
    FPRetornoWS.clear();
    FPStatusRecebido = 0;
    FPRecusaRecebida.clear();
    int http_code = 0;
    int internal_code = 0;
    try {
      // Three transports, in priority order: the owner's OnTransmit callback, then the linked
      // integrator, then the SSL facade.
      if (dono.OnTransmit) {
        dono.OnTransmit(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, FPRetornoWS, http_code,
                        internal_code);
        // A nonzero internal code is a failure even when an answer text came back.
        if (internal_code != 0) throw EVornDFeException("Erro ao Transmitir");
      } else if (dono.Integrador() != nullptr) {
        TVornIntegrador& integrador = *dono.Integrador();
        integrador.Parametros().SetValues("dados", EncodeBase64(FPEnvelopeSoap));
        integrador.Enviar(true);
        const TStringList& respostas = integrador.Respostas();
        // The answer travels in field 6, decoded when it looks like Base64. With 3 to 6 fields,
        // field 2 is taken as the error text; for example, 4 fields raise with Strings(2).
        if (respostas.Count() > 6) {
          const std::string& campo = respostas.Strings(6);
          FPRetornoWS = IsBase64(campo) ? DecodeBase64(campo) : campo;
        } else if (respostas.Count() > 2) {
          throw EVornDFeException(respostas.Strings(2));
        } else {
          throw EVornDFeException("Resposta do Integrador inválida");
        }
      } else {
        // What the facade knows of the answer, whether or not the post failed.
        ScopeGuard anotar([&] {
          http_code = dono.SSL().HTTPResultCode();
          internal_code = dono.SSL().InternalErrorCode();
          FPStatusRecebido = dono.SSL().StatusRecebido();
          FPRecusaRecebida = dono.SSL().RecusaRecebida();
        });
        FPRetornoWS = dono.SSL().Enviar(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType);
      }
    } catch (const std::exception&) {
      if (dono.OnTransmitError)
        dono.OnTransmitError(http_code, internal_code, FPURL, FPEnvelopeSoap, FPSoapAction,
                             retentar, tratado);
      // The handler may set `retentar` to send again or `tratado` to swallow the failure;
      // otherwise the original exception is rethrown unchanged.
      if (!retentar && !tratado) throw;
    }
  }
}

bool TDFeWebService::TratarResposta() {
  LevantarErro(std::string("TratarResposta não implementado para: ") + ClassName());
  return false;
}

void TDFeWebService::ExigirResposta() {
  if (!FPRetWS.empty()) return;
  std::string msg = "Erro ao obter resposta do webservice.";
  if (!FPRetornoWS.empty()) msg += "\r\n" + FPRetornoWS;
  // The raw answer is appended, when there is one, so the error shows what the server sent.
  throw EVornDFeException(msg);
}

std::string TDFeWebService::ObterEnderecoWsdl() { return Dono().GetNameSpaceURI() + "/wsdl/"; }

void TDFeWebService::AssinarDadosMsg(const std::string& ConteudoXML, const std::string& docElement,
                                     const std::string& infElement, const std::string& MsgErro,
                                     const std::string& SignatureNode,
                                     const std::string& SelectionNamespaces,
                                     const std::string& IdSignature) {
  try {
    // The signed text replaces the request body.
    FPDadosMsg = Dono().SSL().Assinar(ConteudoXML, docElement, infElement, SignatureNode,
                                      SelectionNamespaces, IdSignature, "");
  } catch (const Exception& e) {
    std::string texto = MsgErro;
    if (!texto.empty()) texto += "\r\n";
    LevantarErro(texto + e.Message());
  }
}

std::string TDFeWebService::MontarCabecalhoSoap() {
  // The version is generated first, but the state element is written before it in the header.
  std::string versao = GerarVersaoDadosSoap();
  std::string uf = MontarUFSoap();
  return uf + versao;
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
  LevantarErro(std::string("GerarVersaoDadosSoap não implementado para: ") + ClassName());
  return {};
}

std::string TDFeWebService::MontarUFSoap() {
  // Written with std::to_string, no padding: code 35 gives "<cUF>35</cUF>".
  return "<cUF>" + std::to_string(Dono().Configuracoes().WebServices().UFCodigo()) + "</cUF>";
}

// Fourteen digits, down to the second, so two saves within the same second share a prefix.
std::string TDFeWebService::PrefixoArquivos() { return FormatDateTime("yyyymmddhhnnss", Now()); }

}  // namespace vorn
