/*
 * Implements the invoice component's configuration tree. The framework builds the general and
 * files branches through CriarGeralConf and CriarArquivosConf, so they are the NFS-e types that
 * Geral() and Arquivos() cast to; each branch's Assign copies its NFS-e fields only when the
 * source has that type too. Setting a municipality code other than 0 loads that municipality's
 * provider definition. The folder getters place RPS, invoice and cancellation files under their
 * own base folder, or else below the generated-files folder, creating that folder.
 */
#include "nfse/services/vorn_nfse_configuracoes.h"

#include <string>

#include "framework/vorn_dfe_exception.h"
#include "platform/base/files.h"

namespace vorn {

// --- TDadosSenhaParamsCollection / TEmitenteConfNFSe --------------------------

TDadosSenhaParamsCollectionItem& TDadosSenhaParamsCollection::Items(int Index) {
  // An index from 0 to Count()-1 is valid; anything else raises instead of touching the deque.
  if (Index < 0 || Index >= Count())
    throw EVornDFeException("Índice da lista fora dos limites (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)];
}

const TDadosSenhaParamsCollectionItem& TDadosSenhaParamsCollection::Items(int Index) const {
  // The const overload reuses the checked one, so both raise alike.
  return const_cast<TDadosSenhaParamsCollection*>(this)->Items(Index);
}

void TEmitenteConfNFSe::Assign(const TEmitenteConfNFSe& Source) {
  CNPJ = Source.CNPJ;
  InscMun = Source.InscMun;
  RazSocial = Source.RazSocial;
  WebUser = Source.WebUser;
  WebSenha = Source.WebSenha;
  WebFraseSecr = Source.WebFraseSecr;
  WebChaveAcesso = Source.WebChaveAcesso;
}

// --- TGeralConfNFSe -----------------------------------------------------------

TGeralConfNFSe::TGeralConfNFSe(TConfiguracoes& AConfiguracoes) : TGeralConf(AConfiguracoes) {}

void TGeralConfNFSe::Assign(const TGeralConf& DeGeralConf) {
  TGeralConf::Assign(DeGeralConf);
  // A source of the plain base type copies only the framework settings; CodigoMunicipio and the
  // loaded definition records are never copied, and Emitente.Assign leaves the credentials
  // parameters out.
  if (auto* de = dynamic_cast<const TGeralConfNFSe*>(&DeGeralConf)) {
    FProvedor = de->FProvedor;
    FEmitente.Assign(de->FEmitente);
  }
}

void TGeralConfNFSe::SetCodigoMunicipio(int32_t v) {
  FCodigoMunicipio = v;
  // Code 0 stores the code without loading, so the previous definition records remain.
  if (v != 0) SetConfigMunicipio();
}

// --- TArquivosConfNFSe --------------------------------------------------------

TArquivosConfNFSe::TArquivosConfNFSe(TConfiguracoes& AConfiguracoes)
    : TArquivosConf(AConfiguracoes) {}

void TArquivosConfNFSe::Assign(const TArquivosConf& DeArquivosConf) {
  TArquivosConf::Assign(DeArquivosConf);
  if (auto* de = dynamic_cast<const TArquivosConfNFSe*>(&DeArquivosConf)) {
    FEmissaoPathNFSe = de->FEmissaoPathNFSe;
    FSalvarApenasNFSeProcessadas = de->FSalvarApenasNFSeProcessadas;
    FPathGer = de->FPathGer;
    FPathRPS = de->FPathRPS;
    FPathNFSe = de->FPathNFSe;
    FPathCan = de->FPathCan;
    FNomeLongoNFSe = de->FNomeLongoNFSe;
    FTabServicosExt = de->FTabServicosExt;
  }
}

std::string TArquivosConfNFSe::PathBaseGer() const {
  return FPathGer.empty() ? PathSalvar() : FPathGer;
}

std::string TArquivosConfNFSe::GetPathGer(TDateTime Data, const std::string& CNPJ) {
  return GetPath(PathBaseGer(), "NFSe", CNPJ, Data, "");
}

std::string TArquivosConfNFSe::PathAbaixoDeGer(const std::string& Base, const char* Literal,
                                               TDateTime Data, const std::string& CNPJ) {
  // With a base of its own the folder is built by GetPath from it; otherwise it is a fixed
  // subfolder of this month's generated folder, such as "<Ger>/Recibos".
  if (!Base.empty()) return GetPath(Base, Literal, CNPJ, Data, "");
  std::string pasta = PathJoin(GetPathGer(Data, CNPJ), Literal);
  // A folder that cannot be made shows when a file is saved into it.
  if (!DirectoryExists(pasta)) ForceDirectories(pasta);
  return pasta;
}

std::string TArquivosConfNFSe::GetPathRPS(TDateTime Data, const std::string& CNPJ) {
  return PathAbaixoDeGer(FPathRPS, kPastaRecibos, Data, CNPJ);
}

std::string TArquivosConfNFSe::GetPathNFSe(TDateTime Data, const std::string& CNPJ) {
  return PathAbaixoDeGer(FPathNFSe, kPastaNotas, Data, CNPJ);
}

std::string TArquivosConfNFSe::GetPathCan(TDateTime Data, const std::string& CNPJ) {
  return PathAbaixoDeGer(FPathCan, "Can", Data, CNPJ);
}

// --- TConfiguracoesNFSe -------------------------------------------------------

std::unique_ptr<TConfiguracoesNFSe> TConfiguracoesNFSe::Criar(TConfiguracoesOwner* AOwner) {
  std::unique_ptr<TConfiguracoesNFSe> c = Construir<TConfiguracoesNFSe>(AOwner);
  // Before anything reads IniServicos, which fixes its default from it.
  c->WebServices().SetResourceName("VornNFSeServicos");
  return c;
}

std::unique_ptr<TGeralConf> TConfiguracoesNFSe::CriarGeralConf() {
  return std::make_unique<TGeralConfNFSe>(*this);
}

std::unique_ptr<TArquivosConf> TConfiguracoesNFSe::CriarArquivosConf() {
  return std::make_unique<TArquivosConfNFSe>(*this);
}

void TConfiguracoesNFSe::Assign(const TConfiguracoes& De) {
  // Geral() and Arquivos() are called through the base, and Assign is virtual, so the NFS-e
  // overrides still copy their own fields.
  TConfiguracoes::Geral().Assign(De.Geral());
  WebServices().Assign(De.WebServices());
  Certificados().Assign(De.Certificados());
  TConfiguracoes::Arquivos().Assign(De.Arquivos());
}

}  // namespace vorn
