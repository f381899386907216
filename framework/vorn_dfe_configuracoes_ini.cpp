// INI persistence and the services parameters of the configuration tree.

#include <algorithm>
#include <climits>

#include "framework/vorn_dfe_configuracoes.h"
#include "framework/vorn_dfe_exception.h"
#include "platform/base/files.h"
#include "platform/base/resources.h"
#include "platform/crypto/secret_box.h"

namespace vorn {

namespace {

// Fixed section names; keys under them are read and written even when SessaoIni() is empty, unlike
// the per-session keys further down.
constexpr const char* kDFe = "DFe";
constexpr const char* kProxy = "Proxy";

// An ordinal outside the enumeration keeps the current value.
template <class E>
E LerOrdinal(const TCustomIniFile& ini, const std::string& secao, const char* chave, E atual) {
  // The current value's ordinal is the ReadInteger default, so a missing key also returns atual
  // unchanged.
  return EnumFromOrdinalOr(ini.ReadInteger(secao, chave, Ordinal(atual)), atual);
}

// Stores the integer that Ordinal gives, the same numbering LerOrdinal maps back to the enum.
template <class E>
void GravarOrdinal(TCustomIniFile& ini, const std::string& secao, const char* chave, E valor) {
  ini.WriteInteger(secao, chave, Ordinal(valor));
}

// Milliseconds are unsigned: a negative number read becomes 0 rather than a
// wait of weeks.
uint32_t LerMilissegundos(const TCustomIniFile& ini, const std::string& secao, const char* chave,
                          uint32_t atual) {
  // ReadInteger works in int, so the default is clamped: atual 3000000000 gives padrao 2147483647.
  const int padrao = static_cast<int>(std::min<uint32_t>(atual, INT_MAX));
  const int lido = ini.ReadInteger(secao, chave, padrao);
  // A read equal to the default (missing key, or the same number stored) returns atual itself, so
  // the 3000000000 above survives a load instead of shrinking to 2147483647.
  if (lido == padrao) return atual;
  // Example: a stored -5 becomes 0; a stored 1500 stays 1500.
  return lido < 0 ? 0u : static_cast<uint32_t>(lido);
}

}  // namespace

// --- secrets ------------------------------------------------------------------

namespace {

// A passphrase wins when it is non-blank after trimming; one of only spaces falls through to the
// key file. Errors from either factory are left to the callers, which catch ESecretBox.
SecretBox CaixaDeSegredos(const std::string& chave_crypt_ini, const std::string& arquivo_chave) {
  if (!Trim(chave_crypt_ini).empty()) return SecretBox::FromPassphrase(chave_crypt_ini);
  return SecretBox::FromKeyFile(arquivo_chave);
}

// For writing: a key that cannot be had is an error.
SecretBox CaixaParaGravar(const std::string& chave_crypt_ini, const std::string& arquivo_chave) {
  // Turns the library's ESecretBox into the component's EVornDFeException, keeping its message.
  try {
    return CaixaDeSegredos(chave_crypt_ini, arquivo_chave);
  } catch (const ESecretBox& e) {
    throw EVornDFeException("Não foi possível proteger as senhas da configuração: " + e.Message());
  }
}

}  // namespace

// True when any of the three stored secrets (proxy password, PFX data, certificate password) is
// non-empty; GravarIni uses it to demand a key source only when something will actually be sealed.
bool TConfiguracoes::PrecisaDeChave() const {
  return !FPWebServices->ProxyPass().empty() || !FPCertificados->DadosPFX().empty() ||
         !FPCertificados->Senha().empty();
}

std::string TConfiguracoes::CifrarSegredo(const std::string& Secao, const std::string& Chave,
                                          const Bytes& Valor) const {
  // An empty secret is written as an empty string and needs no key, so a configuration without
  // secrets can be saved with no key source at all.
  if (Valor.empty()) return {};
  // The box is built anew on every call from the current passphrase or key file.
  const SecretBox caixa = CaixaParaGravar(FChaveCryptINI, FArquivoChave);
  try {
    // The section and key passed as binding here must be the same pair DecifrarSegredo gives to
    // Open.
    return caixa.Seal(Valor, SecretBox::SettingBinding(Secao, Chave));
  } catch (const ESecretBox& e) {
    throw EVornDFeException("Não foi possível proteger as senhas da configuração: " + e.Message());
  }
}

Bytes TConfiguracoes::DecifrarSegredo(const std::string& Secao, const std::string& Chave,
                                      const std::string& Texto) const {
  // An empty stored text yields empty bytes with no key lookup and no log line.
  if (Texto.empty()) return {};
  // Reason used when Open returns no value without throwing.
  std::string motivo = "valor não pôde ser decifrado com a chave desta instalação";
  try {
    if (auto valor = CaixaDeSegredos(FChaveCryptINI, FArquivoChave)
                         .Open(Texto, SecretBox::SettingBinding(Secao, Chave)))
      return *valor;
  } catch (const ESecretBox& e) {
    // A thrown error replaces the generic reason with the library's message.
    motivo = e.Message();
  }
  // Failure never propagates: it is logged and the secret reads as empty, so loading goes on with
  // a blank value.
  Log("Configuração: \"" + Chave + "\" da seção \"" + Secao + "\" lido vazio (" + motivo + ")");
  return {};
}

// --- root ---------------------------------------------------------------------

void TConfiguracoes::GravarIni(TCustomIniFile& AIni) const {
  // A key that cannot be had fails before anything is written.
  if (PrecisaDeChave()) CaixaParaGravar(FChaveCryptINI, FArquivoChave);
  // Geral, WebServices and Certificados write the fixed "DFe" and "Proxy" keys; every subtree
  // writes session keys only when SessaoIni() is non-empty.
  FPGeral->GravarIni(AIni);
  FPWebServices->GravarIni(AIni);
  FPCertificados->GravarIni(AIni);
  FPArquivos->GravarIni(AIni);
  FPRespTec->GravarIni(AIni);
}

// Same subtree order as GravarIni; secrets that cannot be decrypted come back empty rather than
// stopping the load.
void TConfiguracoes::LerIni(const TCustomIniFile& AIni) {
  FPGeral->LerIni(AIni);
  FPWebServices->LerIni(AIni);
  FPCertificados->LerIni(AIni);
  FPArquivos->LerIni(AIni);
  FPRespTec->LerIni(AIni);
}

// A missing file is an error here, unlike TWebServicesConf::LerParams, which falls back to the
// embedded resource; the lines are handed straight to SetParams.
void TConfiguracoes::LerParams(const std::string& NomeArqParams) {
  if (!FileExists(NomeArqParams))
    throw EVornDFeException("Arquivo de Parâmetro não encontrado: " + NomeArqParams);
  TStringList linhas;
  linhas.LoadFromFile(NomeArqParams);
  FPWebServices->SetParams(linhas);
}

// --- TGeralConf ---------------------------------------------------------------

void TGeralConf::GravarIni(TCustomIniFile& AIni) const {
  // The three library choices go to "DFe" before the session check, so they are kept even with no
  // session name.
  GravarOrdinal(AIni, kDFe, "SSLCryptLib", FSSLCryptLib);
  GravarOrdinal(AIni, kDFe, "SSLHttpLib", FSSLHttpLib);
  GravarOrdinal(AIni, kDFe, "SSLXmlSignLib", FSSLXmlSignLib);
  const std::string& s = fpConfiguracoes->SessaoIni();
  // Without a session name, the model-specific settings are neither written nor read.
  if (s.empty()) return;
  GravarOrdinal(AIni, s, "FormaEmissao", FFormaEmissao);
  AIni.WriteBool(s, "SalvarGer", FSalvar);
  AIni.WriteBool(s, "ExibirErroSchema", FExibirErroSchema);
  // Written through the getter; LerIni reads it back into the field, with the getter's value as
  // default.
  AIni.WriteString(s, "FormatoAlerta", FormatoAlerta());
  AIni.WriteBool(s, "RetirarAcentos", FRetirarAcentos);
  AIni.WriteBool(s, "RetirarEspacos", FRetirarEspacos);
  AIni.WriteBool(s, "IdentarXML", FIdentarXML);
  AIni.WriteBool(s, "ValidarDigest", FValidarDigest);
}

void TGeralConf::LerIni(const TCustomIniFile& AIni) {
  // Read back through the setters, whereas the session fields below are assigned directly.
  SetSSLCryptLib(LerOrdinal(AIni, kDFe, "SSLCryptLib", FSSLCryptLib));
  SetSSLHttpLib(LerOrdinal(AIni, kDFe, "SSLHttpLib", FSSLHttpLib));
  SetSSLXmlSignLib(LerOrdinal(AIni, kDFe, "SSLXmlSignLib", FSSLXmlSignLib));
  const std::string& s = fpConfiguracoes->SessaoIni();
  if (s.empty()) return;
  FFormaEmissao = LerOrdinal(AIni, s, "FormaEmissao", FFormaEmissao);
  FSalvar = AIni.ReadBool(s, "SalvarGer", FSalvar);
  FExibirErroSchema = AIni.ReadBool(s, "ExibirErroSchema", FExibirErroSchema);
  FFormatoAlerta = AIni.ReadString(s, "FormatoAlerta", FormatoAlerta());
  FRetirarAcentos = AIni.ReadBool(s, "RetirarAcentos", FRetirarAcentos);
  FRetirarEspacos = AIni.ReadBool(s, "RetirarEspacos", FRetirarEspacos);
  FIdentarXML = AIni.ReadBool(s, "IdentarXML", FIdentarXML);
  FValidarDigest = AIni.ReadBool(s, "ValidarDigest", FValidarDigest);
}

// --- TWebServicesConf ---------------------------------------------------------

void TWebServicesConf::GravarIni(TCustomIniFile& AIni) const {
  AIni.WriteString(kDFe, "UF", FUF);
  GravarOrdinal(AIni, kDFe, "TimeZone.Modo", FTimeZoneConf.ModoDeteccao());
  AIni.WriteString(kDFe, "TimeZone.Str", FTimeZoneConf.TimeZoneStr());
  AIni.WriteString(kProxy, "Servidor", FProxyHost);
  AIni.WriteString(kProxy, "Porta", FProxyPort);
  AIni.WriteString(kProxy, "Usuario", FProxyUser);
  // Sealed with binding ("Proxy", "Senha"); an empty password is written as an empty string.
  AIni.WriteString(kProxy, "Senha", fpConfiguracoes->CifrarSegredo(kProxy, "Senha", FProxyPass));
  const std::string& s = fpConfiguracoes->SessaoIni();
  if (s.empty()) return;
  GravarOrdinal(AIni, s, "Ambiente", FAmbiente);
  AIni.WriteBool(s, "SalvarWS", FSalvar);
  // Timeout and the retry counts are plain integers; the millisecond waits are read back through
  // LerMilissegundos.
  AIni.WriteInteger(s, "Timeout", FTimeOut);
  AIni.WriteBool(s, "TimeoutPorThread", FTimeOutPorThread);
  AIni.WriteBool(s, "Visualizar", FVisualizar);
  AIni.WriteBool(s, "AjustaAguardaConsultaRet", FAjustaAguardaConsultaRet);
  AIni.WriteInteger(s, "AguardarConsultaRet", FAguardarConsultaRet);
  AIni.WriteInteger(s, "IntervaloTentativas", FIntervaloTentativas);
  AIni.WriteInteger(s, "Tentativas", FTentativas);
  GravarOrdinal(AIni, s, "SSLType", FSSLType);
  AIni.WriteString(s, "QuebradeLinha", FQuebradeLinha);
}

void TWebServicesConf::LerIni(const TCustomIniFile& AIni) {
  // UF, time zone and proxy live in fixed sections, so they load regardless of the session name.
  SetUF(AIni.ReadString(kDFe, "UF", FUF));
  // The mode first: its setter decides what the zone text may hold.
  FTimeZoneConf.SetModoDeteccao(
      LerOrdinal(AIni, kDFe, "TimeZone.Modo", FTimeZoneConf.ModoDeteccao()));
  // The zone text is read after the mode, with the current text as default.
  FTimeZoneConf.SetTimeZoneStr(AIni.ReadString(kDFe, "TimeZone.Str", FTimeZoneConf.TimeZoneStr()));
  SetProxyHost(AIni.ReadString(kProxy, "Servidor", FProxyHost));
  SetProxyPort(AIni.ReadString(kProxy, "Porta", FProxyPort));
  SetProxyUser(AIni.ReadString(kProxy, "Usuario", FProxyUser));
  // The default is "", so a missing key decrypts to an empty password without needing a key.
  SetProxyPass(
      fpConfiguracoes->DecifrarSegredo(kProxy, "Senha", AIni.ReadString(kProxy, "Senha", "")));
  const std::string& s = fpConfiguracoes->SessaoIni();
  if (s.empty()) return;
  FAmbiente = LerOrdinal(AIni, s, "Ambiente", FAmbiente);
  FSalvar = AIni.ReadBool(s, "SalvarWS", FSalvar);
  // Timeout and TimeoutPorThread go through setters; Ambiente, SalvarWS and Visualizar are
  // assigned directly.
  SetTimeOut(AIni.ReadInteger(s, "Timeout", FTimeOut));
  SetTimeOutPorThread(AIni.ReadBool(s, "TimeoutPorThread", FTimeOutPorThread));
  FVisualizar = AIni.ReadBool(s, "Visualizar", FVisualizar);
  FAjustaAguardaConsultaRet =
      AIni.ReadBool(s, "AjustaAguardaConsultaRet", FAjustaAguardaConsultaRet);
  // Unsigned waits: a stored negative becomes 0. AguardarConsultaRet is assigned directly;
  // IntervaloTentativas goes through its setter.
  FAguardarConsultaRet = LerMilissegundos(AIni, s, "AguardarConsultaRet", FAguardarConsultaRet);
  SetIntervaloTentativas(LerMilissegundos(AIni, s, "IntervaloTentativas", FIntervaloTentativas));
  // Tentativas is a plain ReadInteger with no clamp of its own here.
  SetTentativas(AIni.ReadInteger(s, "Tentativas", FTentativas));
  SetSSLType(LerOrdinal(AIni, s, "SSLType", FSSLType));
  FQuebradeLinha = AIni.ReadString(s, "QuebradeLinha", FQuebradeLinha);
}

// The services file comes first; when it yields no text (no path, no file, or an empty file) the
// embedded resource is used.
void TWebServicesConf::LerParams() {
  Bytes texto = LerParamsDoArquivo();
  if (texto.empty()) texto = LerParamsDoRecurso();
  FParams.SetText(texto);
}

Bytes TWebServicesConf::LerParamsDoArquivo() {
  const std::string arquivo = fpConfiguracoes->Arquivos().IniServicos();
  // Empty text tells LerParams to fall back to the resource.
  if (arquivo.empty() || !FileExists(arquivo)) return {};
  TStringList linhas;
  linhas.LoadFromFile(arquivo);
  return linhas.Text();
}

// Loads the embedded resource named by FResourceName.
Bytes TWebServicesConf::LerParamsDoRecurso() { return Bytes(LoadResource(FResourceName)); }

// --- TCertificadosConf --------------------------------------------------------

void TCertificadosConf::GravarIni(TCustomIniFile& AIni) const {
  // Every certificate setting is in "DFe", with no session check.
  AIni.WriteString(kDFe, "ArquivoPFX", FArquivoPFX);
  AIni.WriteString(kDFe, "DadosPFX", fpConfiguracoes->CifrarSegredo(kDFe, "DadosPFX", FDadosPFX));
  // The password is taken through Senha() and sealed with binding ("DFe", "Senha"); DadosPFX gets
  // its own binding.
  AIni.WriteString(kDFe, "Senha", fpConfiguracoes->CifrarSegredo(kDFe, "Senha", Senha()));
  AIni.WriteString(kDFe, "NumeroSerie", FNumeroSerie);
  AIni.WriteBool(kDFe, "VerificarValidade", FVerificarValidade);
}

void TCertificadosConf::LerIni(const TCustomIniFile& AIni) {
  SetArquivoPFX(AIni.ReadString(kDFe, "ArquivoPFX", FArquivoPFX));
  // A missing key, or one that fails to decrypt, leaves the PFX data empty.
  SetDadosPFX(
      fpConfiguracoes->DecifrarSegredo(kDFe, "DadosPFX", AIni.ReadString(kDFe, "DadosPFX", "")));
  SetSenha(fpConfiguracoes->DecifrarSegredo(kDFe, "Senha", AIni.ReadString(kDFe, "Senha", "")));
  SetNumeroSerie(AIni.ReadString(kDFe, "NumeroSerie", FNumeroSerie));
  FVerificarValidade = AIni.ReadBool(kDFe, "VerificarValidade", FVerificarValidade);
}

// --- TArquivosConf --------------------------------------------------------------

void TArquivosConf::GravarIni(TCustomIniFile& AIni) const {
  // The whole folder subtree is per-session; with no session name nothing is written or read.
  const std::string& s = fpConfiguracoes->SessaoIni();
  if (s.empty()) return;
  // Written through the getters, which fill in program-folder defaults, so those defaults end up
  // in the file.
  AIni.WriteString(s, "PathSalvar", PathSalvar());
  AIni.WriteString(s, "PathSchemas", PathSchemas());
  AIni.WriteString(s, "IniServicos", IniServicos());
  AIni.WriteBool(s, "SalvarArq", FSalvar);
  AIni.WriteBool(s, "AdicionarLiteral", FAdicionarLiteral);
  AIni.WriteBool(s, "SepararPorCNPJ", FSepararPorCNPJ);
  AIni.WriteBool(s, "SepararPorModelo", FSepararPorModelo);
  AIni.WriteBool(s, "SepararPorAno", FSepararPorAno);
  AIni.WriteBool(s, "SepararPorMes", FSepararPorMes);
  AIni.WriteBool(s, "SepararPorDia", FSepararPorDia);
  AIni.WriteString(s, "Download.PathDownload", FDownloadDFe.PathDownload());
  AIni.WriteBool(s, "Download.SepararPorNome", FDownloadDFe.SepararPorNome());
}

void TArquivosConf::LerIni(const TCustomIniFile& AIni) {
  const std::string& s = fpConfiguracoes->SessaoIni();
  if (s.empty()) return;
  // The getters supply the defaults, but the results are stored into the fields directly.
  FPathSalvar = AIni.ReadString(s, "PathSalvar", PathSalvar());
  FPathSchemas = AIni.ReadString(s, "PathSchemas", PathSchemas());
  FIniServicos = AIni.ReadString(s, "IniServicos", IniServicos());
  FSalvar = AIni.ReadBool(s, "SalvarArq", FSalvar);
  FAdicionarLiteral = AIni.ReadBool(s, "AdicionarLiteral", FAdicionarLiteral);
  FSepararPorCNPJ = AIni.ReadBool(s, "SepararPorCNPJ", FSepararPorCNPJ);
  FSepararPorModelo = AIni.ReadBool(s, "SepararPorModelo", FSepararPorModelo);
  // Year, month and day go through setters; the other flags are assigned directly.
  SetSepararPorAno(AIni.ReadBool(s, "SepararPorAno", FSepararPorAno));
  SetSepararPorMes(AIni.ReadBool(s, "SepararPorMes", FSepararPorMes));
  SetSepararPorDia(AIni.ReadBool(s, "SepararPorDia", FSepararPorDia));
  FDownloadDFe.SetPathDownload(
      AIni.ReadString(s, "Download.PathDownload", FDownloadDFe.PathDownload()));
  FDownloadDFe.SetSepararPorNome(
      AIni.ReadBool(s, "Download.SepararPorNome", FDownloadDFe.SepararPorNome()));
}

// --- TRespTecConf -------------------------------------------------------------

void TRespTecConf::GravarIni(TCustomIniFile& AIni) const {
  const std::string& s = fpConfiguracoes->SessaoIni();
  if (s.empty()) return;
  // Both responsible-technician values are per-session and are stored as given.
  AIni.WriteInteger(s, "IdCSRT", FIdCSRT);
  AIni.WriteString(s, "CSRT", FCSRT);
}

void TRespTecConf::LerIni(const TCustomIniFile& AIni) {
  const std::string& s = fpConfiguracoes->SessaoIni();
  if (s.empty()) return;
  FIdCSRT = AIni.ReadInteger(s, "IdCSRT", FIdCSRT);
  FCSRT = AIni.ReadString(s, "CSRT", FCSRT);
}

}  // namespace vorn
