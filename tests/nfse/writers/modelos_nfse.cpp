/*
 * Builds the RPS models shared by the writer tests. Modelo fills a fresh TNFSe with the basic data
 * and then applies the modifiers in the order given, so a later modifier overwrites fields set
 * earlier. Modifiers are plain functions or, for ComItens and ComParcelas, lambdas that capture a
 * count. Every amount goes through Valor as whole units and hundredths.
 */
#include "modelos_nfse.h"

#include "platform/base/currency.h"
#include "platform/base/datetime.h"

namespace vorn::teste {

namespace {

// Each hundredth is 100 raw units, so with kScale at 10000 Valor(10, 25) is 100000 + 2500 raw, or
// 10.25; hundredths of 100 or more carry into whole units.
Currency Valor(int64_t inteiro, int64_t centesimos = 0) {
  return Currency::FromRaw(inteiro * Currency::kScale + centesimos * 100);
}

}  // namespace

void PreencherBasico(TNFSe& n) {
  n.IdentificacaoRps.Numero = "123";
  n.IdentificacaoRps.Serie = "A1";
  n.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
  n.DataEmissao = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
  // The RPS date equals the emission date, so a writer reading either gets the same value.
  n.DataEmissaoRps = n.DataEmissao;
  n.NaturezaOperacao = TnfseNaturezaOperacao::no1;
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retMicroempresaMunicipal;
  n.OptanteSimplesNacional = TnfseSimNao::snNao;
  n.IncentivadorCultural = TnfseSimNao::snNao;
  n.Status = TnfseStatusRPS::srNormal;
  n.OutrasInformacoes = "Pedido 42";

  auto& s = n.Servico;
  s.ItemListaServico = "01.07";
  s.CodigoCnae = "6201-5/01";
  s.CodigoTributacaoMunicipio = "010701";
  s.Discriminacao = "Manutenção de sistemas;Suporte mensal";
  s.CodigoMunicipio = "3550308";

  auto& v = s.Valores;
  // The figures agree with each other: 5 percent of 1500 is the ISS of 75, and with no retention
  // the net equals the service value.
  v.ValorServicos = Valor(1500);
  v.IssRetido = TnfseSituacaoTributaria::stNormal;
  v.ValorIss = Valor(75);
  v.BaseCalculo = Valor(1500);
  v.Aliquota = Valor(5);
  v.ValorLiquidoNfse = Valor(1500);

  n.Prestador.Cnpj = "11.222.333/0001-81";
  n.Prestador.InscricaoMunicipal = "12345";
}

void ComTomadorCnpj(TNFSe& n) {
  auto& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "11.444.777/0001-61";
  t.RazaoSocial = "Souza & Filhos Ltda";
  t.Endereco.Endereco = "Rua das Flores";
  t.Endereco.Numero = "100";
  t.Endereco.Complemento = "Sala 2";
  t.Endereco.Bairro = "Centro";
  t.Endereco.CodigoMunicipio = "3550308";
  t.Endereco.UF = "SP";
  t.Endereco.CEP = "01001-000";
  t.Contato.Telefone = "(11) 3333-4444";
  t.Contato.Email = "contato@souza.com.br";
}

void ComTomadorCpf(TNFSe& n) {
  auto& t = n.Tomador;
  // No telephone and no complement are set, so writers see those fields empty for a CPF taker.
  t.IdentificacaoTomador.CpfCnpj = "123.456.789-09";
  t.RazaoSocial = "José da Silva";
  t.Endereco.Endereco = "Avenida Brasil";
  t.Endereco.Numero = "2000";
  t.Endereco.Bairro = "Jardim América";
  t.Endereco.CodigoMunicipio = "3304557";
  t.Endereco.UF = "RJ";
  t.Endereco.CEP = "20040-002";
  t.Contato.Email = "jose@exemplo.com";
}

void ComTomadorEstrangeiro(TNFSe& n) {
  auto& t = n.Tomador;
  // Only a foreign document identifies this taker; CpfCnpj stays empty and no CEP is set.
  t.IdentificacaoTomador.DocTomadorEstrangeiro = "P1234567";
  t.RazaoSocial = "Acme Corporation";
  t.Endereco.Endereco = "5th Avenue";
  t.Endereco.Numero = "350";
  t.Endereco.Bairro = "Manhattan";
  t.Endereco.CodigoMunicipio = "9999999";
  t.Endereco.UF = "EX";
  t.Endereco.xPais = "Estados Unidos";
  t.Contato.Email = "billing@acme.example";
}

Modificador ComItens(int quantidade) {
  // The count is captured by value so the returned modifier stays usable after ComItens returns.
  return [quantidade](TNFSe& n) {
    for (int i = 1; i <= quantidade; ++i) {
      auto& item = n.Servico.ItemServico.New();
      item.Descricao = "Item " + std::to_string(i);
      item.Quantidade = Valor(i);
      item.ValorUnitario = Valor(10, 25);
      // ValorTotal is i times 10.25: for i = 4, Valor(40, 100) carries the 100 hundredths into
      // 41.00.
      item.ValorTotal = Valor(10 * i, 25 * i);
    }
  };
}

void ComDeducoes(TNFSe& n) {
  // The note-level deduction total and the single deduction record both carry 100, so they agree.
  n.Servico.Valores.ValorDeducoes = Valor(100);
  auto& d = n.Servico.Deducao.New();
  d.DeducaoPor = TnfseDeducaoPor::dpValor;
  d.TipoDeducao = TnfseTipoDeducao::tdMateriais;
  d.CpfCnpjReferencia = "11444777000161";
  d.NumeroNFReferencia = "987";
  d.ValorTotalReferencia = Valor(100);
  d.ValorDeduzir = Valor(100);
}

Modificador ComParcelas(int quantidade) {
  return [quantidade](TNFSe& n) {
    auto& cp = n.CondicaoPagamento;
    cp.Condicao = TnfseCondicaoPagamento::cpAPrazo;
    // QtdParcela matches the number of instalments created below.
    cp.QtdParcela = quantidade;
    const TDateTime primeiro = TDateTime::EncodeDate(2024, 4, 5);
    for (int i = 1; i <= quantidade; ++i) {
      auto& p = cp.Parcelas.New();
      p.Condicao =
          i == 1 ? TnfseCondicaoPagamento::cpAPrazo : TnfseCondicaoPagamento::cpCartaoCredito;
      p.Parcela = i;
      // Due dates fall one calendar month apart from the first; only the first instalment is by
      // term, the rest by credit card, each for 750.
      p.DataVencimento = primeiro.AddMonths(i - 1);
      p.Valor = Valor(750);
    }
  };
}

void Cancelado(TNFSe& n) {
  n.Status = TnfseStatusRPS::srCancelado;
  // The replaced RPS shares the basic RPS's series and has the number just before 123.
  n.RpsSubstituido.Numero = "122";
  n.RpsSubstituido.Serie = "A1";
  n.RpsSubstituido.Tipo = TnfseTipoRPS::trRPS;
}

void ComIntermediario(TNFSe& n) {
  auto& i = n.IntermediarioServico;
  i.RazaoSocial = "Agência Intermediária Ltda";
  i.CpfCnpj = "22.333.444/0001-90";
  i.InscricaoMunicipal = "998877";
}

void OptanteSimples(TNFSe& n) { n.OptanteSimplesNacional = TnfseSimNao::snSim; }

void ComIssRetido(TNFSe& n) {
  auto& v = n.Servico.Valores;
  v.IssRetido = TnfseSituacaoTributaria::stRetencao;
  v.ValorIssRetido = Valor(75);
  // The net value is the service 1500 minus the 75 withheld.
  v.ValorLiquidoNfse = Valor(1425);
}

void ComConstrucaoCivil(TNFSe& n) {
  n.ConstrucaoCivil.CodigoObra = "OB-77";
  n.ConstrucaoCivil.Art = "ART123";
}

std::unique_ptr<TNFSe> Modelo(const std::vector<Modificador>& modificadores) {
  // A new model per call, so modifiers never carry over between tests.
  auto nfse = std::make_unique<TNFSe>();
  PreencherBasico(*nfse);
  for (const auto& m : modificadores) m(*nfse);
  return nfse;
}

}  // namespace vorn::teste
