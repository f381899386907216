// The IPM invoice reader: the invoice the provider returns (an nf group with
// numero_nfse, serie_nfse and the issue date) or an RPS of the same layout,
// whose groups it shares.

#include <cstddef>
#include <string>
#include <string_view>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using ST = TnfseSituacaoTributaria;

// A date and a time text in day/month/year order; the zero date when they
// do not read.
TDateTime DataHora(const std::string& data, const std::string& hora) {
  try {
    return LerDataPorOrdem(data + " " + hora, OrdemData::kDiaMesAno);
  } catch (const EConvertError&) {
    return TDateTime();
  }
}

// Left-filled with "0" to `largura` and cut to its first `largura`
// characters; an absent value stays empty.
std::string Preencher(const std::string& texto, size_t largura) {
  // An empty text returns before padding, so an absent value is never turned into a run of zeros;
  // otherwise "123" at width 4 becomes "0123", and "12345" at width 4 keeps only its first four
  // characters, "1234".
  if (texto.empty()) return texto;
  return Utf8Left(Utf8PadLeft(texto, largura, '0'), largura);
}

// Exact code texts of this layout; a text in no row gives `demais`.
template <class E>
struct Codigo {
  std::string_view codigo;
  E valor;
};

// A linear scan in row order; the first row whose text matches exactly, case included, wins.
template <class E, size_t N>
E PorCodigo(const Codigo<E> (&tabela)[N], std::string_view codigo, E demais) {
  for (const Codigo<E>& linha : tabela)
    if (linha.codigo == codigo) return linha.valor;
  return demais;
}

// "1" gives no1 and "0" gives no2; any other text of tributa_municipio_prestador falls to the no0
// the caller passes.
constexpr Codigo<TnfseNaturezaOperacao> kNaturezas[] = {
    {"1", TnfseNaturezaOperacao::no1},
    {"0", TnfseNaturezaOperacao::no2},
};

// "1", "0" and "2" are the only codes recognised; the caller's fallback decides every other
// situacao_tributaria.
constexpr Codigo<ST> kRetencoes[] = {
    {"1", ST::stRetencao},
    {"0", ST::stNormal},
    {"2", ST::stSubstituicao},
};

}  // namespace

bool TNFSeR::LerNotaIPM() {
  TNFSe& nfse = NFSe();
  TLeitor& leitor = Leitor();
  // Reading starts again from the whole file, so the level-1 nfse group is looked up from the top,
  // whatever group an earlier reading left selected.
  leitor.SetGrupo(leitor.Arquivo());
  // The version is set before the nfse check, so it holds even when the file has no nfse group.
  VersaoXML = "1";
  // With no nfse group the reader still reports success and leaves the note's fields as they were.
  if (!Extrair(1, "nfse")) return true;

  if (Extrair(2, "rps")) {
    nfse.IdentificacaoRps.Numero = LerTexto("nro_recibo_provisorio");
    nfse.IdentificacaoRps.Serie = LerTexto("serie_recibo_provisorio");
    // The RPS date and time are joined and read day first; text that does not convert leaves the
    // zero date.
    nfse.DataEmissaoRps = DataHora(LerTexto("data_emissao_recibo_provisorio"),
                                   LerTexto("hora_emissao_recibo_provisorio"));
  }

  TValores& v = nfse.Servico.Valores;
  if (Extrair(2, "nf")) {
    // A non-empty "numero" wins; serie_nfse and the issue date are then never read, so DataEmissao
    // keeps its earlier value.
    nfse.Numero = LerTexto("numero");
    nfse.CodigoVerificacao = LerTexto("codigo_autenticidade");
    // The returned invoice numbers itself in its own elements.
    if (nfse.Numero.empty()) {
      nfse.Numero = LerTexto("numero_nfse");
      nfse.SeriePrestacao = LerTexto("serie_nfse");
      nfse.DataEmissao = DataHora(LerTexto("data_nfse"), LerTexto("hora_nfse"));
    }
    // Only an exact, upper-case "C" marks the note cancelled; status and the Cancelada flag are
    // derived from this one test and always agree.
    const bool cancelada = LerTexto("situacao") == "C";
    nfse.Status = cancelada ? TnfseStatusRPS::srCancelado : TnfseStatusRPS::srNormal;
    nfse.Cancelada = cancelada ? TnfseSimNao::snSim : TnfseSimNao::snNao;
    v.ValorServicos = LerDecimal("valor_total");
    // The net value starts equal to the total; no retention or discount read here is subtracted
    // from it.
    v.ValorLiquidoNfse = v.ValorServicos;
    v.DescontoIncondicionado = LerDecimal("valor_desconto");
    v.ValorIr = LerDecimal("valor_ir");
    v.ValorInss = LerDecimal("valor_inss");
    v.ValorCsll = LerDecimal("valor_contribuicao_social");
    v.ValorPis = LerDecimal("valor_pis");
    v.ValorCofins = LerDecimal("valor_cofins");
    nfse.OutrasInformacoes = LerTexto("observacao");
  }

  if (Extrair(2, "prestador")) {
    const std::string documento = LerTexto("cpfcnpj");
    nfse.Prestador.Cnpj = documento;
    // Prestador.Cnpj keeps the document as read, while the provider identification is zero-filled
    // to 14 digits.
    nfse.PrestadorServico.IdentificacaoPrestador.Cnpj = Preencher(documento, 14);
    nfse.PrestadorServico.Endereco.CodigoMunicipio = LerTexto("cidade");
  }

  if (Extrair(2, "tomador")) {
    TDadosTomador& t = nfse.Tomador;
    // Only tipo "J" gives a 14-digit CNPJ; any other or absent tipo pads to the 11 digits of a
    // CPF, so "123" becomes "00000000123".
    const size_t largura = LerTexto("tipo") == "J" ? 14 : 11;
    t.IdentificacaoTomador.CpfCnpj = Preencher(LerTexto("cpfcnpj"), largura);
    t.IdentificacaoTomador.InscricaoEstadual = LerTexto("ie");
    t.RazaoSocial = LerTexto("nome_razao_social");
    t.Endereco.Endereco = LerTexto("logradouro");
    t.Endereco.Numero = LerTexto("numero_residencia");
    t.Endereco.Complemento = LerTexto("complemento");
    t.Endereco.Bairro = LerTexto("bairro");
    t.Endereco.CodigoMunicipio = LerTexto("cidade");
    t.Endereco.CEP = LerTexto("cep");
    t.Contato.Email = LerTexto("email");
    // Area code and number are joined with no separator.
    t.Contato.Telefone = LerTexto("ddd_fone_comercial") + LerTexto("fone_comercial");
  }

  if (Extrair(2, "itens")) {
    TDadosServico& s = nfse.Servico;
    // Items are numbered from 1, and the loop stops at the first index ExtrairItem does not find.
    for (int i = 1; ExtrairItem(3, "lista", i); ++i) {
      // Nature, place of service, retention and list item are note-level fields written on each
      // pass, so the last item's values are the ones kept.
      nfse.NaturezaOperacao = PorCodigo(kNaturezas, LerTexto("tributa_municipio_prestador"),
                                        TnfseNaturezaOperacao::no0);
      s.CodigoMunicipio = LerTexto("codigo_local_prestacao_servico");
      const std::string situacao = LerTexto("situacao_tributaria");
      s.CodigoTributacaoMunicipio = situacao;
      // A situacao_tributaria outside the table, or absent, counts as retained, since stRetencao
      // is the fallback.
      v.IssRetido = PorCodigo(kRetencoes, situacao, ST::stRetencao);
      // The service list code is zero-filled to four characters, so "702" becomes "0702".
      s.ItemListaServico = Preencher(LerTexto("codigo_item_lista_servico"), 4);

      TItemServicoCollectionItem& item = s.ItemServico.New();
      item.TipoUnidade = Converter(TextoParaUnidade, LerTexto("unidade_codigo"));
      item.Quantidade = LerDecimal("unidade_quantidade");
      item.ValorUnitario = LerDecimal("unidade_valor_unitario");
      item.Descricao = LerTexto("descritivo");
      item.Aliquota = LerDecimal("aliquota_item_lista_servico");
      item.ValorServicos = LerDecimal("valor_tributavel");
      item.BaseCalculo = item.ValorServicos;
      item.ValorDeducoes = LerDecimal("valor_deducao");
      // The item's ISS is derived from its base, which equals valor_tributavel, and its rate, not
      // read from the file.
      item.ValorIss = PercentualDe(item.BaseCalculo, item.Aliquota);

      // The note's sums add to what it held before this reading.
      v.ValorIssRetido = SomarMoeda(v.ValorIssRetido, LerDecimal("valor_issrf"));
      v.BaseCalculo = SomarMoeda(v.BaseCalculo, item.BaseCalculo);
      v.ValorIss = SomarMoeda(v.ValorIss, item.ValorIss);
    }
  }
  return true;
}

}  // namespace vorn
