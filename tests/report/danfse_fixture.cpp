/*
 * Helpers for the DANFSe report tests. They make fresh scratch folders, run the pdftotext and
 * pdfinfo command-line tools to read a PDF back, and build a PNG logo in memory. Three fillers
 * load a TNFSe: an ordinary note, a note with every printed text at its longest, and a note with
 * codes only. Montagem links a component, its note list and the report, writing the logo into the
 * test's folder before the report points at it. Mensagem, Arquivos and Celula turn errors, folder
 * contents and dataset cells into plain values the tests can compare.
 */
#include "danfse_fixture.h"

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vorn::teste {

// Any folder left by an earlier run is removed before it is recreated, so each test starts empty.
// The trailing "/" lets callers append file names such as "logo.png" directly.
std::string PastaNova(const std::string& nome) {
  std::filesystem::path p = std::filesystem::path(VORN_TEST_TMP) / nome;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string() + "/";
}

// Only the command's standard output is captured. An empty result stands both for a failed popen
// and for a command that printed nothing, and the exit status from pclose is discarded.
std::string Shell(const std::string& comando) {
  std::string out;
  FILE* pipe = popen(comando.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  // fread returns 0 at end of output, which ends the loop. Each chunk is appended with its exact
  // byte count, so NUL bytes survive.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The trailing "-" sends the text to standard output, where Shell collects it.
std::string TextoPdf(const std::string& pdf) { return Shell("pdftotext -layout '" + pdf + "' -"); }

// Returns -1 when pdfinfo printed no "Pages:" line, for example for a missing file. Callers that
// need a real count must reject that value.
int PaginasPdf(const std::string& pdf) {
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  const size_t at = info.find("\nPages:");
  // The offset 7 is the length of "\nPages:", and atoi then skips the padding blanks before the
  // number. Because the search includes the newline, a "Pages:" on the very first line would not
  // be found.
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 7);
}

// The image is encoded through a QBuffer over a QByteArray, so no file is touched; the caller
// writes the bytes wherever it needs them.
std::string Png(int largura, int altura) {
  QImage image(largura, altura, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), bytes.size());
}

// The path is resolved against ProgramFolder(), not the working directory, so tests run from any
// folder find the same template.
std::string ModeloPadrao() { return PathJoin(ProgramFolder(), "fr/nfse.fr3"); }

void PreencherNota(TNFSe& n, const std::string& numero) {
  n.IdentificacaoRps.Numero = "123";
  n.IdentificacaoRps.Serie = "A1";
  n.Numero = numero;
  n.Competencia = "03/2026";
  n.DataEmissao = TDateTime::EncodeDateTime(2026, 3, 9, 14, 5, 6);
  n.CodigoVerificacao = "AB12-CD34";
  n.Link = "https://nfse.exemplo.gov.br/nota?n=42";
  n.NaturezaOperacao = TnfseNaturezaOperacao::no1;
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retNenhum;
  n.OptanteSimplesNacional = TnfseSimNao::snSim;
  n.IncentivadorCultural = TnfseSimNao::snNao;
  n.TipoRecolhimento = "A";
  n.OutrasInformacoes = "Pagamento em 10 dias";
  n.ConstrucaoCivil.CodigoObra = "OB-1";

  TDadosPrestador& p = n.PrestadorServico;
  p.IdentificacaoPrestador.Cnpj = "12345678000195";
  p.IdentificacaoPrestador.InscricaoMunicipal = "1234567";
  p.IdentificacaoPrestador.InscricaoEstadual = "110042490114";
  p.RazaoSocial = "Escritório Contábil Horizonte Ltda";
  p.NomeFantasia = "Horizonte";
  p.Endereco.Endereco = "Rua das Flores";
  p.Endereco.Numero = "100";
  p.Endereco.Complemento = "Sala 2";
  p.Endereco.Bairro = "Centro";
  p.Endereco.CodigoMunicipio = "3550308";
  p.Endereco.UF = "SP";
  p.Endereco.CEP = "1310100";
  p.Endereco.xMunicipio = "São Paulo";
  p.Endereco.CodigoPais = 1058;
  p.Contato.Telefone = "1132345678";
  p.Contato.Email = "contato@horizonte.com.br";

  TDadosTomador& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "12345678909";
  t.IdentificacaoTomador.InscricaoMunicipal = "998877";
  t.IdentificacaoTomador.InscricaoEstadual = "ISENTO";
  t.RazaoSocial = "Łukasz Wójcik";
  t.Endereco.Endereco = "Avenida Brasil";
  t.Endereco.Numero = "2000";
  t.Endereco.Bairro = "Jardim";
  t.Endereco.CodigoMunicipio = "3304557";
  t.Endereco.UF = "RJ";
  t.Endereco.CEP = "22041";
  t.Endereco.xMunicipio = "Rio de Janeiro";
  t.Endereco.CodigoPais = 1058;
  t.Contato.Telefone = "912345678";
  t.Contato.Email = "lukasz@exemplo.com";

  TDadosServico& s = n.Servico;
  s.ItemListaServico = "17.19";
  s.xItemListaServico = "Contabilidade";
  s.CodigoCnae = "6920601";
  s.CodigoTributacaoMunicipio = "171901";
  s.Discriminacao = "Linha um|linha DOIS";
  s.CodigoMunicipio = "3550308";
  s.CodigoPais = 1058;
  s.NumeroProcesso = "P-7";
  s.ExigibilidadeISS = TnfseExigibilidadeISS::exiExigivel;
  s.ResponsavelRetencao = TnfseResponsavelRetencao::rtPrestador;
  s.Descricao = "Serviços contábeis";
  s.Tributacao = TTributacao::ttIsentaISS;
  TValores& v = s.Valores;
  // Currency raw values carry four decimals, as the 500 = 0,05 rate shows, so raw 12345600 is
  // 1.234,56. That is the sum of the three line totals below, and it is also the base and the net
  // value, so the printed totals agree with the grid.
  v.ValorServicos = Currency::FromRaw(12345600);
  v.ValorPis = Currency::FromRaw(80200);
  v.IssRetido = TnfseSituacaoTributaria::stNormal;
  // 5% of 1.234,56 is 61,728, held rounded to 61,73 (raw 617300).
  v.ValorIss = Currency::FromRaw(617300);
  v.BaseCalculo = Currency::FromRaw(12345600);
  v.Aliquota = Currency::FromRaw(500);  // 0,05
  v.ValorLiquidoNfse = Currency::FromRaw(12345600);

  // Each line holds raw four-decimal values for its quantity, unit price and total.
  struct Item {
    const char* descricao;
    int64_t quantidade, unitario, total;
  };
  // Each total is quantity times unit price: 1 × 1.000,00 = 1.000,00, then 2,5 × 80,00 = 200,00,
  // then 3 × 11,52 = 34,56.
  const Item itens[] = {{"Escrituração contábil", 10000, 10000000, 10000000},
                        {"Folha de pagamento", 25000, 800000, 2000000},
                        {"Certidões", 30000, 115200, 345600}};
  for (const Item& i : itens) {
    // New() appends to the collection and returns the new item, so the lines print in this order.
    TItemServicoCollectionItem& it = s.ItemServico.New();
    it.Descricao = i.descricao;
    it.Quantidade = Currency::FromRaw(i.quantidade);
    it.ValorUnitario = Currency::FromRaw(i.unitario);
    it.ValorTotal = Currency::FromRaw(i.total);
    it.Aliquota = Currency::FromRaw(500);
  }

  TDadosTransportadora& tr = n.Transportadora;
  tr.xNomeTrans = "Transportes Rápidos Ltda";
  tr.xCpfCnpjTrans = "98.765.432/0001-10";
  tr.xPlacaTrans = "ABC1D23";
  tr.cMunTrans = 3550308;
  tr.vTipoFreteTrans = TnfseFrete::tfTomador;
}

namespace {

// `n` code points of running text made of `palavras`.
std::string Texto(size_t n, const std::string& palavras) {
  std::string texto;
  while (Utf8Length(texto) < n) texto += palavras + " ";
  // Cuts to exactly n code points, then pads a trimmed tail back with "X". Example with n = 3 and
  // "AB": the loop stops at "AB ", the cut keeps "AB ", the trim leaves "AB", and the padding
  // gives "ABX".
  texto = TrimRight(Utf8Left(texto, n));
  while (Utf8Length(texto) < n) texto += "X";  // never ends in a blank
  return texto;
}

}  // namespace

// Starts from the ordinary note, so every field not overwritten here keeps a printable value.
// Texto then gives each long text an exact length in code points.
void PreencherNotaLonga(TNFSe& n) {
  PreencherNota(n, "999999999999999");
  n.IdentificacaoRps.Numero = "999999999999999";
  n.IdentificacaoRps.Serie = "SERIE";
  n.CodigoVerificacao = Texto(50, "WXYZ9876");
  // The 37-character prefix plus 463 'W' makes a link of exactly 500 characters.
  n.Link = "https://nfse.exemplo.gov.br/consulta?" + std::string(463, 'W');
  n.OutrasInformacoes = Texto(500, "Pagamento em parcelas mensais conforme contrato assinado");
  n.InformacoesComplementares =
      Texto(500, "Retenções informadas pelo tomador no mês de referência");
  n.ConstrucaoCivil.CodigoObra = Texto(60, "OBRA-RESIDENCIAL");
  n.ConstrucaoCivil.Art = Texto(60, "ART-CREA");

  // Both addresses get the same long texts, so the provider and taker blocks are stressed alike.
  for (TEndereco* e : {&n.PrestadorServico.Endereco, &n.Tomador.Endereco}) {
    e->Endereco = Texto(60, "AVENIDA PRESIDENTE JUSCELINO KUBITSCHEK DE OLIVEIRA");
    e->Numero = Texto(60, "QUADRA 15 LOTE 27");
    e->Complemento = Texto(60, "BLOCO B SALA 1204 EDIFÍCIO COMERCIAL");
    e->Bairro = Texto(60, "JARDIM DAS PALMEIRAS IMPERIAIS");
    e->xMunicipio = Texto(60, "SÃO JOSÉ DOS CAMPOS DO VALE ALTO");
  }
  n.PrestadorServico.RazaoSocial = Texto(60, "ESCRITÓRIO CONTÁBIL HORIZONTE");
  n.PrestadorServico.NomeFantasia = Texto(60, "HORIZONTE CONTABILIDADE");
  // The address is 70 characters long, so Utf8Left keeps its first 60 code points and the end of
  // the domain is cut.
  n.PrestadorServico.Contato.Email =
      Utf8Left("atendimento.fiscal.contabilidade.departamento.pessoal@horizonte.com.br", 60);
  n.Tomador.RazaoSocial = Texto(60, "METALÚRGICA WÓJCIK INDÚSTRIA");
  // 54 'w' plus "@x.com" is exactly 60 characters, so Utf8Left leaves it whole.
  n.Tomador.Contato.Email = Utf8Left(std::string(54, 'w') + "@x.com", 60);
  // Fourteen digits replace the eleven of the ordinary note, giving the longer document number.
  n.Tomador.IdentificacaoTomador.CpfCnpj = "12345678000195";
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "123456789012345";
  n.Tomador.IdentificacaoTomador.InscricaoEstadual = "123456789012345";

  TDadosServico& s = n.Servico;
  s.Discriminacao = Texto(2000, "Serviços de escrituração contábil|fiscal e folha de pagamento");
  s.xItemListaServico = Texto(300, "Contabilidade inclusive serviços técnicos e auxiliares");
  s.Descricao = Texto(80, "Serviços contábeis");
  s.CodigoCnae = "123456789012345";
  s.CodigoTributacaoMunicipio = "12345678901234567890";
  s.CodigoMunicipio = "5105507";  // the longest name of the table
  TValores& v = s.Valores;
  const Currency grande = Currency::FromRaw(9999999999999);  // 999.999.999,9999
  // Every listed value gets the same largest amount, so each money cell is tried at full width.
  for (Currency* c :
       {&v.ValorServicos, &v.ValorDeducoes, &v.ValorPis, &v.ValorCofins, &v.ValorInss, &v.ValorIr,
        &v.ValorCsll, &v.OutrasRetencoes, &v.BaseCalculo, &v.ValorIss, &v.ValorLiquidoNfse,
        &v.ValorIssRetido, &v.DescontoCondicionado, &v.DescontoIncondicionado})
    *c = grande;

  // Drops the three ordinary lines before twelve long ones are added.
  s.ItemServico.Clear();
  for (int i = 0; i < 12; ++i) {
    TItemServicoCollectionItem& it = s.ItemServico.New();
    // Every other row is 256 code points of running text that can wrap at blanks.
    it.Descricao = i == 0 ? std::string(256, 'W')  // one word wider than its cell
                          : Texto(256, "Escrituração contábil e apuração de tributos federais");
    it.Unidade = "HRS";
    it.Quantidade = Currency::FromRaw(99999999999);  // 9999999,9999
    it.ValorUnitario = grande;
    it.ValorTotal = grande;
    it.Aliquota = Currency::FromRaw(999999);  // 99,9999
  }

  TDadosTransportadora& tr = n.Transportadora;
  tr.xNomeTrans = Texto(60, "TRANSPORTES RODOVIÁRIOS RÁPIDOS");
  tr.xCpfCnpjTrans = "98.765.432/0001-10";
  tr.xInscEstTrans = "123456789012345";
  tr.xEndTrans = Texto(60, "RODOVIA PRESIDENTE DUTRA QUILÔMETRO");
  tr.xMunTrans = Texto(60, "SÃO JOSÉ DOS CAMPOS DO VALE ALTO");
  tr.xUFTrans = "SP";
  tr.xPaisTrans = Texto(60, "REPÚBLICA FEDERATIVA DO BRASIL");
}

// Builds on the ordinary note (number "42") and then removes what a codes-only answer lacks: both
// municipality names, the taker's UF, the service lines and the carrier, which is reset to a
// default-constructed one. ISS is marked as retained. The caller passes the rate, so both of its
// scales can be tried.
void PreencherNotaSoCodigos(TNFSe& n, Currency aliquota) {
  PreencherNota(n);
  n.Competencia = "2026-03";
  n.PrestadorServico.Endereco.xMunicipio.clear();
  n.Tomador.Endereco.xMunicipio.clear();
  n.Tomador.Endereco.UF.clear();
  n.Servico.ItemServico.Clear();
  n.Servico.Valores.Aliquota = aliquota;
  n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stRetencao;
  n.Transportadora = TDadosTransportadora();
}

// Members are built in declaration order, so componente exists before notas takes a reference to
// it. The logo file is written before PrestLogo names it, so it exists when the report is
// prepared.
Montagem::Montagem(const std::string& pasta)
    : componente(TVornNFSe::Criar()),
      notas(std::make_unique<TNotasFiscais>(*componente)),
      relatorio(std::make_unique<TVornNFSeDANFSeFR>()) {
  std::ofstream(pasta + "logo.png", std::ios::binary) << Png();
  relatorio->SetVornNFSe(componente.get());
  relatorio->SetNotasFiscais(notas.get());
  relatorio->FastFile = ModeloPadrao();
  relatorio->PrestLogo = pasta + "logo.png";
  relatorio->Prefeitura = "Prefeitura de São Paulo";
  relatorio->Sistema = "Sistema Horizonte";
  relatorio->Usuario = "Maria";
  relatorio->Site = "horizonte.com.br";
  relatorio->SetPathPDF(pasta + "pdf");
}

// Unlinks the report from the component before any member is destroyed; members then go in reverse
// order: relatorio, notas, componente.
Montagem::~Montagem() { relatorio->SetVornNFSe(nullptr); }

// Only the platform's Exception is caught and turned into its message; any other exception passes
// through to the test. "(nada)" means f returned normally.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nada)";
}

// A missing folder counts as 0, so the directory iterator is never built on a path that does not
// exist.
size_t Arquivos(const std::string& pasta) {
  if (!DirectoryExists(pasta)) return 0;
  size_t n = 0;
  // The bool from is_regular_file adds 1 or 0, so folders and other entries are not counted.
  for (auto& e : std::filesystem::recursive_directory_iterator(pasta)) n += e.is_regular_file();
  return n;
}

// For example, a Currency of 1.234,56 comes back as "12345600". Any value type other than string,
// Currency and int64_t yields "".
std::string Celula(const ClientDataset& t, size_t linha, const std::string& campo) {
  const FieldValue& v = t.Value(linha, campo);
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto c = std::get_if<Currency>(&v)) return std::to_string(c->Raw());
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  return {};
}

}  // namespace vorn::teste
