// The EL readers: the flat Rps as its writer lays it out, and the provider's
// invoice, either the full Nfse (groups mirroring the RPS) or the short form
// of its invoice lists.

#include <cstdint>

#include "framework/pcn_conversao.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// Unit value times quantity in cents, halves to the even neighbour; a
// product outside the range of Currency raises instead of overflowing.
Currency ValorTotalDoItem(Currency unitario, Currency quantidade) {
  // A product of two raw values carries the scale twice, so dividing by kScale squared over 100
  // leaves the amount in whole cents. The 128-bit product cannot overflow even when both raw
  // values are large.
  constexpr int64_t kDivisor = Currency::kScale * Currency::kScale / 100;
  __int128 p = static_cast<__int128>(unitario.Raw()) * quantidade.Raw();
  __int128 q = p / kDivisor;
  __int128 resto = p % kDivisor;
  // C++ division truncates toward zero. A negative remainder is therefore moved into the range 0
  // to kDivisor and the quotient lowered by one, making q the floor. For example, -7 / 4 gives q =
  // -1 and resto = -3, which becomes q = -2 and resto = 1.
  if (resto < 0) {
    resto += kDivisor;
    --q;
  }
  // Rounds half to even on the cents: an exact 2.5 cents stays 2, 3.5 becomes 4, and anything
  // above the half always goes up.
  if (resto * 2 > kDivisor || (resto * 2 == kDivisor && q % 2 != 0)) ++q;
  // The cents are scaled before the range check, so the check covers the very value handed to
  // FromRaw.
  q *= 100;
  if (q > INT64_MAX || q < INT64_MIN) throw EConvertError("Valor fora do limite");
  return Currency::FromRaw(static_cast<int64_t>(q));
}

}  // namespace

bool TNFSeR::LerRpsEL() {
  TNFSe& nfse = NFSe();
  // Without an "Rps" group nothing is read and the call still reports success, leaving the model
  // as it was.
  if (!Extrair(1, "Rps")) return true;
  nfse.InfID.ID = LerTexto("Id");
  nfse.DataEmissao = LerDataHora("DataEmissao");
  nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));

  // LerIdentificacaoRps reads Numero, Serie and Tipo from the group that Extrair has just made
  // current.
  if (Extrair(2, "IdentificacaoRps")) LerIdentificacaoRps(nfse.IdentificacaoRps);

  // The shared groups are extracted at level 2, under the "Rps" group taken at level 1.
  LerGruposEL();
  return true;
}

bool TNFSeR::LerNotaEL() {
  TLeitor& leitor = Leitor();
  TNFSe& nfse = NFSe();
  // Reads start from the whole file, so the tags of the short form are found wherever they sit.
  leitor.SetGrupo(leitor.Arquivo());
  const std::string& arquivo = leitor.Arquivo();

  // Either list tag selects the short form. It is tested before "<Nfse>", so a file holding both
  // reads as the short form.
  if (Contem(arquivo, "<notasFiscais>") || Contem(arquivo, "<nfeRpsNotaFiscal>")) {
    nfse.Numero = LerTexto("numero");
    // "idRps" is only a fallback verification code: an "idNota" group, when present, replaces it.
    nfse.CodigoVerificacao = LerTexto("idRps");
    nfse.DataEmissao = LerDataHora("dataProcessamento");
    nfse.IdentificacaoRps.Numero = LerTexto("rpsNumero");
    if (Extrair(1, "idNota")) nfse.CodigoVerificacao = LerTexto("idNota");
    // Extrair made "idNota" current, so the whole file is restored before "situacao" is read.
    leitor.SetGrupo(leitor.Arquivo());
    // Any situation other than "A", including an absent one, marks the invoice cancelled.
    if (LerTexto("situacao") != "A") {
      nfse.Cancelada = TnfseSimNao::snSim;
      nfse.Status = TnfseStatusRPS::srCancelado;
    }
    return true;
  }

  // With neither form present, false tells the caller this reader does not recognise the file.
  if (!Contem(arquivo, "<Nfse>")) return false;

  // "Id" is read from the whole file. The same key serves as verification code and, further down,
  // as link.
  nfse.ChaveNFSe = LerTexto("Id");
  nfse.CodigoVerificacao = nfse.ChaveNFSe;
  if (Extrair(2, "IdentificacaoNfse")) {
    LerIdentificacaoRps(nfse.IdentificacaoRps);
    // The invoice Id takes the number found under "IdentificacaoNfse", not an Id built from number
    // and series.
    nfse.InfID.ID = nfse.IdentificacaoRps.Numero;
  }
  LerGruposEL();
  nfse.Link = nfse.ChaveNFSe;
  return true;
}

void TNFSeR::LerGruposEL() {
  TNFSe& nfse = NFSe();

  if (Extrair(2, "DadosPrestador")) {
    TDadosPrestador& p = nfse.PrestadorServico;
    nfse.NaturezaOperacao = Converter(TextoParaNaturezaOperacao, LerTexto("NaturezaOperacao"));
    nfse.RegimeEspecialTributacao =
        Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
    nfse.OptanteSimplesNacional = Converter(TextoParaSimNao, LerTexto("OptanteSimplesNacional"));
    nfse.IncentivadorCultural = Converter(TextoParaSimNao, LerTexto("IncentivadorCultural"));
    p.RazaoSocial = LerTexto("RazaoSocial");
    p.NomeFantasia = LerTexto("NomeFantasia");
    if (Extrair(3, "IdentificacaoPrestador")) {
      p.IdentificacaoPrestador.Cnpj = LerTexto("CpfCnpj");
      p.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      p.IdentificacaoPrestador.InscricaoEstadual = LerTexto("InscricaoEstadual");
    }
    if (Extrair(3, "Endereco")) LerEnderecoEL(p.Endereco);
    if (Extrair(3, "Contato")) LerContatoDoGrupo(p.Contato);
  }

  if (Extrair(2, "DadosTomador")) {
    TDadosTomador& t = nfse.Tomador;
    t.RazaoSocial = LerTexto("RazaoSocial");
    if (Extrair(3, "IdentificacaoTomador")) {
      t.IdentificacaoTomador.CpfCnpj = LerTexto("CpfCnpj");
      t.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      t.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
    }
    if (Extrair(3, "Endereco")) LerEnderecoEL(t.Endereco);
    if (Extrair(3, "Contato")) LerContatoDoGrupo(t.Contato);
  }

  TDadosServico& servico = nfse.Servico;
  if (Extrair(2, "Servicos")) {
    // Items are numbered from 1, and the loop ends at the first missing "Servico".
    for (int n = 1; ExtrairItem(3, "Servico", n); ++n) {
      TItemServicoCollectionItem& item = servico.ItemServico.New();
      const std::string codigo = LerTexto("CodigoServico116");
      // Each item overwrites ItemListaServico, so the last item's code, reduced to digits, is what
      // remains.
      servico.ItemListaServico = SomenteDigitos(codigo);
      item.CodServ = codigo;
      item.CodLCServ = codigo;
      item.Quantidade = LerDecimal("Quantidade");
      item.Unidade = LerTexto("Unidade");
      item.ValorUnitario = LerDecimal("ValorServico");
      // The unit value doubles as the item's service value; the quantity only enters ValorTotal.
      item.ValorServicos = item.ValorUnitario;
      item.Descricao = LerTexto("Descricao");
      item.Discriminacao = item.Descricao;
      // Stored as written: a fraction of one, not a percentage.
      item.Aliquota = LerDecimal("Aliquota");
      item.ValorIss = LerDecimal("ValorIssqn");
      // For example, a unit of 12.50 times a quantity of 3 gives 37.50. A result past the range of
      // Currency raises EConvertError out of the whole read.
      item.ValorTotal = ValorTotalDoItem(item.ValorUnitario, item.Quantidade);
    }
  }

  if (Extrair(2, "Valores")) {
    TValores& v = servico.Valores;
    v.ValorServicos = LerDecimal("ValorServicos");
    v.ValorIss = LerDecimal("ValorIss");
    v.ValorLiquidoNfse = LerDecimal("ValorLiquidoNfse");
    v.ValorDeducoes = LerDecimal("ValorDeducoes");
    v.ValorPis = LerDecimal("ValorPis");
    v.ValorCofins = LerDecimal("ValorCofins");
    v.ValorInss = LerDecimal("ValorInss");
    v.ValorIr = LerDecimal("ValorIr");
    v.ValorCsll = LerDecimal("ValorCsll");
    v.OutrasRetencoes = LerDecimal("OutrasRetencoes");
    v.ValorIssRetido = LerDecimal("ValorIssRetido");
    v.OutrosDescontos = LerDecimal("OutrosDescontos");
    // The base is services less deductions, so 1000.00 and 150.00 give 850.00. No discount is
    // subtracted here.
    v.BaseCalculo = SubtrairMoeda(v.ValorServicos, v.ValorDeducoes);
  }

  // The text is read from inside the "Observacao" group, under a tag of the same name.
  if (Extrair(2, "Observacao")) nfse.OutrasInformacoes = LerTexto("Observacao");
}

// Fills the address from the EL tag names in the current group; an absent tag reads as empty.
void TNFSeR::LerEnderecoEL(TEndereco& endereco) {
  endereco.Endereco = LerTexto("Logradouro");
  endereco.Numero = LerTexto("LogradouroNumero");
  endereco.Complemento = LerTexto("LogradouroComplemento");
  endereco.Bairro = LerTexto("Bairro");
  endereco.xMunicipio = LerTexto("Municipio");
  endereco.CodigoMunicipio = LerTexto("CodigoMunicipio");
  endereco.UF = LerTexto("Uf");
  endereco.CEP = LerTexto("Cep");
}

}  // namespace vorn
