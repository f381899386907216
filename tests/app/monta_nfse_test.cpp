#include "app/monta_nfse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/dtm_bd.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "tests/support/firebird_test.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

class RelogioParado : public Clock {
 public:
  TDateTime Now() const override { return TDateTime::EncodeDateTime(2026, 10, 31, 14, 30, 5); }
};

const CamposEmitente kCampos{"3543402", "11222333000181", "5544332"};

std::string Dinheiro(Currency c) { return c.Format(4); }

class MontaNFSeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbs_ = test::MakeTestDatabases();
    pasta_programa_ = dbs_.folder + "/programa/";
    ForceDirectories(pasta_programa_);
    WriteFileBytes(dbs_.folder + "/config.txt", dbs_.cadastro + "\n" + dbs_.escritorio + "\n");
    modulo_ = std::make_unique<TdtmBD>(pasta_programa_, CredenciaisBD{"SYSDBA", "teste"});
    modulo_->DataModuleCreate();
    componente_ = TVornNFSe::Criar();
    notas_ = std::make_unique<TNotasFiscais>(*componente_);
  }

  void Escritorio(const std::string& cidade, double perc_iss, const std::string& regime) {
    modulo_->cntPelnar().Execute(
        "update ESCRITORIO set CIDADE = ?, PERC_ISS = ?, REGIME_TRIBUTARIO = ?, NUM_LOTE = 41",
        {cidade, perc_iss, regime});
  }
  int64_t NumLote() {
    return modulo_->cntPelnar()
        .Query("select NUM_LOTE from ESCRITORIO")
        ->FieldByName("NUM_LOTE")
        .AsInteger();
  }
  std::unique_ptr<TConsulta> Montar(int64_t numero, bool cancelamento = false) {
    notas_->Clear();
    return montaNFSe(*modulo_, numero, cancelamento, kCampos, pasta_programa_, *notas_);
  }
  TNFSe& Nota() { return notas_->Items(0).NFSe(); }

  RelogioParado relogio_;
  testing::ScopedClock relogio_instalado_{&relogio_};
  test::TestDatabases dbs_;
  std::string pasta_programa_;
  std::unique_ptr<TdtmBD> modulo_;
  std::unique_ptr<TVornNFSe> componente_;
  std::unique_ptr<TNotasFiscais> notas_;
};

TEST_F(MontaNFSeTest, PlainRowBecomesTheNote) {
  auto linha = Montar(123);
  EXPECT_EQ((*linha)->FieldByName("NUMERONF").AsInteger(), 123);
  ASSERT_EQ(notas_->Count(), 1);
  const TNFSe& n = Nota();
  const TValores& v = n.Servico.Valores;
  struct Case {
    const char* propriedade;
    std::string valor;
    std::string esperado;
  };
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
  for (const Case& c : cases) EXPECT_EQ(c.valor, c.esperado) << c.propriedade;

  struct Item {
    const char* descricao;
    const char* valor;
  };
  const Item itens[] = {{"Honorários contábeis de outubro", "600.0000"},
                        {"Assessoria técnica", "400.0000"}};
  for (int i = 0; i < 2; ++i) {
    const TItemServicoCollectionItem& item = n.Servico.ItemServico.GetItem(i);
    EXPECT_EQ(item.Descricao, itens[i].descricao) << i;
    EXPECT_EQ(Dinheiro(item.Quantidade), "1.0000") << i;
    EXPECT_EQ(Dinheiro(item.ValorUnitario), itens[i].valor) << i;
    EXPECT_EQ(Dinheiro(item.ValorTotal), "0.0000") << i;
  }
  EXPECT_EQ(NumLote(), 41);
}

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
         EXPECT_EQ(c.NumeroLote, "42");
         EXPECT_EQ(n.NumeroLote, "42");
         EXPECT_EQ(num_lote, 42);
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "0.0500");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "50.0000");
       }},
      {"curitiba_cancellation_advances_too", "Curitiba", 5, "", 0, 1000, false, 300, true,
       [](const TNFSe& n, const TNotasFiscais& c, int64_t num_lote) {
         EXPECT_EQ(c.NumeroLote, "42");
         EXPECT_EQ(num_lote, 42);
         EXPECT_EQ(n.MotivoCancelamento, "Serviço cobrado em duplicidade");
       }},
      {"other_city_lot_is_number", "RIBEIRAO PRETO", 5, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais& c, int64_t num_lote) {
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
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "0.0000");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "0.0000");
       }},
      {"mirassol_perc_negative", "MIRASSOL", -1, "", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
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
         EXPECT_EQ(Dinheiro(n.Servico.Valores.Aliquota), "0.0000");
       }},
      {"december_takes_months_above", "MIRASSOL", 5, "", 0, 1000, false, 212, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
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
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIssRetido), "3.5000");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorLiquidoNfse), "935.0000");
         EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stNormal);
       }},
      {"iss_amount_with_a_third_decimal", "MIRASSOL", 2, "", 0, 123.45, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         EXPECT_EQ(Dinheiro(n.Servico.Valores.BaseCalculo), "123.4500");
         EXPECT_EQ(Dinheiro(n.Servico.Valores.ValorIss), "2.4700");
       }},
      {"production_flag_file", "MIRASSOL", 5, "", 0, 1000, true, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         EXPECT_EQ(n.Producao, TnfseSimNao::snSim);
       }},
      {"simples_lower_case", "MIRASSOL", 5, "simples", 0, 1000, false, 123, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snSim);
       }},
      {"simples_nacional_is_not_simples", "MIRASSOL", 5, "SIMPLES NACIONAL", 0, 1000, false, 123,
       false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snNao);
       }},
      {"no_receivables", "MIRASSOL", 5, "", 0, 1000, false, 400, false,
       [](const TNFSe& n, const TNotasFiscais&, int64_t) {
         EXPECT_EQ(n.Servico.ItemServico.Count(), 0);
         EXPECT_EQ(n.Servico.Discriminacao, "");
         EXPECT_EQ(n.Servico.ItemListaServico, "");
         EXPECT_EQ(n.Tomador.RazaoSocial, "Oficina Irmãos Souza");
       }},
  };
  const std::string bandeira = pasta_programa_ + "producao_nfse.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Escritorio(c.cidade, c.perc_iss, c.regime);
    modulo_->cntPelnar().Execute(
        "update NFSE set ISS_RETIDO = ?, TOTAL_BRUTO = ? where NUMERONF = 123",
        {c.iss_retido, c.total_bruto});
    DeleteFile(bandeira);
    if (c.producao) WriteFileBytes(bandeira, "qualquer");
    auto linha = Montar(c.numero, c.cancelamento);
    ASSERT_EQ(notas_->Count(), 1);
    EXPECT_TRUE(notas_->Transacao);
    c.verifica(Nota(), *notas_, NumLote());
  }
}

TEST_F(MontaNFSeTest, RowsThatCannotBecomeANote) {
  struct Case {
    const char* name;
    const char* cidade;
    int64_t numero;
    const char* mensagem;
    int64_t num_lote;
  };
  const Case cases[] = {
      {"missing_row", "MIRASSOL", 999, "Nota 999 não encontrada na tabela NFSE", 41},
      {"missing_row_in_curitiba_after_the_counter", "CURITIBA", 999,
       "Nota 999 não encontrada na tabela NFSE", 42},
      {"null_client", "MIRASSOL", 500, "Nota 500 sem CLIENTE, MES ou ANO", 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Escritorio(c.cidade, 5, "");
    try {
      Montar(c.numero);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
    // The note was added and filled up to the failing step.
    ASSERT_EQ(notas_->Count(), 1);
    EXPECT_EQ(Nota().IdentificacaoRps.Serie, "UNICA");
    EXPECT_EQ(Nota().Servico.ItemServico.Count(), 0);
    EXPECT_EQ(NumLote(), c.num_lote);
  }
}

}  // namespace
}  // namespace vorn
