/*
 * Base document component: a two-step setup builds the configuration, the TDFeSSL facade and the
 * services INI; mail and integrator links stay consistent through free notifications; failures are
 * logged and raised along one path; XML is saved to disk, e-mail sent, schema files found and
 * services read from the INI. Inicializar must run after construction (Construir does it) before
 * any other member, since most dereference FPConfiguracoes, FSSL or FPIniParams. Every failure
 * passes through Levantar, where an OnGerarLog handler that sets Tratado turns the raise into a
 * plain return. The schema list and the INI load are cached until the schema path changes or a
 * reload is asked for.
 */
#include "framework/vorn_dfe.h"

#include <algorithm>
#include <cstring>

#include "framework/vorn_dfe_caminho.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_servicos.h"
#include "framework/vorn_dfe_util.h"
#include "platform/base/files.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/text.h"

namespace vorn {

// Defined in the source generated from resources/VornNFSeServicos.ini.
void VincularRecursoServicosNFSe();

// With "_v", a versioned schema file is named as the schema name, "_v", the version text and
// ".xsd".
TVornDFe::TVornDFe() : FPSeparadorVersaoSchema("_v") {}

void TVornDFe::Inicializar() {
  VincularRecursoServicosNFSe();
  // A virtual call outside the constructor, so a descendant's CriarConfiguracoes override is the
  // one used; this is why creation takes two steps.
  FPConfiguracoes = CriarConfiguracoes();
  FMAIL = nullptr;
  FIntegrador = nullptr;
  FSSL = std::make_unique<TDFeSSL>();
  FListaDeSchemas.Clear();
  FPathSchemas.clear();

  TCertificadosConf& cert = FPConfiguracoes->Certificados();
  TWebServicesConf& ws = FPConfiguracoes->WebServices();
  TGeralConf& geral = FPConfiguracoes->Geral();
  // Certificate, proxy, timeout and library choices are copied into the facade once, at setup.
  FSSL->SetArquivoPFX(cert.ArquivoPFX());
  FSSL->SetDadosPFX(cert.DadosPFX());
  FSSL->SetNameSpaceURI(GetNameSpaceURI());
  FSSL->SetNumeroSerie(cert.NumeroSerie());
  FSSL->SetSenha(cert.Senha());
  FSSL->SetProxyHost(ws.ProxyHost());
  FSSL->SetProxyPass(ws.ProxyPass());
  FSSL->SetProxyPort(ws.ProxyPort());
  FSSL->SetProxyUser(ws.ProxyUser());
  FSSL->SetTimeOut(ws.TimeOut());
  FSSL->SetTimeOutPorThread(ws.TimeOutPorThread());
  FSSL->SetSSLCryptLib(geral.SSLCryptLib());
  FSSL->SetSSLHttpLib(geral.SSLHttpLib());
  FSSL->SetSSLXmlSignLib(geral.SSLXmlSignLib());

  OnGerarLog = nullptr;
  OnTransmit = nullptr;
  OnTransmitError = nullptr;

  // Its content always comes from Params before use (CarregarIniParams), so
  // an unreadable file of that name must not stop the component.
  const std::string arquivo = FPConfiguracoes->Arquivos().IniServicos();
  try {
    FPIniParams = std::make_unique<TMemIniFile>(arquivo);
  } catch (const Exception&) {
    // An empty INI stands in, filled later from Params by CarregarIniParams.
    FPIniParams = std::make_unique<TMemIniFile>();
  }
  // Forces the first CarregarIniParams(true) to load the text from Params.
  FPIniParamsCarregado = false;
}

// Clearing the links last goes through the setters, which unregister from the linked components so
// they do not notify this object after it is gone.
TVornDFe::~TVornDFe() {
  FSSL.reset();
  FListaDeSchemas.Clear();
  FPConfiguracoes.reset();
  FPIniParams.reset();
  SetMAIL(nullptr);
  SetIntegrador(nullptr);
}

std::unique_ptr<TConfiguracoes> TVornDFe::CriarConfiguracoes() {
  return TConfiguracoes::Criar(this);
}

// --- links ---------------------------------------------------------------------

void TVornDFe::SetMAIL(TVornMail* AValue) {
  // Setting the same component again would otherwise unregister and re-register it for nothing.
  if (AValue == FMAIL) return;
  // The old component is unregistered first so its later destruction no longer reaches this
  // object.
  if (FMAIL != nullptr) FMAIL->RemoveFreeNotification(this);
  FMAIL = AValue;
  if (FMAIL != nullptr) FMAIL->FreeNotification(this);
}

void TVornDFe::SetIntegrador(TVornIntegrador* AValue) {
  if (AValue == FIntegrador) return;
  if (FIntegrador != nullptr) FIntegrador->RemoveFreeNotification(this);
  FIntegrador = AValue;
  if (FIntegrador != nullptr) FIntegrador->FreeNotification(this);
}

void TVornDFe::Notification(TVornComponent* AComponent, TOperation Operation) {
  TVornComponent::Notification(AComponent, Operation);
  // Only a removal of an actual component can leave a link dangling; insertions are ignored.
  if (Operation != TOperation::opRemove || AComponent == nullptr) return;
  // While a component is being destroyed only its base part is left, so the
  // class test also accepts the linked object itself.
  if (FMAIL != nullptr &&
      (AComponent == FMAIL || dynamic_cast<TVornMail*>(AComponent) != nullptr)) {
    SetMAIL(nullptr);
  } else if (FIntegrador != nullptr &&
             (AComponent == FIntegrador || dynamic_cast<TVornIntegrador*>(AComponent) != nullptr)) {
    SetIntegrador(nullptr);
  }
}

// --- log and failures ------------------------------------------------------------

void TVornDFe::FazerLog(const std::string& Msg, bool& Tratado) {
  // Starts false so a missing handler, or an empty message that is never logged, means not
  // handled.
  Tratado = false;
  if (!Msg.empty() && OnGerarLog) OnGerarLog(Msg, Tratado);
}

// Msg "Erro ao salvar." with a failure saying "disk full" gives "Erro ao salvar.\r\ndisk full";
// with an empty Msg only "disk full" is raised.
void TVornDFe::GerarException(const std::string& Msg, const std::exception* E) {
  std::string texto = Msg;
  // An exchange without a text of its own raises the failure's alone.
  if (E != nullptr) texto += (texto.empty() ? "" : "\r\n") + std::string(E->what());
  // A send that may have reached the server stays one under the new text.
  Levantar(texto, dynamic_cast<const EVornDFeEnvioIncerto*>(E) != nullptr);
}

void TVornDFe::GerarEnvioIncerto(const std::string& Msg) { Levantar(Msg, true); }

void TVornDFe::GerarCancelamentoAceito(const std::string& Msg) {
  bool tratado = false;
  // Not an error: the invoice is cancelled.
  FazerLog("AVISO: " + Msg, tratado);
  // A handler that takes the warning makes this a plain return, so the caller continues as after
  // success.
  if (tratado) return;
  throw EVornDFeCancelamentoAceito(Msg);
}

void TVornDFe::GerarNotaJaCancelada(const std::string& Msg) {
  bool tratado = false;
  // Not an error either: the invoice is cancelled.
  FazerLog("AVISO: " + Msg, tratado);
  if (tratado) return;
  throw EVornDFeNotaJaCancelada(Msg);
}

void TVornDFe::Levantar(const std::string& Texto, bool Incerto) {
  bool tratado = false;
  FazerLog("ERRO: " + Texto, tratado);
  // Handled by the log: return without raising, and the caller carries on from its failure path.
  if (tratado) return;
  if (Incerto) throw EVornDFeEnvioIncerto(Texto);
  // Not uncertain: raised through CreateDef, the component's default exception.
  throw EVornDFeException::CreateDef(Texto);
}

// --- saving ----------------------------------------------------------------------

TGravacao TVornDFe::Gravar(const std::string& NomeArquivo, const std::string& ConteudoXML,
                           const std::string& aPath, bool ConteudoEhUTF8, bool somente_dono) {
  // kAsNew leaves the permissions to the system's umask; kOwnerOnly restricts the file to its
  // owner.
  const FileMode modo = somente_dono ? FileMode::kOwnerOnly : FileMode::kAsNew;
  std::string pasta, nome, dados;
  // What is written: the declaration to put in front and the text, written
  // one after the other, so a large answer is not copied to be saved.
  std::pair<std::string_view, std::string_view> partes;
  try {
    // The folders on the way walked once for the whole save; nested in an
    // exchange's step when it saves that exchange's copies, it joins it.
    const WalkStep passo;
    // PathSalvar is offered only when aPath is blank; otherwise an empty default is passed and
    // aPath rules.
    DestinoGravacao destino = DestinoParaGravar(
        NomeArquivo, aPath, Trim(aPath).empty() ? FPConfiguracoes->Arquivos().PathSalvar() : "");
    // Text is UTF-8 already, so a text flagged as UTF-8 and one to be
    // converted end the same: with one UTF-8 declaration in front.
    (void)ConteudoEhUTF8;
    // Every occurrence of the six-character marker "<-><->" is removed before saving, e.g.
    // "a<-><->b" becomes "ab"; without one, the text is used in place with no copy.
    if (ConteudoXML.find("<-><->") == std::string::npos) {
      partes = PartesXmlUTF8(ConteudoXML);
    } else {
      dados = ConteudoXML;
      for (size_t p; (p = dados.find("<-><->")) != std::string::npos;) dados.erase(p, 6);
      partes = PartesXmlUTF8(dados);
    }
    // Copied out so the catch block can use them; pasta stays empty when DestinoParaGravar failed,
    // which rules out a deferred save.
    pasta = destino.pasta;
    nome = destino.nome;
    std::string por_que;
    // Asked also when the folder is there: one made earlier whose entry was
    // not yet durable is synced first.
    if (int erro = 0; !ForceDirectories(destino.pasta, por_que, erro))
      throw EFileError("Não foi possível criar a pasta \"" + destino.pasta + "\": " + por_que,
                       erro);
    // The name is one of its own already (DestinoParaGravar); a link at it
    // is replaced by the write, never followed.
    const std::string caminho = PathJoin(destino.pasta, destino.nome);
    // Writes the declaration part and then the text into the one file.
    WriteFileParts(caminho, {partes.first, partes.second}, modo);
    // What is saved is named elsewhere right after (a result): its name must
    // outlive a power loss.
    if (const int erro = SyncFolderError(destino.pasta); erro != 0)
      throw EFileError(
          "Não foi possível confirmar a gravação de \"" + caminho + "\": " + std::strerror(erro),
          erro);
    return TGravacao::gvGravado;
  } catch (const Exception& e) {
    // The name is sanitised already (DestinoParaGravar).
    if (!pasta.empty() && GravacaoAdiada) {
      const auto* arquivo = dynamic_cast<const EFileError*>(&e);
      // An empty reason means the folder did answer, so the failure is a refusal and is raised; a
      // non-empty one lets the handler take the save.
      if (const std::string motivo = WhyUnreachable(e, pasta);
          !motivo.empty() &&
          GravacaoAdiada(PathJoin(pasta, nome),
                         std::string(partes.first) + std::string(partes.second), modo, motivo,
                         arquivo != nullptr ? arquivo->LeftBehind() : ""))
        return TGravacao::gvAdiado;
    }
    // Raises unless the log handler takes it, in which case execution falls through.
    GerarException("Erro ao salvar.", &e);
  }
  // Reached only when the save failed and the log handler took the failure.
  return TGravacao::gvNaoGravado;
}

// --- e-mail ----------------------------------------------------------------------

void TVornDFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                           const TStringList* sMensagem, const TStringList* sCC,
                           const TStringList* Anexos, std::istream* StreamNFe,
                           const std::string& NomeArq, const TStringList* sReplyTo) {
  // Raised directly, not through GerarException, so this failure is not logged.
  if (FMAIL == nullptr) throw EVornDFeException("Componente VornMail não associado");
  // Recipients and content left from an earlier message are dropped first.
  FMAIL->Clear();
  FMAIL->AddAddress(sPara, "");
  FMAIL->Subject = sAssunto;
  if (sMensagem != nullptr) {
    FMAIL->Body.SetText(sMensagem->Text());
    // The alternative body is the same text with its tags removed, for clients that show plain
    // text only.
    FMAIL->AltBody.SetText(RemoverTags(sMensagem->Text()));
  }
  FMAIL->ClearAttachments();
  if (StreamNFe != nullptr) {
    // The error flags are cleared and the stream rewound so the whole content is attached even
    // after an earlier read reached its end.
    StreamNFe->clear();
    StreamNFe->seekg(0);
    std::string dados((std::istreambuf_iterator<char>(*StreamNFe)),
                      std::istreambuf_iterator<char>());
    FMAIL->AddAttachment(dados, NomeArq, "attachment");
  }
  if (Anexos != nullptr) {
    for (const std::string& a : Anexos->Lines()) FMAIL->AddAttachmentFile(a, "", "attachment");
  }
  if (sCC != nullptr) {
    for (const std::string& c : sCC->Lines()) FMAIL->AddCC(c, "");
  }
  if (sReplyTo != nullptr) {
    for (const std::string& r : sReplyTo->Lines()) FMAIL->AddReplyTo(r, "");
  }
  FMAIL->Send();
}

// --- schemas ---------------------------------------------------------------------

std::string TVornDFe::NomeServicoParaNomeSchema(const std::string&) { return {}; }

std::string TVornDFe::ExtrairVersaoNomeSchema(const std::string& NomeArquivo) {
  return vorn::ExtrairVersaoNomeSchema(NomeArquivo, FPSeparadorVersaoSchema);
}

std::string TVornDFe::NumeroVersaoParaTexto(double Versao) {
  return vorn::NumeroVersaoParaTexto(Versao);
}

double TVornDFe::TextoParaNumeroVersao(const std::string& Texto) {
  return vorn::TextoParaNumeroVersao(Texto);
}

std::string TVornDFe::LocalizarArquivoSchema(const std::string& NomeSchema, double& Versao) {
  // An empty name returns at once, leaving Versao as the caller gave it.
  if (NomeSchema.empty()) return {};
  double melhor = 0;
  std::string resultado;
  const std::string pasta = FPConfiguracoes->Arquivos().PathSchemas();
  // The cached list belongs to one folder; a changed PathSchemas empties it so the next step lists
  // the new folder.
  if (FPathSchemas != pasta) {
    FListaDeSchemas.Clear();
    FPathSchemas = pasta;
  }
  if (FListaDeSchemas.Empty()) {
    std::vector<std::string> nomes = ListFiles(FPathSchemas, "*.xsd");
    if (nomes.empty())
      throw EVornDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
    // Sorted case-insensitively, keeping the listing's order for names that differ only in case.
    std::stable_sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
      return LowerCase(a) < LowerCase(b);
    });
    for (auto& n : nomes) FListaDeSchemas.Add(std::move(n));
  }

  // Version 0 asks for the unversioned "name.xsd"; otherwise name, separator, the version's text
  // and ".xsd".
  const std::string desejado =
      Versao == 0 ? NomeSchema + ".xsd"
                  : NomeSchema + FPSeparadorVersaoSchema + NumeroVersaoParaTexto(Versao) + ".xsd";
  for (const std::string& n : FListaDeSchemas.Lines()) {
    if (SameText(n, desejado)) {
      resultado = n;
      melhor = Versao;
      break;
    }
  }
  // Without an exact file, the highest version not above the one asked for is taken; with files
  // for 3.1 and 4.0, asking 4.5 gives 4.0 and asking 3.5 gives 3.1.
  if (resultado.empty() && Versao > 0) {
    const std::string prefixo = NomeSchema + FPSeparadorVersaoSchema;
    for (const std::string& n : FListaDeSchemas.Lines()) {
      // This prefix test is case-sensitive, unlike the SameText match above.
      if (!n.starts_with(prefixo)) continue;
      double v = TextoParaNumeroVersao(ExtrairVersaoNomeSchema(n));
      if (v > 0 && v > melhor && v <= Versao) {
        melhor = v;
        resultado = n;
      }
    }
  }
  // Becomes 0 when nothing matched, and the result is then empty.
  Versao = melhor;
  // Folder and file name are joined by plain concatenation.
  if (!resultado.empty()) resultado = pasta + resultado;
  return resultado;
}

// --- services INI ----------------------------------------------------------------

void TVornDFe::CarregarIniParams(bool ApenasSeNecessario) {
  // Loaded once; passing false reloads from Params every time.
  if (ApenasSeNecessario && FPIniParamsCarregado) return;
  TWebServicesConf& ws = FPConfiguracoes->WebServices();
  // Params is filled by LerParams only when empty, so text already set there is used as it is.
  if (ws.Params().Empty()) ws.LerParams();
  FPIniParams->SetText(ws.Params().Text());
  FPIniParamsCarregado = true;
}

void TVornDFe::LerServicoChaveDeParams(const std::string& NomeSessao,
                                       const std::string& NomeServico, double& Versao,
                                       std::string& URL) {
  // Cleared first, so an entry the INI lacks leaves an empty URL.
  URL.clear();
  CarregarIniParams(true);
  LerServicoChaveDoIni(*FPIniParams, NomeSessao, NomeServico, Versao, URL);
}

void TVornDFe::LerDeParams(const std::string& NomeSessao, const std::string& NomeServico,
                           double& Versao, std::string& Servico) {
  LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
}

void TVornDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                  TpcnTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                  double& Versao, std::string& URL) {
  std::string servico, soap_action;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soap_action);
}

void TVornDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                  TpcnTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                  double& Versao, std::string& URL, std::string& Servico,
                                  std::string& SoapAction) {
  if (ModeloDFe.empty()) throw EVornDFeException("ModeloDFe não pode ser vazio");
  if (UF.empty()) throw EVornDFeException("UF não pode ser vazia");
  // The INI section is model, UF and environment joined by "_": "NFe", "SP" in homologação gives
  // "NFe_SP_H"; any other environment gives the "P" suffix.
  const std::string secao =
      ModeloDFe + "_" + UF + "_" + (TipoAmbiente == TpcnTipoAmbiente::taHomologacao ? "H" : "P");
  CarregarIniParams(true);
  ServicoResolvido r = ResolverServicoDoIni(*FPIniParams, secao, NomeServico, Versao,
                                            FPConfiguracoes->WebServices().ResourceName());
  URL = r.url;
  Servico = r.servico;
  SoapAction = r.soap_action;
  double trabalho = r.versao;

  // The base returns an empty name, so the schema step runs only when a descendant maps the
  // service to a schema.
  const std::string schema = NomeServicoParaNomeSchema(NomeServico);
  if (!schema.empty()) {
    double v = Versao;
    LocalizarArquivoSchema(schema, v);
    // A schema file found for the requested version or one below it overrides the version the INI
    // gave.
    if (v > 0) trabalho = v;
  }
  // Versao is overwritten only with a positive version; otherwise the caller's value stays.
  if (trabalho > 0) Versao = trabalho;
}

double TVornDFe::LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                   TpcnTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                   double VersaoBase) {
  // VersaoBase is the starting version handed in; the result is that version or the one the INI
  // and schemas resolve.
  double versao = VersaoBase;
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
  return versao;
}

std::string TVornDFe::LerURLDeParams(const std::string& ModeloDFe, const std::string& UF,
                                     TpcnTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                     double VersaoBase) {
  double versao = VersaoBase;
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
  return url;
}

}  // namespace vorn
