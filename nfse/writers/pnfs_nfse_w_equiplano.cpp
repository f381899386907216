/*
 * Writes one RPS in the Equiplano layout and, through Leitura, tells callers which parts of a note
 * it reads. GerarXml resets the generator, builds the attribute and the Id, and splits the
 * item-list code into item and sub-item. Only then does GerarRps write identification, taker,
 * service list and totals under rps, in that order. The split throws EConvertError for a code with
 * no sub-item, so it must stay ahead of any write. Field problems do not stop writing: they land
 * in Gerador.ListaDeAlertas, and GerarXml reports success only when that list is empty.
 */
#include "nfse/writers/pnfs_nfse_w_equiplano.h"

#include <string>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// The layout states the rate as a percentage with two places.
constexpr TpcnTipoCampo kTipoAliquota = TpcnTipoCampo::tcDe2;

using enum TpcnTipoCampo;

// Rates up to 100.00; a narrower maximum would flag every valid rate.
constexpr int kMaxAliquota = 5;
// Length limit shared by every money field of this layout: the service blocks, the totals and the
// retentions.
constexpr int kMaxValor = 15;

// A whole number of decimal digits without leading zeros ("0" when all are
// zeros); empty for an empty text or one too long to be a code.
std::string NumeroSemZerosAEsquerda(const std::string& digitos) {
  const size_t inicio = digitos.find_first_not_of('0');
  if (inicio == std::string::npos) return digitos.empty() ? "" : "0";
  std::string numero = digitos.substr(inicio);
  // More than 18 significant digits gives an empty result, which ItemESubitem rejects because an
  // empty number is never longer than the item width.
  return numero.size() > 18 ? "" : numero;
}

}  // namespace

LeituraLeiaute TNFSeW_Equiplano::Leitura(TnfseProvedor) {
  using Item = LeituraLeiaute::Item;
  // Two items or more go one by one; there is no place for a discount, and
  // a taker goes only with a document.
  LeituraLeiaute l;
  l.nome = "Equiplano";
  // Taken from the same field type that GerarListaServicos writes the rate with, so the places a
  // reader rounds to match what ends up in vlAliquota.
  l.aliquota.casas_no_rps = CasasDoCampo(kTipoAliquota);
  l.descricao_item = &Item::Discriminacao;
  l.base_item = &Item::BaseCalculo;
  l.iss_item = &Item::ValorIss;
  l.desconto_incondicionado = false;
  l.tomador_sem_documento = false;
  return l;
}

std::string TNFSeW_Equiplano::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_Equiplano::GerarXml() {
  IniciarGeracao();
  // Built for the callers only: the root of this layout carries no attribute.
  Atributo = MontarAtributo(DefTipos);
  // Stored on the note before writing because the same Id is handed to gtAjustarRegistros after
  // the RPS is written.
  NFSe->InfID.ID = IdRpsPadrao();
  // Decided before anything is written, so a code that cannot be written
  // leaves no half-written RPS behind.
  const ItemLista codigo = ItemESubitem();
  GerarRps(codigo);
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  // Alerts raised while writing do not stop it; the result is true only when none were raised.
  return Gerador.ListaDeAlertas.Empty();
}

// The item is the first digit of the code's number (the first two from 1000
// on) and the sub-item the two digits after it, each without leading zeros:
// 01.07 gives 1 and 7, 14.01 gives 14 and 1.
TNFSeW_Equiplano::ItemLista TNFSeW_Equiplano::ItemESubitem() const {
  // Trace: "01.07" becomes digits "0107", then "107". Three digits give the one-digit item "1" and
  // the sub-item "07", which is trimmed to "7". "14.01" becomes "1401", and four digits give item
  // "14" and sub-item "1". Only two digits after the item are taken, so "123456" gives item "12"
  // and sub-item "34".
  const std::string numero =
      NumeroSemZerosAEsquerda(SomenteDigitos(NFSe->Servico.ItemListaServico));
  const size_t largura_item = numero.size() >= 4 ? 2 : 1;
  // Only an empty number or a single digit reaches this, since four or more digits always leave a
  // sub-item; "1" and "0001" both throw.
  if (numero.size() <= largura_item) {
    throw EConvertError("Item da lista de serviços inválido: " + NFSe->Servico.ItemListaServico);
  }
  return {NumeroSemZerosAEsquerda(numero.substr(0, largura_item)),
          NumeroSemZerosAEsquerda(numero.substr(largura_item, 2))};
}

void TNFSeW_Equiplano::GerarRps(const ItemLista& codigo) {
  Gerador.wGrupoNFSe("rps");
  GerarIdentificacaoRps();
  GerarTomador();
  GerarListaServicos(codigo);
  GerarValores();
  Gerador.wGrupoNFSe("/rps");
}

void TNFSeW_Equiplano::GerarIdentificacaoRps() {
  const TNFSe& n = *NFSe;
  // Only the digits of the number are kept, so "RPS-0042" is passed as "0042".
  Gerador.wCampoNFSe(tcInt, "", "nrRps", 1, 15, 1, SomenteDigitos(n.IdentificacaoRps.Numero),
                     "Numero do RPS");
  Gerador.wCampoNFSe(tcStr, "", "nrEmissorRps", 1, 1, 1, n.IdentificacaoRps.Serie, "Serie do RPS");
  Gerador.wCampoNFSe(tcDatHor, "", "dtEmissaoRps", 19, 19, 1, n.DataEmissao, "Data de emissão");
  Gerador.wCampoNFSe(tcStr, "", "stRps", 1, 1, 1, std::string("1"), "");
  Gerador.wCampoNFSe(tcStr, "", "tpTributacao", 1, 1, 1,
                     NaturezaOperacaoParaTexto(n.NaturezaOperacao), "");
  Gerador.wCampoNFSe(tcStr, "", "isIssRetido", 1, 1, 1,
                     SituacaoTributariaParaTexto(n.Servico.Valores.IssRetido), "");
}

void TNFSeW_Equiplano::GerarTomador() {
  const TDadosTomador& t = NFSe->Tomador;
  // Without both a document and a name, the whole tomador group is left out, matching Leitura,
  // which sets tomador_sem_documento to false.
  if (t.IdentificacaoTomador.CpfCnpj.empty() || t.RazaoSocial.empty()) return;

  const std::string documento = SomenteDigitos(t.IdentificacaoTomador.CpfCnpj);
  // A non-blank foreign document gives "3" whatever the digits hold. Otherwise 14 digits give "2"
  // and any other count gives "1", so an 11-digit document is "1".
  std::string tipo = "1";
  if (!Trim(t.IdentificacaoTomador.DocTomadorEstrangeiro).empty()) {
    tipo = "3";
  } else if (documento.size() == 14) {
    tipo = "2";
  }

  // Every taker field is text with no id; only the tag, limits, occurrence and value vary.
  auto campo = [this](const char* tag, int min, int max, int ocorrencias,
                      const std::string& valor) {
    Gerador.wCampoNFSe(tcStr, "", tag, min, max, ocorrencias, valor, "");
  };

  Gerador.wGrupoNFSe("tomador");
  Gerador.wGrupoNFSe("documento");
  campo("nrDocumento", 1, 14, 1, documento);
  campo("tpDocumento", 1, 1, 1, tipo);
  campo("dsDocumentoEstrangeiro", 0, 20, 1, t.IdentificacaoTomador.DocTomadorEstrangeiro);
  Gerador.wGrupoNFSe("/documento");
  campo("nmTomador", 1, 80, 1, t.RazaoSocial);
  campo("dsEmail", 0, 80, 0, t.Contato.Email);
  campo("nrInscricaoEstadual", 0, 20, 0, t.IdentificacaoTomador.InscricaoEstadual);
  campo("dsEndereco", 0, 40, 1, t.Endereco.Endereco);
  campo("nrEndereco", 0, 10, 1, t.Endereco.Numero);
  campo("dsComplemento", 0, 60, 1, t.Endereco.Complemento);
  campo("nmBairro", 0, 25, 1, t.Endereco.Bairro);
  campo("nrCidadeIbge", 0, 7, 1, t.Endereco.CodigoMunicipio);
  campo("nmUf", 0, 2, 1, t.Endereco.UF);
  campo("nmPais", 1, 40, 1, t.Endereco.xPais);
  campo("nrCep", 0, 15, 1, SomenteDigitos(t.Endereco.CEP));
  // Optional, but refused when empty.
  campo("nrTelefone", 0, 20, 0, t.Contato.Telefone);
  Gerador.wGrupoNFSe("/tomador");
}

void TNFSeW_Equiplano::GerarListaServicos(const ItemLista& codigo) {
  const TDadosServico& s = NFSe->Servico;
  const TValores& v = s.Valores;

  struct Bloco {
    Currency valor;
    Currency base;
    Currency iss;
    std::string discriminacao;
  };
  // Item, sub-item, rate and deduction come from the note as a whole, so each service block
  // repeats them; only the four Bloco values change from block to block.
  auto servico = [&](const Bloco& b) {
    Gerador.wGrupoNFSe("servico");
    Gerador.wCampoNFSe(tcStr, "", "nrServicoItem", 1, 2, 1, codigo.item, "");
    Gerador.wCampoNFSe(tcStr, "", "nrServicoSubItem", 1, 2, 1, codigo.subitem, "");
    Gerador.wCampoNFSe(tcDe2, "", "vlServico", 1, kMaxValor, 1, b.valor, "");
    Gerador.wCampoNFSe(kTipoAliquota, "", "vlAliquota", 1, kMaxAliquota, 1, v.Aliquota, "");
    // The deducao group appears only for a deduction above zero, and then it appears in every
    // service block.
    if (v.ValorDeducoes > Currency()) {
      Gerador.wGrupoNFSe("deducao");
      Gerador.wCampoNFSe(tcDe2, "", "vlDeducao", 1, kMaxValor, 1, v.ValorDeducoes, "");
      Gerador.wCampoNFSe(tcStr, "", "dsJustificativaDeducao", 1, 255, 1, v.JustificativaDeducao,
                         "");
      Gerador.wGrupoNFSe("/deducao");
    }
    Gerador.wCampoNFSe(tcDe2, "", "vlBaseCalculo", 1, kMaxValor, 1, b.base, "");
    Gerador.wCampoNFSe(tcDe2, "", "vlIssServico", 1, kMaxValor, 1, b.iss, "");
    Gerador.wCampoNFSe(tcStr, "", "dsDiscriminacaoServico", 1, 1024, 1, b.discriminacao, "");
    Gerador.wGrupoNFSe("/servico");
  };

  Gerador.wGrupoNFSe("listaServicos");
  // With no item or a single item, one block is built from the note's totals and its own
  // description. With two or more, there is one block per item, and vlServico is that item's
  // ValorUnitario.
  if (s.ItemServico.Count() < 2) {
    servico({v.ValorServicos, v.BaseCalculo, v.ValorIss, s.Discriminacao});
  } else {
    for (int i = 0; i < s.ItemServico.Count(); ++i) {
      const auto& item = s.ItemServico[i];
      servico({item.ValorUnitario, item.BaseCalculo, item.ValorIss, item.Discriminacao});
    }
  }
  Gerador.wGrupoNFSe("/listaServicos");
}

void TNFSeW_Equiplano::GerarValores() {
  const TValores& v = NFSe->Servico.Valores;
  // Amounts and rates share the two-place type; only the length limit differs, kMaxValor or
  // kMaxAliquota.
  auto valor = [this](const char* tag, int max, Currency quantia) {
    Gerador.wCampoNFSe(tcDe2, "", tag, 1, max, 1, quantia, "");
  };
  valor("vlTotalRps", kMaxValor, v.ValorServicos);
  valor("vlLiquidoRps", kMaxValor, v.ValorLiquidoNfse);
  // The retencoes group and all its fields are written even when every retention is zero.
  Gerador.wGrupoNFSe("retencoes");
  valor("vlCofins", kMaxValor, v.ValorCofins);
  valor("vlCsll", kMaxValor, v.ValorCsll);
  valor("vlInss", kMaxValor, v.ValorInss);
  valor("vlIrrf", kMaxValor, v.ValorIr);
  valor("vlPis", kMaxValor, v.ValorPis);
  valor("vlIss", kMaxValor, v.ValorIssRetido);
  valor("vlAliquotaCofins", kMaxAliquota, v.AliquotaCofins);
  valor("vlAliquotaCsll", kMaxAliquota, v.AliquotaCsll);
  valor("vlAliquotaInss", kMaxAliquota, v.AliquotaInss);
  valor("vlAliquotaIrrf", kMaxAliquota, v.AliquotaIr);
  valor("vlAliquotaPis", kMaxAliquota, v.AliquotaPis);
  Gerador.wGrupoNFSe("/retencoes");
}

}  // namespace vorn
