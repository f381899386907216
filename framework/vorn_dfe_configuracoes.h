#ifndef VORN_FRAMEWORK_VORN_DFE_CONFIGURACOES_H_
#define VORN_FRAMEWORK_VORN_DFE_CONFIGURACOES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pcn_conversao.h"
#include "framework/pcn_time_zone.h"
#include "framework/vorn_dfe_configuracoes_owner.h"
#include "framework/vorn_dfe_ssl_types.h"
#include "platform/base/datetime.h"
#include "platform/base/enum_ordinal.h"
#include "platform/base/ini_file.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"

namespace vorn {

// Folder parts that GetPath appends, in the order of TOrdenacaoPath.
enum class TTagOrdenacaoPath : uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral };
template <>
inline constexpr int kEnumCount<TTagOrdenacaoPath> = 5;
static_assert(Ordinal(TTagOrdenacaoPath::opLiteral) + 1 == kEnumCount<TTagOrdenacaoPath>);

// States in table order, with their IBGE codes.
extern const char* const SiglasUFDFe[27];
extern const int CodigosUFDFe[27];

class TConfiguracoes;

// One folder part of TOrdenacaoPath.
class TOrdenacaoPathItem {
 public:
  TTagOrdenacaoPath Item() const { return FItem; }
  void SetItem(TTagOrdenacaoPath v) { FItem = v; }
  // "(nenhum)", "CNPJ", "Modelo", "Data" or "Literal".
  std::string GetDisplayName() const;
  void Assign(const TOrdenacaoPathItem& Source) { FItem = Source.FItem; }

 private:
  TTagOrdenacaoPath FItem = TTagOrdenacaoPath::opNenhum;
};

// The ordered folder parts of GetPath. Items keep their address while in
// the list. A wrong index raises EVornDFeException.
class TOrdenacaoPath {
 public:
  TOrdenacaoPathItem& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TOrdenacaoPathItem& Items(int Index);
  const TOrdenacaoPathItem& Items(int Index) const;
  void SetItem(int Index, const TOrdenacaoPathItem& Value) { Items(Index).Assign(Value); }
  void Delete(int Index);
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TOrdenacaoPathItem>> FItems;
};

// Where downloaded documents go.
class TDownloadConf {
 public:
  const std::string& PathDownload() const { return FPathDownload; }
  void SetPathDownload(const std::string& v) { FPathDownload = v; }
  bool SepararPorNome() const { return FSepararPorNome; }
  void SetSepararPorNome(bool v) { FSepararPorNome = v; }
  void Assign(const TDownloadConf& Source);

 private:
  std::string FPathDownload;
  bool FSepararPorNome = false;
};

// Library choice, emission form, save flag of data files, alert format and
// the XML writer's options.
class TGeralConf {
 public:
  static constexpr const char* kFormatoAlertaPadrao =
      "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

  explicit TGeralConf(TConfiguracoes& AConfiguracoes);
  virtual ~TGeralConf() = default;
  TGeralConf(const TGeralConf&) = delete;
  TGeralConf& operator=(const TGeralConf&) = delete;

  virtual void Assign(const TGeralConf& DeGeralConf);
  virtual void GravarIni(TCustomIniFile& AIni) const;
  virtual void LerIni(const TCustomIniFile& AIni);

  TSSLLib SSLLib() const { return FSSLLib; }
  // A preset sets the three single libraries; libCustom leaves them.
  void SetSSLLib(TSSLLib v);
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib v);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib v);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib v);
  // SSLLib from the three single libraries (libCustom when no preset fits).
  void RecalcularSSLLib();

  TpcnTipoEmissao FormaEmissao() const { return FFormaEmissao; }
  void SetFormaEmissao(TpcnTipoEmissao v) { FFormaEmissao = v; }
  int32_t FormaEmissaoCodigo() const;
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }
  bool ExibirErroSchema() const { return FExibirErroSchema; }
  void SetExibirErroSchema(bool v) { FExibirErroSchema = v; }
  // The stored text when it holds a placeholder, else the default.
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(const std::string& v) { FFormatoAlerta = v; }
  bool RetirarAcentos() const { return FRetirarAcentos; }
  void SetRetirarAcentos(bool v) { FRetirarAcentos = v; }
  bool RetirarEspacos() const { return FRetirarEspacos; }
  void SetRetirarEspacos(bool v) { FRetirarEspacos = v; }
  bool IdentarXML() const { return FIdentarXML; }
  void SetIdentarXML(bool v) { FIdentarXML = v; }
  bool ValidarDigest() const { return FValidarDigest; }
  void SetValidarDigest(bool v) { FValidarDigest = v; }

 protected:
  TConfiguracoes* fpConfiguracoes;

 private:
  bool FIdentarXML = false;
  TSSLLib FSSLLib = TSSLLib::libNone;
  TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
  TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
  TpcnTipoEmissao FFormaEmissao = TpcnTipoEmissao::teNormal;
  bool FSalvar = true;
  bool FExibirErroSchema = true;
  std::string FFormatoAlerta = kFormatoAlertaPadrao;
  bool FRetirarAcentos = true;
  bool FRetirarEspacos = true;
  TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  bool FValidarDigest = true;
  // Clear only while SetSSLLib applies a preset.
  bool FCalcSSLLib = true;
};

// State, environment, proxy, time-outs, protocol, waits and retries, the
// services parameters, the line-break text and the time zone.
class TWebServicesConf {
 public:
  explicit TWebServicesConf(TConfiguracoes& AConfiguracoes);
  virtual ~TWebServicesConf() = default;
  TWebServicesConf(const TWebServicesConf&) = delete;
  TWebServicesConf& operator=(const TWebServicesConf&) = delete;

  // Params from the services file beside the program, or else from the
  // built-in resource named ResourceName.
  virtual Bytes LerParamsDoArquivo();
  virtual Bytes LerParamsDoRecurso();
  virtual void Assign(const TWebServicesConf& DeWebServicesConf);
  virtual void GravarIni(TCustomIniFile& AIni) const;
  virtual void LerIni(const TCustomIniFile& AIni);
  virtual void LerParams();

  bool Visualizar() const { return FVisualizar; }
  void SetVisualizar(bool v) { FVisualizar = v; }
  const std::string& UF() const { return FUF; }
  // Only an exact state abbreviation of the table is taken.
  void SetUF(const std::string& v);
  int32_t UFCodigo() const { return FUFCodigo; }
  TpcnTipoAmbiente Ambiente() const { return FAmbiente; }
  void SetAmbiente(TpcnTipoAmbiente v) { FAmbiente = v; }
  int32_t AmbienteCodigo() const;
  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const std::string& v);
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(const std::string& v);
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const std::string& v);
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(const std::string& v);
  // Milliseconds to wait before a lot query.
  uint32_t AguardarConsultaRet() const { return FAguardarConsultaRet; }
  void SetAguardarConsultaRet(uint32_t v) { FAguardarConsultaRet = v; }
  int32_t Tentativas() const { return FTentativas; }
  void SetTentativas(int32_t v);
  // Milliseconds between repeated queries.
  uint32_t IntervaloTentativas() const { return FIntervaloTentativas; }
  void SetIntervaloTentativas(uint32_t v);
  bool AjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
  void SetAjustaAguardaConsultaRet(bool v) { FAjustaAguardaConsultaRet = v; }
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }
  TStringList& Params() { return FParams; }
  const TStringList& Params() const { return FParams; }
  void SetParams(const TStringList& v) { FParams = v; }
  int32_t TimeOut() const { return FTimeOut; }
  void SetTimeOut(int32_t v);
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v);
  const std::string& QuebradeLinha() const { return FQuebradeLinha; }
  void SetQuebradeLinha(const std::string& v) { FQuebradeLinha = v; }
  TTimeZoneConf& TimeZoneConf() { return FTimeZoneConf; }
  const TTimeZoneConf& TimeZoneConf() const { return FTimeZoneConf; }
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType v);
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& v) { FResourceName = v; }

 protected:
  TConfiguracoes* fpConfiguracoes;

 private:
  // Tests reach the stored attempts and interval past the setters' guards.
  friend class TWebServicesConfTeste;

  std::string FResourceName = "VornServicos";
  TSSLType FSSLType = TSSLType::LT_all;
  int32_t FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  TTimeZoneConf FTimeZoneConf;
  bool FVisualizar = false;
  std::string FUF = "SP";
  int32_t FUFCodigo = 35;
  TpcnTipoAmbiente FAmbiente = TpcnTipoAmbiente::taHomologacao;
  std::string FProxyHost;
  std::string FProxyPort;
  std::string FProxyUser;
  std::string FProxyPass;
  uint32_t FAguardarConsultaRet = 0;
  int32_t FTentativas = 5;
  uint32_t FIntervaloTentativas = 1000;
  bool FAjustaAguardaConsultaRet = false;
  bool FSalvar = false;
  TStringList FParams;
  std::string FQuebradeLinha = "|";
};

// The certificate: PFX file or data, serial number in a store, password and
// the expiry check.
class TCertificadosConf {
 public:
  explicit TCertificadosConf(TConfiguracoes& AConfiguracoes);
  virtual ~TCertificadosConf() = default;
  TCertificadosConf(const TCertificadosConf&) = delete;
  TCertificadosConf& operator=(const TCertificadosConf&) = delete;

  virtual void Assign(const TCertificadosConf& DeCertificadosConf);
  virtual void GravarIni(TCustomIniFile& AIni) const;
  virtual void LerIni(const TCustomIniFile& AIni);

  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(const std::string& v);
  // Extra CA certificates (PEM) trusted for the web services' servers.
  const std::string& ArquivoCA() const { return FArquivoCA; }
  void SetArquivoCA(const std::string& v);
  const Bytes& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(const Bytes& v);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  // Stored without blanks, in upper case.
  void SetNumeroSerie(const std::string& v);
  Bytes Senha() const;
  void SetSenha(const Bytes& v);
  bool VerificarValidade() const { return FVerificarValidade; }
  void SetVerificarValidade(bool v) { FVerificarValidade = v; }

 protected:
  TConfiguracoes* fpConfiguracoes;

 private:
  Bytes FDadosPFX;
  // The password stays scrambled in memory under a key made at each change.
  Bytes FSenha;
  Bytes FK;
  std::string FNumeroSerie;
  std::string FArquivoPFX;
  std::string FArquivoCA;
  bool FVerificarValidade = true;
};

// Save and schema folders, services file, the rules that split saved files
// into folders, and the download folder.
class TArquivosConf {
 public:
  explicit TArquivosConf(TConfiguracoes& AConfiguracoes);
  virtual ~TArquivosConf() = default;
  TArquivosConf(const TArquivosConf&) = delete;
  TArquivosConf& operator=(const TArquivosConf&) = delete;

  virtual void Assign(const TArquivosConf& DeArquivosConf);
  virtual void GravarIni(TCustomIniFile& AIni) const;
  virtual void LerIni(const TCustomIniFile& AIni);
  // The folder for a document below APath (PathSalvar when empty), built
  // from the parts of OrdenacaoPath and created when missing.
  virtual std::string GetPath(const std::string& APath, const std::string& ALiteral,
                              const std::string& CNPJ = "", TDateTime Data = TDateTime(),
                              const std::string& ModeloDescr = "");
  std::string GetPathDownload(const std::string& xNome = "", const std::string& CNPJ = "",
                              TDateTime Data = TDateTime());
  std::string GetPathDownloadEvento(TpcnTpEvento tipoEvento, const std::string& xNome = "",
                                    const std::string& CNPJ = "", TDateTime Data = TDateTime());

  // The three getters fill their default beside the program (when the tree
  // has an owner) and keep it, with the normalised form, in the setting.
  std::string PathSalvar() const;
  void SetPathSalvar(const std::string& v) { FPathSalvar = v; }
  std::string PathSchemas() const;
  void SetPathSchemas(const std::string& v) { FPathSchemas = v; }
  std::string IniServicos() const;
  void SetIniServicos(const std::string& v) { FIniServicos = v; }
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }
  bool AdicionarLiteral() const { return FAdicionarLiteral; }
  void SetAdicionarLiteral(bool v) { FAdicionarLiteral = v; }
  bool SepararPorCNPJ() const { return FSepararPorCNPJ; }
  void SetSepararPorCNPJ(bool v) { FSepararPorCNPJ = v; }
  bool SepararPorModelo() const { return FSepararPorModelo; }
  void SetSepararPorModelo(bool v) { FSepararPorModelo = v; }
  TOrdenacaoPath& OrdenacaoPath() { return FOrdenacaoPath; }
  const TOrdenacaoPath& OrdenacaoPath() const { return FOrdenacaoPath; }
  bool SepararPorAno() const { return FSepararPorAno; }
  void SetSepararPorAno(bool v) { FSepararPorAno = v; }
  bool SepararPorMes() const { return FSepararPorMes; }
  void SetSepararPorMes(bool v);  // false also clears SepararPorDia
  bool SepararPorDia() const { return FSepararPorDia; }
  void SetSepararPorDia(bool v);  // true also sets SepararPorMes
  TDownloadConf& DownloadDFe() { return FDownloadDFe; }
  const TDownloadConf& DownloadDFe() const { return FDownloadDFe; }

 protected:
  TConfiguracoes* fpConfiguracoes;

 private:
  std::string DefaultFolder(std::string& field, const char* name) const;

  mutable std::string FPathSalvar;
  mutable std::string FPathSchemas;
  mutable std::string FIniServicos;
  bool FSalvar = true;
  bool FAdicionarLiteral = false;
  bool FSepararPorCNPJ = false;
  bool FSepararPorModelo = false;
  TOrdenacaoPath FOrdenacaoPath;
  bool FSepararPorAno = false;
  bool FSepararPorMes = false;
  bool FSepararPorDia = false;
  TDownloadConf FDownloadDFe;
};

// The technical-responsible security code and its identifier.
class TRespTecConf {
 public:
  explicit TRespTecConf(TConfiguracoes& AConfiguracoes);
  virtual ~TRespTecConf() = default;
  TRespTecConf(const TRespTecConf&) = delete;
  TRespTecConf& operator=(const TRespTecConf&) = delete;

  virtual void Assign(const TRespTecConf& DeRespTecConf);
  virtual void GravarIni(TCustomIniFile& AIni) const;
  virtual void LerIni(const TCustomIniFile& AIni);

  int32_t IdCSRT() const { return FIdCSRT; }
  void SetIdCSRT(int32_t v) { FIdCSRT = v; }
  const std::string& CSRT() const { return FCSRT; }
  void SetCSRT(const std::string& v) { FCSRT = v; }

 protected:
  TConfiguracoes* fpConfiguracoes;

 private:
  int32_t FIdCSRT = 0;
  std::string FCSRT;
};

// The configuration tree of a document component: five branches, kept in
// step with the owner's facade, with INI persistence and folder rules.
//
// Built in two steps so that a derived configuration's branch factories
// take part: create with Criar (a derived class offers its own Criar through
// Construir, and names TConfiguracoes its friend).
class TConfiguracoes {
 public:
  // AOwner may be null: the tree then forwards and logs nothing.
  static std::unique_ptr<TConfiguracoes> Criar(TConfiguracoesOwner* AOwner = nullptr) {
    return Construir<TConfiguracoes>(AOwner);
  }
  virtual ~TConfiguracoes();
  TConfiguracoes(const TConfiguracoes&) = delete;
  TConfiguracoes& operator=(const TConfiguracoes&) = delete;

  TConfiguracoesOwner* Owner() const { return FOwner; }
  TGeralConf& Geral() const { return *FPGeral; }
  TWebServicesConf& WebServices() const { return *FPWebServices; }
  TCertificadosConf& Certificados() const { return *FPCertificados; }
  TArquivosConf& Arquivos() const { return *FPArquivos; }
  TRespTecConf& RespTec() const { return *FPRespTec; }
  // INI section of the model's own keys; empty here.
  const std::string& SessaoIni() const { return FPSessaoIni; }
  // When not blank, the passphrase that protects the secrets in the INI (so
  // installations with the same setting share them); else the key file.
  const std::string& ChaveCryptINI() const { return FChaveCryptINI; }
  void SetChaveCryptINI(const std::string& v) { FChaveCryptINI = v; }
  // The installation's key file for secrets in the INI; by default beside
  // the program, named after it with the extension ".chave".
  const std::string& ArquivoChave() const { return FArquivoChave; }
  void SetArquivoChave(const std::string& v) { FArquivoChave = v; }

  virtual void Assign(const TConfiguracoes& DeConfiguracoes);
  virtual void GravarIni(TCustomIniFile& AIni) const;
  virtual void LerIni(const TCustomIniFile& AIni);
  // Replaces WebServices.Params with the lines of the named file.
  void LerParams(const std::string& NomeArqParams);

  // Secrets in the INI: the sealed form of a value (empty for an empty
  // value), bound to its section and key, and the value back from it. A text
  // that does not open there (another key, another setting, damaged) reads
  // as empty and is logged; a key that cannot be had raises on writing.
  // Values sealed before the binding existed still open, and are sealed
  // anew, bound, on the next write.
  std::string CifrarSegredo(const std::string& Secao, const std::string& Chave,
                            const Bytes& Valor) const;
  Bytes DecifrarSegredo(const std::string& Secao, const std::string& Chave,
                        const std::string& Texto) const;

 protected:
  explicit TConfiguracoes(TConfiguracoesOwner* AOwner);

  template <class T>
  static std::unique_ptr<T> Construir(TConfiguracoesOwner* AOwner) {
    std::unique_ptr<T> c(new T(AOwner));
    static_cast<TConfiguracoes*>(c.get())->CriarRamos();
    return c;
  }

  virtual std::unique_ptr<TGeralConf> CriarGeralConf();
  virtual std::unique_ptr<TWebServicesConf> CriarWebServicesConf();
  virtual std::unique_ptr<TCertificadosConf> CriarCertificadosConf();
  virtual std::unique_ptr<TArquivosConf> CriarArquivosConf();
  virtual std::unique_ptr<TRespTecConf> CriarRespTecConf();

  std::string FPSessaoIni;

 private:
  void CriarRamos();
  bool PrecisaDeChave() const;
  void Log(const std::string& Msg) const;

  TConfiguracoesOwner* FOwner;
  std::unique_ptr<TGeralConf> FPGeral;
  std::unique_ptr<TWebServicesConf> FPWebServices;
  std::unique_ptr<TCertificadosConf> FPCertificados;
  std::unique_ptr<TArquivosConf> FPArquivos;
  std::string FChaveCryptINI;
  std::string FArquivoChave;
  std::unique_ptr<TRespTecConf> FPRespTec;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_CONFIGURACOES_H_
