/*
 * Writes one RPS in the EL layout under an Rps root. GerarXml opens the root, builds a
 * fifteen-character Id from the RPS number and series, and stores it on the note. GerarRps then
 * writes the fixed header fields and the groups in order: RPS identification, provider, taker, an
 * optional intermediary, the service items, the totals and an optional replaced RPS.
 * FinalizarGeracao closes the root and lays out the records by that Id. Provider and taker share
 * one address and contact writer, whose field numbers are offset by a start number.
 */
#include "nfse/writers/pnfs_nfse_w_el.h"

#include <charconv>
#include <cstdint>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/text.h"
#include "tables/nome_municipio.h"

namespace vorn {

namespace {

using enum TpcnTipoCampo;

constexpr size_t kTamanhoId = 15;
// The layout names its id element "Id" whatever the caller's Identificador.
constexpr char kTagId[] = "Id";

// Parses the whole string as a decimal integer: "1234567" gives its value, while "", "12 34" or a
// value out of int32 range gives 0.
int32_t CodigoOuZero(const std::string& codigo) {
  int32_t valor = 0;
  const char* fim = codigo.data() + codigo.size();
  auto [p, erro] = std::from_chars(codigo.data(), fim, valor);
  return erro == std::errc() && p == fim ? valor : 0;
}

// The address's own name, else the table's name without "/UF", upper-cased.
std::string NomeMunicipio(const TEndereco& endereco) {
  if (!Trim(endereco.xMunicipio).empty()) return endereco.xMunicipio;
  std::string nome = NomeMunicipioPorCodigo(CodigoOuZero(endereco.CodigoMunicipio));
  // Counted in UTF-8 characters so an accented name loses exactly three characters: "CIDADE/SP"
  // (9) keeps "CIDADE". A name of three or fewer characters gives an empty string.
  size_t tamanho = Utf8Length(nome);
  return UpperCase(Utf8Left(nome, tamanho > 3 ? tamanho - 3 : 0));
}

// More than eleven digits means a CNPJ ("2"); eleven or fewer, including none, give "1".
std::string Indicacao(const std::string& digitos) { return digitos.size() > 11 ? "2" : "1"; }

}  // namespace

LeituraLeiaute TNFSeW_EL::Leitura(TnfseProvedor) {
  using Item = LeituraLeiaute::Item;
  // Only the items carry the rate, as a fraction; the layout has no place
  // for a discount.
  LeituraLeiaute l;
  l.nome = "EL";
  // The rate is read as a fraction with four places, matching Aliquota in GerarServicos.
  l.aliquota.no_rps = UnidadeAliquota::kFracao;
  l.aliquota.casas_no_rps = 4;
  l.aliquota_nos_itens = true;
  l.descricao_item = &Item::Discriminacao;
  l.valor_item = &Item::ValorServicos;
  l.iss_item = &Item::ValorIss;
  l.desconto_incondicionado = false;
  l.dados_prestador = true;
  return l;
}

std::string TNFSeW_EL::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_EL::GerarXml() {
  IniciarGeracao();
  Gerador.wGrupo("Rps");

  // Left padding and then a right cut fix the length: Numero "12-3" with Serie "A" gives
  // "00000000000123A". A number and series longer than fifteen characters lose their leftmost
  // characters.
  std::string id = std::string(kTamanhoId, '0') + SomenteDigitos(NFSe->IdentificacaoRps.Numero) +
                   NFSe->IdentificacaoRps.Serie;
  // Stored on the note before GerarRps writes it as #01, and before FinalizarGeracao and
  // NomeArquivoPadrao use it.
  NFSe->InfID.ID = Utf8Right(id, kTamanhoId);

  GerarRps();
  return FinalizarGeracao();
}

void TNFSeW_EL::GerarRps() {
  Gerador.wCampoNFSe(tcStr, "#01", kTagId, 1, 15, 1, NFSe->InfID.ID);
  // no2 gives "1"; every other nature gives "2".
  Gerador.wCampoNFSe(tcStr, "#02", "LocalPrestacao", 1, 1, 1,
                     std::string(NFSe->NaturezaOperacao == TnfseNaturezaOperacao::no2 ? "1" : "2"));
  // Retention is "2"; any other situation is "1".
  Gerador.wCampoNFSe(
      tcStr, "#03", "IssRetido", 1, 1, 1,
      std::string(NFSe->Servico.Valores.IssRetido == TnfseSituacaoTributaria::stRetencao ? "2"
                                                                                         : "1"));
  Gerador.wCampoNFSe(tcDatHor, "#04", "DataEmissao", 19, 19, 1, NFSe->DataEmissao,
                     "Data de emissão");

  GerarIdentificacaoRps();
  GerarDadosPrestador();
  GerarDadosTomador();
  const auto& intermediario = NFSe->IntermediarioServico;
  // Written when either the name or the document is given.
  if (!intermediario.RazaoSocial.empty() || !intermediario.CpfCnpj.empty())
    GerarIntermediarioServico();
  GerarServicos();
  GerarValores();
  // A replaced RPS is written only when it has a number.
  if (!NFSe->RpsSubstituido.Numero.empty()) GerarRpsSubstituido();

  Gerador.wCampoNFSe(tcStr, "#90", "Observacao", 1, 255, 0, NFSe->OutrasInformacoes);
  Gerador.wCampoNFSe(tcStr, "#91", "Status", 1, 1, 1, StatusRPSParaTexto(NFSe->Status));
}

void TNFSeW_EL::GerarIdentificacaoRps() {
  const auto& rps = NFSe->IdentificacaoRps;
  Gerador.wGrupoNFSe("IdentificacaoRps");
  Gerador.wCampoNFSe(tcStr, "#1", "Numero", 1, 15, 1, SomenteDigitos(rps.Numero), "Numero do RPS");
  Gerador.wCampoNFSe(tcStr, "#2", "Serie", 1, 5, 1, rps.Serie, "Serie do RPS");
  Gerador.wCampoNFSe(tcStr, "#3", "Tipo", 1, 1, 1, TipoRPSParaTexto(rps.Tipo), "Tipo do RPS");
  Gerador.wGrupoNFSe("/IdentificacaoRps");
}

void TNFSeW_EL::GerarRpsSubstituido() {
  const auto& rps = NFSe->RpsSubstituido;
  Gerador.wGrupoNFSe("RpsSubstituido");
  Gerador.wCampoNFSe(tcStr, "#10", "Numero", 1, 15, 1, SomenteDigitos(rps.Numero),
                     "Numero do RPS Substituido");
  Gerador.wCampoNFSe(tcStr, "#11", "Serie", 1, 5, 1, rps.Serie, "Serie do RPS Substituido");
  Gerador.wCampoNFSe(tcStr, "#12", "Tipo", 1, 1, 1, TipoRPSParaTexto(rps.Tipo),
                     "Tipo do RPS Substituido");
  Gerador.wGrupoNFSe("/RpsSubstituido");
}

void TNFSeW_EL::GerarEnderecoContato(const TEndereco& endereco, const TContato& contato, int id) {
  // The start number is added to each field's offset: the provider, from 19, numbers its fields
  // #19 to #29; the taker, from 40, numbers them #40 to #50.
  auto n = [id](int deslocamento) { return "#" + std::to_string(id + deslocamento); };
  Gerador.wGrupoNFSe("Endereco");
  Gerador.wCampoNFSe(tcStr, n(0), "LogradouroTipo", 1, 125, 0, endereco.TipoLogradouro);
  Gerador.wCampoNFSe(tcStr, n(1), "Logradouro", 1, 125, 0, endereco.Endereco);
  Gerador.wCampoNFSe(tcStr, n(2), "LogradouroNumero", 1, 10, 0, endereco.Numero);
  Gerador.wCampoNFSe(tcStr, n(3), "LogradouroComplemento", 1, 60, 0, endereco.Complemento);
  Gerador.wCampoNFSe(tcStr, n(4), "Bairro", 1, 60, 0, endereco.Bairro);
  Gerador.wCampoNFSe(tcStr, n(5), "CodigoMunicipio", 7, 7, 0,
                     SomenteDigitos(endereco.CodigoMunicipio));
  Gerador.wCampoNFSe(tcStr, n(6), "Municipio", 1, 100, 0, NomeMunicipio(endereco));
  Gerador.wCampoNFSe(tcStr, n(7), "Uf", 2, 2, 0, endereco.UF);
  Gerador.wCampoNFSe(tcStr, n(8), "Cep", 8, 8, 0, SomenteDigitos(endereco.CEP));
  Gerador.wGrupoNFSe("/Endereco");

  Gerador.wGrupoNFSe("Contato");
  Gerador.wCampoNFSe(tcStr, n(9), "Telefone", 1, 11, 0, SomenteDigitos(contato.Telefone));
  // E-mail passes 1 as occurrences, while the other address and contact fields pass 0.
  Gerador.wCampoNFSe(tcStr, n(10), "Email", 1, 80, 1, contato.Email);
  Gerador.wGrupoNFSe("/Contato");
}

void TNFSeW_EL::GerarDadosPrestador() {
  Gerador.wGrupoNFSe("DadosPrestador");
  Gerador.wGrupoNFSe("IdentificacaoPrestador");
  Gerador.wCampoNFSe(tcStr, "#10", "CpfCnpj", 11, 14, 1, SomenteDigitos(NFSe->Prestador.Cnpj));
  // The provider is always marked "2", the value Indicacao gives a CNPJ.
  Gerador.wCampoNFSe(tcStr, "#11", "IndicacaoCpfCnpj", 1, 1, 1, std::string("2"));
  Gerador.wCampoNFSe(tcStr, "#12", "InscricaoMunicipal", 1, 15, 0,
                     NFSe->Prestador.InscricaoMunicipal);
  Gerador.wGrupoNFSe("/IdentificacaoPrestador");

  const TDadosPrestador& p = NFSe->PrestadorServico;
  Gerador.wCampoNFSe(tcStr, "#13", "RazaoSocial", 1, 115, 0, p.RazaoSocial);
  Gerador.wCampoNFSe(tcStr, "#14", "NomeFantasia", 1, 115, 0, p.NomeFantasia);
  Gerador.wCampoNFSe(tcStr, "#15", "IncentivadorCultural", 1, 1, 1,
                     SimNaoParaTexto(NFSe->IncentivadorCultural));
  Gerador.wCampoNFSe(tcStr, "#16", "OptanteSimplesNacional", 1, 1, 1,
                     SimNaoParaTexto(NFSe->OptanteSimplesNacional));
  Gerador.wCampoNFSe(tcStr, "#17", "NaturezaOperacao", 1, 1, 1,
                     NaturezaOperacaoParaTexto(NFSe->NaturezaOperacao));
  Gerador.wCampoNFSe(tcStr, "#18", "RegimeEspecialTributacao", 1, 1, 0,
                     RegimeEspecialTributacaoParaTexto(NFSe->RegimeEspecialTributacao));
  GerarEnderecoContato(p.Endereco, p.Contato, 19);
  Gerador.wGrupoNFSe("/DadosPrestador");
}

void TNFSeW_EL::GerarDadosTomador() {
  const TDadosTomador& t = NFSe->Tomador;
  const std::string documento = SomenteDigitos(t.IdentificacaoTomador.CpfCnpj);
  Gerador.wGrupoNFSe("DadosTomador");
  Gerador.wGrupoNFSe("IdentificacaoTomador");
  // Written as digits only, and its kind comes from the same digits.
  Gerador.wCampoNFSe(tcStr, "#34", "CpfCnpj", 11, 14, 1, documento);
  Gerador.wCampoNFSe(tcStr, "#35", "IndicacaoCpfCnpj", 1, 1, 1, Indicacao(documento));
  Gerador.wCampoNFSe(tcStr, "#36", "InscricaoMunicipal", 1, 15, 0,
                     t.IdentificacaoTomador.InscricaoMunicipal);
  Gerador.wCampoNFSe(tcStr, "#37", "InscricaoEstadual", 1, 15, 0,
                     t.IdentificacaoTomador.InscricaoEstadual);
  Gerador.wGrupoNFSe("/IdentificacaoTomador");

  Gerador.wCampoNFSe(tcStr, "#38", "RazaoSocial", 1, 115, 0, t.RazaoSocial);
  // The taker has no trade name of its own.
  Gerador.wCampoNFSe(tcStr, "#39", "NomeFantasia", 1, 115, 0, t.RazaoSocial);
  GerarEnderecoContato(t.Endereco, t.Contato, 40);
  Gerador.wGrupoNFSe("/DadosTomador");
}

void TNFSeW_EL::GerarIntermediarioServico() {
  const auto& i = NFSe->IntermediarioServico;
  const std::string documento = SomenteDigitos(i.CpfCnpj);
  Gerador.wGrupoNFSe("IntermediarioServico");
  Gerador.wCampoNFSe(tcStr, "#55", "RazaoSocial", 1, 115, 0, i.RazaoSocial);
  Gerador.wCampoNFSe(tcStr, "#56", "CpfCnpj", 14, 14, 1, documento);
  Gerador.wCampoNFSe(tcStr, "#57", "IndicacaoCpfCnpj", 1, 1, 1, Indicacao(documento));
  Gerador.wCampoNFSe(tcStr, "#58", "InscricaoMunicipal", 1, 15, 0, i.InscricaoMunicipal);
  Gerador.wGrupoNFSe("/IntermediarioServico");
}

void TNFSeW_EL::GerarServicos() {
  const TDadosServico& s = NFSe->Servico;
  Gerador.wGrupoNFSe("Servicos");
  for (int i = 0; i < s.ItemServico.Count(); ++i) {
    const auto& item = s.ItemServico[i];
    Gerador.wGrupoNFSe("Servico");
    // These three codes belong to the note, so every Servico repeats them.
    Gerador.wCampoNFSe(tcStr, "#59", "CodigoCnae", 1, 7, 0, s.CodigoCnae);
    Gerador.wCampoNFSe(tcStr, "#60", "CodigoServico116", 1, 5, 1, s.ItemListaServico);
    Gerador.wCampoNFSe(tcStr, "#61", "CodigoServicoMunicipal", 1, 20, 1,
                       s.CodigoTributacaoMunicipio);
    Gerador.wCampoNFSe(tcDe4, "#62", "Quantidade", 1, 5, 1, item.Quantidade);
    Gerador.wCampoNFSe(tcStr, "#63", "Unidade", 1, 20, 1, item.Unidade);
    Gerador.wCampoNFSe(tcStr, "#64", "Descricao", 1, 255, 1, item.Discriminacao);
    // The layout takes the rate as a fraction.
    Gerador.wCampoNFSe(tcDe4, "#65", "Aliquota", 1, 5, 1, item.Aliquota.ToDouble() / 100);
    Gerador.wCampoNFSe(tcDe4, "#66", "ValorServico", 1, 15, 1, item.ValorServicos);
    Gerador.wCampoNFSe(tcDe4, "#67", "ValorIssqn", 1, 15, 1, item.ValorIss);
    Gerador.wCampoNFSe(tcDe2, "#68", "ValorDesconto", 1, 15, 0, item.ValorDeducoes);
    Gerador.wGrupoNFSe("/Servico");
  }
  Gerador.wGrupoNFSe("/Servicos");
}

void TNFSeW_EL::GerarValores() {
  const TValores& v = NFSe->Servico.Valores;
  struct Campo {
    const char* id;
    const char* tag;
    int max;
    int ocorrencias;
    Currency valor;
  };
  // All totals are two-place amounts with minimum 1; ValorServicos alone passes 1 as occurrences.
  const Campo campos[] = {
      {"#70", "ValorServicos", 15, 1, v.ValorServicos},
      {"#71", "ValorDeducoes", 15, 0, v.ValorDeducoes},
      {"#72", "ValorPis", 15, 0, v.ValorPis},
      {"#73", "ValorCofins", 15, 0, v.ValorCofins},
      {"#74", "ValorInss", 15, 0, v.ValorInss},
      {"#75", "ValorIr", 15, 0, v.ValorIr},
      {"#76", "ValorCsll", 15, 0, v.ValorCsll},
      {"#77", "ValorIss", 15, 0, v.ValorIss},
      {"#78", "ValorOutrasRetencoes", 5, 0, v.OutrasRetencoes},
      {"#79", "ValorLiquidoNfse", 15, 0, v.ValorLiquidoNfse},
      {"#80", "ValorIssRetido", 15, 0, v.ValorIssRetido},
      {"#81", "OutrosDescontos", 15, 0, v.OutrosDescontos},
  };
  Gerador.wGrupoNFSe("Valores");
  // Written in the table's order, #70 to #81.
  for (const Campo& c : campos)
    Gerador.wCampoNFSe(tcDe2, c.id, c.tag, 1, c.max, c.ocorrencias, c.valor);
  Gerador.wGrupoNFSe("/Valores");
}

}  // namespace vorn
