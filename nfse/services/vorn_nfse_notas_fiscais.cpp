/*
 * Keeps the notes of an NFS-e lot, each a NotaFiscal owning a TNFSe model with a writer and a
 * reader built on it, inside a TNotasFiscais that owns them in order. A note's text comes either
 * from the writer (GerarXML, fed from the component's general configuration on each call) or from
 * loading (LerXML), and it lives in FXMLOriginal; FXMLAssinado holds the signed copy, or the plain
 * text when signing is off. Saving, printing and mailing go through the owning component. The
 * collection signs and validates lots and splits loaded text into notes: by invoice end tags when
 * any is present, otherwise by RPS end tags.
 */
#include "nfse/services/vorn_nfse_notas_fiscais.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "framework/pcn_aux.h"
#include "framework/pcn_time_zone.h"
#include "framework/vorn_dfe_caminho.h"
#include "framework/vorn_dfe_util.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "nfse/writers/pnfs_nfse_w_sp.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/xml/xml_bem_formado.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// Providers whose notes get MontarAssinaturaSP in Assinar before their RPS is generated, so the
// writer can emit the hash.
constexpr ConjuntoProvedores kProvedoresAssinaturaSP{P::proSP, P::proNotaBlu};
// Providers whose invoice may be followed by a cancellation block; LoadFromString appends that
// block to the same note.
constexpr ConjuntoProvedores kProvedoresComCancelamentoAnexo{P::proSimplISS, P::proFISSLEX,
                                                             P::ProTecnos};

// Invoice end tags, by priority: the first of the list found in the text
// wins wherever it stands.
constexpr const char* kFimNota[] = {
    "</CompNfse>",     "</ComplNfse>", "</NFS-e>", "</Nfse>", "</nfse>",
    "</Nota>",         "</NFe>",       "</tbnfd>", "</nfs>",  "</nfeRpsNotaFiscal>",
    "</notasFiscais>", "</notaFiscal>"};

// Gives an empty string when `de` reaches or passes the end, which is what stops the splitting
// loops after the last piece. For example, "a</Nfse> x" with de = 8 gives "x".
std::string Trimmed(const std::string& s, size_t de) {
  return de >= s.size() ? std::string() : Trim(std::string_view(s).substr(de));
}

// Position just after the end tag of the next RPS, or npos.
size_t FimDoProximoRps(const std::string& texto, TVersaoNFSe versao, TnfseProvedor provedor) {
  // For layout 2.00 and Agili, a block ends at the second "</Rps>" (6 characters), so a rest
  // holding only one gives npos and splitting stops. For example, "</Rps></Rps>" finds 0, then 6,
  // and returns 12.
  if (versao == TVersaoNFSe::ve200 || provedor == P::proAgili) {
    const size_t primeiro = texto.find("</Rps>");
    if (primeiro == std::string::npos) return std::string::npos;
    const size_t segundo = texto.find("</Rps>", primeiro + 6);
    return segundo == std::string::npos ? std::string::npos : segundo + 6;
  }
  // The spellings are tried in this order, and the first one found anywhere wins. With "</RPS>" at
  // 5 and "</Rps>" at 50, the result is 56, not 11.
  for (const char* tag : {"</Rps>", "</RPS>", "</rps>"}) {
    const size_t p = texto.find(tag);
    if (p != std::string::npos) return p + std::char_traits<char>::length(tag);
  }
  // Only Governa falls back to the lot's end tag, which is 10 characters long.
  if (provedor == P::proGoverna) {
    const size_t p = texto.find("</LoteRps>");
    if (p != std::string::npos) return p + 10;
  }
  return std::string::npos;
}

// Deletes the file when the scope ends, unless it is empty.
class RemoverAoSair {
 public:
  RemoverAoSair() = default;
  ~RemoverAoSair() {
    if (!arquivo.empty()) DeleteFile(arquivo);
  }
  RemoverAoSair(const RemoverAoSair&) = delete;
  RemoverAoSair& operator=(const RemoverAoSair&) = delete;
  // Stays empty, so nothing is deleted, unless the caller sets it.
  std::string arquivo;
};

// "nome-2.xml" for the second note saved under "nome.xml".
std::string NomeNumerado(const std::string& nome, int n) {
  // The first note keeps its name unchanged. A dot at position 0 or no dot puts the suffix at the
  // end: ".xml" with n = 2 gives ".xml-2", and "nota.xml" with n = 2 gives "nota-2.xml".
  if (n == 1) return nome;
  const std::string sufixo = "-" + std::to_string(n);
  const size_t ponto = nome.find_last_of('.');
  if (ponto == std::string::npos || ponto == 0) return nome + sufixo;
  return nome.substr(0, ponto) + sufixo + nome.substr(ponto);
}

}  // namespace

// The element to sign defaults by version: ve100 gives Prefixo4 + "InfRps", and any other version
// gives the declaration element. The first switch then overrides it for some providers, only
// egoverneISS keeping the prefix. The document element is "Rps" unless the second switch names
// another; for NotaBlu both are "RPS".
ElementosAssinaturaRps ElementosParaAssinarRps(TnfseProvedor Provedor, TVersaoNFSe Versao,
                                               const std::string& Prefixo4) {
  ElementosAssinaturaRps e;
  e.infElement =
      Prefixo4 + (Versao == TVersaoNFSe::ve100 ? "InfRps" : "InfDeclaracaoPrestacaoServico");
  switch (Provedor) {
    case P::pro4R:
      e.infElement = "Rps";
      break;
    case P::proEgoverneISS:
      e.infElement = Prefixo4 + "NotaFiscal";
      break;
    case P::proCTA:
    case P::proNotaBlu:
      e.infElement = "RPS";
      break;
    case P::proSMARAPD:
      e.infElement = "nfd";
      break;
    case P::proIPM:
      e.infElement = "nfse";
      break;
    case P::proGiap:
      e.infElement = "notaFiscal";
      break;
    default:
      break;
  }
  switch (Provedor) {
    case P::proNotaBlu:
      e.docElement = "RPS";
      break;
    case P::proSMARAPD:
      e.docElement = "tbnfd";
      break;
    case P::proIPM:
      e.docElement = "nfse";
      break;
    case P::proGiap:
      e.docElement = "nfe";
      break;
    default:
      e.docElement = "Rps";
      break;
  }
  return e;
}

// --- NotaFiscal -------------------------------------------------------------------

NotaFiscal::NotaFiscal(TNotasFiscais& AColecao)
    : FColecao(AColecao),
      FNFSe(std::make_unique<TNFSe>()),
      FNFSeW(std::make_unique<TNFSeW>(FNFSe.get())),
      FNFSeR(std::make_unique<TNFSeR>(*FNFSe)) {}

// The writer and the reader were built on FNFSe, so they are released before it, whatever order
// the members are declared in.
NotaFiscal::~NotaFiscal() {
  FNFSeW.reset();
  FNFSeR.reset();
  FNFSe.reset();
}

TVornNFSe& NotaFiscal::Componente() const { return FColecao.VornNFSe(); }

// The signed copy is kept only when the new text already carries a signature; otherwise it is
// cleared, so an older signed copy never sits beside new text.
void NotaFiscal::SetXMLOriginal(const std::string& v) {
  FXMLOriginal = v;
  FXMLAssinado = XmlContemAssinatura(v) ? v : std::string();
}

namespace {

// Ignores empty texts and ones already present, keeping the order in which they first arrived.
void AcrescentarUmaVez(std::vector<std::string>& lista, const std::string& texto) {
  if (!texto.empty() && std::find(lista.begin(), lista.end(), texto) == lista.end())
    lista.push_back(texto);
}

}  // namespace

void NotaFiscal::AdicionarAlertaRetorno(const std::string& Alerta) {
  AcrescentarUmaVez(FAlertasRetorno, Alerta);
}

void NotaFiscal::AdicionarAvisoRetorno(const std::string& Aviso) {
  AcrescentarUmaVez(FAvisosRetorno, Aviso);
}

// The writer is set up again from the configuration on every call, so a configuration change
// counts from the next generation on.
std::string NotaFiscal::GerarXML() {
  TConfiguracoesNFSe& conf = Componente().Configuracoes();
  const TGeralConfNFSe& geral = conf.Geral();
  FNFSeW->SetLayOutXML(LayoutPorProvedor(geral.Provedor()));
  TNFSeWClass& w = FNFSeW->NFSeWClass();
  w.Provedor = geral.Provedor();
  w.Prefixo3 = geral.ConfigGeral().Prefixo3;
  w.Prefixo4 = geral.ConfigGeral().Prefixo4;
  w.Identificador = geral.ConfigGeral().Identificador;
  w.QuebradeLinha = geral.ConfigGeral().QuebradeLinha;
  w.URL = geral.ConfigXML().NameSpace;
  bool ok = false;
  w.VersaoNFSe = TextoParaVersaoNFSe(ok, geral.ConfigXML().VersaoXML);
  w.DefTipos = geral.ConfigSchemas().DefTipos;
  w.ServicoEnviar = geral.ConfigSchemas().ServicoEnviar;
  w.VersaoDados = geral.ConfigXML().VersaoDados;
  w.Ambiente = conf.WebServices().Ambiente();
  w.Gerador.Opcoes.FormatoAlerta = geral.FormatoAlerta();
  w.Gerador.Opcoes.RetirarAcentos = geral.RetirarAcentos();
  w.Gerador.Opcoes.RetirarEspacos = geral.RetirarEspacos();
  w.Gerador.Opcoes.IdentarXML = geral.IdentarXML();
  ObterTimeZoneConf().Assign(&conf.WebServices().TimeZoneConf());

  FNFSeW->GerarXml();
  // Whatever a writer hands on is signed and sent as XML; its prefixes may
  // be declared by the lot or the envelope it goes into.
  const std::string motivo = MotivoXmlMalFormado(w.Gerador.ArquivoFormatoXML, true, false);
  // An empty reason means well formed. Otherwise it throws, naming the RPS number and the
  // provider, before FXMLOriginal or the alerts are touched.
  if (!motivo.empty())
    throw EVornNFSeException("O RPS " + FNFSe->IdentificacaoRps.Numero + " do provedor " +
                             geral.xProvedor() + " não é um XML bem formado (" + motivo + ")");
  SetXMLOriginal(w.Gerador.ArquivoFormatoXML);
  // Generated text counts as unsigned even if SetXMLOriginal found a signature in it.
  FXMLAssinado.clear();
  // The alerts are replaced, not accumulated, on each generation.
  FAlertas = w.Gerador.ListaDeAlertas.Text();
  return FXMLOriginal;
}

void NotaFiscal::GerarEAssinarRps(bool Assina) {
  TVornNFSe& c = Componente();
  TConfiguracoesNFSe& conf = c.Configuracoes();
  const TGeralConfNFSe& geral = conf.Geral();
  TDFeSSL& ssl = c.SSL();
  // The certificate's CNPJ is checked against the provider's only in production, with a
  // certificate serial set, and when AntesDeAssinar() is false.
  if (!ssl.NumeroSerie().empty() && conf.WebServices().Ambiente() == TpcnTipoAmbiente::taProducao &&
      !ssl.AntesDeAssinar())
    ssl.ValidarCNPJCertificado(FNFSe->Prestador.Cnpj);

  // This always regenerates, so text that was loaded or edited is replaced by the writer's output
  // before signing.
  GerarXML();
  SetXMLOriginal(GarantirXmlUTF8(FXMLOriginal));

  bool ok = false;
  const ElementosAssinaturaRps e = ElementosParaAssinarRps(
      geral.Provedor(), TextoParaVersaoNFSe(ok, geral.ConfigXML().VersaoXML),
      geral.ConfigGeral().Prefixo4);
  // The signing reference is the configured identifier only when the URI option is on; otherwise
  // it is empty.
  const std::string referencia =
      geral.ConfigAssinar().URI ? geral.ConfigGeral().Identificador : std::string();
  // With Assina false, the plain text stands in as the "signed" copy, so what follows reads
  // FXMLAssinado either way.
  FXMLAssinado = Assina
                     ? ssl.Assinar(FXMLOriginal, e.docElement, e.infElement, "", "", "", referencia)
                     : FXMLOriginal;

  const TArquivosConfNFSe& arquivos = conf.Arquivos();
  // The RPS is saved here only when saving is on and not limited to processed invoices. The
  // destination is computed once and reused on later calls.
  if (arquivos.Salvar() && !arquivos.SalvarApenasNFSeProcessadas()) {
    if (FNomeArqRps.empty()) FNomeArqRps = DestinoReal(CaminhoArquivoRps("", ""));
    c.Gravar(FNomeArqRps, FXMLAssinado, "", true);
  }
}

void NotaFiscal::MontarAssinaturaSP() {
  // The SP text is converted to Windows-1252, hashed with SHA-1 and stored as Base64 in the model,
  // where the following GerarEAssinarRps writes it.
  const std::string texto = Utf8ToWindows1252(TextoAssinaturaSP(*FNFSe));
  FNFSe->Assinatura =
      Componente().SSL().CalcHash(texto, TSSLDgst::dgstSHA1, TSSLHashOutput::outBase64, true);
}

bool NotaFiscal::LerXML(const std::string& AXML) {
  const TConfiguracoesNFSe& conf = Componente().Configuracoes();
  const TGeralConfNFSe& geral = conf.Geral();
  FNFSeR->Leitor().SetArquivo(AXML);
  FNFSeR->Provedor = geral.Provedor();
  FNFSeR->ProvedorConf = geral.Provedor();
  FNFSeR->PathIniCidades = geral.PathIniCidades();
  FNFSeR->TabServicosExt = conf.Arquivos().TabServicosExt();
  FNFSeR->VersaoXML = geral.ConfigXML().VersaoXML;
  // FXMLOriginal takes the input even when reading fails; FXMLAssinado is left as it was, since
  // SetXMLOriginal is not used here.
  const bool lido = FNFSeR->LerXml();
  FXMLOriginal = AXML;
  return lido;
}

std::string NotaFiscal::NomeArquivoRps() const {
  const std::string id = Componente().GetNumID(FNFSe.get());
  // After a merge the id is the number the municipality returned.
  if (id.empty()) throw EVornNFSeException("ID Inválido. Impossível Salvar XML");
  // After a merge the id is the number the municipality returned.
  return SanitizeFileName(id) + "-rps.xml";
}

std::string NotaFiscal::PastaArquivoRps() const {
  TArquivosConfNFSe& arquivos = Componente().Configuracoes().Arquivos();
  // The folder is dated by the RPS emission date when EmissaoPathNFSe is set, else by the current
  // time.
  const TDateTime data = arquivos.EmissaoPathNFSe() ? FNFSe->DataEmissaoRps : Now();
  return IncludeTrailingSlash(arquivos.GetPathRPS(data, FNFSe->Prestador.Cnpj));
}

std::string NotaFiscal::CaminhoArquivoRps(const std::string& Nome, const std::string& Pasta) const {
  // An empty name or folder means the defaults from NomeArquivoRps and PastaArquivoRps.
  const std::string nome = Nome.empty() ? NomeArquivoRps() : Nome;
  return IncludeTrailingSlash(Pasta.empty() ? PastaArquivoRps() : Pasta) + nome;
}

std::string NotaFiscal::DestinoReal(const std::string& Caminho) const {
  const DestinoGravacao d =
      DestinoParaGravar(Caminho, "", Componente().Configuracoes().Arquivos().PathSalvar());
  return PathJoin(d.pasta, d.nome);
}

TGravacao NotaFiscal::GravarXML(const std::string& NomeArquivo, const std::string& PathArquivo) {
  // Text is generated only when there is none yet, so a loaded note saves its loaded text. The
  // file gets the unsigned FXMLOriginal, and its destination is remembered in FNomeArqRps.
  if (FXMLOriginal.empty()) GerarXML();
  FNomeArqRps = DestinoReal(CaminhoArquivoRps(NomeArquivo, PathArquivo));
  return Componente().Gravar(FNomeArqRps, FXMLOriginal, "", true);
}

bool NotaFiscal::GravarStream(std::stringstream& AStream) {
  if (FXMLOriginal.empty()) GerarXML();
  // The stream's content and error state are reset before the text is written; the result is
  // always true.
  AStream.str("");
  AStream.clear();
  AStream << FXMLOriginal;
  return true;
}

void NotaFiscal::ExigirDANFSE() const {
  if (Componente().DANFSE() == nullptr)
    throw EVornNFSeException("Componente DANFSE não associado.");
}

void NotaFiscal::Imprimir() {
  ExigirDANFSE();
  IVornNFSeDANFSe& r = *Componente().DANFSE();
  r.SetProvedor(FNFSeR->Provedor);
  r.ImprimirDANFSe(FNFSe.get());
}

void NotaFiscal::ImprimirPDF() {
  ExigirDANFSE();
  IVornNFSeDANFSe& r = *Componente().DANFSE();
  r.SetProvedor(FNFSeR->Provedor);
  r.ImprimirDANFSePDF(FNFSe.get());
}

void NotaFiscal::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                             const TStringList* sMensagem, bool EnviaPDF, const TStringList* sCC,
                             const TStringList* Anexos, const TStringList* sReplyTo,
                             bool ManterPDFSalvo) {
  TVornNFSe& c = Componente();
  // Without a mail component, it throws before any PDF is made.
  if (c.MAIL() == nullptr) throw EVornNFSeException("Componente VornMail não associado");

  TStringList anexos;
  if (Anexos != nullptr) anexos = *Anexos;
  std::stringstream stream;
  GravarStream(stream);

  // Declared before the PDF is made, so a PDF not to be kept is deleted even when the check below
  // throws.
  RemoverAoSair pdf;
  // A PDF is attached only when asked and a DANFSE component is set; otherwise the mail goes
  // without one, silently.
  if (EnviaPDF && c.DANFSE() != nullptr) {
    c.DANFSE()->ImprimirDANFSePDF(FNFSe.get());
    const std::string arquivo = c.DANFSE()->ArquivoPDF();
    if (!ManterPDFSalvo) pdf.arquivo = arquivo;
    // Mailing without the invoice, or failing later on a nameless file,
    // would both hide what went wrong.
    if (arquivo.empty() || !FileExists(arquivo))
      throw EVornNFSeException("O relatório não gerou o arquivo PDF da nota: " + arquivo);
    anexos.Add(arquivo);
  }

  // The XML goes as an in-memory attachment named after the note's id.
  const std::string nome = SanitizeFileName(c.GetNumID(FNFSe.get()) + "-nfse.xml");
  c.EnviarEmail(sPara, sAssunto, sMensagem, sCC, &anexos, &stream, nome, sReplyTo);
}

// --- TNotasFiscais ----------------------------------------------------------------

TNotasFiscais::TNotasFiscais(TVornNFSe& AVornNFSe) : FVornNFSe(AVornNFSe) {}

TNotasFiscais::~TNotasFiscais() = default;

NotaFiscal& TNotasFiscais::Add() {
  // Notes are held through unique_ptr, so a returned reference stays valid when the vector grows
  // or shifts, until that note is deleted.
  FItems.push_back(std::make_unique<NotaFiscal>(*this));
  return *FItems.back();
}

NotaFiscal& TNotasFiscais::Insert(int Index) {
  // Index may equal Count(), which appends.
  if (Index < 0 || Index > Count())
    throw EVornNFSeException("Índice da lista fora dos limites (" + std::to_string(Index) + ")");
  auto it = FItems.insert(FItems.begin() + Index, std::make_unique<NotaFiscal>(*this));
  return **it;
}

NotaFiscal& TNotasFiscais::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EVornNFSeException("Índice da lista fora dos limites (" + std::to_string(Index) + ")");
  return *FItems[static_cast<size_t>(Index)];
}

void TNotasFiscais::Delete(int Index) {
  // Called only for its bounds check, which throws on a bad index.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
}

void TNotasFiscais::GerarNFSe() {
  for (auto& n : FItems) n->GerarXML();
}

void TNotasFiscais::Assinar(bool Assina) {
  // The provider is read once for the whole lot.
  const bool sp = kProvedoresAssinaturaSP.Contem(FVornNFSe.Configuracoes().Geral().Provedor());
  for (auto& n : FItems) {
    if (sp) n->MontarAssinaturaSP();
    n->GerarEAssinarRps(Assina);
  }
}

std::string TNotasFiscais::AssinarTexto(const std::string& XML, const std::string& docElemento,
                                        const std::string& infElemento,
                                        const std::string& SignatureNode,
                                        const std::string& SelectionNamespaces,
                                        const std::string& IdSignature) {
  const TGeralConfNFSe& geral = FVornNFSe.Configuracoes().Geral();
  // The same reference rule as the per-note signing: the identifier only when the URI option is
  // on.
  const std::string referencia =
      geral.ConfigAssinar().URI ? geral.ConfigGeral().Identificador : std::string();
  return FVornNFSe.SSL().Assinar(XML, docElemento, infElemento, SignatureNode, SelectionNamespaces,
                                 IdSignature, referencia);
}

std::string TNotasFiscais::AssinarLote(const std::string& XMLLote, const std::string& docElemento,
                                       const std::string& infElemento, bool Assina,
                                       const std::string& SignatureNode,
                                       const std::string& SelectionNamespaces,
                                       const std::string& IdSignature) {
  // The UTF-8 lot is always stored. FXMLLoteAssinado is written only when signing.
  FXMLLoteOriginal = GarantirXmlUTF8(XMLLote);
  if (!Assina) return FXMLLoteOriginal;
  FXMLLoteAssinado = AssinarTexto(FXMLLoteOriginal, docElemento, infElemento, SignatureNode,
                                  SelectionNamespaces, IdSignature);
  return FXMLLoteAssinado;
}

std::string TNotasFiscais::AssinarXML(const std::string& AXML, const std::string& docElemento,
                                      const std::string& infElemento, bool Assina,
                                      const std::string& SignatureNode,
                                      const std::string& SelectionNamespaces,
                                      const std::string& IdSignature) {
  // Empty input gives empty output, without conversion or signing.
  if (AXML.empty()) return {};
  const std::string xml = GarantirXmlUTF8(AXML);
  if (!Assina) return xml;
  return AssinarTexto(xml, docElemento, infElemento, SignatureNode, SelectionNamespaces,
                      IdSignature);
}

void TNotasFiscais::ValidarLote(const std::string& XMLLote, const std::string& NomeArqSchema) {
  std::string erro;
  if (FVornNFSe.SSL().Validar(XMLLote, NomeArqSchema, erro)) return;
  // Both messages are stored. Which one is thrown depends on ExibirErroSchema: the full one adds
  // the validator's error after the lot number and the collection's alerts.
  FErroValidacao = "Falha na validação dos dados do lote: " + NumeroLote + "\r\n" + FAlertas;
  FErroValidacaoCompleto = FErroValidacao + "\r\n" + erro;
  throw EVornNFSeException(FVornNFSe.Configuracoes().Geral().ExibirErroSchema()
                               ? FErroValidacaoCompleto
                               : FErroValidacao);
}

bool TNotasFiscais::VerificarAssinatura(std::string& Erros) const {
  // Erros is always cleared and the result is always true.
  Erros.clear();
  return true;
}

bool TNotasFiscais::ValidarRegrasdeNegocios(std::string& Erros) {
  Erros.clear();
  bool ok = true;
  // Every note is checked, even after a failure, so Erros gathers each failing note's message, one
  // per line.
  for (auto& n : FItems) {
    if (!n->ValidarRegrasdeNegocios()) {
      Erros += n->ErroRegrasdeNegocios() + "\r\n";
      ok = false;
    }
  }
  return ok;
}

void TNotasFiscais::ExigirDANFSE() const {
  if (FVornNFSe.DANFSE() == nullptr) throw EVornNFSeException("Componente DANFSE não associado.");
}

void TNotasFiscais::Imprimir() {
  ExigirDANFSE();
  FVornNFSe.DANFSE()->ImprimirDANFSe(nullptr);
}

void TNotasFiscais::ImprimirPDF() {
  ExigirDANFSE();
  FVornNFSe.DANFSE()->ImprimirDANFSePDF(nullptr);
}

// Notes are appended to the ones already held. The result is Count() > 0, so it is true when
// earlier notes exist even if this text added none.
bool TNotasFiscais::LoadFromString(const std::string& AXMLString, bool AGerarNFSe) {
  const TGeralConfNFSe& geral = FVornNFSe.Configuracoes().Geral();
  const TnfseProvedor provedor = geral.Provedor();
  bool ok = false;
  // The definition file's version, not the provider map's.
  const TVersaoNFSe versao = TextoParaVersaoNFSe(ok, geral.ConfigXML().VersaoXML);

  // Lots often arrive with their XML escaped. This also unescapes "&lt;"
  // inside values, which the readers then see as markup; kept as the
  // loading has always done it.
  std::string texto = ReplaceAll(ReplaceAll(AXMLString, "&lt;", "<"), "&gt;", ">");
  // Curitiba keeps its prefixes.
  if (provedor != P::proIssCuritiba) texto = RemoverPrefixosXml(texto, provedor);

  // The first tag of the list found anywhere in the text, searched anew on
  // each rest.
  auto proximoFimNota = [](const std::string& t) -> const char* {
    for (const char* tag : kFimNota)
      if (t.find(tag) != std::string::npos) return tag;
    return nullptr;
  };

  // Invoice mode and RPS mode are exclusive: a single invoice end tag anywhere sends the whole
  // text through invoice splitting.
  if (proximoFimNota(texto) != nullptr) {
    for (const char* fimNota; (fimNota = proximoFimNota(texto)) != nullptr;) {
      // The piece runs from the start of the rest to the chosen tag. With
      // "<Nfse>a</Nfse><Nfse>b</Nfse>", the first piece ends at 14 and the rest "<Nfse>b</Nfse>"
      // gives the second note.
      const size_t p = texto.find(fimNota);
      const size_t tamanho = std::char_traits<char>::length(fimNota);
      std::string peca = texto.substr(0, p + tamanho);
      texto = Trimmed(texto, p + tamanho);
      // The first cancellation spelling found in the rest wins, and everything up to its end joins
      // this note's piece.
      if (kProvedoresComCancelamentoAnexo.Contem(provedor)) {
        for (const char* canc : {"</NfseCancelamento>", "</CancelamentoNfse>"}) {
          const size_t c = texto.find(canc);
          if (c == std::string::npos) continue;
          const size_t fim = c + std::char_traits<char>::length(canc);
          peca += texto.substr(0, fim);
          texto = Trimmed(texto, fim);
          break;
        }
      }
      // Invoices are only read; AGerarNFSe applies in RPS mode alone.
      Add().LerXML(peca);
    }
  } else {
    for (size_t fim; (fim = FimDoProximoRps(texto, versao, provedor)) != std::string::npos;) {
      const std::string peca = texto.substr(0, fim);
      texto = Trimmed(texto, fim);
      NotaFiscal& n = Add();
      n.LerXML(peca);
      // When asked, the writer's output replaces the loaded text as FXMLOriginal.
      if (AGerarNFSe) n.GerarXML();
    }
  }
  return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFSe) {
  const std::string texto = DecodeTextFile(ReadFileBytes(CaminhoArquivo));
  // Only notes added by this load get the file name. A path containing "-rps.xml" marks it as
  // their RPS file.
  const int antes = Count();
  const bool result = LoadFromString(texto, AGerarNFSe);
  if (result) {
    const bool rps = CaminhoArquivo.find("-rps.xml") != std::string::npos;
    for (int i = antes; i < Count(); ++i) {
      if (rps)
        Items(i).SetNomeArqRps(CaminhoArquivo);
      else
        Items(i).SetNomeArq(CaminhoArquivo);
    }
  }
  return result;
}

bool TNotasFiscais::LoadFromStream(std::istream& AStream, bool AGerarNFSe) {
  // The stream is read whole from its start, whatever its position or error state.
  AStream.clear();
  AStream.seekg(0);
  const std::string bytes((std::istreambuf_iterator<char>(AStream)),
                          std::istreambuf_iterator<char>());
  return LoadFromString(DecodeTextFile(bytes), AGerarNFSe);
}

TGravacao TNotasFiscais::GravarXML(const std::string& PathNomeArquivo) {
  // A folder is taken only from a path with '/'; otherwise each note's default folder is used.
  const std::string pasta = PathNomeArquivo.find('/') == std::string::npos
                                ? std::string()
                                : ExtractFileDir(PathNomeArquivo);
  const std::string nome = ExtractFileName(PathNomeArquivo);
  TGravacao r = TGravacao::gvGravado;
  for (int i = 0; i < Count(); ++i) {
    // One file per note: a shared name would keep only the last note.
    const std::string nomeDaNota = nome.empty() ? nome : NomeNumerado(nome, i + 1);
    const TGravacao nota = Items(i).GravarXML(nomeDaNota, pasta);
    // Stops at the first note not saved, leaving the later ones unsaved. Otherwise the result is
    // gvAdiado if any note was deferred.
    if (nota == TGravacao::gvNaoGravado) return nota;
    if (nota == TGravacao::gvAdiado) r = nota;
  }
  return r;
}

}  // namespace vorn
