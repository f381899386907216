/*
 * Fills seven in-memory tables from one service invoice and hands them to a template-driven report
 * engine that previews, prints or exports the note as PDF. Each run follows one order:
 * CarregarModelo registers the tables under the names the template uses and loads the template,
 * then for each note CarregarDados empties and refills every table and Prepare lays out the pages.
 * The provider and city logos are read once per run into a cache that a nesting counter,
 * UmRelatorio, clears when the outermost run ends. A before-print hook set in the constructor
 * shows or hides the receipt stub's objects.
 */
#include "report/vorn_nfse_danfse_fr.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <vector>

#include "framework/pcn_aux.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/document_masks.h"
#include "platform/base/enum_ordinal.h"
#include "platform/base/files.h"
#include "platform/base/format_float_br.h"
#include "platform/base/number_format.h"
#include "platform/base/path_walk.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/text.h"
#include "platform/base/trust.h"
#include "platform/report/report.h"
#include "report/danfse_descricoes.h"
#include "tables/item_servico.h"
#include "tables/nome_municipio.h"

namespace vorn {
namespace {

// Raised by CarregarModelo when the template setting is blank after trimming.
constexpr const char* kSemModelo = "Caminho do arquivo de impressão do DANFSe não assinalado.";
// Raised through ExigirVornNFSe whenever a report is asked for without a linked invoice component.
constexpr const char* kSemVornNFSe = "Propriedade VornNFSe não assinalada.";
// Written as the subject of every exported PDF.
constexpr const char* kAssuntoPDF = "Nota Fiscal de Serviço Eletrônica";
// Far above any real template or logo: past them a file is a mistake, which
// read whole would take its size in memory at every report.
constexpr size_t kMaiorModelo = size_t{4} << 20;
// 8 MiB; LerAteLimite enforces it on the file's bytes before any picture check decodes them.
constexpr size_t kMaiorLogo = size_t{8} << 20;
constexpr int kMaiorLadoLogo = 4096;  // pixels; decoded, 64 MB
// The objects of the template's receipt stub.
constexpr std::string_view kCanhoto[] = {"Memo23", "Memo75", "Memo77", "Memo68", "Memo73"};

// Where a provider's invoice reads differently from the rest.
struct VarianteDanfse {
  // Matched by VarianteDe; a provider not listed in kVariantes gets kPadrao.
  TnfseProvedor provedor;
  bool dataComHora;  // DataEmissao with the time, also at midnight
  bool textosEL;     // EL's texts and rates, and its own stub
};
// VarianteDe returns the first row for a provider, so only one row per provider ever counts.
constexpr VarianteDanfse kVariantes[] = {
    {TnfseProvedor::proGINFES, true, false},
    {TnfseProvedor::proBetha, true, false},
    {TnfseProvedor::proDSFSJC, true, false},
    {TnfseProvedor::proEL, false, true},
};
// Neither variant: the date alone at midnight, the common texts, and the stub shown or hidden by
// ImprimeCanhoto.
constexpr VarianteDanfse kPadrao = {TnfseProvedor::proNenhum, false, false};

// Returns a reference to a static row, valid for the whole program.
const VarianteDanfse& VarianteDe(TnfseProvedor p) {
  for (const VarianteDanfse& v : kVariantes)
    if (v.provedor == p) return v;
  return kPadrao;
}

// One field of a table: its name, type and size; the size is given as 0 for the non-string types.
struct Campo {
  const char* nome;
  FieldType tipo;
  size_t tamanho;
};
constexpr FieldType S = FieldType::String, C = FieldType::Currency, I = FieldType::Integer,
                    B = FieldType::Blob;

// One row per prepared note; DataEmissao is 19 wide to fit the "dd/mm/yyyy hh:mm:ss" form
// DataTexto writes.
const Campo kIdentificacao[] = {
    {"id", S, 10},
    {"Numero", S, 16},
    {"Serie", S, 5},
    {"Tipo", S, 1},
    {"Competencia", S, 7},
    {"NumeroNFSe", S, 16},
    {"NFSeSubstituida", S, 16},
    {"DataEmissao", S, 19},
    {"CodigoVerificacao", S, 50},
    {"LinkNFSe", S, 500},
};

// Provider and taker: the same fields but the first one's name. The
// registration field holds the longest masked registration.
std::vector<Campo> CamposPessoa(const char* documento) {
  // Static, so the registration width is computed once, on first use, and is never below 15
  // characters.
  static const size_t ie = std::max<size_t>(15, TamanhoMaximoInscricaoEstadual());
  return {{documento, S, 18},
          {"InscricaoMunicipal", S, 15},
          {"InscricaoEstadual", S, ie},
          {"RazaoSocial", S, 60},
          {"NomeFantasia", S, 60},
          {"Endereco", S, 60},
          {"Numero", S, 60},
          {"Complemento", S, 60},
          {"Bairro", S, 60},
          {"CodigoMunicipio", S, 7},
          {"UF", S, 2},
          {"CEP", S, 9},
          {"xMunicipio", S, 60},
          {"CodigoPais", S, 4},
          {"Telefone", S, 15},
          {"Email", S, 60}};
}

// Money fields are Currency so the template formats them; codes and texts are strings.
const Campo kServicos[] = {
    {"ItemListaServico", S, 6},
    {"CodigoCnae", S, 15},
    {"CodigoTributacaoMunicipio", S, 20},
    {"Discriminacao", S, 2000},
    {"CodigoPais", S, 4},
    {"NumeroProcesso", S, 10},
    {"xItemListaServico", S, 300},
    {"ResponsavelRetencao", S, 1},
    {"Descricao", S, 80},
    {"ValorServicos", C, 0},
    {"ValorDeducoes", C, 0},
    {"ValorPis", C, 0},
    {"ValorCofins", C, 0},
    {"ValorInss", C, 0},
    {"ValorIr", C, 0},
    {"ValorCsll", C, 0},
    {"IssRetido", S, 1},
    {"ValorIss", C, 0},
    {"OutrasRetencoes", C, 0},
    {"BaseCalculo", C, 0},
    {"Aliquota", C, 0},
    {"ValorLiquidoNfse", C, 0},
    {"ValorIssRetido", C, 0},
    {"DescontoCondicionado", C, 0},
    {"DescontoIncondicionado", C, 0},
    {"TotalServicos", C, 0},
    {"TotalNota", C, 0},
    {"Tributacao", S, 1},
    {"OutrosDescontos", C, 0},
};
// Three names without a field (the template finds them in Parametros);
// TotalServicos is not offered.
const std::vector<std::string> kAliasesServicos = {"ItemListaServico",
                                                   "CodigoCnae",
                                                   "CodigoTributacaoMunicipio",
                                                   "Discriminacao",
                                                   "CodigoMunicipio",
                                                   "CodigoPais",
                                                   "ExigibilidadeISS",
                                                   "MunicipioIncidencia",
                                                   "NumeroProcesso",
                                                   "xItemListaServico",
                                                   "ResponsavelRetencao",
                                                   "Descricao",
                                                   "ValorServicos",
                                                   "ValorDeducoes",
                                                   "ValorPis",
                                                   "ValorCofins",
                                                   "ValorInss",
                                                   "ValorIr",
                                                   "ValorCsll",
                                                   "IssRetido",
                                                   "ValorIss",
                                                   "OutrasRetencoes",
                                                   "BaseCalculo",
                                                   "Aliquota",
                                                   "ValorLiquidoNfse",
                                                   "ValorIssRetido",
                                                   "DescontoCondicionado",
                                                   "DescontoIncondicionado",
                                                   "TotalNota",
                                                   "Tributacao",
                                                   "OutrosDescontos"};

// Loose values the template reads by name: the logos as name and bytes, messages, the credit and
// the descriptions from danfse_descricoes.
const Campo kParametros[] = {
    {"ExigibilidadeISS", S, 60},
    {"CodigoMunicipio", S, 60},
    {"MunicipioIncidencia", S, 60},
    {"OutrasInformacoes", S, 500},
    {"InformacoesComplementares", S, 500},
    {"CodigoObra", S, 60},
    {"Art", S, 60},
    {"Imagem", S, 256},
    {"LogoExpandido", S, 1},
    {"LogoCarregado", B, 0},
    {"imgPrefeitura", S, 256},
    {"LogoPrefExpandido", S, 1},
    {"LogoPrefCarregado", B, 0},
    {"Nome_Prefeitura", S, 256},
    {"Mensagem0", S, 50},
    {"Sistema", S, 150},
    {"Usuario", S, 50},
    {"Site", S, 50},
    {"NaturezaOperacao", S, 50},
    {"RegimeEspecialTributacao", S, 80},
    {"OptanteSimplesNacional", S, 10},
    {"IncentivadorCultural", S, 10},
    {"TipoRecolhimento", S, 10},
};
// Offered to the engine in place of the field list: the same names as kParametros, with the last
// five in another order.
const std::vector<std::string> kAliasesParametros = {"ExigibilidadeISS",
                                                     "CodigoMunicipio",
                                                     "MunicipioIncidencia",
                                                     "OutrasInformacoes",
                                                     "InformacoesComplementares",
                                                     "CodigoObra",
                                                     "Art",
                                                     "Imagem",
                                                     "LogoExpandido",
                                                     "LogoCarregado",
                                                     "imgPrefeitura",
                                                     "LogoPrefExpandido",
                                                     "LogoPrefCarregado",
                                                     "Nome_Prefeitura",
                                                     "Mensagem0",
                                                     "Sistema",
                                                     "Usuario",
                                                     "Site",
                                                     "IncentivadorCultural",
                                                     "OptanteSimplesNacional",
                                                     "RegimeEspecialTributacao",
                                                     "NaturezaOperacao",
                                                     "TipoRecolhimento"};

// Codes of municipality, country and freight type are integers, the rest text. "InscicaoEstadual"
// is spelled so here and in CarregarDados, so the two change together.
const Campo kTransportadora[] = {
    {"Cnpj", S, 18},     {"InscicaoEstadual", S, 15}, {"RazaoSocial", S, 60},   {"Placa", S, 7},
    {"Endereco", S, 60}, {"CodigoMunicipio", I, 0},   {"NomeMunicipio", S, 60}, {"Sigla", S, 2},
    {"BacenPais", I, 0}, {"NomePais", S, 60},         {"TipoFrete", I, 0},
};

// Every column is text: CarregarDados formats the numbers itself, so the template prints them as
// given.
const Campo kItensServico[] = {
    {"DiscriminacaoServico", S, 256},
    {"Quantidade", S, 10},
    {"ValorUnitario", S, 30},
    {"ValorTotal", S, 30},
    {"Tributavel", S, 1},
    {"Unidade", S, 3},
    {"Aliquota", S, 30},
    {"AliquotaISSST", S, 30},
    {"ValorISSST", S, 30},
    {"DescontoIncondicionado", S, 30},
};

// Rows up to this count keep the items' grid the same height.
constexpr size_t kLinhasItens = 12;

// Adds the fields in table order and only then creates the dataset, whose structure the fields
// describe; the returned list holds the names in that order.
std::vector<std::string> Definir(ClientDataset& t, std::span<const Campo> campos) {
  std::vector<std::string> nomes;
  for (const Campo& c : campos) {
    t.AddField(c.nome, c.tipo, c.tamanho);
    nomes.push_back(c.nome);
  }
  t.CreateDataSet();
  return nomes;
}

// Scales the raw value, so the result stays exact in Currency's fixed point: 0.05 becomes 5.00.
Currency Vezes100(Currency v) { return Currency::FromRaw(v.Raw() * 100); }

// The rate as a percentage (5,00%), as every layout but ABRASF 1 holds it.
// ABRASF 1 invoices hold a fraction (0.05); a rate of 1 or more there is
// already a percentage (the program fills its own RPS so for most cities).
Currency AliquotaPercentual(TnfseProvedor p, Currency aliquota) {
  // Raw values are compared because both sides share Currency's scale. Example: an ABRASF 1 rate
  // of 0.05 is below 1 and is stored as 5.00; a rate of 2.00 there, or 0.05 under any other
  // layout, is stored as it is.
  const bool fracao =
      LayoutPorProvedor(p) == TLayOutXML::loABRASFv1 && aliquota.Raw() < Currency::FromInt(1).Raw();
  return fracao ? Vezes100(aliquota) : aliquota;
}

// Slashes and colons whatever the regional settings; no date prints nothing.
std::string DataTexto(TDateTime d, bool comHora) {
  // A zero date-time stands for no date and gives the empty text rather than a formatted day.
  if (d.IsZero()) return {};
  int ano, mes, dia, hora, minuto, segundo, ms;
  d.DecodeDate(ano, mes, dia);
  d.DecodeTime(hora, minuto, segundo, ms);
  // 32 bytes hold the 19 characters of the longer form and its terminator.
  char buf[32];
  if (comHora)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", dia, mes, ano, hora, minuto,
                  segundo);
  else
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", dia, mes, ano);
  return buf;
}

// The month of competence as "MM/YYYY", from the forms the layouts hold it
// in ("2026-03", "2026-03-01", "202603", "2026/03", "01/03/2026 10:00:00",
// "3/2026"); any other text stays as it is.
std::string CompetenciaTexto(const std::string& competencia) {
  std::vector<std::string> numeros;
  // Splits the text into its maximal runs of digits; each non-digit is stepped over one at a time,
  // so separators of any kind and count are ignored.
  for (size_t i = 0; i < competencia.size();) {
    size_t fim = i;
    while (fim < competencia.size() && competencia[fim] >= '0' && competencia[fim] <= '9') ++fim;
    if (fim > i) numeros.push_back(competencia.substr(i, fim - i));
    i = fim == i ? i + 1 : fim;
  }
  std::string ano, mes;
  // Branch order matters: a single six-digit run splits 4+2; a leading four-digit run is the year
  // and the next the month; a third four-digit run makes the second the month; two runs with a
  // four-digit second read month/year. Example: runs 01, 03, a four-digit year, then the time fail
  // the second test and pass the third, giving month 03.
  if (numeros.size() == 1 && numeros[0].size() == 6) {
    ano = numeros[0].substr(0, 4);
    mes = numeros[0].substr(4);
  } else if (numeros.size() >= 2 && numeros[0].size() == 4) {
    ano = numeros[0];
    mes = numeros[1];
  } else if (numeros.size() >= 3 && numeros[2].size() == 4) {
    ano = numeros[2];
    mes = numeros[1];
  } else if (numeros.size() == 2 && numeros[1].size() == 4) {
    ano = numeros[1];
    mes = numeros[0];
  }
  // A month run that is empty, longer than two digits or outside 1..12 leaves the text unchanged.
  // Example: the month run "3" gives "03/" followed by the year run.
  const int m = mes.size() <= 2 ? StrToIntDef(mes, 0) : 0;
  if (m < 1 || m > 12) return competencia;
  return (m < 10 ? "0" : "") + std::to_string(m) + "/" + ano;
}

// A person's document is chosen by its digits: 11 or fewer make a CPF.
std::string DocumentoMascarado(const std::string& doc) {
  // Only digits are counted, so a mask already in the text does not change the choice: 14 digits
  // get the CNPJ mask.
  return SomenteDigitos(doc).size() <= 11 ? FormatarCPF(doc) : FormatarCNPJ(doc);
}

// Every occurrence of `quebra`, in any letter case, becomes CR.
std::string TrocarQuebras(const std::string& texto, const std::string& quebra) {
  // An empty marker would match at every position and the loop below would never advance, so the
  // text is returned unchanged.
  if (quebra.empty()) return texto;
  // The search runs on lowered copies so the marker matches in any case, while the pieces copied
  // out come from the original text with their case kept. Example: marker "<br>" turns "a<BR>b"
  // into "a", CR, "b".
  const std::string baixo = LowerCase(texto), alvo = LowerCase(quebra);
  std::string out;
  size_t i = 0;
  for (size_t p = baixo.find(alvo); p != std::string::npos; p = baixo.find(alvo, i)) {
    out.append(texto, i, p - i);
    out += '\r';
    i = p + alvo.size();
  }
  out.append(texto, i, std::string::npos);
  return out;
}

// The file whole, up to `limite` bytes: only a regular file is read, so a
// FIFO never blocks, and never through another user's link.
Bytes LerAteLimite(const std::string& caminho, size_t limite) {
  // Asks for one byte past the limit: a file of exactly `limite` bytes passes, and any larger one
  // comes back with limite+1 bytes. The message shifts the limit by 20 bits, so kMaiorModelo
  // prints as 4 MB.
  Bytes dados = ReadRegularFileStart(caminho, limite + 1, Links::kFollowed);
  if (dados.size() > limite)
    throw EFileError("Não foi possível ler o arquivo \"" + caminho + "\": o arquivo passa de " +
                         std::to_string(limite >> 20) + " MB",
                     EFBIG);
  return dados;
}

// Why a file could not be read, for a message that names the file itself.
std::string Motivo(const EFileError& e) {
  // A file that is not a regular one gets a fixed reason; every other error keeps the reason the
  // file layer gives.
  if (dynamic_cast<const EFileNotRegular*>(&e) != nullptr) return "não é um arquivo comum";
  return FileErrorReason(e);
}

// A setting names a picture file or holds the picture's bytes itself. One
// that gives no picture the page can draw is said, with why: left out, the
// logo would be missing from every note printed without a word.
Bytes Figura(const std::string& ajuste, const std::string& qual) {
  // A file name never reads as a picture.
  const std::string comoBytes = PictureProblem(ajuste, kMaiorLadoLogo);
  // A setting that already passes the picture check is the picture itself and is used without
  // touching the file system.
  if (comoBytes.empty()) return ajuste;
  // Text with a NUL byte, or of 4096 bytes or more, is not taken as a path; the error then gives
  // its size and the picture problem instead of echoing the bytes.
  const bool podeSerArquivo = ajuste.find('\0') == std::string::npos && ajuste.size() < 4096;
  if (!podeSerArquivo)
    throw EVornNFSeDANFSeFR("Não foi possível usar o " + qual + " (" +
                            std::to_string(ajuste.size()) +
                            " bytes na configuração): " + comoBytes + ".");
  std::string problema;
  Bytes dados;
  // File errors become the problem text, so a missing or unreadable file and a file that is no
  // drawable picture raise the same exception, naming the setting as a path.
  try {
    dados = LerAteLimite(ajuste, kMaiorLogo);
    problema = PictureProblem(dados, kMaiorLadoLogo);
  } catch (const EFileError& e) {
    problema = Motivo(e);
  }
  if (!problema.empty())
    throw EVornNFSeDANFSeFR("Não foi possível usar o " + qual + " \"" + ajuste + "\": " + problema +
                            ".");
  return dados;
}

// Another user's link where a PDF goes is neither written through nor
// replaced: said with its owner, as a path's walk says it.
void RecusarLigacaoDeOutro(const std::string& arquivo) {
  FileOwner dono;
  // Only an existing symbolic link made by neither this program nor root is refused; a failed
  // owner lookup or any other kind of entry lets the export go on.
  if (FileOwnerOf(arquivo, dono) && S_ISLNK(dono.mode) && !MadeByProgramOrRoot(dono))
    throw EForeignLink("Não foi possível gravar o arquivo \"" + arquivo +
                           "\": a ligação simbólica " + arquivo + " é de outro usuário (" +
                           walk::UserName(dono.uid) + ") e não é seguida",
                       ELOOP);
}

void PreencherPessoa(ClientDataset& t, const TEndereco& e, const TContato& c) {
  // Notes that hold only the IBGE code (ABRASF answers) are named by the
  // municipality table.
  std::string municipio = e.xMunicipio, uf = e.UF;
  if (Trim(municipio).empty()) {
    // A non-numeric code is looked up as 0. The table's text is split at its last '/': a name
    // followed by "/SP" gives that name and UF "SP", the UF used only when the note's own is
    // blank. A text without '/' leaves both as they were.
    const std::string nome =
        NomeMunicipioPorCodigo(static_cast<int32_t>(StrToIntDef(Trim(e.CodigoMunicipio), 0)));
    const size_t barra = nome.rfind('/');
    if (barra != std::string::npos) {
      municipio = nome.substr(0, barra);
      if (Trim(uf).empty()) uf = nome.substr(barra + 1);
    }
  }
  t.SetString("Endereco", e.Endereco);
  t.SetString("Numero", e.Numero);
  t.SetString("Complemento", e.Complemento);
  t.SetString("Bairro", e.Bairro);
  t.SetString("CodigoMunicipio", e.CodigoMunicipio);
  t.SetString("UF", uf);
  // CEP and phone are masked; the other address fields are copied as the note holds them.
  t.SetString("CEP", FormatarCEP(e.CEP));
  t.SetString("xMunicipio", municipio);
  t.SetString("CodigoPais", std::to_string(e.CodigoPais));
  t.SetString("Telefone", FormatarFone(c.Telefone));
  t.SetString("Email", c.Email);
}

}  // namespace

class TVornNFSeDANFSeFR::UmRelatorio {
 public:
  // Counts nested runs: PrepararRelatorio, ImprimirDANFSePDF and CarregarDados each hold one, so
  // the logos read by the first note of a run serve the notes that follow.
  explicit UmRelatorio(TVornNFSeDANFSeFR& r) : r_(r) { ++r_.FRelatorios; }
  ~UmRelatorio() {
    // Only the outermost run drops the cached logos, so the next run reads files and settings
    // again; as a destructor this also runs when an exception leaves the run.
    if (--r_.FRelatorios == 0) r_.FLogos.reset();
  }
  // Not copyable: a copy would decrement the counter once more than it was incremented.
  UmRelatorio(const UmRelatorio&) = delete;
  UmRelatorio& operator=(const UmRelatorio&) = delete;

 private:
  TVornNFSeDANFSeFR& r_;
};

// The tables are defined once here and every report reuses them, emptying their rows. The hook
// captures this; FReport is owned by this object, so the hook is destroyed with it.
TVornNFSeDANFSeFR::TVornNFSeDANFSeFR() : FReport(std::make_unique<Report>()) {
  CriarDataSets();
  FReport->OnBeforePrint = [this](ReportObject& o) { AntesDeImprimirObjeto(o); };
}

TVornNFSeDANFSeFR::~TVornNFSeDANFSeFR() = default;

// Provider and taker share the field list from CamposPessoa; only the first field's name differs,
// "Cnpj" against "CpfCnpj".
void TVornNFSeDANFSeFR::CriarDataSets() {
  Definir(FIdentificacao, kIdentificacao);
  Definir(FPrestador, CamposPessoa("Cnpj"));
  Definir(FTomador, CamposPessoa("CpfCnpj"));
  Definir(FServicos, kServicos);
  Definir(FParametros, kParametros);
  Definir(FTransportadora, kTransportadora);
  Definir(FItensServico, kItensServico);
}

// Every report path reaches this check, directly or through CarregarDados.
TVornNFSe& TVornNFSeDANFSeFR::ExigirVornNFSe() const {
  if (VornNFSe() == nullptr) throw EVornNFSeDANFSeFR(kSemVornNFSe);
  return *VornNFSe();
}

// An empty Sistema falls back to the default credit, both in the footer and in the PDF's author
// and creator.
std::string TVornNFSeDANFSeFR::SistemaOuPadrao() const {
  return Sistema.empty() ? kSistemaPadrao : Sistema;
}

// The cache is set only after both logos were read, so a logo that fails leaves it empty and the
// next call tries again. An empty setting skips its read.
const TVornNFSeDANFSeFR::Logos& TVornNFSeDANFSeFR::LogosDoRelatorio() {
  if (!FLogos) {
    Logos lidos;
    if (!PrestLogo.empty()) lidos.prestador = Figura(PrestLogo, "logotipo do prestador");
    if (!Logo.empty()) lidos.prefeitura = Figura(Logo, "logotipo da prefeitura");
    FLogos = std::move(lidos);
  }
  return *FLogos;
}

void TVornNFSeDANFSeFR::CarregarDados(const TNFSe& NFSe) {
  // Holds a run of its own, so a call outside PrepararRelatorio or the PDF export still drops the
  // logos when it returns.
  const UmRelatorio relatorio(*this);
  TVornNFSe& componente = ExigirVornNFSe();
  // Before any table changes: a logo that cannot be used leaves them as
  // they were.
  const Logos& logos = LogosDoRelatorio();
  const VarianteDanfse& v = VarianteDe(Provedor());
  // Groups the RPS, NFSe and substituted NFSe numbers only when FormatarNumeroDocumentoNFSe is
  // set.
  auto agrupado = [this](const std::string& n) {
    return FormatarNumeroDocumentoNFSe ? FormatarNumeroNFSe(n) : n;
  };

  ClientDataset& id = FIdentificacao;
  id.EmptyDataSet();
  id.Append();
  // The key joins RPS number and series with no separator.
  id.SetString("id", NFSe.IdentificacaoRps.Numero + NFSe.IdentificacaoRps.Serie);
  id.SetString("Numero", agrupado(NFSe.IdentificacaoRps.Numero));
  id.SetString("Serie", NFSe.IdentificacaoRps.Serie);
  id.SetString("Competencia", CompetenciaTexto(NFSe.Competencia));
  id.SetString("NumeroNFSe", agrupado(NFSe.Numero));
  id.SetString("NFSeSubstituida", agrupado(NFSe.NfseSubstituida));
  // The time is printed when the provider's variant asks for it or the time part is not zero: a
  // midnight emission from a provider outside kVariantes prints the date alone.
  id.SetString("DataEmissao",
               DataTexto(NFSe.DataEmissao, v.dataComHora || !NFSe.DataEmissao.TimeOnly().IsZero()));
  id.SetString("CodigoVerificacao", NFSe.CodigoVerificacao);
  id.SetString("LinkNFSe", NFSe.Link);
  id.Post();

  const TDadosPrestador& p = NFSe.PrestadorServico;
  ClientDataset& pr = FPrestador;
  pr.EmptyDataSet();
  pr.Append();
  // Only the provider's state registration is masked, by its UF; the taker's is copied as it is.
  pr.SetString("Cnpj", DocumentoMascarado(p.IdentificacaoPrestador.Cnpj));
  pr.SetString("InscricaoMunicipal", p.IdentificacaoPrestador.InscricaoMunicipal);
  pr.SetString("InscricaoEstadual", FormatarInscricaoEstadual(
                                        p.IdentificacaoPrestador.InscricaoEstadual, p.Endereco.UF));
  pr.SetString("RazaoSocial", p.RazaoSocial);
  pr.SetString("NomeFantasia", p.NomeFantasia);
  PreencherPessoa(pr, p.Endereco, p.Contato);
  pr.Post();

  const TDadosTomador& t = NFSe.Tomador;
  ClientDataset& to = FTomador;
  to.EmptyDataSet();
  to.Append();
  to.SetString("CpfCnpj", DocumentoMascarado(t.IdentificacaoTomador.CpfCnpj));
  to.SetString("InscricaoMunicipal", t.IdentificacaoTomador.InscricaoMunicipal);
  to.SetString("InscricaoEstadual", t.IdentificacaoTomador.InscricaoEstadual);
  to.SetString("RazaoSocial", t.RazaoSocial);
  PreencherPessoa(to, t.Endereco, t.Contato);
  to.Post();

  const TDadosServico& s = NFSe.Servico;
  const TValores& val = s.Valores;
  ClientDataset& se = FServicos;
  se.EmptyDataSet();
  se.Append();
  se.SetString("ItemListaServico", s.ItemListaServico);
  se.SetString("CodigoCnae", s.CodigoCnae);
  se.SetString("CodigoTributacaoMunicipio", s.CodigoTributacaoMunicipio);
  // The web service settings' line-break marker becomes CR, matched in any letter case.
  se.SetString(
      "Discriminacao",
      TrocarQuebras(s.Discriminacao, componente.Configuracoes().WebServices().QuebradeLinha()));
  se.SetString("CodigoPais", std::to_string(s.CodigoPais));
  se.SetString("NumeroProcesso", s.NumeroProcesso);
  // EL prints the service-item table's description for the item code; other providers print the
  // note's own description.
  se.SetString("xItemListaServico",
               v.textosEL ? DescricaoItemServico(s.ItemListaServico) : s.xItemListaServico);
  se.SetString("ResponsavelRetencao", ResponsavelRetencaoParaTexto(s.ResponsavelRetencao));
  se.SetString("Descricao", s.Descricao);
  // Each pair sets one Currency field; the rate is turned into a percentage by AliquotaPercentual
  // first.
  const std::pair<const char*, Currency> valores[] = {
      {"ValorServicos", val.ValorServicos},
      {"ValorDeducoes", val.ValorDeducoes},
      {"ValorPis", val.ValorPis},
      {"ValorCofins", val.ValorCofins},
      {"ValorInss", val.ValorInss},
      {"ValorIr", val.ValorIr},
      {"ValorCsll", val.ValorCsll},
      {"ValorIss", val.ValorIss},
      {"OutrasRetencoes", val.OutrasRetencoes},
      {"BaseCalculo", val.BaseCalculo},
      {"Aliquota", AliquotaPercentual(Provedor(), val.Aliquota)},
      {"ValorLiquidoNfse", val.ValorLiquidoNfse},
      {"ValorIssRetido", val.ValorIssRetido},
      {"DescontoCondicionado", val.DescontoCondicionado},
      {"DescontoIncondicionado", val.DescontoIncondicionado},
      {"OutrosDescontos", val.OutrosDescontos},
  };
  for (const auto& [nome, valor] : valores) se.SetCurrency(nome, valor);
  // Keeps the first character of the situation's text, e.g. "1" from "1 - Sim".
  se.SetString("IssRetido", Utf8Left(DescricaoSituacaoTributaria(val.IssRetido), 1));
  se.SetString("Tributacao", TributacaoParaTexto(s.Tributacao));
  se.Post();

  ClientDataset& it = FItensServico;
  it.EmptyDataSet();
  const int linhas = s.ItemServico.Count();
  for (int i = 0; i < linhas; ++i) {
    const TItemServicoCollectionItem& item = s.ItemServico[i];
    it.Append();
    it.SetString("DiscriminacaoServico", item.Descricao);
    // The quantity uses the plain conversion, not the CasasDecimais settings; the money columns
    // use a grouped mask with two decimals.
    it.SetString("Quantidade", FloatToStr(item.Quantidade.ToDouble()));
    it.SetString("ValorUnitario", FormatFloatBr(item.ValorUnitario, "###,###,##0.00"));
    it.SetString("ValorTotal", FormatFloatBr(item.ValorTotal, "###,###,##0.00"));
    it.SetString("Tributavel", SimNaoParaTexto(item.Tributavel));
    it.SetString("Unidade", item.Unidade);
    // EL item rates are scaled by 100 before formatting, so 0.05 is formatted as 5.00.
    it.SetString("Aliquota",
                 FormatFloatBr(v.textosEL ? Vezes100(item.Aliquota) : item.Aliquota, "0.00"));
    it.SetString("AliquotaISSST", FormatFloatBr(item.AlicotaISSST, "0.00"));
    it.SetString("ValorISSST", FormatFloatBr(item.ValorISSST, "0.00"));
    it.SetString("DescontoIncondicionado", FormatFloatBr(item.DescontoIncondicionado, "0.00"));
    it.Post();
  }
  // Pads with empty rows up to kLinhasItens only when the note has items: 3 items get 9 blank
  // rows, 15 get none, and a note without items leaves the table empty.
  if (linhas > 0)
    while (it.RecordCount() < kLinhasItens) {
      it.Append();
      it.Post();
    }

  ClientDataset& pa = FParametros;
  pa.EmptyDataSet();
  pa.Append();
  // One lookup of the service's municipality code fills both municipality fields, except that EL
  // prints a fixed text for the incidence.
  const std::string municipio =
      NomeMunicipioPorCodigo(static_cast<int32_t>(StrToIntDef(Trim(s.CodigoMunicipio), 0)));
  pa.SetString("ExigibilidadeISS", DescricaoExigibilidadeISS(s.ExigibilidadeISS));
  pa.SetString("CodigoMunicipio", municipio);
  pa.SetString("MunicipioIncidencia", v.textosEL ? "No Município" : municipio);
  pa.SetString("OutrasInformacoes", NFSe.OutrasInformacoes);
  pa.SetString("InformacoesComplementares", NFSe.InformacoesComplementares);
  pa.SetString("CodigoObra", NFSe.ConstrucaoCivil.CodigoObra);
  pa.SetString("Art", NFSe.ConstrucaoCivil.Art);
  // ExpandeLogoMarca true writes "0" and false writes "1", into both logo flags alike.
  const char* expandido = ExpandeLogoMarca ? "0" : "1";
  // A logo's name and bytes are set only when its setting is not empty.
  if (!PrestLogo.empty()) {
    pa.SetString("Imagem", PrestLogo);
    pa.SetBlob("LogoCarregado", logos.prestador);
  }
  pa.SetString("LogoExpandido", expandido);
  if (!Logo.empty()) {
    pa.SetString("imgPrefeitura", Logo);
    pa.SetBlob("LogoPrefCarregado", logos.prefeitura);
  }
  pa.SetString("LogoPrefExpandido", expandido);
  pa.SetString("Nome_Prefeitura", Prefeitura);
  // Set only for a cancelled note; EL prints a shorter text.
  if (NFSe.Cancelada == TnfseSimNao::snSim)
    pa.SetString("Mensagem0", v.textosEL ? "CANCELADA" : "NFSe CANCELADA");
  pa.SetString("Sistema", SistemaOuPadrao());
  pa.SetString("Usuario", Usuario);
  pa.SetString("Site", Site);
  // Passes proNenhum, so the 511 wording kept for one provider in DescricaoNaturezaOperacao does
  // not apply here.
  pa.SetString("NaturezaOperacao",
               DescricaoNaturezaOperacao(NFSe.NaturezaOperacao, TnfseProvedor::proNenhum));
  // Under EL a note without a special regime prints "Tributação Normal" instead of the table's
  // text.
  pa.SetString(
      "RegimeEspecialTributacao",
      v.textosEL && NFSe.RegimeEspecialTributacao == TnfseRegimeEspecialTributacao::retNenhum
          ? "Tributação Normal"
          : DescricaoRegimeEspecialTributacao(NFSe.RegimeEspecialTributacao));
  const bool optante = NFSe.OptanteSimplesNacional == TnfseSimNao::snSim;
  pa.SetString("OptanteSimplesNacional", v.textosEL ? (optante ? "Optante" : "Não Optante")
                                                    : DescricaoSimNao(NFSe.OptanteSimplesNacional));
  pa.SetString("IncentivadorCultural", DescricaoSimNao(NFSe.IncentivadorCultural));
  // Under EL the collection type is derived from the ISS situation; other providers print the
  // note's TipoRecolhimento as it is.
  const bool retido = val.IssRetido == TnfseSituacaoTributaria::stRetencao;
  pa.SetString("TipoRecolhimento",
               v.textosEL ? (retido ? "Retido" : "Não Retido") : NFSe.TipoRecolhimento);
  pa.Post();

  const TDadosTransportadora& tr = NFSe.Transportadora;
  ClientDataset& ca = FTransportadora;
  ca.EmptyDataSet();
  ca.Append();
  ca.SetString("Cnpj", tr.xCpfCnpjTrans);
  ca.SetString("InscicaoEstadual", tr.xInscEstTrans);
  ca.SetString("RazaoSocial", tr.xNomeTrans);
  ca.SetString("Placa", tr.xPlacaTrans);
  ca.SetString("Endereco", tr.xEndTrans);
  ca.SetInteger("CodigoMunicipio", tr.cMunTrans);
  ca.SetString("NomeMunicipio", tr.xMunTrans);
  ca.SetString("Sigla", tr.xUFTrans);
  ca.SetInteger("BacenPais", tr.cPaisTrans);
  ca.SetString("NomePais", tr.xPaisTrans);
  // The freight type is stored by ordinal, so the template sees the enumeration's position, not a
  // text.
  ca.SetInteger("TipoFrete", Ordinal(tr.vTipoFreteTrans));
  ca.Post();
}

void TVornNFSeDANFSeFR::CarregarModelo() {
  // Clears earlier registrations before the seven tables are added again, on every load.
  FReport->ClearDatasets();
  auto nomes = [](const ClientDataset& t) {
    std::vector<std::string> n;
    for (const FieldDef& f : t.Fields()) n.push_back(f.name);
    return n;
  };
  // Most tables offer their own field names; Servicos and Parametros use the fixed lists, which
  // differ from their fields.
  FReport->AddDataset("Identificacao", FIdentificacao, nomes(FIdentificacao));
  FReport->AddDataset("Prestador", FPrestador, nomes(FPrestador));
  FReport->AddDataset("Tomador", FTomador, nomes(FTomador));
  FReport->AddDataset("Transportadora", FTransportadora, nomes(FTransportadora));
  FReport->AddDataset("Servicos", FServicos, kAliasesServicos);
  FReport->AddDataset("Parametros", FParametros, kAliasesParametros);
  FReport->AddDataset("ItensServico", FItensServico, nomes(FItensServico));

  const std::string arquivo = Trim(FastFile);
  if (arquivo.empty()) throw EVornNFSeDANFSeFR(kSemModelo);
  // A name ending in .fr3, in any letter case, is read as a file of at most 4 MB; any other value
  // is loaded as the template's text itself.
  if (arquivo.size() >= 4 && UpperCase(arquivo.substr(arquivo.size() - 4)) == ".FR3") {
    Bytes texto;
    try {
      texto = LerAteLimite(arquivo, kMaiorModelo);
    } catch (const EFileError& e) {
      // A missing file reports the setting as given, untrimmed; other read errors report the
      // trimmed path and the reason from Motivo.
      if (e.ErrorNumber() == ENOENT)
        throw EVornNFSeDANFSeFR("Caminho do arquivo de impressão do DANFSe \"" + FastFile +
                                "\" inválido.");
      throw EVornNFSeDANFSeFR("Não foi possível ler o arquivo de impressão do DANFSe \"" + arquivo +
                              "\": " + Motivo(e) + ".");
    }
    FReport->LoadFromText(texto);
  } else {
    FReport->LoadFromText(FastFile);
  }
}

bool TVornNFSeDANFSeFR::PrepararNota(const TNFSe& NFSe, bool junto) {
  CarregarDados(NFSe);
  // junto is passed through to Prepare; PrepararRelatorio sets it for every note after the first.
  return FReport->Prepare(junto);
}

bool TVornNFSeDANFSeFR::PrepararRelatorio(TNFSe* NFSe) {
  const UmRelatorio relatorio(*this);
  CarregarModelo();
  // A single note skips the component check here, but CarregarDados makes it, so a linked
  // component is still required.
  if (NFSe != nullptr) return PrepararNota(*NFSe, false);
  ExigirVornNFSe();
  TNotasFiscais* notas = NotasFiscais();
  // Without a notes collection nothing is prepared and false is returned.
  const int n = notas != nullptr ? notas->Count() : 0;
  bool paginas = false;
  // The result is the last note's Prepare only; earlier results are overwritten.
  for (int i = 0; i < n; ++i) paginas = PrepararNota(notas->Items(i).NFSe(), i > 0);
  return paginas;
}

Report* TVornNFSeDANFSeFR::PreparedReport() {
  // A blank template gives null without raising, where the other paths raise kSemModelo; otherwise
  // every note of the component is prepared.
  if (Trim(FastFile).empty()) return nullptr;
  return PrepararRelatorio(nullptr) ? FReport.get() : nullptr;
}

void TVornNFSeDANFSeFR::ImprimirDANFSe(TNFSe* NFSe) {
  // When nothing was prepared, nothing is shown or printed and no error is raised.
  if (!PrepararRelatorio(NFSe)) return;
  // The preview takes the place of printing: printer, copies and setup settings are not used then.
  if (MostraPreview) {
    FReport->Preview();
    return;
  }
  PrintOptions opcoes;
  opcoes.printer = Impressora;
  opcoes.copies = NumCopias();
  opcoes.show_dialog = MostraSetup;
  EnviarParaImpressora(*FReport, opcoes);
}

void TVornNFSeDANFSeFR::EnviarParaImpressora(Report& Relatorio, const PrintOptions& Opcoes) {
  // Hands the options to the report engine unchanged.
  Relatorio.Print(Opcoes);
}

void TVornNFSeDANFSeFR::ImprimirDANFSePDF(TNFSe* NFSe) {
  // A run that writes nothing must not leave an earlier invoice's file named.
  SetArquivoPDF("");
  // Checked after clearing, so with no component ArquivoPDF is already empty when the error is
  // raised.
  TVornNFSe& componente = ExigirVornNFSe();
  std::vector<TNFSe*> alvo;
  if (NFSe != nullptr) {
    alvo.push_back(NFSe);
  } else if (TNotasFiscais* notas = NotasFiscais()) {
    for (int i = 0; i < notas->Count(); ++i) alvo.push_back(&notas->Items(i).NFSe());
  }
  PdfInfo info;
  info.title = NomeDocumento;
  info.author = info.creator = SistemaOuPadrao();
  info.subject = kAssuntoPDF;
  // One run spans every note, so the logos are read once for the whole export.
  const UmRelatorio relatorio(*this);
  if (!alvo.empty()) CarregarModelo();
  for (TNFSe* nota : alvo) {
    // Each note is prepared alone and exported to its own file; a note whose Prepare gives false
    // is skipped without a file.
    if (!PrepararNota(*nota, false)) continue;
    // Resolved per note; with UsaSeparadorPathPDF the override may build the folder from the first
    // note's data and a date, and ForceDirectories' reason text goes into the error.
    const std::string pasta = PathPDF();
    std::string porque;
    if (!ForceDirectories(pasta, porque))
      throw EFileError("Não foi possível criar a pasta \"" + pasta + "\": " + porque);
    // The identifier may hold what the municipality returned.
    const std::string nome = componente.GetNumID(nota) + "-nfse.pdf";
    // The check refuses another user's link at the target before the export could write through or
    // replace it.
    RecusarLigacaoDeOutro(PathJoin(pasta, SanitizeFileName(nome)));
    const std::string arquivo = SafePathInFolder(pasta, nome);
    FReport->ExportPdf(arquivo, info);
    // Set after each export, so after two notes ArquivoPDF names the second file; if a later note
    // raises, it names the last file written.
    SetArquivoPDF(arquivo);
  }
}

void TVornNFSeDANFSeFR::AntesDeImprimirObjeto(ReportObject& Objeto) {
  // EL keeps its own stub, so the hook leaves every object as the template has it.
  if (VarianteDe(Provedor()).textosEL) return;
  // Any other provider shows the five stub objects only when ImprimeCanhoto is set; other objects
  // are untouched.
  for (std::string_view nome : kCanhoto)
    if (Objeto.Name() == nome) Objeto.SetVisible(ImprimeCanhoto);
}

}  // namespace vorn
