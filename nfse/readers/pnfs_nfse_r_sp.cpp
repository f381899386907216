// The SP readers: the RPS as its writer lays it out, and the invoice ("NFe",
// or "CompNfse") as its providers return it. proSP gives rates as fractions,
// which are read back as percentages.

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/datetime.h"

namespace vorn {

namespace {

// Providers whose answers state rates as fractions. Only these have their rates multiplied by 100.
constexpr ConjuntoProvedores kProvedoresAliquotaEmFracao{TnfseProvedor::proSP};

const Currency kCem = Currency::FromInt(100);

}  // namespace

bool TNFSeR::LerRpsSP() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;
  // For a fraction provider, a rate of 0.05 becomes 5.00 through MultiplicarMoeda, rounded to four
  // decimals.
  const bool fracao = kProvedoresAliquotaEmFracao.Contem(Provedor);

  // Without an "RPS" group, the service and taker fields keep their values. The address and key
  // groups are still read, and the reader returns true.
  if (Extrair(1, "RPS")) {
    nfse.DataEmissaoRps = LerData("DataEmissao");
    // Only the exact text "C" cancels. Unlike LerNotaSP, the Cancelada flag is left untouched.
    nfse.Status =
        LerTexto("StatusRPS") == "C" ? TnfseStatusRPS::srCancelado : TnfseStatusRPS::srNormal;
    nfse.TipoTributacaoRPS = Converter(TextoParaTributacaoRPS, LerTexto("TributacaoRPS"));
    servico.Discriminacao = LerTexto("Discriminacao");
    servico.CodigoTributacaoMunicipio = LerTexto("CodigoServico");
    v.ValorServicos = LerDecimal("ValorServicos");
    v.ValorDeducoes = LerDecimal("ValorDeducoes");
    v.Aliquota = LerDecimal("AliquotaServicos");
    if (fracao) v.Aliquota = MultiplicarMoeda(v.Aliquota, kCem);
    // Only "true" marks the ISS as withheld, so an empty field counts as normal here. LerNotaSP
    // counts it as withheld.
    v.IssRetido = LerTexto("ISSRetido") == "true" ? TnfseSituacaoTributaria::stRetencao
                                                  : TnfseSituacaoTributaria::stNormal;
    LerRetencoesFederais(v);
    v.AliquotaPis = LerDecimal("AliquotaPIS");
    v.AliquotaCofins = LerDecimal("AliquotaCOFINS");
    v.AliquotaInss = LerDecimal("AliquotaINSS");
    v.AliquotaIr = LerDecimal("AliquotaIR");
    v.AliquotaCsll = LerDecimal("AliquotaCSLL");
    TIdentificacaoTomador& id = nfse.Tomador.IdentificacaoTomador;
    id.InscricaoMunicipal = LerTexto("InscricaoMunicipalTomador");
    id.InscricaoEstadual = LerTexto("InscricaoEstadualTomador");
    nfse.Tomador.RazaoSocial = LerTexto("RazaoSocialTomador");
    nfse.Tomador.Contato.Email = LerTexto("EmailTomador");
    // The discrimination text also fills the other-information field.
    nfse.OutrasInformacoes = LerTexto("Discriminacao");
  }

  LerItemListaServico();

  if (Extrair(2, "EnderecoTomador")) {
    TEndereco& e = nfse.Tomador.Endereco;
    e.Endereco = LerTexto("Logradouro");
    e.Numero = LerTexto("NumeroEndereco");
    // The writer names the complement "ComplementoEndereco"; "Complemento"
    // is accepted too.
    e.Complemento = LerTexto("ComplementoEndereco");
    // The fallback runs only when the first name yields an empty text.
    if (e.Complemento.empty()) e.Complemento = LerTexto("Complemento");
    e.Bairro = LerTexto("Bairro");
    e.UF = LerTexto("UF");
    // The city element is stored as the municipality code; no name is looked up here.
    e.CodigoMunicipio = LerTexto("Cidade");
    e.CEP = LerTexto("CEP");
  }

  if (Extrair(1, "ChaveRPS")) {
    // The registration goes to nfse.Prestador, not to PrestadorServico as in LerNotaSP.
    nfse.Prestador.InscricaoMunicipal = LerTexto("InscricaoPrestador");
    nfse.IdentificacaoRps.Serie = LerTexto("SerieRPS");
    nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
    nfse.IdentificacaoRps.Numero = LerTexto("NumeroRPS");
    // The ID is overwritten unconditionally with the RPS number's digits only, without the series.
    nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero);
  }

  if (Extrair(1, "CPFCNPJTomador")) {
    nfse.Tomador.IdentificacaoTomador.CpfCnpj = Leitor().rCampoCNPJCPF();
  }
  return true;
}

bool TNFSeR::LerNotaSP() {
  TNFSe& nfse = NFSe();
  // "CompNfse" is tried only when "NFe" is absent. With neither, the reader returns false before
  // filling anything.
  if (!Extrair(1, "NFe") && !Extrair(1, "CompNfse")) return false;
  const bool fracao = kProvedoresAliquotaEmFracao.Contem(Provedor);

  nfse.dhRecebimento = Now();

  nfse.Protocolo = LerTexto("NumeroLote");
  nfse.NumeroLote = nfse.Protocolo;
  // Emission keeps the time of day, while the RPS date is read as a date only.
  nfse.DataEmissao = LerDataHora("DataEmissaoNFe");
  nfse.DataEmissaoRps = LerData("DataEmissaoRPS");
  if (LerTexto("StatusNFe") == "C") {
    nfse.Status = TnfseStatusRPS::srCancelado;
    nfse.Cancelada = TnfseSimNao::snSim;
  } else {
    nfse.Status = TnfseStatusRPS::srNormal;
    nfse.Cancelada = TnfseSimNao::snNao;
  }
  nfse.TipoTributacaoRPS = Converter(TextoParaTributacaoRPS, LerTexto("TributacaoNFe"));
  nfse.OptanteSimplesNacional =
      LerTexto("OpcaoSimples") == "0" ? TnfseSimNao::snNao : TnfseSimNao::snSim;

  TValoresNfse& vn = nfse.ValoresNfse;
  // The invoice-level net value and base are the gross services value, before withholdings.
  vn.ValorLiquidoNfse = LerDecimal("ValorServicos");
  vn.BaseCalculo = vn.ValorLiquidoNfse;
  vn.Aliquota = LerDecimal("AliquotaServicos");
  // Each copy of the rate is read from text again, so each needs its own conversion from a
  // fraction.
  if (fracao) vn.Aliquota = MultiplicarMoeda(vn.Aliquota, kCem);
  vn.ValorIss = LerDecimal("ValorISS");

  TDadosServico& servico = nfse.Servico;
  servico.ItemListaServico = LerTexto("CodigoServico");
  servico.Discriminacao = LerTexto("Discriminacao");
  LerItemListaServico();

  TValores& v = servico.Valores;
  v.ValorServicos = LerDecimal("ValorServicos");
  v.BaseCalculo = v.ValorServicos;
  v.Aliquota = LerDecimal("AliquotaServicos");
  if (fracao) v.Aliquota = MultiplicarMoeda(v.Aliquota, kCem);
  v.ValorIss = LerDecimal("ValorISS");
  LerRetencoesFederais(v);
  // Only "false" means not withheld, so a missing field counts as withheld.
  v.IssRetido = LerTexto("ISSRetido") == "false" ? TnfseSituacaoTributaria::stNormal
                                                 : TnfseSituacaoTributaria::stRetencao;
  const Currency retencoes = SomarMoeda(
      SomarMoeda(SomarMoeda(v.ValorPis, v.ValorCofins), SomarMoeda(v.ValorInss, v.ValorIr)),
      v.ValorCsll);
  const Currency descontos = SomarMoeda(SomarMoeda(v.ValorDeducoes, v.DescontoCondicionado),
                                        SomarMoeda(v.DescontoIncondicionado, v.ValorIssRetido));
  // For example, 1000.00 with Pis 6.50, Cofins 30.00 and IR 15.00, the rest zero, nets 948.50. Any
  // sum out of range raises EConvertError.
  v.ValorLiquidoNfse = SubtrairMoeda(v.ValorServicos, SomarMoeda(retencoes, descontos));

  nfse.PrestadorServico.RazaoSocial = LerTexto("RazaoSocialPrestador");
  nfse.PrestadorServico.Contato.Email = LerTexto("EmailPrestador");
  nfse.Tomador.RazaoSocial = LerTexto("RazaoSocialTomador");
  nfse.Tomador.Contato.Email = LerTexto("EmailTomador");

  TIdentificacaoPrestador& prestador = nfse.PrestadorServico.IdentificacaoPrestador;
  if (Extrair(2, "ChaveNFe")) {
    prestador.InscricaoMunicipal = LerTexto("InscricaoPrestador");
    nfse.Numero = LerTexto("NumeroNFe");
    nfse.CodigoVerificacao = LerTexto("CodigoVerificacao");
  }
  // Read after "ChaveNFe", so this group's InscricaoPrestador wins when both are present.
  if (Extrair(2, "ChaveRPS")) {
    prestador.InscricaoMunicipal = LerTexto("InscricaoPrestador");
    nfse.IdentificacaoRps.Numero = LerTexto("NumeroRPS");
    nfse.IdentificacaoRps.Serie = LerTexto("SerieRPS");
    nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
    if (nfse.InfID.ID.empty()) {
      // The ID is set only when empty: the RPS number's digits followed by the series.
      nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
    }
  }
  if (Extrair(2, "CPFCNPJPrestador")) prestador.Cnpj = LerTexto("CNPJ");
  if (Extrair(2, "EnderecoPrestador")) {
    TEndereco& e = nfse.PrestadorServico.Endereco;
    e.TipoLogradouro = LerTexto("TipoLogradouro");
    e.Endereco = LerTexto("Logradouro");
    e.Numero = LerTexto("NumeroEndereco");
    e.Complemento = LerTexto("ComplementoEndereco");
    e.Bairro = LerTexto("Bairro");
    e.CodigoMunicipio = LerTexto("Cidade");
    e.UF = LerTexto("UF");
    e.CEP = LerTexto("CEP");
    // The name is looked up from the code text. A code that is not a number of up to nine digits
    // leaves the name empty.
    e.xMunicipio = NomeMunicipioDoTexto(e.CodigoMunicipio);
  }
  if (Extrair(2, "CPFCNPJTomador")) {
    nfse.Tomador.IdentificacaoTomador.CpfCnpj = Leitor().rCampoCNPJCPF();
  }
  if (Extrair(2, "EnderecoTomador")) {
    TEndereco& e = nfse.Tomador.Endereco;
    e.Endereco = LerTexto("Logradouro");
    e.Numero = LerTexto("NumeroEndereco");
    e.Complemento = LerTexto("ComplementoEndereco");
    e.Bairro = LerTexto("Bairro");
    e.CodigoMunicipio = LerTexto("Cidade");
    e.UF = LerTexto("UF");
    e.CEP = LerTexto("CEP");
    // Same lookup as for the issuer, so a non-numeric city text gives an empty name.
    e.xMunicipio = NomeMunicipioDoTexto(e.CodigoMunicipio);
  }
  return true;
}

}  // namespace vorn
