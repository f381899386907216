// The Elotech invoice reader: a flat "NFe" element (or "CompNfse" around it)
// read mostly from the whole group, plus a few named sub-groups.

#include <string>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/datetime.h"

namespace vorn {

namespace {

// The street of an address whose first ten characters hold its type.
std::string RuaSemTipo(std::string_view endereco) { return Copy(endereco, 11, 125); }

}  // namespace

bool TNFSeR::LerNotaElotech() {
  TNFSe& nfse = NFSe();
  // "NFe" is tried first, and whichever group is found becomes current. False tells the caller the
  // file is not this layout.
  if (!Extrair(1, "NFe") && !Extrair(1, "CompNfse")) return false;
  // A copy of the invoice group, kept so that reads after LerItemListaServico come from the
  // invoice again.
  const std::string nota(Leitor().Grupo());

  // Receipt is the moment of reading, not a value taken from the file.
  nfse.dhRecebimento = Now();

  nfse.DataEmissao = LerData("DataEmissao");
  const bool cancelada = LerTexto("StatusNFe") == "C";
  nfse.Status = cancelada ? TnfseStatusRPS::srCancelado : TnfseStatusRPS::srNormal;
  nfse.Cancelada = cancelada ? TnfseSimNao::snSim : TnfseSimNao::snNao;
  const std::string tributacao = LerTexto("TributacaoNFe");
  // An absent tributação keeps whatever TipoTributacaoRPS already held.
  if (!tributacao.empty()) {
    nfse.TipoTributacaoRPS = Converter(TextoParaTributacaoRPS, tributacao);
  }
  // Only "0" means not opting; an absent tag reads as opting.
  nfse.OptanteSimplesNacional =
      LerTexto("OpcaoSimples") == "0" ? TnfseSimNao::snNao : TnfseSimNao::snSim;
  // In ValoresNfse the net amount is the service value itself, and it also serves as the base.
  nfse.ValoresNfse.ValorLiquidoNfse = LerDecimal("ValorServicos");
  nfse.ValoresNfse.BaseCalculo = nfse.ValoresNfse.ValorLiquidoNfse;
  nfse.ValoresNfse.Aliquota = LerDecimal("AliquotaServicos");
  nfse.ValoresNfse.ValorIss = LerDecimal("ValorISS");
  nfse.Servico.ItemListaServico = LerTexto("CodigoServico");
  nfse.Servico.Discriminacao = LerTexto("Discriminacao");

  LerItemListaServico();
  Leitor().SetGrupo(nota);

  TValores& v = nfse.Servico.Valores;
  v.ValorServicos = LerDecimal("ValorServicos");
  v.BaseCalculo = v.ValorServicos;
  v.Aliquota = LerDecimal("AliquotaServicos");
  v.ValorIss = LerDecimal("ValorISS");
  v.ValorPis = LerDecimal("ValorPis");
  v.ValorCofins = LerDecimal("ValorCofins");
  v.ValorInss = LerDecimal("ValorInss");
  v.ValorIr = LerDecimal("ValorIr");
  v.ValorCsll = LerDecimal("ValorCsll");
  // Only the literal "false" is normal; an absent tag or any other text reads as retention.
  v.IssRetido = LerTexto("ISSRetido") == "false" ? TnfseSituacaoTributaria::stNormal
                                                 : TnfseSituacaoTributaria::stRetencao;
  // Fields this reader never sets (deductions, discounts, retained ISS) count with whatever values
  // the model already holds. For example, services of 1000.00 with PIS 6.50, COFINS 30.00 and the
  // rest zero leave 963.50 net.
  Currency retido = v.ValorPis;
  for (Currency parcela : {v.ValorCofins, v.ValorInss, v.ValorIr, v.ValorCsll, v.ValorDeducoes,
                           v.DescontoCondicionado, v.DescontoIncondicionado, v.ValorIssRetido}) {
    retido = SomarMoeda(retido, parcela);
  }
  v.ValorLiquidoNfse = SubtrairMoeda(v.ValorServicos, retido);

  nfse.PrestadorServico.Contato.Email = LerTexto("EmailPrestador");
  nfse.PrestadorServico.Contato.Telefone = LerTexto("TelefonePrestador");
  nfse.Tomador.RazaoSocial = LerTexto("RazaoSocialTomador");
  nfse.Tomador.Contato.Email = LerTexto("EmailTomador");
  nfse.Tomador.Contato.Telefone = LerTexto("TelefoneTomador");

  // The sub-groups are each searched at level 2 under the invoice group, and each one replaces the
  // current group in turn.
  if (Extrair(2, "ChaveNFe")) {
    nfse.Numero = LerTexto("NumeroNFe");
    nfse.CodigoVerificacao = LerTexto("CodigoVerificacao");
  }
  TDadosPrestador& p = nfse.PrestadorServico;
  if (Extrair(2, "ChaveRPS")) {
    p.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("InscricaoPrestador");
    nfse.IdentificacaoRps.Numero = LerTexto("NumeroRPS");
    nfse.IdentificacaoRps.Serie = LerTexto("SerieRPS");
    nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
    // An Id already set is kept. Otherwise it is built as IdDoRps builds it: number "12-3" and
    // series "A" give "123A".
    if (nfse.InfID.ID.empty()) {
      nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
    }
  }
  if (Extrair(2, "IdentificacaoPrestador")) {
    p.IdentificacaoPrestador.Cnpj = LerTexto("CNPJ");
    p.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  }
  if (Extrair(2, "DadosPrestador")) {
    p.RazaoSocial = LerTexto("RazaoSocial");
    // RuaSemTipo drops the first ten characters and keeps up to 125 after them.
    p.Endereco.Endereco = RuaSemTipo(LerTexto("Endereco"));
    p.Endereco.Numero = LerTexto("Numero");
    p.Endereco.Bairro = LerTexto("Bairro");
    p.Endereco.xMunicipio = LerTexto("CidadeNome");
    p.Endereco.UF = LerTexto("UF");
    p.Endereco.CEP = LerTexto("CEP");
  }
  TDadosTomador& t = nfse.Tomador;
  if (Extrair(2, "IdentificacaoTomador")) t.IdentificacaoTomador.CpfCnpj = LerTexto("CNPJ");
  // When this group exists, its name replaces the one read earlier from "RazaoSocialTomador".
  if (Extrair(2, "Tomador")) {
    t.RazaoSocial = LerTexto("RazaoSocial");
    t.Endereco.Endereco = RuaSemTipo(LerTexto("Endereco"));
    t.Endereco.Numero = LerTexto("Numero");
    t.Endereco.Bairro = LerTexto("Bairro");
    t.Endereco.UF = LerTexto("UF");
    t.Endereco.CEP = LerTexto("CEP");
    t.Endereco.xMunicipio = LerTexto("CidadeNome");
    t.Endereco.CodigoMunicipio = LerTexto("CodigoMunicipio");
  }
  return true;
}

}  // namespace vorn
