// The SMARAPD reader: the nfdok record the provider returns for an accepted
// invoice, read for both directions. The provider's letterhead comes as four
// free-text lines that are split by position.

#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/exception.h"
#include "platform/base/regional_settings.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using std::string;
using std::string_view;

// A count far longer than any letterhead line, so Copy runs to the end of the text.
constexpr std::ptrdiff_t kResto = 1 << 30;  // "to the end" for Copy

string Trecho(string_view s, std::ptrdiff_t inicio, std::ptrdiff_t fim) {
  // Positions are inclusive and 1-based. When fim is below inicio the count is not positive, and
  // Copy returns empty.
  return Trim(Copy(s, inicio, fim - inicio + 1));
}

std::ptrdiff_t Posicao(string_view sub, string_view s) {
  return static_cast<std::ptrdiff_t>(Pos(sub, s));
}

// Street, number - district.
void LerTimbreLinha2(string_view linha, TEndereco& e) {
  // A missing "," or "-" gives position 0. "Rua A, 10 - Centro" gives comma 6 and dash 11, and so
  // street "Rua A", number "10" and district "Centro".
  const auto virgula = Posicao(",", linha);
  const auto traco = Posicao("-", linha);
  e.Endereco = Trecho(linha, 1, virgula - 1);
  e.Numero = Trecho(linha, virgula + 1, traco - 1);
  e.Bairro = Trecho(linha, traco + 1, kResto);
  e.Complemento.clear();
}

// Postal code - municipality - state.
void LerTimbreLinha3(string_view linha, TEndereco& e) {
  // Everything through the first "-" (the postal code) is dropped and not stored. "12345 - Cidade
  // - UF" leaves " Cidade - UF", so the municipality is "Cidade" and the state is "UF".
  const string resto = Copy(linha, Posicao("-", linha) + 1, kResto);
  const auto traco = Posicao("-", resto);
  e.xMunicipio = Trecho(resto, 1, traco - 1);
  e.UF = Trecho(resto, traco + 1, kResto);
}

// The municipal registration from the 23rd character up to the blank before
// "CPF/CNPJ:", the document after it.
void LerTimbreLinha4(string_view linha, TIdentificacaoPrestador& id) {
  const auto p = Posicao("CPF/CNPJ:", linha);
  // The registration ends two characters before the label, which skips the blank in front of it.
  // The document starts at p + 10, past the nine-character label and one blank.
  id.InscricaoMunicipal = Trecho(linha, 23, p - 2);
  id.Cnpj = Trecho(linha, p + 10, kResto);
}

// A decimal in the running system's number format; empty is zero.
Currency DecimalRegional(const string& texto) {
  // Unlike LerDecimal, this parse follows the running system's decimal separator, so its result
  // depends on the machine's regional settings.
  if (texto.empty()) return Currency();
  Currency c;
  if (!Currency::TryParse(texto, c, CurrentRegionalSettings().decimal_separator))
    throw EConvertError("'" + texto + "' não é um valor numérico válido");
  return c;
}

}  // namespace

bool TNFSeR::LerNotaSMARAPD() {
  TNFSe& nfse = NFSe();
  TLeitor& leitor = Leitor();
  // No root element is required, so a file without any of the fields still returns true, with
  // empty texts.
  leitor.SetGrupo(leitor.Arquivo());
  VersaoXML = "1";

  nfse.Numero = LerTexto("NumeroNota");
  nfse.CodigoVerificacao = LerTexto("ChaveValidacao");
  nfse.DataEmissao = LerDataHora("DataEmissao");
  nfse.DataEmissaoRps = nfse.DataEmissao;
  // Competence takes the raw date text as written, not a formatted month.
  nfse.Competencia = LerTexto("DataEmissao");
  if (LerTexto("SituacaoNf") == "Cancelada") {
    nfse.Status = TnfseStatusRPS::srCancelado;
    nfse.Cancelada = TnfseSimNao::snSim;
    // No cancellation time is read, so the emission time stands in for it.
    nfse.NfseCancelamento.DataHora = nfse.DataEmissao;
  } else {
    nfse.Status = TnfseStatusRPS::srNormal;
    nfse.Cancelada = TnfseSimNao::snNao;
  }
  nfse.IdentificacaoRps.Numero = LerTexto("NumeroRps");
  nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
  nfse.InfID.ID = SomenteDigitos(nfse.Numero);

  TDadosPrestador& pre = nfse.PrestadorServico;
  pre.RazaoSocial = Trim(LerTexto("TimbreContribuinteLinha1"));
  // Each letterhead line is trimmed first, because the splitters below cut by character position.
  LerTimbreLinha2(Trim(LerTexto("TimbreContribuinteLinha2")), pre.Endereco);
  LerTimbreLinha3(Trim(LerTexto("TimbreContribuinteLinha3")), pre.Endereco);
  LerTimbreLinha4(Trim(LerTexto("TimbreContribuinteLinha4")), pre.IdentificacaoPrestador);
  pre.Contato.Telefone.clear();

  TDadosTomador& tom = nfse.Tomador;
  tom.IdentificacaoTomador.InscricaoMunicipal = LerTexto("ClienteInscricaoMunicipal");
  tom.IdentificacaoTomador.CpfCnpj = LerTexto("ClienteCNPJCPF");
  tom.RazaoSocial = LerTexto("ClienteNomeRazaoSocial");
  tom.Endereco.TipoLogradouro.clear();
  tom.Endereco.Endereco = LerTexto("ClienteEndereco");
  tom.Endereco.Numero = LerTexto("ClienteNumeroLogradouro");
  tom.Endereco.Complemento.clear();
  tom.Endereco.TipoBairro.clear();
  tom.Endereco.Bairro = LerTexto("ClienteBairro");
  tom.Endereco.CodigoMunicipio = "0";
  tom.Endereco.xMunicipio = LerTexto("ClienteCidade");
  tom.Endereco.UF = LerTexto("ClienteUF");
  tom.Endereco.CEP = LerTexto("ClienteCEP");
  tom.Contato.Email = LerTexto("ClienteEmail");
  // Both phone fields are concatenated with no separator.
  tom.Contato.Telefone = LerTexto("ClienteFone") + LerTexto("TelefoneTomador");

  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;
  servico.CodigoCnae = LerTexto("CodigoAtividade");
  // The activity code fills both the CNAE and the municipal taxation code.
  servico.CodigoTributacaoMunicipio = servico.CodigoCnae;
  servico.CodigoMunicipio.clear();
  v.Aliquota = LerDecimal("Aliquota");
  v.IssRetido = SameText(LerTexto("ImpostoRetido"), "R") ? TnfseSituacaoTributaria::stRetencao
                                                         : TnfseSituacaoTributaria::stNormal;
  v.ValorPis = LerDecimal("Pis");
  v.ValorCofins = LerDecimal("Cofins");
  v.ValorInss = LerDecimal("Inss");
  v.ValorIr = LerDecimal("Irrf");
  v.ValorCsll = LerDecimal("Csll");
  v.AliquotaPis = Currency();
  v.AliquotaCofins = Currency();
  v.AliquotaInss = Currency();
  v.AliquotaIr = Currency();
  v.AliquotaCsll = Currency();
  nfse.OutrasInformacoes.clear();
  servico.Discriminacao.clear();
  nfse.MotivoCancelamento.clear();
  nfse.IntermediarioServico.CpfCnpj.clear();

  // Items are taken in order from index 1 until ExtrairItem finds none. Each item total is added
  // to whatever ValorServicos already held.
  for (int i = 1; ExtrairItem(1, "ITENS", i); ++i) {
    TItemServicoCollectionItem& item = servico.ItemServico.New();
    item.Descricao = LerTexto("Servico");
    // The first item's description doubles as the service description.
    if (i == 1) servico.Discriminacao = item.Descricao;
    // Only the quantity follows regional settings; the money fields use LerDecimal.
    item.Quantidade = DecimalRegional(LerTexto("Quantidade"));
    item.ValorUnitario = LerDecimal("ValorUnitario");
    item.ValorTotal = LerDecimal("ValorTotal");
    v.ValorServicos = SomarMoeda(v.ValorServicos, item.ValorTotal);
    item.Aliquota = LerDecimal("Aliquota");
    item.Tributavel = TnfseSimNao::snSim;
  }

  // ISS comes from the summed item totals at the group rate, not from each item's own rate.
  v.ValorIss = PercentualDe(v.ValorServicos, v.Aliquota);
  Currency descontos = SomarMoeda(v.ValorDeducoes, v.DescontoCondicionado);
  descontos = SomarMoeda(descontos, v.DescontoIncondicionado);
  descontos = SomarMoeda(descontos, v.ValorIssRetido);
  // The net value subtracts deductions, both discounts and the withheld ISS value, none of which
  // this reader sets. The federal amounts read above are not subtracted.
  v.ValorLiquidoNfse = SubtrairMoeda(v.ValorServicos, descontos);
  v.BaseCalculo = v.ValorLiquidoNfse;
  // The group is reset to the whole file because the item loop left it narrowed to the last item.
  leitor.SetGrupo(leitor.Arquivo());
  return true;
}

}  // namespace vorn
