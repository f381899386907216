// Reader of the invoice whose root element is "notaFiscal", read straight
// from the root dispatch whatever the provider: issuer data, service
// address, taker and the service detail with its first item.

#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/date_format.h"

namespace vorn {

bool TNFSeR::LerNotaRaizNotaFiscal() {
  TNFSe& nfse = NFSe();
  // The search group is reset to the whole file, so the root lookup below starts from the full
  // text and not from a group a previous read left narrowed.
  Leitor().SetGrupo(Leitor().Arquivo());
  VersaoXML = "1";
  // Without a "notaFiscal" root the reader returns false before it has filled any invoice field.
  if (!Extrair(1, "notaFiscal")) return false;

  if (Extrair(2, "dadosPrestador")) {
    // The same date feeds the invoice, the RPS and the competence, since the document gives only
    // one emission date.
    TDateTime emissao = Leitor().rCampoData(TpcnTipoCampo::tcDatVcto, "dataEmissao");
    nfse.DataEmissao = emissao;
    nfse.DataEmissaoRps = emissao;
    // No date is no competence, not the month of the zero date.
    nfse.Competencia = emissao.IsZero() ? std::string() : FormatDateTime("mm/yyyy", emissao);
    nfse.Numero = LerTexto("numeroNota");
    nfse.IdentificacaoRps.Numero = LerTexto("numeroRps");
    nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
    nfse.Status = TnfseStatusRPS::srNormal;
    nfse.Cancelada = TnfseSimNao::snNao;
    nfse.CodigoVerificacao = LerTexto("codigoVerificacao");
    nfse.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("im");
  }
  // The ID keeps only the digits of the invoice number. When "dadosPrestador" is absent, Numero
  // keeps whatever it already held.
  nfse.InfID.ID = SomenteDigitos(nfse.Numero);

  // The document carries no telephone of the issuer; its address number is
  // not one, so the contact is left alone.
  if (Extrair(2, "dadosServico")) {
    TEndereco& e = nfse.PrestadorServico.Endereco;
    e.Endereco = LerTexto("logradouro");
    e.Numero = LerTexto("numero");
    e.Bairro = LerTexto("bairro");
    e.Complemento = LerTexto("complemento");
    e.xMunicipio = LerTexto("cidade");
    e.UF = LerTexto("uf");
    e.xPais = LerTexto("pais");
    e.CEP = LerTexto("cep");
  }

  if (Extrair(2, "dadosTomador")) {
    TDadosTomador& t = nfse.Tomador;
    t.IdentificacaoTomador.CpfCnpj = LerTexto("documento");
    t.IdentificacaoTomador.InscricaoEstadual = LerTexto("ie");
    t.RazaoSocial = LerTexto("nomeTomador");
    t.Endereco.Endereco = LerTexto("logradouro");
    t.Endereco.Numero = LerTexto("numero");
    t.Endereco.Complemento = LerTexto("complemento");
    t.Endereco.Bairro = LerTexto("bairro");
    // No municipality code is read for the taker, so a fixed "0" is stored beside the city name.
    t.Endereco.CodigoMunicipio = "0";
    t.Endereco.xMunicipio = LerTexto("cidade");
    t.Endereco.UF = LerTexto("uf");
    t.Endereco.CEP = LerTexto("cep");
    t.Contato.Email = LerTexto("email");
  }

  TValores& v = nfse.Servico.Valores;
  if (Extrair(2, "detalheServico")) {
    v.Aliquota = LerDecimal("aliquota");
    v.ValorPis = LerDecimal("pisPasep");
    v.ValorCofins = LerDecimal("cofins");
    v.ValorInss = LerDecimal("inss");
    v.ValorIr = LerDecimal("ir");
    v.ValorCsll = LerDecimal("csll");
    v.ValorIssRetido = LerDecimal("issRetido");
    v.ValorDeducoes = LerDecimal("deducaoMaterial");
    v.DescontoIncondicionado = LerDecimal("descontoIncondicional");
    // Only a positive withheld amount marks the ISS as withheld; zero or a negative amount counts
    // as normal.
    v.IssRetido = v.ValorIssRetido > Currency() ? TnfseSituacaoTributaria::stRetencao
                                                : TnfseSituacaoTributaria::stNormal;
    // The federal rates are zeroed because the document gives only the amounts, never their rates.
    v.AliquotaPis = Currency();
    v.AliquotaCofins = Currency();
    v.AliquotaInss = Currency();
    v.AliquotaIr = Currency();
    v.AliquotaCsll = Currency();
    nfse.OutrasInformacoes = LerTexto("obs");

    // Only one "item" group is read. Its rate replaces the group rate read above, and its value is
    // the only source of ValorServicos.
    if (Extrair(3, "item")) {
      nfse.Servico.CodigoCnae = LerTexto("cnae");
      nfse.Servico.ItemListaServico = LerTexto("codigo");
      nfse.Servico.Discriminacao = LerTexto("descricao");
      v.Aliquota = LerDecimal("aliquota");
      v.ValorServicos = LerDecimal("valor");
    }
  }

  // ISS is the services value at the percent rate, e.g. 1000.00 at 5 gives 50.00. Without
  // "detalheServico", both operands keep their earlier values.
  v.ValorIss = PercentualDe(v.ValorServicos, v.Aliquota);
  Currency abatimentos = SomarMoeda(v.ValorDeducoes, v.DescontoCondicionado);
  abatimentos = SomarMoeda(abatimentos, v.DescontoIncondicionado);
  abatimentos = SomarMoeda(abatimentos, v.ValorIssRetido);
  // The net value subtracts deductions, both discounts and the withheld ISS, but not the federal
  // amounts. DescontoCondicionado is never read here and counts with its current value. For
  // example, 1000.00 with 50.00 withheld gives 950.00, and the base is set to that net.
  v.ValorLiquidoNfse = SubtrairMoeda(v.ValorServicos, abatimentos);
  v.BaseCalculo = v.ValorLiquidoNfse;
  return true;
}

}  // namespace vorn
