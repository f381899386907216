/*
 * Drives montaNFSe end to end against throwaway Firebird databases. A fixture builds the data
 * module, the NFSe component and its note collection, sets the office's city, ISS rate and tax
 * regime, and freezes the clock. Each table of cases then builds one invoice row into a note and
 * checks the note's fields, the refusal message, the lot counter and the note count. The derived
 * fixture points the component at one provider at a time through generated city and provider ini
 * files, records what the component transmits, and reads back each layout's written RPS. Cases run
 * in order over one database per test, so each case first resets the office row, the amounts it
 * depends on and the production flag file.
 */
#include "app/monta_nfse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/dtm_bd.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tests/support/firebird_test.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

// Returns one fixed instant, so DataEmissao, DataEmissaoRps and every date text in an RPS can be
// compared with relogio_.Now() rather than with a moving time.
class RelogioParado : public Clock {
 public:
  TDateTime Now() const override { return TDateTime::EncodeDateTime(2026, 10, 31, 14, 30, 5); }
};

// Issuer fields handed to every montaNFSe call. The CNPJ and municipal registration come back as
// the note's Prestador and as the emitter set up in Provedor. edtCodCidade is the same
// municipality code that the generated Cidades.ini section and SetCodigoMunicipio use, so the
// builder's city and the component's city agree.
CamposEmitente CamposDoEscritorio() {
  CamposEmitente c;
  c.edtCodCidade = "3543402";
  c.edtEmitCNPJ = "11222333000181";
  c.edtEmitIM = "5544332";
  c.edtEmitRazao = "Escritorio Modelo Ltda";
  c.edtEmitLogradouro = "Rua do Escritorio";
  c.edtEmitNumero = "10";
  c.edtEmitBairro = "Centro";
  c.edtEmitUF = "SP";
  c.edtEmitCEP = "15130000";
  c.edtEmitFone = "1732420000";
  return c;
}
// Built once at static initialisation and only read afterwards, so every test and case passes
// identical issuer fields.
const CamposEmitente kCampos = CamposDoEscritorio();

// Formats with four places so expectations are plain strings: a Currency of 938.5 compares as
// "938.5000", and a mismatch prints both texts.
std::string Dinheiro(Currency c) { return c.Format(4); }

// One set of test databases per test. The office tables ESCRITORIO, NFSE and RECEITAS_RECEBER are
// written through modulo_->cntPelnar(), while EMPRESA is written through a separate connection to
// the registry database.
class MontaNFSeTest : public ::testing::Test {
 protected:
  // Order matters here. The databases exist before their names go into config.txt, that file
  // exists before the data module is created and DataModuleCreate runs, and the component exists
  // before the collection that is built over it.
  void SetUp() override {
    dbs_ = test::MakeTestDatabases();
    pasta_programa_ = dbs_.folder + "/programa/";
    ForceDirectories(pasta_programa_);
    // Lists the registry database, then the office database, one per line, in the folder above the
    // program folder that is passed to TdtmBD.
    WriteFileBytes(dbs_.folder + "/config.txt", dbs_.cadastro + "\n" + dbs_.escritorio + "\n");
    modulo_ = std::make_unique<TdtmBD>(pasta_programa_, CredenciaisBD{"SYSDBA", "teste"});
    modulo_->DataModuleCreate();
    componente_ = TVornNFSe::Criar();
    // The collection is built over the component by reference, which is why componente_ is
    // declared before notas_ and outlives it.
    notas_ = std::make_unique<TNotasFiscais>(*componente_);
  }

  // Every call rewrites the city, rate and regime and puts NUM_LOTE back to 41. Cases that run one
  // after another therefore all start from a counter of 41, and a Curitiba build that advances it
  // then reads 42.
  void Escritorio(const std::string& cidade, double perc_iss, const std::string& regime) {
    modulo_->cntPelnar().Execute(
        "update ESCRITORIO set CIDADE = ?, PERC_ISS = ?, REGIME_TRIBUTARIO = ?, NUM_LOTE = 41",
        {cidade, perc_iss, regime});
  }
  // Reads the lot counter fresh from the database, so a test sees what montaNFSe committed.
  int64_t NumLote() {
    return modulo_->cntPelnar()
        .Query("select NUM_LOTE from ESCRITORIO")
        ->FieldByName("NUM_LOTE")
        .AsInteger();
  }
  // Empties the collection first, so Count() after the call reflects only this build. The returned
  // query is positioned on the NFSE row the note came from.
  std::unique_ptr<TConsulta> Montar(int64_t numero, bool cancelamento = false) {
    notas_->Clear();
    return montaNFSe(*modulo_, numero, cancelamento, kCampos, pasta_programa_, *notas_);
  }
  // Precondition: the collection holds at least one note; callers check Count() before calling
  // this.
  TNFSe& Nota() { return notas_->Items(0).NFSe(); }

  // Invoice rows 600 to 612 of clients 999 (not in the registry) and 7 to
  // 12: every text empty, every column NULL, name and document blank, a CPF
  // alone, a name alone, a foreign company.
  void Tomadores() {
    // A separate connection, because EMPRESA rows are inserted into the registry database, not the
    // office database that cntPelnar() reaches.
    platform::firebird::Connection cadastro;
    cadastro.Open(test::TestParams(dbs_.cadastro));
    // Clients 7 and 8 differ only in empty strings versus NULLs, client 9 has whitespace only in
    // CNPJ and NOME, and client 10 has a document but no name. The refusal test expects 7, 8 and 9
    // all to count as having neither a name nor a document.
    test::RunScript(cadastro, R"(
      insert into EMPRESA values (7, '', '', '', '', '', '', '', '', '', '', '', '', '');
      insert into EMPRESA (EMPRESA) values (8);
      insert into EMPRESA (EMPRESA, CNPJ, NOME, ENDERECO) values (9, '  ', '   ', 'Rua Dois');
      insert into EMPRESA (EMPRESA, CNPJ) values (10, '123.456.789-09');
      insert into EMPRESA (EMPRESA, NOME, ENDERECO, COD_MUN_IBGE, UF)
        values (11, 'Maria da Silva', 'Rua Um', '3550308', 'SP');
      insert into EMPRESA (EMPRESA, NOME, ENDERECO, COD_MUN_IBGE, UF)
        values (12, 'Acme Corporation', '5th Avenue', '9999999', 'EX');
    )");
    // Invoice numbers are 600 plus the client, so clients 7 to 12 get rows 607 to 612, while the
    // unregistered client 999 gets 600. Every row is of month 10 with a gross total of 100.
    for (int64_t cliente : {999, 7, 8, 9, 10, 11, 12})
      modulo_->cntPelnar().Execute(
          "insert into NFSE (NUMERONF, CLIENTE, MES, ANO, TOTAL_BRUTO) values (?, ?, 10, 2026, "
          "100)",
          {cliente == 999 ? 600 : 600 + cliente, cliente});
  }

  // Declared before the installer that takes its address. Members are built in declaration order,
  // so the clock exists before it is installed for SetUp and the test body.
  RelogioParado relogio_;
  testing::ScopedClock relogio_instalado_{&relogio_};
  test::TestDatabases dbs_;
  std::string pasta_programa_;
  std::unique_ptr<TdtmBD> modulo_;
  std::unique_ptr<TVornNFSe> componente_;
  // Destroyed in reverse declaration order, so notas_ goes before the component it refers to.
  std::unique_ptr<TNotasFiscais> notas_;
};

// Builds row 123 with the office as the test databases leave it. It checks every field the builder
// fills, from the lot and RPS identification through values, service, issuer and taker.
TEST_F(MontaNFSeTest, PlainRowBecomesTheNote) {
  auto linha = Montar(123);
  // The returned query sits on the row that was built.
  EXPECT_EQ((*linha)->FieldByName("NUMERONF").AsInteger(), 123);
  ASSERT_EQ(notas_->Count(), 1);
  const TNFSe& n = Nota();
  const TValores& v = n.Servico.Valores;
  struct Case {
    const char* propriedade;
    std::string valor;
    std::string esperado;
  };
  // The net is the services less PIS, COFINS, IR and CSLL: 1000.00 - 6.50 - 30.00 - 15.00 - 10.00
  // = 938.50. The ISS of 50.00 (5 % of the base 1000.00) does not come off it here. Only a
  // retained ISS does, as the iss_retido edge case shows with 938.50 - 3.50 = 935.00.
  const Case cases[] = {
      {"colecao.NumeroLote", notas_->NumeroLote, "123"},
      {"colecao.Transacao", notas_->Transacao ? "sim" : "nao", "sim"},
      {"MotivoCancelamento", n.MotivoCancelamento, ""},
      {"NumeroLote", n.NumeroLote, "123"},
      {"IdentificacaoRps.Numero", n.IdentificacaoRps.Numero, "123"},
      {"IdentificacaoRps.Serie", n.IdentificacaoRps.Serie, "UNICA"},
      {"IdentificacaoRps.Tipo", std::to_string(int(n.IdentificacaoRps.Tipo)),
       std::to_string(int(TnfseTipoRPS::trRPS))},
      {"DataEmissao", std::to_string(n.DataEmissao.Ms()), std::to_string(relogio_.Now().Ms())},
      {"NaturezaOperacao", std::to_string(int(n.NaturezaOperacao)),
       std::to_string(int(TnfseNaturezaOperacao::no1))},
      {"RegimeEspecialTributacao", std::to_string(int(n.RegimeEspecialTributacao)),
       std::to_string(int(TnfseRegimeEspecialTributacao::retNenhum))},
      {"OptanteSimplesNacional", std::to_string(int(n.OptanteSimplesNacional)),
       std::to_string(int(TnfseSimNao::snNao))},
      {"IncentivadorCultural", std::to_string(int(n.IncentivadorCultural)),
       std::to_string(int(TnfseSimNao::snNao))},
      {"Producao", std::to_string(int(n.Producao)), std::to_string(int(TnfseSimNao::snNao))},
      {"Status", std::to_string(int(n.Status)), std::to_string(int(TnfseStatusRPS::srNormal))},
      {"ValorServicos", Dinheiro(v.ValorServicos), "1000.0000"},
      {"ValorDeducoes", Dinheiro(v.ValorDeducoes), "0.0000"},
      {"ValorPis", Dinheiro(v.ValorPis), "6.5000"},
      {"ValorCofins", Dinheiro(v.ValorCofins), "30.0000"},
      {"ValorInss", Dinheiro(v.ValorInss), "0.0000"},
      {"ValorIr", Dinheiro(v.ValorIr), "15.0000"},
      {"ValorCsll", Dinheiro(v.ValorCsll), "10.0000"},
      {"IssRetido", std::to_string(int(v.IssRetido)),
       std::to_string(int(TnfseSituacaoTributaria::stNormal))},
      {"ValorIssRetido", Dinheiro(v.ValorIssRetido), "0.0000"},
      {"OutrasRetencoes", Dinheiro(v.OutrasRetencoes), "0.0000"},
      {"DescontoIncondicionado", Dinheiro(v.DescontoIncondicionado), "0.0000"},
      {"DescontoCondicionado", Dinheiro(v.DescontoCondicionado), "0.0000"},
      {"BaseCalculo", Dinheiro(v.BaseCalculo), "1000.0000"},
      {"Aliquota", Dinheiro(v.Aliquota), "5.0000"},
      {"ValorIss", Dinheiro(v.ValorIss), "50.0000"},
      {"ValorLiquidoNfse", Dinheiro(v.ValorLiquidoNfse), "938.5000"},
      {"ResponsavelRetencao", std::to_string(int(n.Servico.ResponsavelRetencao)),
       std::to_string(int(TnfseResponsavelRetencao::ptTomador))},
      {"ItemListaServico", n.Servico.ItemListaServico, "17.19"},
      {"Discriminacao", n.Servico.Discriminacao, "Honorários contábeis de outubro"},
      {"CodigoMunicipio", n.Servico.CodigoMunicipio, "3543402"},
      {"ExigibilidadeISS", std::to_string(int(n.Servico.ExigibilidadeISS)),
       std::to_string(int(TnfseExigibilidadeISS::exiExigivel))},
      {"Servico.CodigoPais", std::to_string(n.Servico.CodigoPais), "1058"},
      {"MunicipioIncidencia", std::to_string(n.Servico.MunicipioIncidencia), "3543402"},
      {"ItemServico.Count", std::to_string(n.Servico.ItemServico.Count()), "2"},
      {"Prestador.Cnpj", n.Prestador.Cnpj, "11222333000181"},
      {"Prestador.InscricaoMunicipal", n.Prestador.InscricaoMunicipal, "5544332"},
      {"Tomador.CpfCnpj", n.Tomador.IdentificacaoTomador.CpfCnpj, "45.789.123/0001-91"},
      {"Tomador.InscricaoMunicipal", n.Tomador.IdentificacaoTomador.InscricaoMunicipal, "987654"},
      {"Tomador.InscricaoEstadual", n.Tomador.IdentificacaoTomador.InscricaoEstadual, "ISENTO"},
      {"Tomador.RazaoSocial", n.Tomador.RazaoSocial, "Padaria São João Ltda"},
      {"Tomador.Endereco", n.Tomador.Endereco.Endereco, "Rua das Acácias"},
      {"Tomador.Numero", n.Tomador.Endereco.Numero, "120"},
      {"Tomador.Complemento", n.Tomador.Endereco.Complemento, "Sala 2"},
      {"Tomador.Bairro", n.Tomador.Endereco.Bairro, "Jardim Paulista"},
      {"Tomador.CodigoMunicipio", n.Tomador.Endereco.CodigoMunicipio, "3550308"},
      {"Tomador.UF", n.Tomador.Endereco.UF, "SP"},
      {"Tomador.CEP", n.Tomador.Endereco.CEP, "01415-000"},
      {"Tomador.CodigoPais", std::to_string(n.Tomador.Endereco.CodigoPais), "1058"},
      {"Tomador.xPais", n.Tomador.Endereco.xPais, "BRASIL"},
      {"Tomador.Telefone", n.Tomador.Contato.Telefone, "(11) 3333-4444"},
      {"Tomador.Email", n.Tomador.Contato.Email, "contato@padaria.example"},
  };
  // Each property is compared as text and the failure names it, so one wrong field does not hide
  // the others.
  for (const Case& c : cases) EXPECT_EQ(c.valor, c.esperado) << c.propriedade;

  struct Item {
    const char* descricao;
    const char* valor;
  };
  // Row 123's two receivables, whose values add up to the base of 1000.00. Each goes in
  // ValorUnitario with a quantity of one, and ValorTotal is left at zero.
  const Item itens[] = {{"Honorários contábeis de outubro", "600.0000"},
                        {"Assessoria técnica", "400.0000"}};
  for (int i = 0; i < 2; ++i) {
    const TItemServicoCollectionItem& item = n.Servico.ItemServico.GetItem(i);
    EXPECT_EQ(item.Descricao, itens[i].descricao) << i;
    EXPECT_EQ(Dinheiro(item.Quantidade), "1.0000") << i;
    EXPECT_EQ(Dinheiro(item.ValorUnitario), itens[i].valor) << i;
    EXPECT_EQ(Dinheiro(item.ValorTotal), "0.0000") << i;
  }
  // The lot number equals the invoice number and the counter stays at 41, as for the non-Curitiba
  // cities in EdgeCases.
  EXPECT_EQ(NumLote(), 41);
}

// Each case sets the office, row 123's retained ISS and gross total, and the production flag. It
// then builds one number and hands the note, the collection and the counter to the case's own
// check.
TEST_F(MontaNFSeTest, EdgeCases) {
  struct Case {
    const char* name;
    const char* cidade;
    double perc_iss;
    const char* regime;
    double iss_retido;   // of row 123
    double total_bruto;  // of row 123
    bool producao;
    int64_t numero;
    bool cancelamento;
    std::function<void(const TNFSe&, const TNotasFiscais&, int64_t num_lote)> verifica;
  };
  const Case cases[] = {
      {"curitiba_lot_counter", "CURITIBA", 5, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais& c, int64_t num_lote) {
         // Curitiba takes the lot number from the office counter: 41 is advanced to 42, and the
         // same 42 goes into the collection, the note and the database.
         EXPECT_EQ(c.NumeroLote, "42");
         EXPECT_EQ(n.NumeroLote, "42");
         EXPECT_EQ(num_lote, 42);
         // In Curitiba the note holds the rate as a fraction, so 5 % becomes 0.0500. The ISS is
         // still the base at that percentage: 1000.00 × 5 % = 50.00.
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "0.0500");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "50.0000");
       }},
      {"curitiba_cancellation_advances_too", "Curitiba", 5, "", 0, 1000, false, 300, true,
       [](const TNFSe& n, const TNotasFiscais& c, int64_t num_lote) {
         // A cancellation in Curitiba moves the counter just as a send does. The city is matched
         // without regard to case, since "Curitiba" behaves as "CURITIBA".
         EXPECT_EQ(c.NumeroLote, "42");
         EXPECT_EQ(num_lote, 42);
         EXPECT_EQ(n.MotivoCancelamento, "Serviço cobrado em duplicidade");
       }},
      {"other_city_lot_is_number", "RIBEIRAO PRETO", 5, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais& c, int64_t num_lote) {
         // In any other city the lot number is the invoice number and the counter stays at 41.
         EXPECT_EQ(c.NumeroLote, "123");
         EXPECT_EQ(n.NumeroLote, "123");
         EXPECT_EQ(num_lote, 41);
       }},
      {"mirassol_perc_5", "MIRASSOL", 5, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "5.0000");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "50.0000");
       }},
      {"mirassol_perc_0", "MIRASSOL", 0, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // A zero rate gives a zero ISS and is not refused.
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "0.0000");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "0.0000");
       }},
      {"mirassol_perc_negative", "MIRASSOL", -1, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // A negative rate is stated as zero rather than refused. A rate above 100 % is different:
         // RowsThatCannotBecomeANote expects it to be refused.
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "0.0000");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "0.0000");
       }},
      {"curitiba_perc_0", "CURITIBA", 0, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "0.0000");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "0.0000");
       }},
      {"curitiba_perc_negative", "CURITIBA", -1, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // Even when written as a fraction, a negative rate comes out as zero.
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "0.0000");
       }},
      {"december_takes_months_above", "MIRASSOL", 5, "", 0, 1000, false, 212, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // Rows 212 and 211 differ by month: the December row's note carries two receivables, the
         // November row's note only one.
         ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
         EXPECT_EQ(n.Servico.ItemServico.GetItem(1).Descricao, "Décimo terceiro");
         EXPECT_EQ(n.Servico.Discriminacao, "Honorários de dezembro");
         EXPECT_EQ(n.Tomador.Contato.Telefone, "");  // NULL column
       }},
      {"november_takes_its_month", "MIRASSOL", 5, "", 0, 1000, false, 211, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         ASSERT_EQ(n.Servico.ItemServico.Count(), 1);
         EXPECT_EQ(n.Servico.Discriminacao, "Honorários de novembro");
       }},
      {"iss_retido", "MIRASSOL", 5, "", 3.5, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // With 3.50 retained, the net drops from 938.50 to 935.00.
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIssRetido), "3.5000");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorLiquidoNfse), "935.0000");
         // The flag says what the amount says.
         EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
       }},
      {"iss_amount_with_a_third_decimal", "MIRASSOL", 2, "", 0, 123.45, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // The base is the gross total as it stands. 2 % of 123.45 is 2.469, stated to the cent as
         // 2.4700.
         EXPECT_EQ(Dinheiro(n.Servico.Valores.BaseCalculo), "123.4500");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "2.4700");
       }},
      {"production_flag_file", "MIRASSOL", 5, "", 0, 1000, true, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // Only the presence of producao_nfse.txt in the program folder is varied to turn Producao
         // on.
         EXPECT_EQ(n.Producao, TnfseSimNao::snSim);
       }},
      {"simples_lower_case", "MIRASSOL", 5, "simples", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // The regime text is matched without regard to case but as a whole: "simples" opts in,
         // while "SIMPLES NACIONAL" does not.
         EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snSim);
       }},
      {"simples_nacional_is_not_simples", "MIRASSOL", 5, "SIMPLES NACIONAL", 0, 1000, false, 123,
       false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snNao);
       }},
      {"no_receivables", "MIRASSOL", 5, "", 0, 1000, false, 400, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         // Row 400 has no receivables. The note is still built, with no items, an empty
         // description and no service list item, and the taker is read as usual.
         EXPECT_EQ(n.Servico.ItemServico.Count(), 0);
         EXPECT_EQ(n.Servico.Discriminacao, "");
         EXPECT_EQ(n.Servico.ItemListaServico, "");
         EXPECT_EQ(n.Tomador.RazaoSocial, "Oficina Irmãos Souza");
       }},
  };
  // The flag file is kept in the program folder passed to montaNFSe.
  const std::string bandeira = pasta_programa_ + "producao_nfse.txt";
  // All cases share one database and one program folder and run in order. Each case therefore
  // first restores everything an earlier case may have changed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Escritorio(c.cidade, c.perc_iss, c.regime);
    // The per-case amounts apply only to row 123; other numbers use their rows as the test
    // database has them.
    modulo_->cntPelnar().Execute(
        "update NFSE set ISS_RETIDO = ?, TOTAL_BRUTO = ? where NUMERONF = 123",
        {c.iss_retido, c.total_bruto});
    // Deleted on every pass, so a production case does not leave the flag on for the cases after
    // it.
    DeleteFile(bandeira);
    if (c.producao) WriteFileBytes(bandeira, "qualquer");
    auto linha = Montar(c.numero, c.cancelamento);
    ASSERT_EQ(notas_->Count(), 1);
    // The collection is marked as a transaction in every case, whatever the city.
    EXPECT_TRUE(notas_->Transacao);
    // NumLote is read after the build, so each check sees the counter as montaNFSe left it.
    c.verifica(Nota(), *notas_, NumLote());
  }
}

// Refused before anything is taken for it: no note, and the lot counter
// where it was.
TEST_F(MontaNFSeTest, RowsThatCannotBecomeANote) {
  // Adds registry clients 7 to 12 and the NFSE rows 600 and 607 to 612 that refer to them.
  Tomadores();
  struct Case {
    const char* name;
    const char* cidade;
    double perc_iss;
    int64_t numero;
    std::string mensagem;
  };
  // Each message is compared in full. Wording, accents and number formatting (a decimal comma, and
  // 1e300 written out as a one and 300 zeros) are all part of what is checked.
  const Case cases[] = {
      {"missing_row", "MIRASSOL", 5, 999, "Nota 999 não encontrada na tabela NFSE"},
      {"missing_row_in_curitiba", "CURITIBA", 5, 999, "Nota 999 não encontrada na tabela NFSE"},
      {"null_client", "MIRASSOL", 5, 500, "Nota 500 sem CLIENTE, MES ou ANO"},
      {"client_missing_from_the_registry", "MIRASSOL", 5, 600,
       "Cliente 999 não encontrado na tabela EMPRESA"},
      {"client_missing_in_curitiba", "CURITIBA", 5, 600,
       "Cliente 999 não encontrado na tabela EMPRESA"},
      {"every_text_empty", "MIRASSOL", 5, 607, "Cliente 7 sem NOME nem CNPJ na tabela EMPRESA"},
      {"every_column_null", "MIRASSOL", 5, 608, "Cliente 8 sem NOME nem CNPJ na tabela EMPRESA"},
      {"name_and_document_blank", "CURITIBA", 5, 609,
       "Cliente 9 sem NOME nem CNPJ na tabela EMPRESA"},
      {"curitiba_rate_of_five_places", "CURITIBA", 2.795, 123,
       "Alíquota de ISS de 2,795% não cabe no RPS, cujo layout a informa como fração (0,02795) "
       "com 4 casas decimais"},
      {"rate_of_five_places", "MIRASSOL", 3.12345, 123,
       "Alíquota de ISS de 3,12345% não cabe no RPS, cujo layout a informa com 4 casas decimais"},
      {"rate_above_a_hundred", "MIRASSOL", 150, 123, "Alíquota de ISS de 150% passa de 100%"},
      {"curitiba_rate_above_a_hundred", "CURITIBA", 1e300, 123,
       "Alíquota de ISS de 1" + std::string(300, '0') + "% passa de 100%"},
  };
  // Rate refusals depend on the city. Curitiba states the rate as a fraction with four places, so
  // 2.795 % (0.02795) is refused there. Elsewhere a percentage with four places is allowed, and
  // 3.12345 % is refused for its fifth place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The regime is left empty, so only the city, rate and row vary.
    Escritorio(c.cidade, c.perc_iss, "");
    try {
      Montar(c.numero);
      // Reached only if montaNFSe returned; every case here must throw.
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
    // Refusals happen before anything is built or counted: no note joins the collection, and even
    // in Curitiba the counter is still 41.
    EXPECT_EQ(notas_->Count(), 0);
    EXPECT_EQ(NumLote(), 41);
  }
}

// A taker with a document or a name goes as it is; a cancellation names an
// invoice already issued and goes whatever its taker.
TEST_F(MontaNFSeTest, TakersThatGo) {
  // Uses the same clients and rows as the refusal test, picking here only those the builder
  // accepts.
  Tomadores();
  struct Case {
    const char* name;
    int64_t numero;
    bool cancelamento;
    const char* cpf_cnpj;
    const char* razao_social;
    const char* endereco;
    const char* municipio;
    const char* uf;
  };
  // Row 610's client has only a CPF, 611's only a name and address, and 612's a foreign address.
  // Row 600's client is missing from the registry, yet its cancellation still builds, with every
  // taker field empty.
  const Case cases[] = {
      {"cpf_without_name", 610, false, "123.456.789-09", "", "", "", ""},
      {"name_without_document", 611, false, "", "Maria da Silva", "Rua Um", "3550308", "SP"},
      {"foreign", 612, false, "", "Acme Corporation", "5th Avenue", "9999999", "EX"},
      {"company", 123, false, "45.789.123/0001-91", "Padaria São João Ltda", "Rua das Acácias",
       "3550308", "SP"},
      {"cancellation_of_a_client_missing_from_the_registry", 600, true, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Escritorio("MIRASSOL", 5, "");
    auto linha = Montar(c.numero, c.cancelamento);
    ASSERT_EQ(notas_->Count(), 1);
    const TDadosTomador& t = Nota().Tomador;
    EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, c.cpf_cnpj);
    EXPECT_EQ(t.RazaoSocial, c.razao_social);
    EXPECT_EQ(t.Endereco.Endereco, c.endereco);
    EXPECT_EQ(t.Endereco.CodigoMunicipio, c.municipio);
    EXPECT_EQ(t.Endereco.UF, c.uf);
    // The country code and name are expected in every case, the foreign taker and the empty
    // cancellation taker included.
    EXPECT_EQ(t.Endereco.CodigoPais, 1058);
    EXPECT_EQ(t.Endereco.xPais, "BRASIL");
  }
}

// The ISS sent is the base at the rate the RPS states, the rate being the
// percentage as the office typed it.
TEST_F(MontaNFSeTest, RateTheRpsStatesGivesTheIss) {
  // The ISS must be the base at the rate the RPS states. This is checked across cities, column
  // types, large bases and a cancellation.
  struct Case {
    const char* name;
    const char* cidade;
    double perc_iss;
    bool coluna_float;  // PERC_ISS a FLOAT column
    const char* total_bruto;
    bool cancelamento;
    const char* aliquota;
    const char* valor_iss;
  };
  // Worked values: 1000.00 × 3.1235 % = 31.235, stated as 31.24. 999999999999.99 × 2.79 % =
  // 27899999999.9997…, stated as 27900000000.00. At 100 % the ISS is the base itself.
  const Case cases[] = {
      {"five", "MIRASSOL", 5, false, "1000.00", false, "5.0000", "50.0000"},
      {"five_in_curitiba", "CURITIBA", 5, false, "1000.00", false, "0.0500", "50.0000"},
      {"curitiba_two_places", "CURITIBA", 2.79, false, "1000.00", false, "0.0279", "27.9000"},
      {"curitiba_float_column", "CURITIBA", 2.79, true, "1000.00", false, "0.0279", "27.9000"},
      {"float_column", "MIRASSOL", 2.79, true, "1000.00", false, "2.7900", "27.9000"},
      {"three_places", "MIRASSOL", 2.795, false, "1000.00", false, "2.7950", "27.9500"},
      {"four_places", "MIRASSOL", 3.1235, false, "1000.00", false, "3.1235", "31.2400"},
      {"third_decimal_cut", "MIRASSOL", 2, false, "123.45", false, "2.0000", "2.4700"},
      {"huge_base_in_curitiba", "CURITIBA", 2.79, false, "999999999999.99", false, "0.0279",
       "27900000000.0000"},
      {"huge_base", "MIRASSOL", 5, false, "999999999999.99", false, "5.0000", "50000000000.0000"},
      {"hundred_percent", "MIRASSOL", 100, false, "999999999999.99", false, "100.0000",
       "999999999999.9900"},
      {"cancellation_keeps_the_nearest_rate", "CURITIBA", 2.795, false, "1000.00", true, "0.0280",
       "28.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A FLOAT column holds 2.79 only approximately in single precision, yet the stated rate must
    // still read 2.7900 and the ISS 27.90. Dropping and re-adding the column also discards its
    // value, which Escritorio then writes again.
    if (c.coluna_float) {
      modulo_->cntPelnar().Execute("alter table ESCRITORIO drop PERC_ISS");
      modulo_->cntPelnar().Execute("alter table ESCRITORIO add PERC_ISS float");
    }
    Escritorio(c.cidade, c.perc_iss, "");
    // Row 300 is built as the cancellation and 123 as the send; the gross total is written to
    // whichever one is built.
    const int64_t numero = c.cancelamento ? 300 : 123;
    modulo_->cntPelnar().Execute("update NFSE set TOTAL_BRUTO = ? where NUMERONF = ?",
                                 {Currency::Parse(c.total_bruto), numero});
    // A cancellation is not refused for Curitiba's fraction 0.02795. Its rate is kept to the
    // nearest four places, 0.0280, giving 1000.00 × 2.80 % = 28.00.
    auto linha = Montar(numero, c.cancelamento);
    ASSERT_EQ(notas_->Count(), 1);
    const TValores& v = Nota().Servico.Valores;
    // The base is always the gross total as written, shown to four places.
    EXPECT_EQ(Dinheiro(v.BaseCalculo), Currency::Parse(c.total_bruto).Format(4));
    EXPECT_EQ(Dinheiro(v.Aliquota), c.aliquota);
    EXPECT_EQ(Dinheiro(v.ValorIss), c.valor_iss);
    // Puts the column back as double precision, so later cases read that type again.
    if (c.coluna_float) {
      modulo_->cntPelnar().Execute("alter table ESCRITORIO drop PERC_ISS");
      modulo_->cntPelnar().Execute("alter table ESCRITORIO add PERC_ISS double precision");
    }
  }
}

// The builder for an office served by one provider at a time; the RPS is
// the writer's own, from the built note.
class MontaNFSeLeiauteTest : public MontaNFSeTest {
 protected:
  // Runs the base SetUp first, so the databases and module exist before the extra rows go in.
  void SetUp() override {
    MontaNFSeTest::SetUp();
    // The office's rows with a discount and with retained ISS, beside 123.
    modulo_->cntPelnar().Execute(
        "insert into NFSE values (2005, 1, 10, 2026, 1000.00, 0, 0, 0, 0, 0, 0, 5.00, null, null)");
    // These rows are inserted with positional values, so they depend on the NFSE column order of
    // the test database.
    modulo_->cntPelnar().Execute(
        "insert into NFSE values (2006, 1, 10, 2026, 1000.00, 0, 0, 0, 0, 0, 12.50, 0, null, "
        "null)");
    // Its retained ISS is its ISS at 5 %.
    modulo_->cntPelnar().Execute(
        "insert into NFSE values (2009, 1, 10, 2026, 300.00, 0, 0, 0, 0, 0, 15.00, 0, null, "
        "null)");
    // Every test of this fixture starts from a MIRASSOL office at 5 % with counter 41; tests that
    // need another city call Escritorio again.
    Escritorio("MIRASSOL", 5, "");
  }

  // The municipality served by `provedor`, with the tests' ABRASF definition
  // (the builder reads only the provider) sending its lot unsigned, and the
  // component's posts recorded instead of made.
  void Provedor(const std::string& provedor) {
    // Each provider gets its own ini folder, so files written for one provider never serve another
    // within the same test.
    const std::string ini = pasta_programa_ + "ini-" + provedor + "/";
    ForceDirectories(ini);
    // The section key matches kCampos.edtCodCidade and SetCodigoMunicipio, and both service
    // addresses point at the local host.
    WriteFileBytes(ini + "Cidades.ini", "[3543402]\nNome=Cidade\nUF=SP\nProvedor=" + provedor +
                                            "\nNomeURL_H=127.0.0.1\nNomeURL_P=127.0.0.1\n");
    // VORN_SOURCE_DIR makes the path independent of the directory the tests run from.
    std::string definicao =
        ReadFileBytes(std::string(VORN_SOURCE_DIR) + "/tests/nfse/services/data/CIGA.ini");
    definicao = ReplaceAll(definicao, "Lote=1", "Lote=0");
    // Their RPS join the lot as written at this version only.
    for (const char* p : {"CONAM", "Belford"})
      if (provedor == p) definicao = ReplaceAll(definicao, "VersaoXML=1.00", "VersaoXML=2.00");
    // Written under the provider's own name, next to Cidades.ini, in the folder that both ini
    // paths point at.
    WriteFileBytes(ini + provedor + ".ini", definicao);
    TConfiguracoesNFSe& conf = componente_->Configuracoes();
    // Saved files go under the program folder, inside the test databases' folder.
    conf.Arquivos().SetPathSalvar(pasta_programa_ + "salvos");
    conf.Geral().SetPathIniCidades(ini);
    conf.Geral().SetPathIniProvedor(ini);
    conf.Geral().SetCodigoMunicipio(3543402);
    // The emitter's CNPJ and municipal registration match kCampos, so the component's issuer and
    // the note's Prestador agree.
    TEmitenteConfNFSe& e = conf.Geral().Emitente();
    e.CNPJ = kCampos.edtEmitCNPJ;
    e.InscMun = kCampos.edtEmitIM;
    e.RazSocial = "Escritorio";
    e.WebUser = "usuario";
    e.WebSenha = "senha";
    // Cleared for each provider, so Enviado() returns only what this case caused to be posted.
    enviados_.clear();
    // Each payload is appended, and the answer is a bare element with HTTP 200 and no internal
    // error. Because that answer is no receipt, the tests catch and set aside whatever Enviar and
    // CancelarNFSe throw.
    componente_->OnTransmit = [this](const std::string& dados, const std::string&,
                                     const std::string&, const std::string&, std::string& resposta,
                                     int& http, int& interno) {
      enviados_.push_back(dados);
      resposta = "<x/>";
      http = 200;
      interno = 0;
    };
  }

  // What the component posted, its escaped text read back.
  std::string Enviado() {
    // Joins every payload in the order it was posted.
    std::string texto;
    for (const std::string& d : enviados_) texto += d;
    // Two passes undo text escaped twice. Entities are replaced before "&amp;", so "&amp;lt;"
    // becomes "&lt;" in the first pass and "<" in the second.
    for (int i = 0; i < 2; ++i) {
      for (const auto& [de, para] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
        texto = ReplaceAll(texto, de, para);
      texto = ReplaceAll(texto, "&amp;", "&");
    }
    return texto;
  }

  // Each element is one payload exactly as passed to OnTransmit.
  std::vector<std::string> enviados_;

  // The component's own collection, not notas_. XML writing and sending go through the component,
  // so the builder must fill this collection.
  TNotasFiscais& Notas() { return componente_->NotasFiscais(); }

  // The RPS of row `numero`, or the builder's message when it refuses it.
  std::string Montar(int64_t numero, std::string& erro) {
    // Cleared before each build, so index 0 is this row's note.
    Notas().Clear();
    try {
      // A refusal comes back as the exception's text with an empty RPS. On success the first
      // note's XML is generated from the built note.
      montaNFSe(*modulo_, numero, false, kCampos, pasta_programa_, Notas());
    } catch (const std::exception& e) {
      erro = e.what();
      return "";
    }
    return Notas()[0].GerarXML();
  }
};

// Row 123: 5 % on 1,000.00, items of 600.00 and 400.00, issued at the
// stopped clock. The writers drop accents from texts.
TEST_F(MontaNFSeLeiauteTest, EachLayoutGetsTheRowsDateRateAndItems) {
  // Sends row 123 through each listed provider's writer. It checks the rate and items the builder
  // leaves for that writer and the texts the written RPS must hold. For most providers it also
  // checks the same texts in the lot the component posts.
  struct Case {
    const char* name;
    const char* provedor;
    bool data_rps;                    // DataEmissaoRps set to the issue date
    const char* aliquota;             // the note's rate, in the unit its writer reads
    const char* aliquota_item;        // every item's rate
    bool descricao_item;              // item Discriminacao holds the description
    std::vector<std::string> no_rps;  // texts the RPS must hold
    bool enviado = true;              // and the lot the component posts
  };
  // The note's Aliquota is kept in the unit its writer reads. Some notes hold 5.0000 and their RPS
  // writes 0.0500, while one holds 0.0500 and its RPS writes 5.00; builder and writer together
  // must produce the rate the layout wants.
  const Case cases[] = {
      {"abrasf1_as_today",
       "CIGA",
       false,
       "5.0000",
       "0.0000",
       false,
       {"<Aliquota>5.0000</Aliquota>", "<DataEmissao>2026-10-31T14:30:05</DataEmissao>"}},
      {"abrasf2_as_today", "Belford", false, "5.0000", "0.0000", false, {"5.00"}},
      {"nfsebrasil_percent_of_two_places",
       "NFSeBrasil",
       false,
       "0.0500",
       "0.0000",
       false,
       {"<Aliquota>5.00</Aliquota>"}},
      {"ginfes_fraction_from_percent",
       "Ginfes",
       false,
       "5.0000",
       "0.0000",
       false,
       {"<Aliquota>0.0500</Aliquota>"}},
      {"el_items_fraction_and_description",
       "EL",
       false,
       "5.0000",
       "5.0000",
       true,
       {"<Aliquota>0.0500</Aliquota>", "<Descricao>Honorarios contabeis de outubro</Descricao>",
        "<Descricao>Assessoria tecnica</Descricao>", "<ValorServico>600.0000</ValorServico>"},
       false},
      {"issdsf_date_and_items",
       "IssDSF",
       true,
       "5.0000",
       "0.0000",
       false,
       {"<DataEmissaoRPS>2026-10-31T14:30:05</DataEmissaoRPS>",
        "<AliquotaAtividade>5.0000</AliquotaAtividade>", "<ValorTotal>600.00</ValorTotal>",
        "<ValorTotal>400.00</ValorTotal>"}},
      {"sp_fraction",
       "SP",
       false,
       "5.0000",
       "0.0000",
       false,
       {"<AliquotaServicos>0.05</AliquotaServicos>"},
       false},
      {"conam_date_and_percent",
       "CONAM",
       true,
       "5.0000",
       "0.0000",
       false,
       {"<DtEmi>31/10/2026</DtEmi>", "<AlqIss>5,00</AlqIss>"}},
      {"smarapd_date_and_items",
       "Smarapd",
       true,
       "5.0000",
       "5.0000",
       false,
       {"<aliquota>5,00</aliquota>", "<descricao>Honorarios contabeis de outubro</descricao>"}},
      {"ipm_date_and_items",
       "IPM",
       true,
       "5.0000",
       "5.0000",
       false,
       {"<data_emissao_recibo_provisorio>31/10/2026</data_emissao_recibo_provisorio>",
        "<hora_emissao_recibo_provisorio>14:30:05</hora_emissao_recibo_provisorio>",
        "<aliquota_item_lista_servico>5,00</aliquota_item_lista_servico>",
        "<descritivo>Assessoria tecnica</descritivo>",
        "<valor_tributavel>600,00</valor_tributavel>",
        "<cpfcnpj>11222333000181</cpfcnpj><cidade>3543402</cidade></prestador>",
        "<tributa_municipio_prestador>1</tributa_municipio_prestador>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provedor(c.provedor);
    std::string erro;
    const std::string rps = Montar(123, erro);
    ASSERT_EQ(erro, "");
    const TNFSe& n = Notas()[0].NFSe();
    // Only layouts with an RPS emission date of their own get DataEmissaoRps; elsewhere it stays
    // at zero milliseconds.
    EXPECT_EQ(n.DataEmissaoRps.Ms(), c.data_rps ? relogio_.Now().Ms() : 0);
    EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), c.aliquota);
    ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
    for (int i = 0; i < 2; ++i) {
      const TItemServicoCollectionItem& item = n.Servico.ItemServico[i];
      EXPECT_EQ(Dinheiro(item.Aliquota), c.aliquota_item) << i;
      // Item Discriminacao is copied from the item description only for the layout that reads it,
      // and left empty for the rest.
      EXPECT_EQ(item.Discriminacao, c.descricao_item ? item.Descricao : "") << i;
    }
    // Searches the written RPS for each fragment and prints the whole RPS when one is missing.
    for (const std::string& texto : c.no_rps)
      EXPECT_NE(rps.find(texto), std::string::npos) << texto << "\n" << rps;

    // Two layouts stop here: their RPS is checked, but no lot is sent.
    if (!c.enviado) continue;
    // The component's send of the built note: the lot posted carries it.
    std::string falha;
    // Sends the lot under the number the builder left in the collection.
    try {
      componente_->Enviar(Notas().NumeroLote, false);
    } catch (const std::exception& e) {
      // The recorded answer is no receipt; what was posted is what counts.
      falha = e.what();
    }
    // Decoded first, so fragments that sit as markup inside an escaped envelope still match.
    const std::string enviado = Enviado();
    // An empty record means nothing was posted; the caught exception's text, if any, shows why.
    ASSERT_FALSE(enviado.empty()) << falha;
    for (const std::string& texto : c.no_rps)
      EXPECT_NE(enviado.find(texto), std::string::npos) << texto << "\n" << enviado;
  }
}

// Rows 2005 (a discount of 5.00) and 2006 (12.50 of retained ISS).
TEST_F(MontaNFSeLeiauteTest, AValueTheLayoutHasNoPlaceForRefusesTheIssue) {
  // Rows 2005 and 2006 go through layouts with and without a place for the discount or the
  // retained amount. A refusal must name the row, the layout and the amount, written with a
  // decimal comma.
  struct Case {
    const char* name;
    const char* provedor;
    int64_t numero;
    const char* erro;    // empty: built and written
    const char* no_rps;  // what the RPS holds when written
  };
  // The per-item retained element splits 12.50 by item value: 600.00 of 1000.00 gives 7.50, which
  // is the first item's share.
  const Case cases[] = {
      {"abrasf1_discount", "CIGA", 2005, "",
       "<DescontoIncondicionado>5.00</DescontoIncondicionado>"},
      {"nfsebrasil_discount", "NFSeBrasil", 2005, "",
       "<DescontoIncondicionado>5.00</DescontoIncondicionado>"},
      {"ipm_discount", "IPM", 2005, "", "<valor_desconto>5,00</valor_desconto>"},
      {"sp_discount", "SP", 2005,
       "Nota 2005: o leiaute SP não tem onde informar o desconto incondicionado de 5,00; a nota "
       "não foi enviada",
       ""},
      {"issdsf_discount", "IssDSF", 2005,
       "Nota 2005: o leiaute ISSDSF não tem onde informar o desconto incondicionado de 5,00; a "
       "nota não foi enviada",
       ""},
      {"el_discount", "EL", 2005,
       "Nota 2005: o leiaute EL não tem onde informar o desconto incondicionado de 5,00; a nota "
       "não foi enviada",
       ""},
      {"smarapd_discount", "Smarapd", 2005,
       "Nota 2005: o leiaute SMARAPD não tem onde informar o desconto incondicionado de 5,00; a "
       "nota não foi enviada",
       ""},
      {"conam_discount", "CONAM", 2005,
       "Nota 2005: o leiaute CONAM não tem onde informar o desconto incondicionado de 5,00; a "
       "nota não foi enviada",
       ""},
      {"abrasf1_retained_iss", "CIGA", 2006, "", "<ValorIssRetido>12.50</ValorIssRetido>"},
      {"conam_retained_iss", "CONAM", 2006, "", "<VlIssRet>12,50</VlIssRet>"},
      {"ipm_retained_iss", "IPM", 2006, "", "<valor_issrf>7,50</valor_issrf>"},
      // Only a flag tells the ISS retained: the note's, not another amount.
      {"nfsebrasil_retained_iss", "NFSeBrasil", 2006,
       "Nota 2006: o leiaute NFSeBrasil só informa o ISS retido como o ISS da nota (50,00), não "
       "o ISS retido de 12,50; a nota não foi enviada",
       ""},
      {"sp_retained_iss", "SP", 2006,
       "Nota 2006: o leiaute SP só informa o ISS retido como o ISS da nota (50,00), não o ISS "
       "retido de 12,50; a nota não foi enviada",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provedor(c.provedor);
    std::string erro;
    // erro stays empty on success, so comparing it with an empty expectation also checks that
    // nothing was refused.
    const std::string rps = Montar(c.numero, erro);
    EXPECT_EQ(erro, c.erro);
    // The RPS is searched only in cases that build.
    if (*c.no_rps) {
      EXPECT_NE(rps.find(c.no_rps), std::string::npos) << rps;
    }
  }
}

// The office's rate is checked as the layout's RPS states it: places a
// percentage of two places or a fraction of four cannot hold refuse the
// issue before the lot counter moves or a note is added.
TEST_F(MontaNFSeLeiauteTest, ARateTheLayoutCannotStateRefusesTheIssue) {
  // Checks the rate against the places the layout states. 2.795 % fits four places as a
  // percentage, but not two, and not four as the fraction 0.02795.
  struct Case {
    const char* name;
    const char* provedor;
    const char* cidade;
    double perc_iss;
    const char* erro;  // empty: built with the row's ISS at that rate
    const char* iss;
  };
  // Worked: 1000.00 × 2.795 % = 27.95 and 1000.00 × 2.79 % = 27.90. The Curitiba case on SP builds
  // row 2005 at a rate that fits, so the discount refusal is expected instead.
  const Case cases[] = {
      {"abrasf_four_places", "CIGA", "MIRASSOL", 2.795, "", "27.9500"},
      {"sp_fraction_of_four", "SP", "MIRASSOL", 2.79, "", "27.9000"},
      {"ipm_two_places", "IPM", "MIRASSOL", 2.795,
       "Alíquota de ISS de 2,795% não cabe no RPS, cujo layout a informa com 2 casas decimais", ""},
      {"nfsebrasil_two_places", "NFSeBrasil", "MIRASSOL", 2.795,
       "Alíquota de ISS de 2,795% não cabe no RPS, cujo layout a informa com 2 casas decimais", ""},
      {"sp_fraction_refused", "SP", "MIRASSOL", 2.795,
       "Alíquota de ISS de 2,795% não cabe no RPS, cujo layout a informa como fração (0,02795) "
       "com 4 casas decimais",
       ""},
      {"curitiba_discount_on_sp", "SP", "CURITIBA", 2.79,
       "Nota 2005: o leiaute SP não tem onde informar o desconto incondicionado de 5,00; a nota "
       "não foi enviada",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provedor(c.provedor);
    Escritorio(c.cidade, c.perc_iss, "");
    // The one case that needs the row with a discount is picked out by name.
    const int64_t numero = std::string(c.name) == "curitiba_discount_on_sp" ? 2005 : 123;
    std::string erro;
    Montar(numero, erro);
    EXPECT_EQ(erro, c.erro);
    // The counter is checked for builds too. With a MIRASSOL office no build moves it, and the
    // Curitiba case is refused while the counter is still at 41.
    EXPECT_EQ(NumLote(), 41);
    // A refusal leaves the component's collection empty; only built cases go on to the ISS check.
    if (*c.erro) {
      EXPECT_EQ(Notas().Count(), 0);
      continue;
    }
    EXPECT_EQ(Dinheiro(Notas()[0].NFSe().Servico.Valores.ValorIss), c.iss);
  }
}

// Every text of the elements `tag` in `xml`, in order.
std::vector<std::string> Valores(const std::string& xml, const std::string& tag) {
  // Matches only the bare element, with no prefix or attributes. It takes the text up to the next
  // closing tag of the same name, so an element that holds children comes back with their markup.
  std::vector<std::string> valores;
  const std::string abre = "<" + tag + ">", fecha = "</" + tag + ">";
  // Each search restarts one character after the previous match, so every occurrence is listed in
  // document order.
  for (size_t i = xml.find(abre); i != std::string::npos; i = xml.find(abre, i + 1)) {
    const size_t inicio = i + abre.size();
    valores.push_back(xml.substr(inicio, xml.find(fecha, inicio) - inicio));
  }
  return valores;
}

// IPM cancels by sending the note again, flagged "C": row 300's
// cancellation, as the component posts it, carries what the send of the
// same row carries, field by field.
TEST_F(MontaNFSeLeiauteTest, IpmCancellationCarriesTheRowAsItsSend) {
  // Row 300's cancellation must repeat, tag by tag and in the same order, the texts of the send's
  // RPS.
  struct Case {
    const char* tag;
    std::vector<std::string> valores;  // in the send and in the cancellation
  };
  const Case cases[] = {
      {"data_emissao_recibo_provisorio", {"31/10/2026"}},
      {"hora_emissao_recibo_provisorio", {"14:30:05"}},
      {"valor_total", {"1000,00"}},
      // The issuer's, then the taker's.
      {"cidade", {"3543402", "3550308"}},
      {"tributa_municipio_prestador", {"1", "1"}},
      {"codigo_local_prestacao_servico", {"3543402", "3543402"}},
      {"aliquota_item_lista_servico", {"5,00", "5,00"}},
      {"valor_tributavel", {"600,00", "400,00"}},
      {"descritivo", {"Honorarios contabeis de outubro", "Assessoria tecnica"}},
      {"nome_razao_social", {"Padaria Sao Joao Ltda"}},
  };
  // Provedor clears the record and Montar only writes XML, so whatever is recorded afterwards
  // comes from the cancellation.
  Provedor("IPM");
  std::string erro;
  // The send's RPS, written from the built note.
  const std::string envio = Montar(300, erro);
  ASSERT_EQ(erro, "");
  // Emptied so that the cancellation build is the only note in the collection.
  Notas().Clear();
  // Called directly because the fixture's Montar overload always builds a send.
  montaNFSe(*modulo_, 300, true, kCampos, pasta_programa_, Notas());
  try {
    // Whatever the call throws on the recorded answer is ignored.
    componente_->CancelarNFSe("1", "2026000000045", "Serviço cobrado em duplicidade", "");
  } catch (const std::exception&) {
    // The recorded answer is none; what was posted is what counts.
  }
  const std::string cancelamento = Enviado();
  // The flag C must be followed immediately by the number passed to CancelarNFSe.
  ASSERT_NE(cancelamento.find("<situacao>C</situacao><numero>2026000000045</numero>"),
            std::string::npos)
      << cancelamento;
  // Both texts must yield exactly the listed values, so an extra or missing element in either one
  // fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(Valores(envio, c.tag), c.valores) << envio;
    EXPECT_EQ(Valores(cancelamento, c.tag), c.valores) << cancelamento;
  }
}

// A cancellation names an invoice already issued: no layout refuses it for
// a value.
// Row 2009: 300.00 at 5 %, of which the taker retains the ISS of 15.00.
// Every writer's flag says retained beside the amount, where it has one.
TEST_F(MontaNFSeLeiauteTest, TheRetainedFlagAgreesWithTheAmount) {
  // Row 2009's retained 15.00 equals its ISS, 300.00 × 5 %, so every listed layout can state it;
  // each one must flag retention beside the amount.
  struct Case {
    const char* name;
    const char* provedor;
    std::vector<std::string> no_rps;
  };
  // The flag is spelled differently per layout (1, 2, SIM, S). The abrasf2 case states the amount
  // as ValorIss, because its retained ISS is the note's own.
  const Case cases[] = {
      {"abrasf1", "CIGA", {"<IssRetido>1</IssRetido>", "<ValorIssRetido>15.00</ValorIssRetido>"}},
      {"abrasf2_the_iss_itself",
       "Belford",
       {"<IssRetido>1</IssRetido><ResponsavelRetencao>1</ResponsavelRetencao>",
        "<ValorIss>15.00</ValorIss>"}},
      {"el", "EL", {"<IssRetido>2</IssRetido>", "<ValorIssRetido>15.00</ValorIssRetido>"}},
      {"conam", "CONAM", {"<RetFonte>SIM</RetFonte>", "<VlIssRet>15,00</VlIssRet>"}},
      {"equiplano", "Equiplano", {"<isIssRetido>1</isIssRetido>", "<vlIss>15.00</vlIss>"}},
      {"assessor_publico", "AssessorPublico", {"<RETIDO>S</RETIDO>", "<RETENCAO>15.00</RETENCAO>"}},
      {"webfisco",
       "WebFisco",
       {"<ret>SIM</ret>", "<issret xsi:type=\"xsd:string\">15.00</issret>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provedor(c.provedor);
    std::string erro;
    const std::string rps = Montar(2009, erro);
    ASSERT_EQ(erro, "");
    // The note itself marks retention in every case; each writer turns that into its own flag.
    EXPECT_EQ(Notas()[0].NFSe().Servico.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
    for (const std::string& texto : c.no_rps)
      EXPECT_NE(rps.find(texto), std::string::npos) << texto << "\n" << rps;
  }
}

// Where the layout states a retained ISS only as a flag on the note's ISS,
// a retained amount other than that ISS cannot be stated; where it has no
// flag, none at all. Refused before the lot counter moves.
TEST_F(MontaNFSeLeiauteTest, ARetainedIssTheLayoutCannotStateRefusesTheIssue) {
  // The office is in Curitiba with counter 41 throughout. The refusal must come before the counter
  // is advanced, and no note may remain.
  struct Case {
    const char* name;
    const char* provedor;
    int64_t numero;
    const char* erro;
  };
  // Row 2006's 12.50 is not its ISS of 50.00 (1000.00 × 5 %), so flag-only layouts refuse it. Row
  // 2009's 15.00 is its ISS, yet layouts with no flag refuse even that.
  const Case cases[] = {
      {"abrasf2_other_than_the_iss", "Belford", 2006,
       "Nota 2006: o leiaute ABRASF 2 só informa o ISS retido como o ISS da nota (50,00), não o "
       "ISS retido de 12,50; a nota não foi enviada"},
      {"abrasf2_without_the_flag", "Goiania", 2009,
       "Nota 2009: o leiaute ABRASF 2 não tem onde informar o ISS retido de 15,00; a nota não foi "
       "enviada"},
      {"sigep_without_the_flag", "Sigep", 2009,
       "Nota 2009: o leiaute ABRASF 2 não tem onde informar o ISS retido de 15,00; a nota não foi "
       "enviada"},
      {"sp_other_than_the_iss", "SP", 2006,
       "Nota 2006: o leiaute SP só informa o ISS retido como o ISS da nota (50,00), não o ISS "
       "retido de 12,50; a nota não foi enviada"},
      {"issdsf_other_than_the_iss", "IssDSF", 2006,
       "Nota 2006: o leiaute ISSDSF só informa o ISS retido como o ISS da nota (50,00), não o "
       "ISS retido de 12,50; a nota não foi enviada"},
      {"smarapd_other_than_the_iss", "Smarapd", 2006,
       "Nota 2006: o leiaute SMARAPD só informa o ISS retido como o ISS da nota (50,00), não o "
       "ISS retido de 12,50; a nota não foi enviada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provedor(c.provedor);
    Escritorio("CURITIBA", 5, "");
    std::string erro;
    Montar(c.numero, erro);
    EXPECT_EQ(erro, c.erro);
    EXPECT_EQ(NumLote(), 41);
    EXPECT_EQ(Notas().Count(), 0);
  }
}

// Amounts of columns of more places (NUMERIC(15,3), DOUBLE) go as the RPS
// states them, to the cent, before the base, the ISS and the net are
// worked out from them: the RPS adds up.
TEST_F(MontaNFSeLeiauteTest, AmountsOfMorePlacesAreTakenToTheCent) {
  // Checks that amounts from columns with more places are stated to the cent, so the base, ISS and
  // net written to the RPS add up.
  struct Case {
    const char* name;
    const char* tipo;  // of the row's and the receivables' amount columns
    double total_bruto, desconto, iss_retido, valor_item;
    const char* servicos;
    const char* desconto_nota;
    const char* base;
    const char* iss;
    const char* liquido;
    const char* item;
    std::vector<std::string> no_rps;
  };
  // Worked: 10.095 becomes 10.10, and its ISS 10.10 × 5 % = 0.505 becomes 0.51. A discount of
  // 0.105 becomes 0.11, giving base 99.89 and ISS 4.9945 → 4.99. A retained 5.005 becomes 5.01,
  // giving net 100.00 − 5.01 = 94.99. Below half a cent, 0.004 becomes zero and the ISS is not
  // flagged retained.
  const Case cases[] = {
      {"services_numeric_15_3",
       "numeric(15,3)",
       10.095,
       0,
       0,
       600.005,
       "10.1000",
       "0.0000",
       "10.1000",
       "0.5100",
       "10.1000",
       "600.0100",
       {"<ValorServicos>10.10</ValorServicos>", "<ValorIss>0.51</ValorIss>",
        "<BaseCalculo>10.10</BaseCalculo>"}},
      {"services_double",
       "double precision",
       10.095,
       0,
       0,
       600.005,
       "10.1000",
       "0.0000",
       "10.1000",
       "0.5100",
       "10.1000",
       "600.0100",
       {"<ValorServicos>10.10</ValorServicos>", "<ValorIss>0.51</ValorIss>",
        "<BaseCalculo>10.10</BaseCalculo>"}},
      {"discount_numeric_15_3",
       "numeric(15,3)",
       100,
       0.105,
       0,
       600,
       "100.0000",
       "0.1100",
       "99.8900",
       "4.9900",
       "99.8900",
       "600.0000",
       {"<DescontoIncondicionado>0.11</DescontoIncondicionado>", "<BaseCalculo>99.89</BaseCalculo>",
        "<ValorIss>4.99</ValorIss>"}},
      {"discount_double",
       "double precision",
       100,
       0.105,
       0,
       600,
       "100.0000",
       "0.1100",
       "99.8900",
       "4.9900",
       "99.8900",
       "600.0000",
       {"<DescontoIncondicionado>0.11</DescontoIncondicionado>", "<BaseCalculo>99.89</BaseCalculo>",
        "<ValorIss>4.99</ValorIss>"}},
      {"retained_double",
       "double precision",
       100,
       0,
       5.005,
       600,
       "100.0000",
       "0.0000",
       "100.0000",
       "5.0000",
       "94.9900",
       "600.0000",
       {"<ValorIssRetido>5.01</ValorIssRetido>", "<ValorLiquidoNfse>94.99</ValorLiquidoNfse>"}},
      {"below_half_a_cent_is_none",
       "numeric(15,3)",
       100,
       0.004,
       0.004,
       600,
       "100.0000",
       "0.0000",
       "100.0000",
       "5.0000",
       "100.0000",
       "600.0000",
       {"<BaseCalculo>100.00</BaseCalculo>", "<IssRetido>2</IssRetido>"}},
  };
  // Alias of the office connection, used for the schema changes below.
  platform::firebird::Connection& c = modulo_->cntPelnar();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Dropping and re-adding each amount column changes its type and clears its values. The update
    // below then writes row 123 again, while other rows keep NULLs in these columns.
    for (const char* coluna : {"TOTAL_BRUTO", "DESCONTO", "ISS_RETIDO"}) {
      c.Execute(std::string("alter table NFSE drop ") + coluna);
      c.Execute(std::string("alter table NFSE add ") + coluna + " " + k.tipo);
    }
    // The receivable values change type too, so an item amount such as 600.005 reaches the builder
    // with its third place.
    c.Execute("alter table RECEITAS_RECEBER drop VALOR");
    c.Execute(std::string("alter table RECEITAS_RECEBER add VALOR ") + k.tipo);
    // The federal retentions out of the net: only these amounts in it.
    c.Execute(
        "update NFSE set TOTAL_BRUTO = ?, DESCONTO = ?, ISS_RETIDO = ?, PIS = 0, COFINS = 0, "
        "IRRF = 0, CSL = 0 where NUMERONF = 123",
        {k.total_bruto, k.desconto, k.iss_retido});
    // Receivable 1 is the one expected back as the first item, for example 600.005 stated as
    // 600.01.
    c.Execute("update RECEITAS_RECEBER set VALOR = ? where ID = 1", {k.valor_item});
    // Configured after the schema change, on every pass; this writer produces the ValorServicos,
    // BaseCalculo and ValorIss elements the fragments look for.
    Provedor("CIGA");
    std::string erro;
    const std::string rps = Montar(123, erro);
    ASSERT_EQ(erro, "");
    const TNFSe& n = Notas()[0].NFSe();
    const TValores& v = n.Servico.Valores;
    EXPECT_EQ(Dinheiro(v.ValorServicos), k.servicos);
    EXPECT_EQ(Dinheiro(v.DescontoIncondicionado), k.desconto_nota);
    EXPECT_EQ(Dinheiro(v.BaseCalculo), k.base);
    EXPECT_EQ(Dinheiro(v.ValorIss), k.iss);
    EXPECT_EQ(Dinheiro(v.ValorLiquidoNfse), k.liquido);
    ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
    EXPECT_EQ(Dinheiro(n.Servico.ItemServico[0].ValorUnitario), k.item);
    for (const std::string& texto : k.no_rps)
      EXPECT_NE(rps.find(texto), std::string::npos) << texto << "\n" << rps;
  }
}

// A cancellation sends no values, so no layout refuses it for one.
TEST_F(MontaNFSeLeiauteTest, ACancellationIsNotRefusedForAValue) {
  // Rows whose sends are refused by SP and by a flag-only layout are built here as cancellations
  // without throwing.
  struct Case {
    const char* name;
    const char* provedor;
    int64_t numero;
  };
  const Case cases[] = {{"sp_discount", "SP", 2005},
                        {"nfsebrasil_retained_iss", "NFSeBrasil", 2006}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provedor(c.provedor);
    Notas().Clear();
    EXPECT_NO_THROW(montaNFSe(*modulo_, c.numero, true, kCampos, pasta_programa_, Notas()));
  }
}

// How a layout's RPS names the values of a row, for reading them back: the
// element of each value (empty: the RPS has none) and, for the rate, whether
// it is a fraction.
struct ElementosDoRps {
  // Names are compared against the element's tag alone, since Elementos accepts any namespace
  // prefix.
  const char* servicos;
  const char* base;
  const char* aliquota;
  // When true, the rate element holds the percentage divided by 100, e.g. 0.0500 for 5 %.
  bool fracao;
  const char* iss;
  const char* desconto;
  const char* iss_retido;
  // The element holding each item's value; its texts are searched for every receivable amount.
  const char* item_valor;
  const char* item_aliquota;
  bool item_fracao;
  const char* item_iss;
  const char* item_descricao;
  // Non-empty means the layout writes the issuer's name, which must then appear as the whole text
  // of an element.
  const char* emitente;  // the issuer's name
  // The element that tells the ISS retained and its text then; each item's
  // share of the retained ISS.
  const char* retido = "";
  // When the row has a retained ISS, every occurrence of the retained element must read exactly
  // this text.
  const char* retido_sim = "";
  const char* item_iss_retido = "";
  // The elements of PIS, COFINS, IR and CSLL, on the note or on the items.
  std::array<const char*, 4> retencoes{"", "", "", ""};
  // Each item's base; the numbered places of the services ("val": val1,
  // val2, ...).
  const char* item_base = "";
  const char* servico_numerado = "";
  // The taker's document, never sent empty.
  const char* documento_tomador = "";
};

// clang-format off
constexpr ElementosDoRps kAbrasf{"ValorServicos", "BaseCalculo", "Aliquota", false, "ValorIss",
    "DescontoIncondicionado", "ValorIssRetido", "", "", false, "", "", "", "IssRetido", "1", "", {"ValorPis", "ValorCofins", "ValorIr", "ValorCsll"}};
// Same elements as kAbrasf, except that the rate is read as a fraction.
constexpr ElementosDoRps kAbrasfFracao{"ValorServicos", "BaseCalculo", "Aliquota", true,
    "ValorIss", "DescontoIncondicionado", "ValorIssRetido", "", "", false, "", "", "", "IssRetido", "1", "", {"ValorPis", "ValorCofins", "ValorIr", "ValorCsll"}};
// These layouts write no BaseCalculo or ValorIssRetido on the note; retention is told by the flag
// alone.
constexpr ElementosDoRps kAbrasf2{"ValorServicos", "", "Aliquota", false, "ValorIss",
    "DescontoIncondicionado", "", "", "", false, "", "", "", "IssRetido", "1", "", {"ValorPis", "ValorCofins", "ValorIr", "ValorCsll"}};
// Like kAbrasf2, but without an ISS element to check.
constexpr ElementosDoRps kAbrasf2SemIss{"ValorServicos", "", "Aliquota", false, "",
    "DescontoIncondicionado", "", "", "", false, "", "", "", "IssRetido", "1", "", {"ValorPis", "ValorCofins", "ValorIr", "ValorCsll"}};
constexpr ElementosDoRps kNFSeBrasil{"ValorServicos", "", "Aliquota", false, "ValorIss",
    "DescontoIncondicionado", "", "", "", false, "", "", "", "IssRetido", "1", "", {"ValorPis", "ValorCofins", "ValorIr", "ValorCsll"}};
// Amounts sit only on the items: their value, rate, ISS, description and base.
constexpr ElementosDoRps kAbrasf2Itens{"", "", "", false, "", "", "",
    "ValorServicos", "Aliquota", false, "ValorIss", "Discriminacao", "", "IssRetido", "1", "", {"ValorPis", "ValorCofins", "ValorIr", "ValorCsll"}, "BaseCalculo"};
// The retention flag reads R, and the issuer's name element is checked.
constexpr ElementosDoRps kIssDsf{"", "", "AliquotaAtividade", false, "", "", "", "ValorTotal",
    "", false, "", "DiscriminacaoServico", "RazaoSocialPrestador", "TipoRecolhimento", "R", "", {"ValorPIS", "ValorCOFINS", "ValorIR", "ValorCSLL"}};
// The rate is a fraction, and the retention flag text is true.
constexpr ElementosDoRps kSp{"ValorServicos", "", "AliquotaServicos", true, "", "", "", "", "",
    false, "", "", "", "ISSRetido", "true", "", {"ValorPIS", "ValorCOFINS", "ValorIR", "ValorCSLL"}};
// There is no retention flag, so only the amount elements are checked.
constexpr ElementosDoRps kEquiplano{"vlTotalRps", "", "vlAliquota", false, "", "", "vlIss",
    "vlServico", "", false, "vlIssServico", "dsDiscriminacaoServico", "", "", "", "", {"vlPis", "vlCofins", "vlIrrf", "vlCsll"}};
constexpr ElementosDoRps kAgili{"ValorServicos", "ValorBaseCalculoISSQN", "AliquotaISSQN", false,
    "ValorISSQNCalculado", "ValorDescontos", "", "ValorServico", "", false, "", "Discriminacao",
    ""};
// The item rate is read as a fraction.
constexpr ElementosDoRps kEl{"ValorServicos", "", "", false, "ValorIss", "", "ValorIssRetido",
    "ValorServico", "Aliquota", true, "ValorIssqn", "Descricao", "RazaoSocial", "", "", "", {"ValorPis", "ValorCofins", "ValorIr", "ValorCsll"}};
constexpr ElementosDoRps kEGoverne{"Valor", "", "Aliquota", false, "", "", "", "", "", false, "",
    "", ""};
// vServ names both the note's value and the items' values, so a search for either finds both.
constexpr ElementosDoRps kInfisc{"vServ", "vBCISS", "", false, "vISS", "vDesc", "vSTISS", "vServ",
    "pISS", false, "vISS", "xServ", "xNome"};
constexpr ElementosDoRps kConam{"VlNFS", "VlBasCalc", "AlqIss", false, "VlIss", "", "VlIssRet", "", "",
    false, "", "", ""};
constexpr ElementosDoRps kGoverna{"", "", "PerAlq", false, "", "", "", "VlrUnt", "", false, "",
    "DesSvc", "", "", "", "", {"VlrPIS", "VlrCofins", "VlrIR", "VlrCSLL"}};
constexpr ElementosDoRps kSmarapd{"", "", "", false, "", "", "", "valorunitario", "aliquota", false,
    "", "descricao", "", "impostoretido", "True", "", {"pis", "cofins", "irrf", "csll"}};
// The only description here with a per-item retained-ISS element and with a taker-document
// element; item bases are checked too.
constexpr ElementosDoRps kIpm{"valor_total", "", "", false, "", "valor_desconto", "",
    "unidade_valor_unitario", "aliquota_item_lista_servico", false, "", "descritivo", "", "", "", "valor_issrf", {"valor_pis", "valor_cofins", "valor_ir", "valor_contribuicao_social"}, "valor_tributavel", "",
    "cpfcnpj"};
constexpr ElementosDoRps kAssessor{"", "", "ALIQUOTAAPLICADA", false, "", "", "RETENCAO",
    "VALORUNIT", "", false, "", "DESCRICAO", ""};
// Services are numbered from val1, so servico_numerado checks each receivable in its own place.
constexpr ElementosDoRps kWebFisco{"val", "", "aliq1", false, "iss", "desci", "issret", "", "",
    false, "", "txt", "", "ret", "SIM", "", {"pis", "cofins", "irrf", "csll"}, "", "val"};
constexpr ElementosDoRps kLencois{"ValorTotal", "", "Aliquota", false, "", "", "", "", "", false,
    "", "Descricao", "", "", "", "", {"RetencaoPIS", "RetencaoCOFINS", "RetencaoIRRF", "RetencaoCSLL"}};
// Marks providers without a writer. It is compared by address, so a case must refer to this
// object, not to a copy.
constexpr ElementosDoRps kSemEscritor{"", "", "", false, "", "", "", "", "", false, "", "", ""};
// clang-format on

// The texts of every element `tag` of `xml`, whatever its prefix and
// attributes.
std::vector<std::string> Elementos(const std::string& xml, const std::string& tag) {
  std::vector<std::string> textos;
  // An empty name means the layout has no such element, so nothing is found.
  if (tag.empty()) return textos;
  // Allows a prefix and attributes, but needs whitespace or > right after the name, so ValorIss
  // does not match ValorIssRetido. A self-closing element is not matched, and an element with
  // children yields an empty text.
  const std::regex elemento("<(?:\\w+:)?" + tag + "(?:\\s[^>]*)?>([^<]*)<");
  // Collects the first capture group of each match, in document order.
  for (auto i = std::sregex_iterator(xml.begin(), xml.end(), elemento); i != std::sregex_iterator();
       ++i)
    textos.push_back((*i)[1]);
  return textos;
}

// An amount as the RPS writes it, with a point or a comma and up to six
// places.
Currency Quantia(std::string texto) {
  // Commas become points, so both decimal styles parse the same way.
  texto = ReplaceAll(texto, ",", ".");
  const size_t ponto = texto.find('.');
  // Drops trailing zeros past the fourth place only: "1.500000" becomes "1.5000", while "1.23456"
  // keeps its fifth digit.
  while (ponto != std::string::npos && texto.size() > ponto + 5 && texto.back() == '0')
    texto.pop_back();
  return Currency::Parse(texto);
}

// The amounts of every element `tag` of `rps`, for `itens` items of a note
// of `total`, add up: one element (the note's) holds the total; as many as
// the items (their shares) add up to it; one more (the note's beside the
// items') holds it and the items add up to it. A layout without the element
// states nothing.
void Somam(const std::string& rps, const char* tag, size_t itens, Currency total) {
  // No element name: the layout has nowhere to state the amount, so nothing is checked.
  if (!*tag) return;
  const std::vector<std::string> textos = Elementos(rps, tag);
  // A named element that the RPS never writes is also accepted here; it is tem() that requires
  // presence.
  if (textos.empty()) return;
  std::vector<Currency> quantias;
  for (const std::string& t : textos) quantias.push_back(Quantia(t));
  Currency soma;
  for (Currency q : quantias) soma = soma + q;
  // The failure message shows the tag, the number of elements found, the expected total and the
  // whole RPS.
  const std::string de = std::string(tag) + " (" + std::to_string(quantias.size()) + ") " +
                         total.Format(2) + "\n" + rps;
  // One element is read as the note's own. With a single item this branch also covers the item,
  // because it is tested first.
  if (quantias.size() == 1) {
    EXPECT_EQ(quantias[0].Format(2), total.Format(2)) << de;
  } else if (quantias.size() == itens) {
    // As many elements as items: the shares must add up to the total, e.g. 600.00 + 400.00 =
    // 1000.00, or three times 33.33 = 99.99.
    EXPECT_EQ(soma.Format(2), total.Format(2)) << de;
  } else if (quantias.size() == itens + 1) {
    // One extra element: one of them must equal the total, and all of them together twice it, e.g.
    // 1000.00 + 600.00 + 400.00 = 2000.00.
    EXPECT_NE(std::find(quantias.begin(), quantias.end(), total), quantias.end()) << de;
    EXPECT_EQ(soma.Format(2), (total + total).Format(2)) << de;
  } else {
    // Any other count cannot be split between the note and its items.
    ADD_FAILURE() << de;
  }
}

// Every provider of the program's list, run through its own writer with the
// office's rows: row 123 (two receivables, 600.00 and 400.00, at 5 %, with
// PIS, COFINS, IR and CSLL retained), 2005 (a discount of 5.00), 2006 (12.50
// of retained ISS), 2010 (the whole ISS retained), 711 (a taker with a name
// only), 712 (a foreign taker), 2013 (three receivables of 33.33 and
// retentions that do not divide evenly), 2014 (four receivables) and row 123
// at a rate of three places. Each value the RPS states is the row's, the
// items' shares adding up to the note's, or the issue is refused naming
// it, before the lot counter moves.
TEST_F(MontaNFSeLeiauteTest, EveryProviderStatesTheRowsOrRefuses) {
  // Extra registry clients: 11 and 12 with a name but no document, 13 and 14 with a company
  // document.
  platform::firebird::Connection cadastro;
  cadastro.Open(test::TestParams(dbs_.cadastro));
  test::RunScript(cadastro, R"(
    insert into EMPRESA (EMPRESA, NOME, ENDERECO, COD_MUN_IBGE, UF)
      values (11, 'Maria da Silva', 'Rua Um', '3550308', 'SP');
    insert into EMPRESA (EMPRESA, NOME, ENDERECO, COD_MUN_IBGE, UF)
      values (12, 'Acme Corporation', '5th Avenue', '9999999', 'EX');
    insert into EMPRESA (EMPRESA, CNPJ, NOME, ENDERECO, COD_MUN_IBGE, UF)
      values (13, '11.444.777/0001-61', 'Loja Tres Irmas', 'Rua Tres', '3550308', 'SP');
    insert into EMPRESA (EMPRESA, CNPJ, NOME, ENDERECO, COD_MUN_IBGE, UF)
      values (14, '11.444.777/0001-61', 'Loja Quatro Cantos', 'Rua Quatro', '3550308', 'SP');
  )");
  // Row 2010 retains 50.00, its whole ISS at 5 %.
  modulo_->cntPelnar().Execute(
      "insert into NFSE values (2010, 1, 10, 2026, 1000.00, 0, 0, 0, 0, 0, 50.00, 0, null, null)");
  // Rows 711 and 712 for clients 11 and 12, each given two receivables of 600 and 400, numbered
  // 122 to 125.
  for (int64_t cliente : {11, 12}) {
    modulo_->cntPelnar().Execute(
        "insert into NFSE (NUMERONF, CLIENTE, MES, ANO, TOTAL_BRUTO) values (?, ?, 10, 2026, "
        "1000.00)",
        {700 + cliente, cliente});
    for (int64_t i : {0, 1})
      modulo_->cntPelnar().Execute(
          "insert into RECEITAS_RECEBER values (?, ?, 10, 2026, 'CONT', ?, ?, 'A')",
          {100 + cliente * 2 + i, cliente, std::string(i ? "Assessoria" : "Honorarios"),
           Currency::FromInt(i ? 400 : 600)});
  }
  // Row 2013 totals 99.99 over three receivables of 33.33, with small retentions that do not
  // divide evenly among three items.
  modulo_->cntPelnar().Execute(
      "insert into NFSE values (2013, 13, 10, 2026, 99.99, 1.00, 0.05, 0.02, 0.01, 0.04, 0, 0, "
      "null, null)");
  modulo_->cntPelnar().Execute(
      "insert into NFSE values (2014, 14, 10, 2026, 1000.00, 0, 0, 0, 0, 0, 0, 0, null, null)");
  for (int64_t i : {0, 1, 2})
    modulo_->cntPelnar().Execute(
        "insert into RECEITAS_RECEBER values (?, 13, 10, 2026, 'CONT', ?, 33.33, 'A')",
        {200 + i, "Servico " + std::to_string(i + 1)});
  for (int64_t i : {0, 1, 2, 3})
    modulo_->cntPelnar().Execute(
        "insert into RECEITAS_RECEBER values (?, 14, 10, 2026, 'CONT', ?, 250.00, 'A')",
        {210 + i, "Parte " + std::to_string(i + 1)});

  struct Case {
    const char* provedor;
    // Holds a reference to one of the constexpr descriptions, so the address comparisons with
    // kSemEscritor and kEGoverne work.
    const ElementosDoRps& rps;
  };
  // clang-format off
  const Case cases[] = {
      {"Tiplan", kAbrasf}, {"ISSNet", kAbrasf}, {"WebISS", kAbrasf}, {"Ginfes", kAbrasfFracao},
      {"Prodemge", kAbrasf}, {"Abaco", kAbrasfFracao}, {"Betha", kAbrasf}, {"ISSIntel", kAbrasf},
      {"GovBR", kAbrasf}, {"Recife", kAbrasf}, {"SimplISS", kAbrasf}, {"Thema", kAbrasfFracao},
      {"RJ", kAbrasfFracao}, {"Publica", kAbrasfFracao}, {"FISSLEX", kAbrasf},
      {"ISSCuritiba", kAbrasf}, {"BHISS", kAbrasfFracao}, {"Natal", kAbrasf}, {"SpeedGov", kAbrasf},
      {"Pronim", kAbrasf}, {"Actcon", kAbrasf}, {"Salvador", kAbrasf}, {"DBSeller", kAbrasf},
      {"Lexsom", kAbrasf}, {"ABRASFv1", kAbrasf}, {"NFSeBrasil", kNFSeBrasil}, {"Tinus", kAbrasf},
      {"SJP", kAbrasf}, {"CIGA", kAbrasf}, {"MetropolisWeb", kAbrasf}, {"SilTecnologia", kAbrasf},
      {"DSFSJC", kAbrasf}, {"geNFe", kAbrasf},
      {"WebISSv2", kAbrasf2}, {"fintelISS", kAbrasf2Itens}, {"Digifred", kAbrasf2},
      {"Saatri", kAbrasf2}, {"Goiania", kAbrasf2SemIss}, {"ISSDigital", kAbrasf2}, {"ISSe", kAbrasf2},
      {"4R", kAbrasf2}, {"GovDigital", kAbrasf2}, {"Fiorilli", kAbrasf2}, {"Coplan", kAbrasf2},
      {"Prodata", kAbrasf2SemIss}, {"Virtual", kAbrasf2}, {"PVH", kAbrasf2}, {"Link3", kAbrasf2},
      {"Vitoria", kAbrasf2}, {"Mitra", kAbrasf2}, {"Tecnos", kAbrasf2}, {"SisPMJP", kAbrasf2},
      {"SystemPro", kAbrasf2Itens}, {"ABRASFv2", kAbrasf2}, {"EReceita", kAbrasf2},
      {"NEAInformatica", kAbrasf2}, {"NotaInteligente", kAbrasf2}, {"Pronimv2", kAbrasf2},
      {"ABase", kAbrasf2}, {"VersaTecnologia", kAbrasf2}, {"Siam", kAbrasf2},
      {"Bethav2", kAbrasf2}, {"Actconv2", kAbrasf2}, {"Friburgo", kAbrasf2},
      {"SmarAPDABRASF", kAbrasf2}, {"Actconv201", kAbrasf2}, {"Actconv202", kAbrasf2},
      {"Sigep", kAbrasf2SemIss}, {"SafeWeb", kAbrasf2}, {"SH3", kAbrasf2}, {"SIAPNet", kAbrasf2},
      {"Belford", kAbrasf2}, {"ISSJoinville", kAbrasf2}, {"Asten", kAbrasf2}, {"ELv2", kAbrasf2},
      {"Tiplanv2", kAbrasf2}, {"Giss", kAbrasf2}, {"DeISS", kAbrasf2}, {"TcheInfov2", kAbrasf2},
      {"DataSmart", kAbrasf2}, {"Desenvolve", kAbrasf2}, {"Centi", kAbrasf2SemIss}, {"RLZ", kAbrasf2},
      {"SigCorp", kAbrasf2SemIss}, {"iiBrasilv2", kAbrasf2}, {"SimplISSv2", kAbrasf2},
      {"IssDSF", kIssDsf}, {"CTA", kIssDsf}, {"SP", kSp}, {"NotaBlu", kSp},
      {"Equiplano", kEquiplano}, {"Agili", kAgili}, {"Agiliv2", kAgili}, {"EL", kEl},
      {"EgoverneISS", kEGoverne}, {"Infisc", kInfisc}, {"Infisc-v11", kInfisc},
      {"CONAM", kConam}, {"Governa", kGoverna}, {"Smarapd", kSmarapd}, {"IPM", kIpm},
      {"AssessorPublico", kAssessor}, {"WEBFISCO", kWebFisco}, {"Lencois", kLencois},
      {"Prodam", kSemEscritor}, {"Betim", kSemEscritor}, {"Freire", kSemEscritor},
      {"Giap", kSemEscritor}, {"SigIss", kSemEscritor}, {"Elotech", kSemEscritor},
  };
  // clang-format on
  std::vector<bool> vistos(kEnumCount<TnfseProvedor>);
  // Index 0 stands for no provider and needs no case.
  vistos[0] = true;  // proNenhum: no provider
  // Maps each case's text to the provider enum; an unknown text fails. Every enumerator must be
  // reached, so adding a provider without a case here fails the test.
  for (const Case& c : cases) {
    bool ok = false;
    const TnfseProvedor provedor = TextoParaProvedor(ok, c.provedor);
    EXPECT_TRUE(ok) << c.provedor;
    vistos[Ordinal(provedor)] = true;
  }
  for (size_t i = 0; i < vistos.size(); ++i) EXPECT_TRUE(vistos[i]) << "provider " << i;

  // The rows: the rate, the amounts each element may hold, or the refusal's
  // words; the providers that must take the row.
  struct Linha {
    const char* name;
    int64_t numero;
    double perc_iss;
    // Text that a refusal of this row must contain; empty means any refusal fails.
    const char* recusa;  // what a refusal names
    const char* base;
    std::vector<const char*> iss;  // the note's and the items'
    std::vector<const char*> desconto;
    const char* iss_retido;
    const char* tomador;
    std::vector<const char*> itens;        // each item's value
    std::vector<const char*> bases_itens;  // each item's base
    std::array<const char*, 4> retencoes;  // PIS, COFINS, IR, CSLL
    // Providers that must build this row; a refusal by any of them fails.
    std::vector<std::string> vao = {};
  };
  // Item values for rows whose receivables are 600.00 and 400.00.
  const std::vector<const char*> k1000 = {"600.00", "400.00"};
  // Row 123's PIS 6.50, COFINS 30.00, IR 15.00 and CSLL 10.00, as in PlainRowBecomesTheNote.
  const std::array<const char*, 4> kRetencoes123 = {"6.50", "30.00", "15.00", "10.00"};
  // Zero retentions, so any retention element written must be zero, whether read singly or summed.
  const std::array<const char*, 4> kSemRetencoes = {"0", "0", "0", "0"};
  // The layouts that state a retained ISS only as the note's, and IPM per item.
  const std::vector<std::string> kRetidoComoIss = {"SP",      "NotaBlu", "IssDSF",    "CTA",
                                                   "Smarapd", "IPM",     "NFSeBrasil"};
  // Worked: at 5 % the ISS of 1000.00 is 50.00, split into 30.00 and 20.00 over the items. Row
  // 2005's base of 995.00 gives 49.75 as 29.75 + 20.00. At 2.795 %, 600.00 gives 16.77 and 400.00
  // gives 11.18, which add up to 27.95.
  const Linha linhas[] = {
      {"plain",
       123,
       5,
       "",
       "1000.00",
       {"50.00", "30.00", "20.00"},
       {},
       "",
       "Padaria Sao Joao Ltda",
       k1000,
       k1000,
       kRetencoes123,
       {"SystemPro", "WEBFISCO"}},
      {"discount",
       2005,
       5,
       "desconto incondicionado de 5,00",
       "995.00",
       {"49.75", "29.75", "20.00"},
       {"5.00"},
       "",
       "",
       k1000,
       {"595.00", "400.00"},
       kSemRetencoes,
       {"IPM"}},
      {"retained_iss",
       2006,
       5,
       "ISS retido de 12,50",
       "1000.00",
       {"50.00", "30.00", "20.00"},
       {},
       "12.50",
       "",
       k1000,
       k1000,
       kSemRetencoes,
       {"IPM"}},
      {"retained_iss_as_the_notes",
       2010,
       5,
       "ISS retido de 50,00",
       "1000.00",
       {"50.00", "30.00", "20.00"},
       {},
       "50.00",
       "",
       k1000,
       k1000,
       kSemRetencoes,
       kRetidoComoIss},
      {"name_only_taker",
       711,
       5,
       "tomador sem CPF nem CNPJ",
       "1000.00",
       {"50.00", "30.00", "20.00"},
       {},
       "",
       "Maria da Silva",
       k1000,
       k1000,
       kSemRetencoes},
      {"foreign_taker",
       712,
       5,
       "tomador sem CPF nem CNPJ",
       "1000.00",
       {"50.00", "30.00", "20.00"},
       {},
       "",
       "Acme Corporation",
       k1000,
       k1000,
       kSemRetencoes},
      {"uneven_cents",
       2013,
       5,
       "",
       "99.99",
       {"5.00"},
       {},
       "",
       "Loja Tres Irmas",
       {"33.33", "33.33", "33.33"},
       {"33.33", "33.33", "33.33"},
       {"1.00", "0.05", "0.01", "0.04"},
       {"SystemPro", "Infisc", "fintelISS", "EL"}},
      {"four_services",
       2014,
       5,
       "só tem lugar para 3 serviços, e a nota tem 4",
       "1000.00",
       {"50.00"},
       {},
       "",
       "Loja Quatro Cantos",
       {"250.00", "250.00", "250.00", "250.00"},
       {"250.00", "250.00", "250.00", "250.00"},
       kSemRetencoes},
      {"rate_of_three_places",
       123,
       2.795,
       "não cabe no RPS",
       "1000.00",
       {"27.95", "16.77", "11.18"},
       {},
       "",
       "",
       k1000,
       k1000,
       kRetencoes123},
  };
  // Always stated, by their layouts, retained or not.
  const std::vector<std::string> kResponsavelSempre = {"Prodata", "Virtual", "VersaTecnologia"};
  // True when the provider's name is in the list.
  auto contem = [](const std::vector<std::string>& lista, const char* nome) {
    return std::find(lista.begin(), lista.end(), nome) != lista.end();
  };
  // Rows form the outer loop and providers the inner one: the office rate is set once per row, and
  // each provider is configured afresh before its build.
  for (const Linha& l : linhas) {
    SCOPED_TRACE(l.name);
    Escritorio("MIRASSOL", l.perc_iss, "");
    // The office percentage, compared at four places against every stated rate.
    const Currency taxa = Currency::FromDouble(l.perc_iss);
    const size_t itens = l.itens.size();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.provedor);
      const ElementosDoRps& e = c.rps;
      Provedor(c.provedor);
      std::string erro;
      const std::string rps = Montar(l.numero, erro);
      // A provider without a writer must refuse every row with a message naming both the row and
      // the provider.
      if (&e == &kSemEscritor) {
        EXPECT_EQ(erro, "Nota " + std::to_string(l.numero) + ": o provedor " + c.provedor +
                            " não tem leiaute de RPS neste programa; a nota não foi enviada");
        continue;
      }
      // Any layout may refuse a row it cannot state, unless it is one of that row's vao providers.
      if (!erro.empty()) {
        // A refusal names the value; nothing was added, nor the counter moved.
        EXPECT_TRUE(*l.recusa && erro.find(l.recusa) != std::string::npos) << erro;
        EXPECT_FALSE(contem(l.vao, c.provedor)) << erro;
        EXPECT_EQ(Notas().Count(), 0);
        EXPECT_EQ(NumLote(), 41);
        continue;
      }
      // Passes if any element with this tag holds the amount. Parsed values are compared, so 50,00
      // and 50.0000 both match 50.00; a layout without the element is skipped.
      auto tem = [&](const char* tag, const char* valor) {
        if (!*tag) return;
        const std::vector<std::string> textos = Elementos(rps, tag);
        bool achou = false;
        for (const std::string& t : textos) achou = achou || Quantia(t) == Currency::Parse(valor);
        EXPECT_TRUE(achou) << tag << " " << valor << "\n" << rps;
      };
      // Adds up the listed amounts, starting from a zero Currency.
      auto soma = [](const std::vector<const char*>& valores) {
        Currency total;
        for (const char* v : valores) total = total + Currency::Parse(v);
        return total;
      };
      // The services element is checked against the receivables' sum written with a point: 600.00
      // + 400.00 gives "1000.00".
      tem(e.servicos, soma(l.itens).Format(2, '.').c_str());
      tem(e.base, l.base);
      // The rate in the element's own unit and places, and the ISS the base
      // at that stated rate.
      for (const char* tag : {e.aliquota, e.item_aliquota}) {
        // Fraction elements are scaled back by 100 through the raw value, so 0.0500 becomes 5.0000
        // before it is compared with the office rate.
        const bool fracao = tag == e.aliquota ? e.fracao : e.item_fracao;
        for (const std::string& t : Elementos(rps, tag))
          EXPECT_EQ((fracao ? Currency::FromRaw(Quantia(t).Raw() * 100) : Quantia(t)).Format(4),
                    taxa.Format(4))
              << tag << "\n"
              << rps;
      }
      // The note's ISS is the first entry, and the rest are the items' shares.
      tem(e.iss, l.iss[0]);
      for (size_t i = 1; i < l.iss.size(); ++i) tem(e.item_iss, l.iss[i]);
      // The items' ISS and bases add up to the note's.
      Somam(rps, e.item_iss, itens, Currency::Parse(l.iss[0]));
      Somam(rps, e.item_base, itens, Currency::Parse(l.base));
      // Each receivable amount and each item base must be found somewhere under its element.
      for (const char* v : l.itens) tem(e.item_valor, v);
      for (const char* v : l.bases_itens) tem(e.item_base, v);
      // Every service in its numbered place.
      for (size_t i = 0; *e.servico_numerado && i < itens; ++i)
        tem((e.servico_numerado + std::to_string(i + 1)).c_str(), l.itens[i]);
      for (const char* d : l.desconto) tem(e.desconto, d);
      // With a retained ISS, the test checks the amount, its per-item split where the layout has
      // one, and the flag text on every flag element.
      if (*l.iss_retido) {
        tem(e.iss_retido, l.iss_retido);
        Somam(rps, e.item_iss_retido, itens, Currency::Parse(l.iss_retido));
        if (*e.retido) {
          const std::vector<std::string> textos = Elementos(rps, e.retido);
          EXPECT_FALSE(textos.empty()) << rps;
          for (const std::string& t : textos) EXPECT_EQ(t, e.retido_sim) << e.retido;
        }
      } else {
        // Without a retained ISS, no per-item retained element may appear.
        EXPECT_TRUE(Elementos(rps, e.item_iss_retido).empty()) << rps;
        // Nor may any retention responsibility appear, except on layouts that always write it. The
        // search matches both opening and closing tags.
        if (!contem(kResponsavelSempre, c.provedor)) {
          EXPECT_EQ(rps.find("ResponsavelRetencao>"), std::string::npos) << rps;
        }
      }
      // A federal retention the row has is never stated as zero.
      for (size_t i = 0; i < e.retencoes.size(); ++i)
        Somam(rps, e.retencoes[i], itens, Currency::Parse(l.retencoes[i]));
      // Every item description element must hold non-blank text after trimming.
      if (*e.item_descricao) {
        const std::vector<std::string> textos = Elementos(rps, e.item_descricao);
        EXPECT_FALSE(textos.empty()) << rps;
        for (const std::string& t : textos) EXPECT_NE(Trim(t), "") << e.item_descricao;
      }
      // The issuer's name from kCampos must appear as the whole text of an element.
      if (*e.emitente) {
        EXPECT_NE(rps.find(">Escritorio Modelo Ltda<"), std::string::npos) << rps;
      }
      // The taker's name appears somewhere in the RPS, in the unaccented form the expectations
      // use.
      if (*l.tomador) {
        EXPECT_NE(rps.find(l.tomador), std::string::npos) << rps;
      }
      // The taker document element must be present, must not be self-closing, and must never be
      // empty. The self-closing form is checked separately because Elementos does not match it.
      if (*e.documento_tomador) {
        EXPECT_NE(rps.find("<" + std::string(e.documento_tomador) + ">"), std::string::npos) << rps;
        EXPECT_EQ(rps.find("<" + std::string(e.documento_tomador) + "/>"), std::string::npos)
            << rps;
        for (const std::string& t : Elementos(rps, e.documento_tomador)) EXPECT_NE(t, "") << rps;
      }
      // Its layout has no date.
      if (&e == &kEGoverne) continue;
      // Any of three spellings of the stopped clock's day counts: dashed year-month-day, slashed
      // day/month/year, or eight digits.
      EXPECT_TRUE(rps.find("2026-10-31") != std::string::npos ||
                  rps.find("31/10/2026") != std::string::npos ||
                  rps.find("20261031") != std::string::npos)
          << rps;
    }
  }
}

}  // namespace
}  // namespace vorn
