#ifndef VORN_NFSE_SERVICES_VORN_NFSE_CONFIGURACOES_H_
#define VORN_NFSE_SERVICES_VORN_NFSE_CONFIGURACOES_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "framework/vorn_dfe_configuracoes.h"
#include "nfse/model/pnfs_enumerados.h"
#include "platform/base/exception.h"

namespace vorn {

// A municipality list or provider definition file that is missing, or a
// municipality the list does not name.
class EConfiguracaoMunicipio : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EConfiguracaoMunicipio"; }
};

// General provider settings of the definition file.
struct TConfigGeral {
  std::string VersaoSoap;
  std::string Prefixo2;
  std::string Prefixo3;
  std::string Prefixo4;
  std::string Identificador;
  std::string QuebradeLinha;
  std::string RetornoNFSe;
  std::string ProLinkNFSe;
  std::string HomLinkNFSe;
  std::string DadosSenha;
  bool UseCertificateHTTP = false;
};

// Clean-up steps applied to answers.
struct TConfigRemover {
  bool QuebradeLinhaRetorno = false;
  bool EComercial = false;
  bool Tabulacao = false;
  bool TagQuebradeLinhaUnica = false;
};

struct TConfigNameSpace {
  std::string Producao;
  std::string Homologacao;
};

// Which messages are signed; URI: the reference names the identifier.
struct TConfigAssinar {
  bool RPS = false;
  bool Lote = false;
  bool URI = false;
  bool ConsSit = false;
  bool ConsLote = false;
  bool ConsNFSeRps = false;
  bool ConsNFSe = false;
  bool Cancelar = false;
  bool RpsGerar = false;
  bool LoteGerar = false;
  bool Substituir = false;
  bool AbrirSessao = false;
  bool FecharSessao = false;
};

struct TConfigXML {
  std::string Layout;
  std::string VersaoDados;
  std::string VersaoXML;
  std::string NameSpace;
  bool CabecalhoStr = false;
  bool DadosStr = false;
  std::string VersaoAtrib;
};

struct TConfigSchemas {
  bool Validar = false;
  std::string DefTipos;
  std::string Cabecalho;
  std::string ServicoTeste;
  std::string ServicoEnviar;
  std::string ServicoConSit;
  std::string ServicoConLot;
  std::string ServicoConRps;
  std::string ServicoConSeqRps;
  std::string ServicoConNfse;
  std::string ServicoCancelar;
  std::string ServicoGerar;
  std::string ServicoEnviarSincrono;
  std::string ServicoSubstituir;
  std::string ServicoAbrirSessao;
  std::string ServicoFecharSessao;
};

// SOAP action per operation; "*" means none.
struct TConfigSoapAction {
  std::string Teste;
  std::string Recepcionar;
  std::string ConsSit;
  std::string ConsLote;
  std::string ConsNFSeRps;
  std::string ConsNFSe;
  std::string Cancelar;
  std::string Gerar;
  std::string RecSincrono;
  std::string Substituir;
  std::string AbrirSessao;
  std::string FecharSessao;
};

struct TConfigURL {
  std::string HomRecepcaoLoteRPS;
  std::string HomConsultaLoteRPS;
  std::string HomConsultaNFSeRPS;
  std::string HomConsultaSitLoteRPS;
  std::string HomConsultaSeqRPS;
  std::string HomConsultaNFSe;
  std::string HomCancelaNFSe;
  std::string HomGerarNFSe;
  std::string HomRecepcaoSincrono;
  std::string HomSubstituiNFSe;
  std::string HomAbrirSessao;
  std::string HomFecharSessao;
  std::string ProRecepcaoLoteRPS;
  std::string ProConsultaLoteRPS;
  std::string ProConsultaSeqRPS;
  std::string ProConsultaNFSeRPS;
  std::string ProConsultaSitLoteRPS;
  std::string ProConsultaNFSe;
  std::string ProCancelaNFSe;
  std::string ProGerarNFSe;
  std::string ProRecepcaoSincrono;
  std::string ProSubstituiNFSe;
  std::string ProAbrirSessao;
  std::string ProFecharSessao;
};

// Group names by which each operation's answer is cut out of its envelope.
struct TConfigGrupoMsgRet {
  std::string GrupoMsg;
  std::string Recepcionar;
  std::string ConsSit;
  std::string ConsLote;
  std::string ConsNFSeRps;
  std::string ConsNFSe;
  std::string Cancelar;
  std::string Gerar;
  std::string RecSincrono;
  std::string Substituir;
  std::string AbrirSessao;
  std::string FecharSessao;
};

// Envelope template and request settings of one operation.
struct TParamEnvelope {
  std::string Envelope;
  bool IncluiEncodingCab = false;
  bool IncluiEncodingDados = false;
  bool CabecalhoStr = false;
  bool DadosStr = false;
  std::string TagGrupo;
  std::string TagElemento;
  std::string DocElemento;
  std::string InfElemento;
};

struct TConfigEnvelope {
  std::string CabecalhoMsg;
  TParamEnvelope Recepcionar;
  TParamEnvelope Teste;
  TParamEnvelope ConsSit;
  TParamEnvelope ConsLote;
  TParamEnvelope ConsNFSeRps;
  TParamEnvelope ConsNFSe;
  TParamEnvelope Cancelar;
  TParamEnvelope Gerar;
  TParamEnvelope RecSincrono;
  TParamEnvelope Substituir;
  TParamEnvelope AbrirSessao;
  TParamEnvelope FecharSessao;
};

// One "%Param%" of the credentials template and its content.
struct TDadosSenhaParamsCollectionItem {
  std::string Param;
  std::string Conteudo;
};

// The credentials template's extra placeholders. Items keep their address
// while in the list; a copy copies the items.
class TDadosSenhaParamsCollection {
 public:
  TDadosSenhaParamsCollectionItem& Add() { return FItems.emplace_back(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // A wrong index raises EVornDFeException.
  TDadosSenhaParamsCollectionItem& Items(int Index);
  const TDadosSenhaParamsCollectionItem& Items(int Index) const;
  void Clear() { FItems.clear(); }

 private:
  std::deque<TDadosSenhaParamsCollectionItem> FItems;
};

// The issuer: identification and web credentials.
class TEmitenteConfNFSe {
 public:
  // Copies the seven texts; the credentials parameters stay.
  void Assign(const TEmitenteConfNFSe& Source);

  std::string CNPJ;
  std::string InscMun;
  std::string RazSocial;
  std::string WebUser;
  std::string WebSenha;
  std::string WebFraseSecr;
  std::string WebChaveAcesso;

  TDadosSenhaParamsCollection& DadosSenhaParams() { return FDadosSenhaParams; }
  const TDadosSenhaParamsCollection& DadosSenhaParams() const { return FDadosSenhaParams; }
  void SetDadosSenhaParams(const TDadosSenhaParamsCollection& v) { FDadosSenhaParams = v; }

 private:
  TDadosSenhaParamsCollection FDadosSenhaParams;
};

// The general branch of the invoice component: municipality, provider,
// issuer and the provider definition loaded for the municipality.
class TGeralConfNFSe : public TGeralConf {
 public:
  explicit TGeralConfNFSe(TConfiguracoes& AConfiguracoes);

  // The framework settings, Provedor and Emitente; no definition record.
  void Assign(const TGeralConf& DeGeralConf) override;

  // Reads Cidades.ini and the provider's definition file for
  // CodigoMunicipio. Raises EConfiguracaoMunicipio when a file is missing
  // or the municipality is not listed; the records then keep the previous
  // definition.
  void SetConfigMunicipio();

  const TConfigGeral& ConfigGeral() const { return FConfigGeral; }
  const TConfigNameSpace& ConfigNameSpace() const { return FConfigNameSpace; }
  const TConfigAssinar& ConfigAssinar() const { return FConfigAssinar; }
  const TConfigXML& ConfigXML() const { return FConfigXML; }
  const TConfigSchemas& ConfigSchemas() const { return FConfigSchemas; }
  const TConfigSoapAction& ConfigSoapAction() const { return FConfigSoapAction; }
  const TConfigURL& ConfigURL() const { return FConfigURL; }
  const TConfigEnvelope& ConfigEnvelope() const { return FConfigEnvelope; }
  const TConfigGrupoMsgRet& ConfigGrupoMsgRet() const { return FConfigGrupoMsgRet; }
  const TConfigRemover& ConfigRemover() const { return FConfigRemover; }

  int32_t CodigoMunicipio() const { return FCodigoMunicipio; }
  // Stores the code; a code other than 0 loads its definition.
  void SetCodigoMunicipio(int32_t v);
  TnfseProvedor Provedor() const { return FProvedor; }
  const std::string& xLinkURL_H() const { return FxLinkURL_H; }
  const std::string& xLinkURL_P() const { return FxLinkURL_P; }
  const std::string& xProvedor() const { return FxProvedor; }
  const std::string& xMunicipio() const { return FxMunicipio; }
  const std::string& xUF() const { return FxUF; }
  const std::string& xNomeURL_H() const { return FxNomeURL_H; }
  const std::string& xNomeURL_P() const { return FxNomeURL_P; }
  const std::string& SenhaWeb() const { return FSenhaWeb; }
  void SetSenhaWeb(const std::string& v) { FSenhaWeb = v; }
  const std::string& UserWeb() const { return FUserWeb; }
  void SetUserWeb(const std::string& v) { FUserWeb = v; }
  const std::string& CNPJPrefeitura() const { return FCNPJPrefeitura; }
  void SetCNPJPrefeitura(const std::string& v) { FCNPJPrefeitura = v; }
  bool ConsultaLoteAposEnvio() const { return FConsultaLoteAposEnvio; }
  void SetConsultaLoteAposEnvio(bool v) { FConsultaLoteAposEnvio = v; }
  const std::string& PathIniCidades() const { return FPathIniCidades; }
  void SetPathIniCidades(const std::string& v) { FPathIniCidades = v; }
  const std::string& PathIniProvedor() const { return FPathIniProvedor; }
  void SetPathIniProvedor(const std::string& v) { FPathIniProvedor = v; }
  TEmitenteConfNFSe& Emitente() { return FEmitente; }
  const TEmitenteConfNFSe& Emitente() const { return FEmitente; }
  // Copies the whole issuer, credentials parameters included.
  void SetEmitente(const TEmitenteConfNFSe& v) { FEmitente = v; }
  const std::string& Banco_P() const { return FBanco_P; }
  const std::string& Banco_H() const { return FBanco_H; }

 private:
  TConfigGeral FConfigGeral;
  TConfigNameSpace FConfigNameSpace;
  TConfigAssinar FConfigAssinar;
  TConfigXML FConfigXML;
  TConfigSchemas FConfigSchemas;
  TConfigSoapAction FConfigSoapAction;
  TConfigURL FConfigURL;
  TConfigEnvelope FConfigEnvelope;
  TConfigGrupoMsgRet FConfigGrupoMsgRet;
  int32_t FCodigoMunicipio = 0;
  TnfseProvedor FProvedor = TnfseProvedor::proNenhum;
  std::string FxLinkURL_H;
  std::string FxLinkURL_P;
  std::string FxProvedor;
  std::string FxMunicipio;
  std::string FxUF;
  std::string FxNomeURL_H;
  std::string FxNomeURL_P;
  std::string FSenhaWeb;
  std::string FUserWeb;
  std::string FCNPJPrefeitura;
  bool FConsultaLoteAposEnvio = false;
  std::string FPathIniCidades;
  std::string FPathIniProvedor;
  TEmitenteConfNFSe FEmitente;
  TConfigRemover FConfigRemover;
  std::string FBanco_P;
  std::string FBanco_H;
};

// The files branch of the invoice component: folders and naming of the
// saved RPS, invoice and cancellation files.
class TArquivosConfNFSe : public TArquivosConf {
 public:
  explicit TArquivosConfNFSe(TConfiguracoes& AConfiguracoes);

  void Assign(const TArquivosConf& DeArquivosConf) override;

  // Folders of generated files, RPS, invoices and cancellations. The last
  // three, without a base folder of their own, go below GetPathGer and are
  // created here.
  std::string GetPathGer(TDateTime Data = TDateTime(), const std::string& CNPJ = "");
  // The folders GetPathRPS and GetPathNFSe make in it.
  static constexpr char kPastaRecibos[] = "Recibos";
  static constexpr char kPastaNotas[] = "Notas";
  std::string GetPathRPS(TDateTime Data = TDateTime(), const std::string& CNPJ = "");
  std::string GetPathNFSe(TDateTime Data = TDateTime(), const std::string& CNPJ = "");
  std::string GetPathCan(TDateTime Data = TDateTime(), const std::string& CNPJ = "");
  // The folder GetPathGer makes each month's folder in: PathGer, else
  // PathSalvar.
  std::string PathBaseGer() const;

  bool EmissaoPathNFSe() const { return FEmissaoPathNFSe; }
  void SetEmissaoPathNFSe(bool v) { FEmissaoPathNFSe = v; }
  bool SalvarApenasNFSeProcessadas() const { return FSalvarApenasNFSeProcessadas; }
  void SetSalvarApenasNFSeProcessadas(bool v) { FSalvarApenasNFSeProcessadas = v; }
  const std::string& PathGer() const { return FPathGer; }
  void SetPathGer(const std::string& v) { FPathGer = v; }
  const std::string& PathRPS() const { return FPathRPS; }
  void SetPathRPS(const std::string& v) { FPathRPS = v; }
  const std::string& PathNFSe() const { return FPathNFSe; }
  void SetPathNFSe(const std::string& v) { FPathNFSe = v; }
  const std::string& PathCan() const { return FPathCan; }
  void SetPathCan(const std::string& v) { FPathCan = v; }
  bool NomeLongoNFSe() const { return FNomeLongoNFSe; }
  void SetNomeLongoNFSe(bool v) { FNomeLongoNFSe = v; }
  bool TabServicosExt() const { return FTabServicosExt; }
  void SetTabServicosExt(bool v) { FTabServicosExt = v; }

 private:
  std::string PathAbaixoDeGer(const std::string& Base, const char* Literal, TDateTime Data,
                              const std::string& CNPJ);

  bool FEmissaoPathNFSe = false;
  bool FSalvarApenasNFSeProcessadas = false;
  std::string FPathGer;
  std::string FPathRPS;
  std::string FPathNFSe;
  std::string FPathCan;
  bool FNomeLongoNFSe = false;
  bool FTabServicosExt = false;
};

// The invoice component's configuration tree: the framework's branches
// with the general and files branches of its own. Create with Criar.
class TConfiguracoesNFSe : public TConfiguracoes {
 public:
  static std::unique_ptr<TConfiguracoesNFSe> Criar(TConfiguracoesOwner* AOwner = nullptr);

  TGeralConfNFSe& Geral() const { return static_cast<TGeralConfNFSe&>(TConfiguracoes::Geral()); }
  TArquivosConfNFSe& Arquivos() const {
    return static_cast<TArquivosConfNFSe&>(TConfiguracoes::Arquivos());
  }

  // Geral, WebServices, Certificados and Arquivos; not RespTec.
  void Assign(const TConfiguracoes& DeConfiguracoes) override;

 protected:
  friend class TConfiguracoes;
  explicit TConfiguracoesNFSe(TConfiguracoesOwner* AOwner) : TConfiguracoes(AOwner) {}

  std::unique_ptr<TGeralConf> CriarGeralConf() override;
  std::unique_ptr<TArquivosConf> CriarArquivosConf() override;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_VORN_NFSE_CONFIGURACOES_H_
