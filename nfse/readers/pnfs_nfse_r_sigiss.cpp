// The SigIss invoice reader: one flat group ("NFe", or "CompNfse" around
// it) with the invoice values, names and contacts, plus small groups for the
// keys, the identification numbers and the two addresses.

#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/datetime.h"

namespace vorn {

bool TNFSeR::LerNotaSigIss() {
  TNFSe& nfse = NFSe();
  // "CompNfse" is searched only when "NFe" is absent. With neither, the reader returns false
  // before filling anything.
  if (!Extrair(1, "NFe") && !Extrair(1, "CompNfse")) return false;

  // The receipt time is the reading machine's clock, as the answer carries none.
  nfse.dhRecebimento = Now();

  // The lot number fills both the protocol and the lot fields.
  nfse.Protocolo = LerTexto("NumeroLote");
  nfse.NumeroLote = nfse.Protocolo;
  nfse.DataEmissao = LerData("DataEmissaoNFe");
  nfse.DataEmissaoRps = LerData("DataEmissaoRPS");
  // Only the exact text "C" cancels; any other status, empty included, is normal.
  if (LerTexto("StatusNFe") == "C") {
    nfse.Status = TnfseStatusRPS::srCancelado;
    nfse.Cancelada = TnfseSimNao::snSim;
  } else {
    nfse.Status = TnfseStatusRPS::srNormal;
    nfse.Cancelada = TnfseSimNao::snNao;
  }
  nfse.TipoTributacaoRPS = Converter(TextoParaTributacaoRPS, LerTexto("TributacaoNFe"));
  // Only "0" means not opted in, so an absent field reads as opted in.
  nfse.OptanteSimplesNacional =
      LerTexto("OpcaoSimples") == "0" ? TnfseSimNao::snNao : TnfseSimNao::snSim;

  // The invoice totals as the provider states them, before the net value
  // below is worked out from the withholdings.
  Currency valor_servicos = LerDecimal("ValorServicos");
  // The invoice-level net value and base are both the gross services value. The withholdings are
  // subtracted only in the service values below.
  nfse.ValoresNfse.ValorLiquidoNfse = valor_servicos;
  nfse.ValoresNfse.BaseCalculo = valor_servicos;
  nfse.ValoresNfse.Aliquota = LerDecimal("AliquotaServicos");
  nfse.ValoresNfse.ValorIss = LerDecimal("ValorISS");
  nfse.Servico.ItemListaServico = LerTexto("CodigoServico");
  nfse.Servico.Discriminacao = LerTexto("Discriminacao");
  LerItemListaServico();

  TValores& v = nfse.Servico.Valores;
  v.ValorServicos = valor_servicos;
  v.BaseCalculo = valor_servicos;
  v.Aliquota = nfse.ValoresNfse.Aliquota;
  v.ValorIss = nfse.ValoresNfse.ValorIss;
  v.ValorPis = LerDecimal("ValorPis");
  v.ValorCofins = LerDecimal("ValorCofins");
  v.ValorInss = LerDecimal("ValorInss");
  v.ValorIr = LerDecimal("ValorIr");
  v.ValorCsll = LerDecimal("ValorCsll");
  // Only the exact text "false" means not withheld, so a missing field counts as withheld.
  v.IssRetido = LerTexto("ISSRetido") == "false" ? TnfseSituacaoTributaria::stNormal
                                                 : TnfseSituacaoTributaria::stRetencao;

  // Deductions, both discounts and the withheld ISS value are not read by this reader and enter
  // the sum with their current values. For example, 1000.00 with Pis 6.50 and Cofins 30.00, the
  // rest zero, nets 963.50.
  Currency descontos = v.ValorPis;
  for (Currency parcela : {v.ValorCofins, v.ValorInss, v.ValorIr, v.ValorCsll, v.ValorDeducoes,
                           v.DescontoCondicionado, v.DescontoIncondicionado, v.ValorIssRetido})
    descontos = SomarMoeda(descontos, parcela);
  v.ValorLiquidoNfse = SubtrairMoeda(v.ValorServicos, descontos);

  nfse.PrestadorServico.RazaoSocial = LerTexto("RazaoSocialPrestador");
  nfse.PrestadorServico.Contato.Email = LerTexto("EmailPrestador");
  nfse.PrestadorServico.Contato.Telefone = LerTexto("TelefonePrestador");
  nfse.Tomador.RazaoSocial = LerTexto("RazaoSocialTomador");
  nfse.Tomador.Contato.Email = LerTexto("EmailTomador");
  nfse.Tomador.Contato.Telefone = LerTexto("TelefoneTomador");

  TIdentificacaoPrestador& prestador = nfse.PrestadorServico.IdentificacaoPrestador;
  if (Extrair(2, "ChaveNFe")) {
    prestador.InscricaoMunicipal = LerTexto("InscricaoPrestador");
    nfse.Numero = LerTexto("NumeroNFe");
    nfse.CodigoVerificacao = LerTexto("CodigoVerificacao");
  }
  // This group is read after "ChaveNFe", so its InscricaoPrestador wins when both are present.
  if (Extrair(2, "ChaveRPS")) {
    prestador.InscricaoMunicipal = LerTexto("InscricaoPrestador");
    nfse.IdentificacaoRps.Numero = LerTexto("NumeroRPS");
    nfse.IdentificacaoRps.Serie = LerTexto("SerieRPS");
    nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
    // The ID is set only when still empty. It is the RPS number's digits followed by the series,
    // so number "12" with series "A" gives "12A".
    if (nfse.InfID.ID.empty())
      nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
  }
  if (Extrair(2, "CPFCNPJPrestador")) prestador.Cnpj = LerTexto("CNPJ");
  if (Extrair(2, "EnderecoPrestador")) {
    TEndereco& e = nfse.PrestadorServico.Endereco;
    e.TipoLogradouro = LerTexto("TipoLogradouro");
    e.Endereco = LerTexto("Logradouro");
    e.Numero = LerTexto("NumeroEndereco");
    e.Complemento = LerTexto("ComplementoEndereco");
    e.Bairro = LerTexto("Bairro");
    e.UF = LerTexto("UF");
    e.CEP = LerTexto("CEP");
    // The city is stored only as a name here. No municipality code is read for either address.
    e.xMunicipio = LerTexto("Cidade");
  }
  if (Extrair(2, "CPFCNPJTomador"))
    nfse.Tomador.IdentificacaoTomador.CpfCnpj = Leitor().rCampoCNPJCPF();
  if (Extrair(2, "EnderecoTomador")) {
    TEndereco& e = nfse.Tomador.Endereco;
    e.Endereco = LerTexto("Logradouro");
    e.Numero = LerTexto("NumeroEndereco");
    e.Complemento = LerTexto("ComplementoEndereco");
    e.Bairro = LerTexto("Bairro");
    e.UF = LerTexto("UF");
    e.CEP = LerTexto("CEP");
    e.xMunicipio = LerTexto("Cidade");
  }
  return true;
}

}  // namespace vorn
