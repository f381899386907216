/*
 * Writes one note as an SMARAPD tbnfd document holding a single nfd element, with decimal commas
 * and unprefixed tags. GerarXml sets the decimal character and the ID. GerarNfd then calls the
 * section writers in a fixed order: identification, taker, invoices, services, carrier, taxes and
 * deductions, followed by the RPS number, series and dates. Many elements carry fixed values
 * rather than data from the note. The taker's city is resolved through the municipality name
 * table, and a foreign taker is recognised by a fixed municipality code.
 */
#include "nfse/writers/pnfs_nfse_w_smarapd.h"

#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "tables/nome_municipio.h"

namespace vorn {

namespace {

using enum TpcnTipoCampo;

// A taker with this municipality code is treated as foreign: its city name is taken as written,
// and tppessoa O is added.
constexpr char kMunicipioExterior[] = "9999999";
// Looked up when the taker's municipality code is not a number.
constexpr int32_t kMunicipioPadrao = 3202405;

bool TomadorEstrangeiro(const TNFSe& n) {
  return n.Tomador.Endereco.CodigoMunicipio == kMunicipioExterior;
}

// Maps the taker to a city name. A foreign taker keeps its own text. Otherwise the code is looked
// up, and a code that is not a number or lies outside 32 bits falls back to kMunicipioPadrao.
std::string CidadeTomador(const TNFSe& n) {
  if (TomadorEstrangeiro(n)) return n.Tomador.Endereco.xMunicipio;
  int64_t codigo = 0;
  if (!TryStrToInt(n.Tomador.Endereco.CodigoMunicipio, codigo) || codigo < INT32_MIN ||
      codigo > INT32_MAX)
    codigo = kMunicipioPadrao;
  return NomeMunicipioPorCodigo(static_cast<int32_t>(codigo));
}

}  // namespace

// The provider is ignored. Rates are read with two places and per item, since each service carries
// its own aliquota.
LeituraLeiaute TNFSeW_SMARAPD::Leitura(TnfseProvedor) {
  LeituraLeiaute l;
  l.nome = "SMARAPD";
  l.data_emissao_rps = true;
  l.aliquota.casas_no_rps = 2;
  l.aliquota_nos_itens = true;
  l.desconto_incondicionado = false;
  // Only each service's impostoretido tells the ISS retained.
  l.iss_retido_so_indicado = true;
  return l;
}

std::string TNFSeW_SMARAPD::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_SMARAPD::GerarXml() {
  IniciarGeracao();
  // Set before any value is written, so every decimal field the generator formats uses a comma.
  Gerador.Opcoes.DecimalChar = ',';
  Gerador.wGrupo("tbnfd");
  // The ID is assigned before GerarNfd so that gtAjustarRegistros below refers to it.
  NFSe->InfID.ID = IdRpsPadrao();
  GerarNfd();
  Gerador.wGrupo("/tbnfd");
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_SMARAPD::GerarNfd() {
  // No tag of this layout carries a prefix, whatever Prefixo4 holds.
  Gerador.Prefixo.clear();
  Gerador.wGrupoNFSe("nfd");
  GerarIdentificacao();
  GerarTomador();
  GerarFaturas();
  GerarServicos();
  GerarTransportadora();
  GerarTributos();
  GerarDeducoes();
  const TNFSe& n = *NFSe;
  // Always sent as true, whatever the note says about the place of taxation.
  Gerador.wCampoNFSe(tcStr, "", "tributadonomunicipio", 1, 5, 1, "true");
  Gerador.wCampoNFSe(tcStr, "", "numerort", 1, 2, 1, n.IdentificacaoRps.Numero);
  // A fixed series code, independent of the RPS series written in codseriedocumento.
  Gerador.wCampoNFSe(tcStr, "", "codigoseriert", 1, 2, 1, "17");
  Gerador.wCampoNFSe(tcDatVcto, "", "dataemissaort", 1, 21, 1, n.DataEmissaoRps);
  if (!n.Competencia.empty())
    Gerador.wCampoNFSe(tcStr, "", "fatorgerador", 1, 21, 1, n.Competencia);
  Gerador.wGrupoNFSe("/nfd");
}

void TNFSeW_SMARAPD::GerarIdentificacao() {
  const TNFSe& n = *NFSe;
  // The note number is always sent as 0, and the city code below is always 3.
  Gerador.wCampoNFSe(tcStr, "", "numeronfd", 1, 12, 1, "0");
  Gerador.wCampoNFSe(tcStr, "", "codseriedocumento", 1, 12, 1, n.IdentificacaoRps.Serie);
  Gerador.wCampoNFSe(tcStr, "", "codnaturezaoperacao", 1, 12, 1,
                     NaturezaOperacaoParaTexto(n.NaturezaOperacao));
  Gerador.wCampoNFSe(tcStr, "", "codigocidade", 1, 12, 1, "3");
  Gerador.wCampoNFSe(tcStr, "", "inscricaomunicipalemissor", 1, 11, 1,
                     n.Prestador.InscricaoMunicipal);
  Gerador.wCampoNFSe(tcDatVcto, "", "dataemissao", 1, 21, 1, n.DataEmissao);
}

void TNFSeW_SMARAPD::GerarTomador() {
  const TNFSe& n = *NFSe;
  const TDadosTomador& t = n.Tomador;
  Gerador.wCampoNFSe(tcStr, "", "razaotomador", 1, 120, 1, t.RazaoSocial);
  // Eleven digits in the document mean a person (F); any other length, including none, gives J.
  Gerador.wCampoNFSe(tcStr, "", "tppessoa", 1, 120, 1,
                     SomenteDigitos(t.IdentificacaoTomador.CpfCnpj).size() == 11 ? "F" : "J");
  // A foreign taker gets a second tppessoa element, O, right after the first one.
  if (TomadorEstrangeiro(n)) Gerador.wCampoNFSe(tcStr, "", "tppessoa", 1, 120, 1, "O");
  Gerador.wCampoNFSe(tcStr, "", "nomefantasiatomador", 1, 120, 1, t.RazaoSocial);
  Gerador.wCampoNFSe(tcStr, "", "enderecotomador", 1, 50, 1, t.Endereco.Endereco);
  Gerador.wCampoNFSe(tcStr, "", "numeroendereco", 1, 50, 1, t.Endereco.Numero);
  Gerador.wCampoNFSe(tcStr, "", "cidadetomador", 1, 50, 1, CidadeTomador(n));
  Gerador.wCampoNFSe(tcStr, "", "estadotomador", 1, 50, 1, t.Endereco.UF);
  Gerador.wCampoNFSe(tcStr, "", "paistomador", 1, 50, 1, t.Endereco.xPais);
  Gerador.wCampoNFSe(tcStr, "", "fonetomador", 1, 60, 1, t.Contato.Telefone);
  // Always written empty.
  Gerador.wCampoNFSe(tcStr, "", "faxtomador", 1, 60, 1, "");
  Gerador.wCampoNFSe(tcStr, "", "ceptomador", 1, 8, 1, SomenteDigitos(t.Endereco.CEP));
  Gerador.wCampoNFSe(tcStr, "", "bairrotomador", 1, 50, 1, t.Endereco.Bairro);
  Gerador.wCampoNFSe(tcStr, "", "emailtomador", 1, 60, 1, t.Contato.Email);
  Gerador.wCampoNFSe(tcStr, "", "cpfcnpjtomador", 1, 14, 1,
                     SomenteDigitos(t.IdentificacaoTomador.CpfCnpj));
  Gerador.wCampoNFSe(tcStr, "", "inscricaoestadualtomador", 1, 14, 1,
                     SomenteDigitos(t.IdentificacaoTomador.InscricaoEstadual));
  Gerador.wCampoNFSe(tcStr, "", "inscricaomunicipaltomador", 1, 14, 1,
                     SomenteDigitos(t.IdentificacaoTomador.InscricaoMunicipal));
  Gerador.wCampoNFSe(tcStr, "", "observacao", 1, 500, 1, n.OutrasInformacoes);
}

// The tbfatura group is written even when there are no installments; it then holds no fatura.
void TNFSeW_SMARAPD::GerarFaturas() {
  const TParcelasCollection& parcelas = NFSe->CondicaoPagamento.Parcelas;
  Gerador.wGrupoNFSe("tbfatura");
  for (int i = 0; i < parcelas.Count(); ++i) {
    const TParcelasCollectionItem& p = parcelas[i];
    Gerador.wGrupoNFSe("fatura");
    Gerador.wCampoNFSe(tcStr, "", "numfatura", 1, 12, 1, std::to_string(p.Parcela));
    Gerador.wCampoNFSe(tcDatVcto, "", "vencimentofatura", 1, 12, 1, p.DataVencimento);
    Gerador.wCampoNFSe(tcDe2, "", "valorfatura", 1, 12, 1, p.Valor);
    Gerador.wGrupoNFSe("/fatura");
  }
  Gerador.wGrupoNFSe("/tbfatura");
}

void TNFSeW_SMARAPD::GerarServicos() {
  const TNFSe& n = *NFSe;
  // A single ISS flag taken from the note's values is repeated in every service, written as True
  // or False with a capital letter.
  const char* retido =
      n.Servico.Valores.IssRetido == TnfseSituacaoTributaria::stRetencao ? "True" : "False";
  Gerador.wGrupoNFSe("tbservico");
  for (int i = 0; i < n.Servico.ItemServico.Count(); ++i) {
    const TItemServicoCollectionItem& item = n.Servico.ItemServico[i];
    Gerador.wGrupoNFSe("servico");
    Gerador.wCampoNFSe(tcDe2, "", "quantidade", 1, 15, 1, item.Quantidade);
    Gerador.wCampoNFSe(tcStr, "", "descricao", 1, 255, 1, item.Descricao);
    Gerador.wCampoNFSe(tcStr, "", "codatividade", 1, 20, 1, item.CodLCServ);
    Gerador.wCampoNFSe(tcDe2, "", "valorunitario", 1, 15, 1, item.ValorUnitario);
    Gerador.wCampoNFSe(tcDe2, "", "aliquota", 1, 15, 1, item.Aliquota);
    Gerador.wCampoNFSe(tcStr, "", "impostoretido", 1, 5, 1, retido);
    Gerador.wGrupoNFSe("/servico");
  }
  Gerador.wGrupoNFSe("/tbservico");
}

void TNFSeW_SMARAPD::GerarTransportadora() {
  const TDadosTransportadora& t = NFSe->Transportadora;
  Gerador.wCampoNFSe(tcStr, "", "razaotransportadora", 1, 255, 1, t.xNomeTrans);
  Gerador.wCampoNFSe(tcStr, "", "cpfcnpjtransportadora", 1, 20, 1, SomenteDigitos(t.xCpfCnpjTrans));
  Gerador.wCampoNFSe(tcStr, "", "enderecotransportadora", 1, 255, 1, t.xEndTrans);
  // The freight type and both weights are fixed, and quantity and species always go out empty.
  Gerador.wCampoNFSe(tcStr, "", "tipofrete", 1, 255, 1, "2");
  Gerador.wCampoNFSe(tcStr, "", "quantidade", 1, 255, 1, "");
  Gerador.wCampoNFSe(tcStr, "", "especie", 1, 255, 1, "");
  Gerador.wCampoNFSe(tcStr, "", "pesoliquido", 1, 255, 1, "0");
  Gerador.wCampoNFSe(tcStr, "", "pesobruto", 1, 255, 1, "0");
}

void TNFSeW_SMARAPD::GerarTributos() {
  const TValores& v = NFSe->Servico.Valores;
  Gerador.wCampoNFSe(tcDe2, "", "pis", 1, 2, 1, v.ValorPis);
  Gerador.wCampoNFSe(tcDe2, "", "cofins", 1, 2, 1, v.ValorCofins);
  Gerador.wCampoNFSe(tcDe2, "", "csll", 1, 2, 1, v.ValorCsll);
  Gerador.wCampoNFSe(tcDe2, "", "irrf", 1, 2, 1, v.ValorIr);
  Gerador.wCampoNFSe(tcDe2, "", "inss", 1, 2, 1, v.ValorInss);
  Gerador.wCampoNFSe(tcStr, "", "descdeducoesconstrucao", 1, 500, 1, v.JustificativaDeducao);
  Gerador.wCampoNFSe(tcDe2, "", "totaldeducoesconstrucao", 1, 2, 1, v.ValorDeducoes);
}

void TNFSeW_SMARAPD::GerarDeducoes() {
  const TValores& v = NFSe->Servico.Valores;
  // A deduction counts only when its total is above zero; otherwise both elements go out empty.
  const bool com_deducao = v.ValorDeducoes > Currency();
  Gerador.wCampoNFSe(tcStr, "", "descdeducoesconstrucao", 1, 255, 1,
                     com_deducao ? v.JustificativaDeducao : std::string());
  // Formatted here with two places and the regional decimal separator, not through the generator's
  // comma setting.
  Gerador.wCampoNFSe(tcStr, "", "totaldeducoesconstrucao", 1, 15, 1,
                     com_deducao
                         ? v.ValorDeducoes.Format(2, CurrentRegionalSettings().decimal_separator)
                         : std::string());
}

}  // namespace vorn
