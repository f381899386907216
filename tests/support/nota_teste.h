#ifndef VORN_TESTS_SUPPORT_NOTA_TESTE_H_
#define VORN_TESTS_SUPPORT_NOTA_TESTE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nfse/model/pnfs_nfse.h"
#include "platform/base/currency.h"
#include "platform/base/datetime.h"
#include "tests/nfse/model/enum_printers.h"

namespace vorn::teste {

// The test notes: one basic RPS (PreencherBasico) and the changes a case
// makes to it, as modifiers (a golden file names the modifiers it was worked
// out from) or as the named setters of NotaTeste.
using Modificador = std::function<void(TNFSe&)>;

// Money in whole units and hundredths.
inline Currency Valor(int64_t inteiro, int64_t centesimos = 0) {
  return Currency::FromRaw(inteiro * Currency::kScale + centesimos * 100);
}

// RPS 123 series A1 of 2024-03-05 14:07:09, nature 1, micro-enterprise regime,
// a 1500.00 service at rate 5 with ISS 75.00, item "01.07", CNAE "6201-5/01",
// two description lines ("Manutenção de sistemas;Suporte mensal"), provider
// 11.222.333/0001-81 (municipal registration 12345), other information
// "Pedido 42"; no taker, no items.
inline void PreencherBasico(TNFSe& n) {
  n.IdentificacaoRps.Numero = "123";
  n.IdentificacaoRps.Serie = "A1";
  n.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
  n.DataEmissao = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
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
  v.ValorServicos = Valor(1500);
  v.IssRetido = TnfseSituacaoTributaria::stNormal;
  v.ValorIss = Valor(75);
  v.BaseCalculo = Valor(1500);
  v.Aliquota = Valor(5);
  v.ValorLiquidoNfse = Valor(1500);

  n.Prestador.Cnpj = "11.222.333/0001-81";
  n.Prestador.InscricaoMunicipal = "12345";
}

// "Souza & Filhos Ltda", CNPJ 11.444.777/0001-61, full address in São Paulo
// (Sala 2), telephone "(11) 3333-4444", e-mail contato@souza.com.br.
inline void ComTomadorCnpj(TNFSe& n) {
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

// "José da Silva", CPF 123.456.789-09, Rio de Janeiro address without
// complement, e-mail only.
inline void ComTomadorCpf(TNFSe& n) {
  auto& t = n.Tomador;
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

// "Acme Corporation", no CPF/CNPJ, UF "EX", municipality 9999999, no CEP.
inline void ComTomadorEstrangeiro(TNFSe& n) {
  auto& t = n.Tomador;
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

// Items "Item 1" .. "Item n": quantity i, unit value 10.25.
inline Modificador ComItens(int quantidade) {
  return [quantidade](TNFSe& n) {
    for (int i = 1; i <= quantidade; ++i) {
      auto& item = n.Servico.ItemServico.New();
      item.Descricao = "Item " + std::to_string(i);
      item.Quantidade = Valor(i);
      item.ValorUnitario = Valor(10, 25);
      item.ValorTotal = Valor(10 * i, 25 * i);
    }
  };
}

// 100.00 of deductions (value and one deduction record).
inline void ComDeducoes(TNFSe& n) {
  n.Servico.Valores.ValorDeducoes = Valor(100);
  auto& d = n.Servico.Deducao.New();
  d.DeducaoPor = TnfseDeducaoPor::dpValor;
  d.TipoDeducao = TnfseTipoDeducao::tdMateriais;
  d.CpfCnpjReferencia = "11444777000161";
  d.NumeroNFReferencia = "987";
  d.ValorTotalReferencia = Valor(100);
  d.ValorDeduzir = Valor(100);
}

// Term payment in n instalments of 750.00 due monthly from 2024-04-05; the
// first by term ("A_PRAZO"), the others by credit card.
inline Modificador ComParcelas(int quantidade) {
  return [quantidade](TNFSe& n) {
    auto& cp = n.CondicaoPagamento;
    cp.Condicao = TnfseCondicaoPagamento::cpAPrazo;
    cp.QtdParcela = quantidade;
    const TDateTime primeiro = TDateTime::EncodeDate(2024, 4, 5);
    for (int i = 1; i <= quantidade; ++i) {
      auto& p = cp.Parcelas.New();
      p.Condicao =
          i == 1 ? TnfseCondicaoPagamento::cpAPrazo : TnfseCondicaoPagamento::cpCartaoCredito;
      p.Parcela = i;
      p.DataVencimento = primeiro.AddMonths(i - 1);
      p.Valor = Valor(750);
    }
  };
}

// Status cancelled, replacing RPS 122 series A1.
inline void Cancelado(TNFSe& n) {
  n.Status = TnfseStatusRPS::srCancelado;
  n.RpsSubstituido.Numero = "122";
  n.RpsSubstituido.Serie = "A1";
  n.RpsSubstituido.Tipo = TnfseTipoRPS::trRPS;
}

// "Agência Intermediária Ltda", CNPJ 22.333.444/0001-90, registration 998877.
inline void ComIntermediario(TNFSe& n) {
  auto& i = n.IntermediarioServico;
  i.RazaoSocial = "Agência Intermediária Ltda";
  i.CpfCnpj = "22.333.444/0001-90";
  i.InscricaoMunicipal = "998877";
}

// Opted for Simples Nacional.
inline void OptanteSimples(TNFSe& n) { n.OptanteSimplesNacional = TnfseSimNao::snSim; }

// ISS withheld: 75.00 withheld, net value 1425.00.
inline void ComIssRetido(TNFSe& n) {
  auto& v = n.Servico.Valores;
  v.IssRetido = TnfseSituacaoTributaria::stRetencao;
  v.ValorIssRetido = Valor(75);
  v.ValorLiquidoNfse = Valor(1425);
}

// Work "OB-77", ART "ART123".
inline void ComConstrucaoCivil(TNFSe& n) {
  n.ConstrucaoCivil.CodigoObra = "OB-77";
  n.ConstrucaoCivil.Art = "ART123";
}

// The basic RPS changed by what a case sets, in the order set. A note is
// not copied: the builder fills one in place (a note of a list) or makes one.
class NotaTeste {
 public:
  // RPS number.
  NotaTeste& Rps(std::string numero) {
    return Com([numero = std::move(numero)](TNFSe& n) { n.IdentificacaoRps.Numero = numero; });
  }
  // RPS series.
  NotaTeste& Serie(std::string serie) {
    return Com([serie = std::move(serie)](TNFSe& n) { n.IdentificacaoRps.Serie = serie; });
  }
  // Number of the issued invoice.
  NotaTeste& Numero(std::string numero) {
    return Com([numero = std::move(numero)](TNFSe& n) { n.Numero = numero; });
  }
  // Any other change.
  NotaTeste& Com(Modificador m) {
    modificadores_.push_back(std::move(m));
    return *this;
  }
  NotaTeste& Com(const std::vector<Modificador>& ms) {
    modificadores_.insert(modificadores_.end(), ms.begin(), ms.end());
    return *this;
  }

  void Preencher(TNFSe& nfse) const {
    PreencherBasico(nfse);
    for (const Modificador& m : modificadores_) m(nfse);
  }
  std::unique_ptr<TNFSe> Criar() const {
    auto nfse = std::make_unique<TNFSe>();
    Preencher(*nfse);
    return nfse;
  }

 private:
  std::vector<Modificador> modificadores_;
};

// The basic RPS followed by the modifiers, in order.
inline std::unique_ptr<TNFSe> Modelo(const std::vector<Modificador>& modificadores) {
  return NotaTeste().Com(modificadores).Criar();
}

}  // namespace vorn::teste

#endif  // VORN_TESTS_SUPPORT_NOTA_TESTE_H_
