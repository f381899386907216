/*
 * Implements the invoice component: taking over its configuration, tracking its status, building
 * note identifiers and long keys, filling invoice links, computing the integrity digest, and
 * looking up service addresses, versions and schema file names in the loaded provider definition.
 * The address table pairs each layout with member pointers into TConfigURL, one for homologation
 * and one for production, so the environment picks the field. StatusAteOFim ties a status to a
 * scope so mailing always ends idle. The long key reuses MontarChaveNFSe and replaces its number
 * part with the note's own digits.
 */
#include "nfse/services/vorn_nfse.h"

#include <exception>
#include <string>

#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {

namespace {

constexpr int kModeloNFSe = 56;
constexpr size_t kDigitosNumeroChave = 15;

struct EnderecoServico {
  TLayOutNFSe layout;
  std::string TConfigURL::*hom;
  std::string TConfigURL::*pro;
};

// A layout missing from this table gives an empty URL in LerServicoDeParams.
constexpr EnderecoServico kEnderecos[] = {
    {TLayOutNFSe::LayNfseRecepcaoLote, &TConfigURL::HomRecepcaoLoteRPS,
     &TConfigURL::ProRecepcaoLoteRPS},
    {TLayOutNFSe::LayNfseConsultaLote, &TConfigURL::HomConsultaLoteRPS,
     &TConfigURL::ProConsultaLoteRPS},
    {TLayOutNFSe::LayNfseConsultaNfseRps, &TConfigURL::HomConsultaNFSeRPS,
     &TConfigURL::ProConsultaNFSeRPS},
    {TLayOutNFSe::LayNfseConsultaSitLoteRps, &TConfigURL::HomConsultaSitLoteRPS,
     &TConfigURL::ProConsultaSitLoteRPS},
    {TLayOutNFSe::LayNfseConsultaNfse, &TConfigURL::HomConsultaNFSe, &TConfigURL::ProConsultaNFSe},
    {TLayOutNFSe::LayNfseCancelaNfse, &TConfigURL::HomCancelaNFSe, &TConfigURL::ProCancelaNFSe},
    {TLayOutNFSe::LayNfseGerar, &TConfigURL::HomGerarNFSe, &TConfigURL::ProGerarNFSe},
    {TLayOutNFSe::LayNfseRecepcaoLoteSincrono, &TConfigURL::HomRecepcaoSincrono,
     &TConfigURL::ProRecepcaoSincrono},
    {TLayOutNFSe::LayNfseSubstituiNfse, &TConfigURL::HomSubstituiNFSe,
     &TConfigURL::ProSubstituiNFSe},
    {TLayOutNFSe::LayNfseAbrirSessao, &TConfigURL::HomAbrirSessao, &TConfigURL::ProAbrirSessao},
    {TLayOutNFSe::LayNfseFecharSessao, &TConfigURL::HomFecharSessao, &TConfigURL::ProFecharSessao},
};

// Sets the status on creation and back to idle when the scope ends. A
// failing status handler must not replace a failure already on its way.
class StatusAteOFim {
 public:
  // Counts the exceptions already unwinding, so the destructor can tell whether it runs because of
  // a new failure.
  StatusAteOFim(TVornNFSe& c, TStatusVornNFSe s) : c_(c), falhas_(std::uncaught_exceptions()) {
    c_.SetStatus(s);
  }
  ~StatusAteOFim() noexcept(false) {
    try {
      c_.SetStatus(TStatusVornNFSe::stNFSeIdle);
    } catch (...) {
      // Rethrows only when no exception started unwinding since construction; throwing while one
      // is in flight would call std::terminate and hide the original failure.
      if (std::uncaught_exceptions() == falhas_) throw;
    }
  }
  // Not copyable, so each status set is reset to idle exactly once.
  StatusAteOFim(const StatusAteOFim&) = delete;
  StatusAteOFim& operator=(const StatusAteOFim&) = delete;

 private:
  TVornNFSe& c_;
  int falhas_;
};

}  // namespace

std::unique_ptr<TConfiguracoes> TVornNFSe::CriarConfiguracoes() {
  return TConfiguracoesNFSe::Criar(this);
}

void TVornNFSe::SetConfiguracoes(std::unique_ptr<TConfiguracoesNFSe> AValue) {
  if (!AValue) throw EVornNFSeException("Configurações não informadas");
  FPConfiguracoes = std::move(AValue);
}

void TVornNFSe::SetStatus(TStatusVornNFSe stNewStatus) {
  // Setting the same status again fires no OnStatusChange.
  if (stNewStatus == FStatus) return;
  FStatus = stNewStatus;
  if (OnStatusChange) OnStatusChange(*this);
}

std::string TVornNFSe::GetNumID(const TNFSe* ANFSe) const {
  if (ANFSe == nullptr)
    throw EVornNFSeException("Não foi informado o objeto TNFSe para gerar a chave!");
  const std::string& numero =
      ANFSe->Numero.empty() ? ANFSe->IdentificacaoRps.Numero : ANFSe->Numero;
  // Short form: "15" with series "A" gives "15A"; an empty invoice number falls back to the RPS
  // number.
  if (!Configuracoes().Arquivos().NomeLongoNFSe()) return numero + ANFSe->IdentificacaoRps.Serie;

  // The CNPJ of the service provider's identification, else the note's Prestador CNPJ.
  const std::string& cnpj = ANFSe->PrestadorServico.IdentificacaoPrestador.Cnpj.empty()
                                ? ANFSe->Prestador.Cnpj
                                : ANFSe->PrestadorServico.IdentificacaoPrestador.Cnpj;
  return ChaveLongaNFSe(Configuracoes().WebServices().UFCodigo(), cnpj, ANFSe->DataEmissao, numero);
}

std::string ChaveLongaNFSe(int UFCodigo, const std::string& Cnpj, TDateTime Data,
                           const std::string& Numero) {
  // The number part holds every digit of the number, so numbers that are
  // not plain integers ("NF-15") keep keys (and files) of their own.
  std::string chave = MontarChaveNFSe(UFCodigo, SomenteDigitos(Cnpj), kModeloNFSe, Data, 0);
  // MontarChaveNFSe is given number 0; its last 15 characters, the number part, are cut off and
  // replaced below.
  chave.resize(chave.size() - kDigitosNumeroChave);
  const std::string digitos = SomenteDigitos(Numero);
  // "NF-15" gives digits "15", padded with 13 zeros to 15; a number with more than 15 digits keeps
  // them all and makes the key longer.
  if (digitos.size() < kDigitosNumeroChave) chave.append(kDigitosNumeroChave - digitos.size(), '0');
  return chave + digitos;
}

std::string TVornNFSe::LinkNFSe(int64_t ANumeroNFSe, const std::string& ACodVerificacao,
                                const std::string& AChaveAcesso) {
  const TGeralConfNFSe& g = Configuracoes().Geral();
  const bool homologacao =
      Configuracoes().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao;
  std::string texto = homologacao ? g.ConfigGeral().HomLinkNFSe : g.ConfigGeral().ProLinkNFSe;
  const std::string& nome = homologacao ? g.xNomeURL_H() : g.xNomeURL_P();
  const std::string& link = homologacao ? g.xLinkURL_H() : g.xLinkURL_P();

  texto = ReplaceAll(texto, "%CodVerif%", ACodVerificacao);
  texto = ReplaceAll(texto, "%NumeroNFSe%", std::to_string(ANumeroNFSe));
  texto = ReplaceAll(texto, "%NomeMunicipio%", nome);
  texto = ReplaceAll(texto, "%InscMunic%", g.Emitente().InscMun);
  texto = ReplaceAll(texto, "%ChaveAcesso%", AChaveAcesso);
  texto = ReplaceAll(texto, "%Cnpj%", g.Emitente().CNPJ);
  texto = ReplaceAll(texto, "%LinkURL%", link);
  return texto;
}

std::string TVornNFSe::GerarIntegridade(const std::string& AXML) {
  std::string texto;
  for (char c : AXML) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Keeps only bytes 33 to 126: spaces, line breaks, control bytes and every byte of a UTF-8
    // multi-byte character are dropped.
    if (u >= 33 && u <= 126) texto += c;
  }
  texto += Configuracoes().Geral().Emitente().WebChaveAcesso;
  // The access key appended above may carry non-ASCII text, so the whole text is converted to
  // Windows-1252 before hashing.
  return LowerCase(SSL().CalcHash(Utf8ToWindows1252(texto), TSSLDgst::dgstSHA512,
                                  TSSLHashOutput::outHexa, false));
}

void TVornNFSe::LerServicoDeParams(TLayOutNFSe LayOutServico, double& /*Versao*/,
                                   std::string& URL) {
  const TConfigURL& urls = Configuracoes().Geral().ConfigURL();
  const bool homologacao =
      Configuracoes().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao;
  // Cleared first, so an unlisted layout leaves no stale address.
  URL.clear();
  for (const EnderecoServico& e : kEnderecos)
    if (e.layout == LayOutServico) URL = urls.*(homologacao ? e.hom : e.pro);
}

std::string TVornNFSe::LerVersaoDeParams(TLayOutNFSe LayOutServico) {
  const TWebServicesConf& ws = Configuracoes().WebServices();
  // 1.0 is passed as the default version; the result is formatted with two decimals and a point, 2
  // giving "2.00".
  const double versao = TVornDFe::LerVersaoDeParams(GetNomeModeloDFe(), ws.UF(), ws.Ambiente(),
                                                    LayOutNFSeParaTexto(LayOutServico), 1.0);
  return FormatDouble(versao, 2, '.');
}

std::string TVornNFSe::NomeServicoParaNomeSchema(const std::string& NomeServico) {
  bool ok = false;
  const TLayOutNFSe layout = TextoParaLayOutNFSe(ok, NomeServico);
  // An unknown service name gives an empty schema name, which GerarNomeArqSchema treats as no
  // schema.
  return ok ? SchemaNFSeParaTexto(SchemaPorLayOut(layout)) : std::string();
}

std::string TVornNFSe::GerarNomeArqSchema(TLayOutNFSe ALayOut, double VersaoServico) {
  const std::string nome = NomeServicoParaNomeSchema(LayOutNFSeParaTexto(ALayOut));
  if (nome.empty()) return {};
  double versao = VersaoServico;
  return LocalizarArquivoSchema(nome, versao);
}

TSchemaNFSe TVornNFSe::IdentificaSchema(const std::string& AXML) const {
  // infNFSe is checked first, so a document holding both counts as an invoice; one holding neither
  // is also taken as an invoice.
  if (AXML.find("<infNFSe") != std::string::npos) return TSchemaNFSe::schNFSe;
  if (AXML.find("<infCanc") != std::string::npos) return TSchemaNFSe::schCancNFSe;
  return TSchemaNFSe::schNFSe;
}

// 100 and 150 count as both confirmed and processed; 110, 301 and 302 count only as processed.
bool TVornNFSe::cStatConfirmada(int AValue) { return AValue == 100 || AValue == 150; }

bool TVornNFSe::cStatProcessado(int AValue) {
  switch (AValue) {
    case 100:
    case 110:
    case 150:
    case 301:
    case 302:
      return true;
    default:
      return false;
  }
}

void TVornNFSe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                            const TStringList* sMensagem, const TStringList* sCC,
                            const TStringList* Anexos, std::istream* StreamNFe,
                            const std::string& NomeArq, const TStringList* sReplyTo) {
  // Idle again when the scope ends, whether mailing returns or throws.
  StatusAteOFim status(*this, TStatusVornNFSe::stNFSeEmail);
  TVornDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo);
}

}  // namespace vorn
