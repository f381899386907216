/*
 * Drives the FR DANFSe report end to end. CarregarDados fills one dataset per section of the
 * printed note, and PrepararRelatorio lays out pages from the template in FastFile. The print
 * calls then turn those pages into a preview, a printer job or one PDF per note under the PDF
 * folder. Montagem supplies a component, its note collection and a linked report rooted in a fresh
 * folder. PreencherNota fills a note whose values the expectations repeat. The tests check dataset
 * cells, provider-dependent formatting, PDF text and metadata, error messages that leave no file,
 * and the PDF attached to a mailed note.
 */
#include "report/vorn_nfse_danfse_fr.h"

#include <gtest/gtest.h>

#include <fstream>

#include "danfse_fixture.h"
#include "platform/base/files.h"
#include "platform/mail/vorn_mail.h"
#include "platform/report/dialog_runner.h"
#include "platform/report/report.h"
#include "tests/support/closed_port.h"

namespace vorn {
namespace {

using teste::Arquivos;
using teste::Celula;
using teste::Mensagem;
using teste::Montagem;
using teste::PastaNova;
using teste::PreencherNota;
using teste::TextoPdf;

// Scans every text operation of every prepared page for a substring, so a test can check what was
// laid out without writing a PDF.
bool PaginasTem(const Report& r, const std::string& trecho) {
  for (const Page& p : r.Pages())
    for (const PageOp& op : p.ops)
      if (auto t = std::get_if<PageText>(&op); t && t->text.find(trecho) != std::string::npos)
        return true;
  return false;
}

TEST(DanfseFR, DatasetsHoldTheNote) {
  const std::string pasta = PastaNova("dados");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  TVornNFSeDANFSeFR& r = *m.relatorio;
  // Fills the datasets without printing; each check below reads row 0 of one dataset.
  r.CarregarDados(nota);

  struct Caso {
    const ClientDataset& tabela;
    const char* campo;
    std::string esperado;
  };
  // Money and rate cells hold raw integers in ten-thousandths: ValorServicos 12345600 is 1234.56,
  // ValorIss 617300 is 61.73 and Aliquota 500 is 0.05; item values are formatted with a decimal
  // comma instead.
  const Caso casos[] = {
      {r.cdsIdentificacao(), "id", "123A1"},
      {r.cdsIdentificacao(), "Numero", "0000.00000000123"},
      {r.cdsIdentificacao(), "Serie", "A1"},
      {r.cdsIdentificacao(), "Tipo", ""},
      {r.cdsIdentificacao(), "Competencia", "03/2026"},
      {r.cdsIdentificacao(), "NumeroNFSe", "0000.00000000042"},
      {r.cdsIdentificacao(), "NFSeSubstituida", "0000.00000000000"},
      {r.cdsIdentificacao(), "DataEmissao", "09/03/2026 14:05:06"},
      {r.cdsIdentificacao(), "CodigoVerificacao", "AB12-CD34"},
      {r.cdsIdentificacao(), "LinkNFSe", "https://nfse.exemplo.gov.br/nota?n=42"},
      {r.cdsPrestador(), "Cnpj", "12.345.678/0001-95"},
      {r.cdsPrestador(), "InscricaoMunicipal", "1234567"},
      {r.cdsPrestador(), "InscricaoEstadual", "110.042.490.114"},
      {r.cdsPrestador(), "RazaoSocial", "Escritório Contábil Horizonte Ltda"},
      {r.cdsPrestador(), "NomeFantasia", "Horizonte"},
      {r.cdsPrestador(), "Endereco", "Rua das Flores"},
      {r.cdsPrestador(), "Numero", "100"},
      {r.cdsPrestador(), "Complemento", "Sala 2"},
      {r.cdsPrestador(), "Bairro", "Centro"},
      {r.cdsPrestador(), "CodigoMunicipio", "3550308"},
      {r.cdsPrestador(), "UF", "SP"},
      {r.cdsPrestador(), "CEP", "01310-100"},
      {r.cdsPrestador(), "xMunicipio", "São Paulo"},
      {r.cdsPrestador(), "CodigoPais", "1058"},
      {r.cdsPrestador(), "Telefone", "(11) 3234-5678"},
      {r.cdsPrestador(), "Email", "contato@horizonte.com.br"},
      {r.cdsTomador(), "CpfCnpj", "123.456.789-09"},
      {r.cdsTomador(), "InscricaoMunicipal", "998877"},
      {r.cdsTomador(), "InscricaoEstadual", "ISENTO"},
      {r.cdsTomador(), "RazaoSocial", "Łukasz Wójcik"},
      {r.cdsTomador(), "NomeFantasia", ""},
      {r.cdsTomador(), "CEP", "22041-000"},
      {r.cdsTomador(), "Telefone", "91234-5678"},
      {r.cdsTomador(), "xMunicipio", "Rio de Janeiro"},
      {r.cdsServicos(), "ItemListaServico", "17.19"},
      {r.cdsServicos(), "CodigoCnae", "6920601"},
      {r.cdsServicos(), "CodigoTributacaoMunicipio", "171901"},
      {r.cdsServicos(), "Discriminacao", "Linha um\rlinha DOIS"},
      {r.cdsServicos(), "CodigoPais", "1058"},
      {r.cdsServicos(), "NumeroProcesso", "P-7"},
      {r.cdsServicos(), "xItemListaServico", "Contabilidade"},
      {r.cdsServicos(), "ResponsavelRetencao", "2"},
      {r.cdsServicos(), "Descricao", "Serviços contábeis"},
      {r.cdsServicos(), "ValorServicos", "12345600"},
      {r.cdsServicos(), "ValorPis", "80200"},
      {r.cdsServicos(), "IssRetido", "2"},
      {r.cdsServicos(), "ValorIss", "617300"},
      {r.cdsServicos(), "Aliquota", "500"},
      {r.cdsServicos(), "ValorLiquidoNfse", "12345600"},
      {r.cdsServicos(), "TotalServicos", ""},
      {r.cdsServicos(), "TotalNota", ""},
      {r.cdsServicos(), "Tributacao", "C"},
      {r.cdsParametros(), "ExigibilidadeISS", "1 - Exigível"},
      {r.cdsParametros(), "CodigoMunicipio", "Sao Paulo/SP"},
      {r.cdsParametros(), "MunicipioIncidencia", "Sao Paulo/SP"},
      {r.cdsParametros(), "OutrasInformacoes", "Pagamento em 10 dias"},
      {r.cdsParametros(), "CodigoObra", "OB-1"},
      {r.cdsParametros(), "Imagem", pasta + "logo.png"},
      {r.cdsParametros(), "LogoExpandido", "1"},
      {r.cdsParametros(), "LogoCarregado", teste::Png()},
      {r.cdsParametros(), "imgPrefeitura", ""},
      {r.cdsParametros(), "LogoPrefCarregado", ""},
      {r.cdsParametros(), "Nome_Prefeitura", "Prefeitura de São Paulo"},
      {r.cdsParametros(), "Mensagem0", ""},
      {r.cdsParametros(), "Sistema", "Sistema Horizonte"},
      {r.cdsParametros(), "Usuario", "Maria"},
      {r.cdsParametros(), "Site", "horizonte.com.br"},
      {r.cdsParametros(), "NaturezaOperacao", "1 - Tributação no município"},
      {r.cdsParametros(), "RegimeEspecialTributacao", "0 - Nenhum"},
      {r.cdsParametros(), "OptanteSimplesNacional", "Sim"},
      {r.cdsParametros(), "IncentivadorCultural", "Não"},
      {r.cdsParametros(), "TipoRecolhimento", "A"},
      {r.cdsTransportadora(), "Cnpj", "98.765.432/0001-10"},
      {r.cdsTransportadora(), "RazaoSocial", "Transportes Rápidos Ltda"},
      {r.cdsTransportadora(), "Placa", "ABC1D23"},
      {r.cdsTransportadora(), "CodigoMunicipio", "3550308"},
      {r.cdsTransportadora(), "TipoFrete", "1"},
      {r.cdsItensServico(), "DiscriminacaoServico", "Escrituração contábil"},
      {r.cdsItensServico(), "Quantidade", "1"},
      {r.cdsItensServico(), "ValorUnitario", "1.000,00"},
      {r.cdsItensServico(), "ValorTotal", "1.000,00"},
      {r.cdsItensServico(), "Tributavel", "1"},
      {r.cdsItensServico(), "Unidade", "UN"},
      {r.cdsItensServico(), "Aliquota", "0,05"},
      {r.cdsItensServico(), "AliquotaISSST", "0,00"},
  };
  for (const Caso& c : casos) EXPECT_EQ(Celula(c.tabela, 0, c.campo), c.esperado) << c.campo;
  // The second item keeps its fractional quantity, written with a decimal comma.
  EXPECT_EQ(Celula(r.cdsItensServico(), 1, "Quantidade"), "2,5");
  // The fixture's items yield twelve rows, and the last one carries no total.
  EXPECT_EQ(r.cdsItensServico().RecordCount(), 12u);
  EXPECT_EQ(Celula(r.cdsItensServico(), 11, "ValorTotal"), "");

  // Refilling empties first: one row each, and the line count follows.
  nota.Servico.ItemServico.Clear();
  // With no items, no item rows remain and no blank rows are added, while single-row sections stay
  // at one row.
  r.CarregarDados(nota);
  EXPECT_EQ(r.cdsItensServico().RecordCount(), 0u);
  EXPECT_EQ(r.cdsIdentificacao().RecordCount(), 1u);
  for (int i = 0; i < 15; ++i) nota.Servico.ItemServico.New().Descricao = "x";
  // Fifteen items give fifteen rows, above the twelve seen before, so the item count is not
  // capped.
  r.CarregarDados(nota);
  EXPECT_EQ(r.cdsItensServico().RecordCount(), 15u);
}

TEST(DanfseFR, ProviderVariants) {
  const std::string pasta = PastaNova("variantes");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  // Cancelled and withheld, so the provider-dependent watermark and withholding texts have
  // something to show.
  nota.Cancelada = TnfseSimNao::snSim;
  nota.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stRetencao;
  struct Caso {
    TnfseProvedor provedor;
    // Pointer to a dataset getter, so one table of cases can read any section after each reload.
    const ClientDataset& (TVornNFSeDANFSeFR::*tabela)() const;
    const char* campo;
    std::string esperado;
  };
  using R = TVornNFSeDANFSeFR;
  const Caso casos[] = {
      {TnfseProvedor::proISSNET, &R::cdsIdentificacao, "DataEmissao", "09/03/2026 14:05:06"},
      {TnfseProvedor::proGINFES, &R::cdsIdentificacao, "DataEmissao", "09/03/2026 14:05:06"},
      // ABRASF 1 holds the rate as a fraction, the other layouts as a percentage.
      {TnfseProvedor::proISSNET, &R::cdsServicos, "Aliquota", "50000"},
      {TnfseProvedor::proWebISS, &R::cdsServicos, "Aliquota", "50000"},
      {TnfseProvedor::proWebISSv2, &R::cdsServicos, "Aliquota", "500"},
      {TnfseProvedor::proEL, &R::cdsServicos, "Aliquota", "500"},
      {TnfseProvedor::proISSNET, &R::cdsItensServico, "Aliquota", "0,05"},
      {TnfseProvedor::proEL, &R::cdsItensServico, "Aliquota", "5,00"},
      {TnfseProvedor::proISSNET, &R::cdsServicos, "xItemListaServico", "Contabilidade"},
      {TnfseProvedor::proISSNET, &R::cdsParametros, "Mensagem0", "NFSe CANCELADA"},
      {TnfseProvedor::proEL, &R::cdsParametros, "Mensagem0", "CANCELADA"},
      {TnfseProvedor::proEL, &R::cdsParametros, "MunicipioIncidencia", "No Município"},
      {TnfseProvedor::proEL, &R::cdsParametros, "RegimeEspecialTributacao", "Tributação Normal"},
      {TnfseProvedor::proEL, &R::cdsParametros, "OptanteSimplesNacional", "Optante"},
      {TnfseProvedor::proEL, &R::cdsParametros, "TipoRecolhimento", "Retido"},
      {TnfseProvedor::proISSNET, &R::cdsParametros, "TipoRecolhimento", "A"},
      {TnfseProvedor::proISSNET, &R::cdsServicos, "IssRetido", "1"},
  };
  for (const Caso& c : casos) {
    // Only the provider changes between rows; the same note is reloaded each time.
    m.relatorio->SetProvedor(c.provedor);
    m.relatorio->CarregarDados(nota);
    EXPECT_EQ(Celula((m.relatorio.get()->*c.tabela)(), 0, c.campo), c.esperado)
        << Ordinal(c.provedor) << " " << c.campo;
  }
  // EL's description comes from the built-in service list.
  m.relatorio->SetProvedor(TnfseProvedor::proEL);
  m.relatorio->CarregarDados(nota);
  // Only a difference from the note's own text is checked; the wording taken from the list is not
  // pinned here.
  EXPECT_NE(Celula(m.relatorio->cdsServicos(), 0, "xItemListaServico"), "Contabilidade");
}

TEST(DanfseFR, RateAsAPercentageFromTheLayout) {
  const std::string pasta = PastaNova("aliquota");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  struct Caso {
    const char* nome;
    TnfseProvedor provedor;
    int64_t nota, impressa;  // raw ten-thousandths
  };
  // Worked numbers: 500 is 0.05, below one, so ABRASF 1 scales it by 100 to 50000 (5.00); 50000 is
  // already 5.00 and stays; 9999 (0.9999) is the largest raw value still scaled, giving 999900;
  // ABRASF 2 and no provider keep the raw value.
  const Caso casos[] = {
      {"abrasf1_fraction", TnfseProvedor::proISSNET, 500, 50000},
      {"abrasf1_already_a_percentage", TnfseProvedor::proCIGA, 50000, 50000},
      {"abrasf1_just_below_one", TnfseProvedor::proGINFES, 9999, 999900},
      {"abrasf2_percentage", TnfseProvedor::proWebISSv2, 50000, 50000},
      {"no_provider_as_held", TnfseProvedor::proNenhum, 500, 500},
  };
  for (const Caso& c : casos) {
    m.relatorio->SetProvedor(c.provedor);
    // Sets the raw ten-thousandths directly, so each case's input is exact.
    nota.Servico.Valores.Aliquota = Currency::FromRaw(c.nota);
    m.relatorio->CarregarDados(nota);
    EXPECT_EQ(Celula(m.relatorio->cdsServicos(), 0, "Aliquota"), std::to_string(c.impressa))
        << c.nome;
  }
}

TEST(DanfseFR, CompetenceIssueTimeAndCitiesAsPrinted) {
  const std::string pasta = PastaNova("datas");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  TVornNFSeDANFSeFR& r = *m.relatorio;
  struct Competencia {
    const char* nome;
    const char* nota;
    const char* impressa;
  };
  // Any form from which a year and a month 1 to 12 can be read prints as MM/YYYY; month 13 or free
  // text prints exactly as given, and empty stays empty.
  const Competencia competencias[] = {
      {"year_month", "2026-03", "03/2026"},
      {"date", "2026-03-01", "03/2026"},
      {"date_time", "2026-03-01T00:00:00", "03/2026"},
      {"digits", "202603", "03/2026"},
      {"year_slash_month", "2026/3", "03/2026"},
      {"day_month_year_time", "01/03/2026 10:20:30", "03/2026"},
      {"month_year", "03/2026", "03/2026"},
      {"empty", "", ""},
      {"no_month", "2026-13", "2026-13"},
      {"free_text", "março", "março"},
  };
  for (const Competencia& c : competencias) {
    nota.Competencia = c.nota;
    r.CarregarDados(nota);
    EXPECT_EQ(Celula(r.cdsIdentificacao(), 0, "Competencia"), c.impressa) << c.nome;
  }

  struct Emissao {
    const char* nome;
    TnfseProvedor provedor;
    TDateTime data;
    const char* impressa;
  };
  // ISSNET adds the time only when it is not midnight, since 00:00:01 still prints it; GINFES
  // always prints it, and a zero TDateTime prints nothing.
  const Emissao emissoes[] = {
      {"with_time", TnfseProvedor::proISSNET, TDateTime::EncodeDateTime(2026, 3, 9, 0, 0, 1),
       "09/03/2026 00:00:01"},
      {"date_only", TnfseProvedor::proISSNET, TDateTime::EncodeDate(2026, 3, 9), "09/03/2026"},
      {"date_only_always_timed", TnfseProvedor::proGINFES, TDateTime::EncodeDate(2026, 3, 9),
       "09/03/2026 00:00:00"},
      {"no_date", TnfseProvedor::proISSNET, TDateTime(), ""},
  };
  for (const Emissao& e : emissoes) {
    r.SetProvedor(e.provedor);
    nota.DataEmissao = e.data;
    r.CarregarDados(nota);
    EXPECT_EQ(Celula(r.cdsIdentificacao(), 0, "DataEmissao"), e.impressa) << e.nome;
  }

  struct Cidade {
    const char* nome;
    const char* xMunicipio;
    const char* codigo;
    const char* uf;
    const char* municipio_impresso;
    const char* uf_impressa;
  };
  // A held name wins; an empty or blank name is looked up from the code, which also fills a
  // missing state; a held state beats the code's; an unknown or non-numeric code gives no name;
  // the code itself is printed as given in every case.
  const Cidade cidades[] = {
      {"name_held", "Campinas", "3550308", "SP", "Campinas", "SP"},
      {"name_from_the_code", "", "3550308", "SP", "Sao Paulo", "SP"},
      {"state_from_the_code_too", " ", "3304557", "", "Rio De Janeiro", "RJ"},
      {"state_held_wins", "", "3304557", "XX", "Rio De Janeiro", "XX"},
      {"unknown_code", "", "9999999", "", "", ""},
      {"code_no_number", "", "abc", "SP", "", "SP"},
  };
  for (const Cidade& c : cidades) {
    // Provider and taker get the same address, so both datasets are checked against one
    // expectation.
    for (TEndereco* e : {&nota.PrestadorServico.Endereco, &nota.Tomador.Endereco}) {
      e->xMunicipio = c.xMunicipio;
      e->CodigoMunicipio = c.codigo;
      e->UF = c.uf;
    }
    r.CarregarDados(nota);
    for (const ClientDataset* t : {&r.cdsPrestador(), &r.cdsTomador()}) {
      EXPECT_EQ(Celula(*t, 0, "xMunicipio"), c.municipio_impresso) << c.nome;
      EXPECT_EQ(Celula(*t, 0, "UF"), c.uf_impressa) << c.nome;
      EXPECT_EQ(Celula(*t, 0, "CodigoMunicipio"), c.codigo) << c.nome;
    }
  }
}

TEST(DanfseFR, PdfOfOneNote) {
  const std::string pasta = PastaNova("pdf");
  Montagem m(pasta);
  NotaFiscal& n = m.notas->Add();
  PreencherNota(n.NFSe());
  // With no folder argument the PDF goes under the report's PDF path, named from NFSe number 42
  // and series A1 plus "-nfse.pdf".
  m.relatorio->ImprimirDANFSePDF(&n.NFSe());
  const std::string pdf = pasta + "pdf/42A1-nfse.pdf";
  ASSERT_EQ(m.relatorio->ArquivoPDF(), pdf);
  EXPECT_EQ(teste::PaginasPdf(pdf), 1);
  const std::string texto = TextoPdf(pdf);
  for (const char* trecho :
       {"Escritório Contábil Horizonte Ltda", "Łukasz Wójcik", "12.345.678/0001-95",
        "123.456.789-09", "0000.00000000042", "0000.00000000123", "1.234,56", "Linha um",
        "linha DOIS", "Sistema Horizonte", "Maria", "horizonte.com.br", "Transportes Rápidos",
        "Prefeitura de São Paulo", "110.042.490.114"})
    EXPECT_NE(texto.find(trecho), std::string::npos) << trecho << "\n" << texto;
  // This note is neither cancelled nor substituting another, so neither the watermark nor the
  // substitution text may appear.
  EXPECT_EQ(texto.find("CANCELADA"), std::string::npos);
  EXPECT_EQ(texto.find("substituída"), std::string::npos);
  // The provider's logo is drawn.
  EXPECT_NE(teste::Shell("pdfimages -list '" + pdf + "'").find("image"), std::string::npos);
  // The PDF metadata must carry the document title and the system name set on the report.
  const std::string info = teste::Shell("pdfinfo -meta '" + pdf + "'");
  EXPECT_NE(info.find("Nota Fiscal de Serviço Eletrônica"), std::string::npos) << info;
  EXPECT_NE(info.find("Sistema Horizonte"), std::string::npos) << info;
}

TEST(DanfseFR, CancelledNoteShowsTheWatermark) {
  const std::string pasta = PastaNova("cancelada");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  nota.Cancelada = TnfseSimNao::snSim;
  // Substitutes note 41, which is expected in the PDF formatted like the other numbers.
  nota.NfseSubstituida = "41";
  // The prepared pages are checked first, showing the watermark is laid out by the report and not
  // only present in the written text.
  ASSERT_TRUE(m.relatorio->PrepararRelatorio(&nota));
  Report* r = m.relatorio->PreparedReport();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(PaginasTem(*r, "NFSe CANCELADA"));
  m.relatorio->ImprimirDANFSePDF(&nota);
  const std::string texto = TextoPdf(m.relatorio->ArquivoPDF());
  EXPECT_NE(texto.find("NFSe CANCELADA"), std::string::npos);
  EXPECT_NE(texto.find("0000.00000000041"), std::string::npos);
}

// Prints into a PDF file instead of a printer, with the options it was given.
class RelatorioImpressoEmArquivo : public TVornNFSeDANFSeFR {
 public:
  std::string arquivo;
  PrintOptions recebidas;

 protected:
  // Replaces the printer hand-off: it keeps the options the report built, then sends the same job
  // to a file with no dialog so the test runs unattended.
  void EnviarParaImpressora(Report& r, const PrintOptions& opcoes) override {
    // Saved before the changes below, so the test sees the report's own options.
    recebidas = opcoes;
    PrintOptions o = opcoes;
    o.output_file = arquivo;
    o.show_dialog = false;
    r.Print(o);
  }
};

TEST(DanfseFR, EveryNoteOfTheComponent) {
  const std::string pasta = PastaNova("todas");
  Montagem m(pasta);
  auto impresso_em_arquivo = std::make_unique<RelatorioImpressoEmArquivo>();
  impresso_em_arquivo->arquivo = pasta + "impresso.pdf";
  impresso_em_arquivo->SetVornNFSe(m.componente.get());
  impresso_em_arquivo->SetNotasFiscais(m.notas.get());
  impresso_em_arquivo->FastFile = teste::ModeloPadrao();
  impresso_em_arquivo->SetPathPDF(pasta + "pdf");
  m.relatorio = std::move(impresso_em_arquivo);
  // m.relatorio now owns the subclass; this reference keeps access to the recorded options.
  auto& impressor = static_cast<RelatorioImpressoEmArquivo&>(*m.relatorio);
  const std::string numeros[] = {"501", "502", "503"};
  for (const std::string& numero : numeros) PreencherNota(m.notas->Add().NFSe(), numero);

  // Without a note argument every note of the collection gets its own PDF, and ArquivoPDF ends on
  // the last one written.
  m.relatorio->ImprimirDANFSePDF();
  for (const std::string& numero : numeros) {
    const std::string pdf = pasta + "pdf/" + numero + "A1-nfse.pdf";
    const std::string texto = TextoPdf(pdf);
    EXPECT_EQ(teste::PaginasPdf(pdf), 1) << numero;
    // Each PDF must contain its own number and none of the others, so no page leaks between notes.
    for (const std::string& outro : numeros)
      EXPECT_EQ(texto.find("0000.00000000" + outro) != std::string::npos, outro == numero)
          << numero << " " << outro;
  }
  EXPECT_EQ(m.relatorio->ArquivoPDF(), pasta + "pdf/503A1-nfse.pdf");

  // Printed as one document, pages in order, with the report's settings.
  const std::string impresso = pasta + "impresso.pdf";
  m.relatorio->MostraPreview = false;
  // These settings are expected to reach the printer hand-off as show_dialog, copies and printer.
  m.relatorio->MostraSetup = true;
  m.relatorio->SetNumCopias(2);
  m.relatorio->Impressora = "Contabilidade";
  m.relatorio->ImprimirDANFSe();
  EXPECT_EQ(impressor.recebidas.printer, "Contabilidade");
  EXPECT_EQ(impressor.recebidas.copies, 2);
  EXPECT_TRUE(impressor.recebidas.show_dialog);
  // Back to one copy, so the file holds exactly one page per note.
  m.relatorio->SetNumCopias(1);
  m.relatorio->ImprimirDANFSe();
  ASSERT_EQ(teste::PaginasPdf(impresso), 3);
  const std::string texto = TextoPdf(impresso);
  const size_t a = texto.find("00000000501"), b = texto.find("00000000502"),
               c = texto.find("00000000503");
  EXPECT_TRUE(a < b && b < c) << texto;

  // An empty collection shows, prints and writes nothing.
  m.notas->Clear();
  m.relatorio->MostraPreview = true;
  EXPECT_NO_THROW(m.relatorio->ImprimirDANFSe());
  EXPECT_NO_THROW(m.relatorio->ImprimirDANFSePDF());
  // An empty collection leaves no PDF name and no prepared report behind.
  EXPECT_EQ(m.relatorio->ArquivoPDF(), "");
  EXPECT_EQ(m.relatorio->PreparedReport(), nullptr);
}

TEST(DanfseFR, PreviewShowsThePreparedPages) {
  const std::string pasta = PastaNova("previa");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  int abertas = 0;
  // Swaps in a runner that counts dialogs and returns at once instead of blocking; the previous
  // runner is restored right after.
  DialogRunner anterior = SetReportDialogRunner([&](QDialog&) {
    ++abertas;
    return 0;
  });
  m.relatorio->ImprimirDANFSe(&nota);
  m.relatorio->ImprimirDANFSe();
  SetReportDialogRunner(anterior);
  // Both the single-note and the whole-collection preview open a dialog, and previewing writes no
  // PDF.
  EXPECT_EQ(abertas, 2);
  EXPECT_EQ(Arquivos(pasta + "pdf"), 0u);
}

TEST(DanfseFR, LogosAsFileOrBytesAndHostileNumbers) {
  const std::string pasta = PastaNova("logos");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  // The note number carries parent-folder steps, to check that the PDF name still lands inside the
  // PDF folder.
  PreencherNota(nota, "../../x");
  struct Caso {
    const char* nome;
    std::string logo;
  };
  // Each logo is given either as a path to a file or as the image bytes themselves.
  const Caso casos[] = {
      {"a file", pasta + "logo.png"},
      {"the picture's bytes", teste::Png()},
  };
  for (const Caso& c : casos) {
    m.relatorio->PrestLogo = c.logo;
    m.relatorio->Logo = c.logo;
    EXPECT_NO_THROW(m.relatorio->ImprimirDANFSePDF(&nota)) << c.nome;
    ASSERT_TRUE(FileExists(m.relatorio->ArquivoPDF())) << c.nome;
    const std::string imagens = teste::Shell("pdfimages -list '" + m.relatorio->ArquivoPDF() + "'");
    EXPECT_NE(imagens.find("image"), std::string::npos) << c.nome;
  }
  // The returned number cannot leave the PDF folder.
  EXPECT_EQ(ExtractFileDir(m.relatorio->ArquivoPDF()) + "/", pasta + "pdf/");
  EXPECT_EQ(Arquivos(pasta), 2u);  // the logo and the one PDF
}

TEST(DanfseFR, ReceiptStub) {
  const std::string pasta = PastaNova("canhoto");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  struct Caso {
    TnfseProvedor provedor;
    bool imprime;
    bool visivel;
  };
  // EL shows the receipt stub even with ImprimeCanhoto off, while ISSNET follows the flag.
  const Caso casos[] = {{TnfseProvedor::proISSNET, true, true},
                        {TnfseProvedor::proISSNET, false, false},
                        {TnfseProvedor::proEL, false, true}};
  for (const Caso& c : casos) {
    m.relatorio->SetProvedor(c.provedor);
    m.relatorio->ImprimeCanhoto = c.imprime;
    ASSERT_TRUE(m.relatorio->PrepararRelatorio(&nota));
    Report* r = m.relatorio->PreparedReport();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PaginasTem(*r, "Data de recebimento"), c.visivel) << Ordinal(c.provedor);
  }
}

TEST(DanfseFR, ErrorsWriteNothing) {
  const std::string pasta = PastaNova("erros");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  TVornNFSeDANFSeFR& r = *m.relatorio;

  // A blank FastFile counts as unset; a path to no file gives the invalid-path message, which
  // quotes the path.
  r.FastFile = "   ";
  EXPECT_EQ(r.PreparedReport(), nullptr);
  EXPECT_EQ(Mensagem([&] { r.ImprimirDANFSePDF(&nota); }),
            "Caminho do arquivo de impressão do DANFSe não assinalado.");
  r.FastFile = pasta + "falta.fr3";
  EXPECT_EQ(Mensagem([&] { r.ImprimirDANFSe(&nota); }),
            "Caminho do arquivo de impressão do DANFSe \"" + pasta + "falta.fr3\" inválido.");
  r.FastFile = teste::ModeloPadrao();
  // A report with a template and a PDF folder but no component fails on the missing component on
  // every print path.
  TVornNFSeDANFSeFR solto;
  solto.FastFile = teste::ModeloPadrao();
  solto.SetPathPDF(pasta + "pdf");
  EXPECT_EQ(Mensagem([&] { solto.ImprimirDANFSePDF(&nota); }),
            "Propriedade VornNFSe não assinalada.");
  EXPECT_EQ(Mensagem([&] { solto.ImprimirDANFSe(); }), "Propriedade VornNFSe não assinalada.");
  EXPECT_EQ(Mensagem([&] { solto.ImprimirDANFSe(&nota); }), "Propriedade VornNFSe não assinalada.");
  // The class name is read from the caught exception itself, since Mensagem only returns the text.
  try {
    solto.ImprimirDANFSePDF();
    ADD_FAILURE();
  } catch (const EVornDFeException& e) {
    EXPECT_STREQ(e.ClassName(), "EVornNFSeDANFSeFR");
  }
  // None of the failed calls created a file.
  EXPECT_EQ(Arquivos(pasta + "pdf"), 0u);
}

TEST(DanfseFR, TemplateTextAndReload) {
  const std::string pasta = PastaNova("modelo");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  // FastFile takes template text as well as a file name; the bracketed field is filled from the
  // identification dataset.
  auto modelo = [](const std::string& texto) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><report><title height=\"10\"><text "
           "width=\"100\" height=\"5\">" +
           texto + " [Identificacao.NumeroNFSe]</text></title></report>";
  };
  m.relatorio->FastFile = modelo("texto");
  ASSERT_TRUE(m.relatorio->PrepararRelatorio(&nota));
  EXPECT_TRUE(PaginasTem(*m.relatorio->PreparedReport(), "texto 0000.00000000042"));

  const std::string arquivo = pasta + "Meu.Fr3";
  std::ofstream(arquivo) << modelo("primeiro");
  m.relatorio->FastFile = arquivo;
  m.relatorio->ImprimirDANFSePDF(&nota);
  EXPECT_NE(TextoPdf(m.relatorio->ArquivoPDF()).find("primeiro"), std::string::npos);
  // The file is rewritten under the same name, and the new text must show, so the template is read
  // again on each print.
  std::ofstream(arquivo) << modelo("segundo");
  m.relatorio->ImprimirDANFSePDF(&nota);
  EXPECT_NE(TextoPdf(m.relatorio->ArquivoPDF()).find("segundo"), std::string::npos);
}

TEST(DanfseFR, MailedNoteAttachesItsPdf) {
  const std::string pasta = PastaNova("email");
  Montagem m(pasta);
  NotaFiscal& n = m.notas->Add();
  PreencherNota(n.NFSe());
  n.SetXMLOriginal("<Rps/>");  // the RPS mailed beside the PDF
  TVornMail mail;
  mail.Host = "127.0.0.1";
  // A closed local port makes the send fail quickly with a short timeout, after the attachments
  // are built.
  mail.Port = testing::ClosedPort();
  mail.TimeOut = 2000;
  m.componente->SetMAIL(&mail);
  m.componente->SetDANFSE(m.relatorio.get());
  // The send is expected to throw the mail exception; the attachments are inspected afterwards.
  EXPECT_THROW(n.EnviarEmail("a@b.c", "nota", nullptr, true, nullptr, nullptr, nullptr, false),
               EVornMailException);
  const std::string pdf = pasta + "pdf/42A1-nfse.pdf";
  bool anexado = false;
  for (const TVornMail::Anexo& a : mail.Anexos()) anexado |= a.arquivo == pdf;
  EXPECT_TRUE(anexado);
  // The PDF was attached, yet it no longer exists once the send has failed.
  EXPECT_FALSE(FileExists(pdf));
  // Detached because mail is a local that the component still points to.
  m.componente->SetMAIL(nullptr);
}

}  // namespace
}  // namespace vorn
