/*
 * Writes one RPS in the ABRASF version 1 layout, with each provider's deviations chosen by the
 * constant provider sets and the rate table declared first. GerarXml starts generation, builds the
 * namespace attribute, opens the root Rps, sets the note's InfID.ID and then calls GerarInfRps,
 * which emits the groups through the other Gerar helpers. The order of those calls is the order of
 * the tags in the output. The helpers read NFSe and Provedor and write through the shared Gerador,
 * mostly with the prefixed wGrupoNFSe and wCampoNFSe. Leitura is static and tells callers, per
 * provider, how this layout scales the ISS rate and whether retained ISS is shown only by its
 * indicator.
 */
#include "nfse/writers/pnfs_nfse_w_abrasf_v1.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/grupos_abrasf_v1.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using enum TnfseProvedor;
using enum TpcnTipoCampo;

// Their namespace suffix is the send-lot schema, not the common types.
constexpr ConjuntoProvedores kProvedoresDefTiposDoServicoEnviar{
    proProdemge, proBHISS, proNatal, proPronim, proNFSeBrasil, proTinus};
// Their namespace has no type-definition suffix at all.
constexpr ConjuntoProvedores kProvedoresSemDefTipos{proWebISS};
// Root Rps is opened bare, without the namespace attribute built in GerarXml.
constexpr ConjuntoProvedores kProvedoresRaizSemNamespace{proBetha, proNFSeBrasil};
// For these the Rps Id is "rps" plus the digits of the RPS number, so number 12-A gives rps12.
constexpr ConjuntoProvedores kProvedoresIdComPrefixoRps{proRecife, proSalvador};
// The InfRps attribute carries the RPS number as typed, not the RPS Id.
constexpr ConjuntoProvedores kProvedoresIdInfRpsNumeroBruto{proNFSeBrasil};
// GerarRegimeEspecialTributacao is skipped for these providers.
constexpr ConjuntoProvedores kProvedoresSemRegimeEspecial{proPublica, proDBSeller};
// Neither OptanteSimplesNacional nor IncentivadorCultural is written for these.
constexpr ConjuntoProvedores kProvedoresSemOptanteIncentivador{proNFSeBrasil};
// Only these get an optional OutrasInformacoes field in InfRps.
constexpr ConjuntoProvedores kProvedoresComOutrasInformacoes{proBetha, proSimplISS, proFISSLEX};

// Deductions, federal taxes and the ISS value are mandatory for these.
constexpr ConjuntoProvedores kProvedoresValoresObrigatorios{
    proISSNET, proGINFES, proRecife, proThema, proPronim, proNFSeBrasil, proDSFSJC};
// Adds a mandatory ValorTotalRecebido right after ValorDeducoes.
constexpr ConjuntoProvedores kProvedoresComValorTotalRecebido{proRecife};
// ValorIssRetido after ValorLiquidoNfse instead of after ValorIss.
constexpr ConjuntoProvedores kProvedoresIssRetidoAposValorLiquido{proBetha, proGovBR, proPronim};
// No ValorIssRetido tag at all, in either of its two possible positions.
constexpr ConjuntoProvedores kProvedoresSemValorIssRetido{proNFSeBrasil};
constexpr ConjuntoProvedores kProvedoresOutrasRetencoesObrigatorias{proPronim, proNFSeBrasil};
constexpr ConjuntoProvedores kProvedoresBaseCalculoObrigatoria{proNatal, proPronim};
// Both BaseCalculo and ValorLiquidoNfse are left out, whatever the note holds.
constexpr ConjuntoProvedores kProvedoresSemBaseCalculoNemValorLiquido{proNFSeBrasil};
constexpr ConjuntoProvedores kProvedoresDescontosObrigatorios{proNFSeBrasil};

// ItemListaServico is filtered to digits, so 01.07 is written as 0107.
constexpr ConjuntoProvedores kProvedoresItemListaSoDigitos{proISSNET, proWebISS, proAbaco,
                                                           proBetha,  proRecife, proIssCuritiba};
// The service-list code without a leading "0".
constexpr ConjuntoProvedores kProvedoresItemListaSemZeroInicial{proSimplISS};
// ItemListaServico left out; CodigoTributacaoMunicipio before a mandatory CodigoCnae.
constexpr ConjuntoProvedores kProvedoresTributacaoAntesDoCnae{proNFSeBrasil};
// Neither CodigoCnae nor CodigoTributacaoMunicipio is written for these.
constexpr ConjuntoProvedores kProvedoresSemCnaeNemTributacao{proPublica};
// These get InformacoesComplementares, filled from OutrasInformacoes, right after Discriminacao.
constexpr ConjuntoProvedores kProvedoresComInformacoesComplementares{proPublica};
// The service municipality goes under MunicipioPrestacaoServico instead of CodigoMunicipio.
constexpr ConjuntoProvedores kProvedoresMunicipioPrestacaoServico{proISSNET};
// These get unprefixed ItensServico groups at the end of Servico.
constexpr ConjuntoProvedores kProvedoresComItensServico{proSimplISS};

// The Prestador's document is wrapped in a CpfCnpj group instead of a bare Cnpj tag.
constexpr ConjuntoProvedores kProvedoresPrestadorCpfCnpj{proISSNET};
// IdentificacaoTomador is opened for these even for a foreign or unidentified tomador.
constexpr ConjuntoProvedores kProvedoresIdentificacaoTomadorSempre{proISSNET, proSimplISS,
                                                                   proPronim, proLexsom};
// Only these get the tomador's InscricaoEstadual inside IdentificacaoTomador.
constexpr ConjuntoProvedores kProvedoresComInscricaoEstadualTomador{proBetha, proSimplISS};
// Address tags Cidade and Estado instead of CodigoMunicipio and Uf.
constexpr ConjuntoProvedores kProvedoresCidadeEstado{proISSNET};
constexpr ConjuntoProvedores kProvedoresComplementoObrigatorio{proNFSeBrasil};
// Email and Telefone straight under Tomador, both mandatory.
constexpr ConjuntoProvedores kProvedoresContatoDireto{proNFSeBrasil};

// Betha always gets a CondicaoPagamento group and Publica only with installments; each has its own
// format.
constexpr ConjuntoProvedores kProvedoresCondicaoPagamentoBetha{proBetha};
constexpr ConjuntoProvedores kProvedoresCondicaoPagamentoPublica{proPublica};

// Above this count every item is still written, followed by one alert.
constexpr int kMaximoItensSimplISS = 10;

// How the ISS rate is written, one row per group of providers.
enum class EscalaAliquota { kIgual, kCentesimos, kCentuplo };

// One rate rule: the providers it covers, the field type, the occurrence flag passed to the
// generator and how the note's rate is scaled.
struct LinhaAliquota {
  ConjuntoProvedores provedores;
  TpcnTipoCampo tipo;
  int ocorrencias;  // -1: mandatory unless the provider opted for Simples Nacional
  EscalaAliquota escala;
};

// No provider appears in more than one row, so a provider never matches two conflicting rules.
constexpr LinhaAliquota kAliquotas[] = {
    {{proISSNET, proWebISS, proGovBR, proPronim, proDSFSJC}, tcDe4, 1, EscalaAliquota::kIgual},
    {{proGINFES, proThema}, tcDe4, 1, EscalaAliquota::kCentesimos},
    {{proAbaco, proRJ, proPublica, proBHISS}, tcDe4, 0, EscalaAliquota::kCentesimos},
    {{proRecife}, tcDe4, -1, EscalaAliquota::kIgual},
    {{proNFSeBrasil}, tcDe2, 1, EscalaAliquota::kCentuplo},
};
// Default for providers in no row: the rate as given, four decimals, optional.
constexpr LinhaAliquota kAliquotaDemais{{}, tcDe4, 0, EscalaAliquota::kIgual};

// Zero-pads each part into year-month-day text, so month 3 and day 5 end in -03-05.
std::string DataAnoMesDia(TDateTime data) {
  int ano = 0, mes = 0, dia = 0;
  data.DecodeDate(ano, mes, dia);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", ano, mes, dia);
  return buf;
}

// Reads a decimal code strictly. Any non-digit, or a value already above 100000 before the next
// digit, yields 0, and so does an empty code. Example: 12 gives 12, 1a gives 0, and 12345678 gives
// 0 at its seventh digit.
int64_t CodigoParaInteiro(const std::string& codigo) {
  int64_t valor = 0;
  for (char c : codigo) {
    if (c < '0' || c > '9' || valor > 100000) return 0;
    valor = valor * 10 + (c - '0');
  }
  return valor;
}

}  // namespace

// Derives the reading from the provider's rate row. The hundredfold row (NFSeBrasil) means a
// fraction in the note and a percent in the RPS. The hundredths rows mean a percent in the note
// and a fraction in the RPS, and all others use percent on both sides. Decimal places follow the
// row's field type, tcDe2 or tcDe4.
LeituraLeiaute TNFSeW_ABRASFv1::Leitura(TnfseProvedor provedor) {
  const LinhaAliquota& aliquota = LinhaDoProvedor(kAliquotas, provedor, kAliquotaDemais);
  const bool centuplo = aliquota.escala == EscalaAliquota::kCentuplo;
  LeituraLeiaute l;
  l.nome = centuplo ? "NFSeBrasil" : "ABRASF";
  l.aliquota.na_nota = centuplo ? UnidadeAliquota::kFracao : UnidadeAliquota::kPercentual;
  l.aliquota.no_rps = aliquota.escala == EscalaAliquota::kCentesimos ? UnidadeAliquota::kFracao
                                                                     : UnidadeAliquota::kPercentual;
  l.aliquota.casas_no_rps = CasasDoCampo(aliquota.tipo);
  // Without ValorIssRetido only IssRetido tells the ISS retained.
  l.iss_retido_so_indicado = kProvedoresSemValorIssRetido.Contem(provedor);
  return l;
}

std::string TNFSeW_ABRASFv1::ObterNomeArquivo() { return NomeArquivoPadrao(); }

// Runs the whole RPS build and returns FinalizarGeracao's result; IniciarGeracao comes first, and
// the Id is set before GerarInfRps reads it.
bool TNFSeW_ABRASFv1::GerarXml() {
  IniciarGeracao();

  // Computed locally: rewriting DefTipos would make a second run without the
  // caller's reset build the namespace from the previous run's value.
  std::string def_tipos = DefTipos;
  // The clear below runs last, so a provider in both sets would end with no suffix.
  if (kProvedoresDefTiposDoServicoEnviar.Contem(Provedor)) def_tipos = ServicoEnviar;
  if (kProvedoresSemDefTipos.Contem(Provedor)) def_tipos.clear();
  Atributo = MontarAtributo(def_tipos);

  if (kProvedoresRaizSemNamespace.Contem(Provedor)) {
    Gerador.wGrupo("Rps");
  } else {
    Gerador.wGrupo("Rps" + Atributo);
  }

  if (kProvedoresIdComPrefixoRps.Contem(Provedor)) {
    NFSe->InfID.ID = "rps" + SomenteDigitos(NFSe->IdentificacaoRps.Numero);
  } else {
    NFSe->InfID.ID = IdRpsPadrao();
  }

  GerarInfRps();

  return FinalizarGeracao();
}

// Writes InfRps with its children in schema order; optional groups appear only when their key data
// is present or the provider requires them.
void TNFSeW_ABRASFv1::GerarInfRps() {
  // For NFSeBrasil the attribute takes the number as typed; the rest take the Id set by GerarXml,
  // which therefore runs before this.
  const std::string& valor_id = kProvedoresIdInfRpsNumeroBruto.Contem(Provedor)
                                    ? NFSe->IdentificacaoRps.Numero
                                    : NFSe->InfID.ID;
  Gerador.wGrupoNFSe("InfRps" + AtributoIdentificador(Identificador, valor_id));

  GerarIdentificacaoRps();

  // The numeric pair gives the allowed length, and the flag after it, 1 or 0, marks the field
  // mandatory.
  Gerador.wCampoNFSe(tcDatHor, "#4", "DataEmissao", 19, 19, 1, NFSe->DataEmissao,
                     "Data de emissão");
  Gerador.wCampoNFSe(tcStr, "#5", "NaturezaOperacao", 1, 1, 1,
                     NaturezaOperacaoParaTexto(NFSe->NaturezaOperacao),
                     "Indicador de Natureza de Operação");

  if (!kProvedoresSemRegimeEspecial.Contem(Provedor)) GerarRegimeEspecialTributacao();

  if (!kProvedoresSemOptanteIncentivador.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#7", "OptanteSimplesNacional", 1, 1, 1,
                       SimNaoParaTexto(NFSe->OptanteSimplesNacional),
                       "Indicador do Optante pelo Simples Nacional");
    Gerador.wCampoNFSe(tcStr, "#8", "IncentivadorCultural", 1, 1, 1,
                       SimNaoParaTexto(NFSe->IncentivadorCultural),
                       "Indicador de Incentivador Cultural");
  }

  Gerador.wCampoNFSe(tcStr, "#9", "Status", 1, 1, 1, StatusRPSParaTexto(NFSe->Status),
                     "Indicador de Status");

  if (kProvedoresComOutrasInformacoes.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#11", "OutrasInformacoes", 1, 255, 0, NFSe->OutrasInformacoes,
                       "Outras Informações");
  }

  // An RpsSubstituido group is written only when the replaced RPS has a number.
  if (!NFSe->RpsSubstituido.Numero.empty()) GerarRpsSubstituido();

  // Servico, Prestador and Tomador always follow, in this order, since the generator writes tags
  // in call order.
  GerarServico();
  GerarPrestador();
  GerarTomador();

  const auto& intermediario = NFSe->IntermediarioServico;
  // Either a name or a document opens the intermediary group.
  if (!intermediario.RazaoSocial.empty() || !intermediario.CpfCnpj.empty()) {
    GerarIntermediarioServico();
  }

  // Construction data appears only with a work code.
  if (!NFSe->ConstrucaoCivil.CodigoObra.empty()) GerarConstrucaoCivil();

  if (kProvedoresCondicaoPagamentoBetha.Contem(Provedor)) GerarCondicaoPagamento();
  // Publica writes installments only when QtdParcela is positive, while Betha's group above is
  // written unconditionally.
  if (kProvedoresCondicaoPagamentoPublica.Contem(Provedor) &&
      NFSe->CondicaoPagamento.QtdParcela > 0) {
    GerarCondicaoPagamentoPublica();
  }

  Gerador.wGrupoNFSe("/InfRps");
}

// The number is reduced to digits (12-A becomes 12); series and type go as given.
void TNFSeW_ABRASFv1::GerarIdentificacaoRps() {
  const auto& rps = NFSe->IdentificacaoRps;
  Gerador.wGrupoNFSe("IdentificacaoRps");
  Gerador.wCampoNFSe(tcStr, "#1", "Numero", 1, 15, 1, SomenteDigitos(rps.Numero), "Numero do RPS");
  Gerador.wCampoNFSe(tcStr, "#2", "Serie", 1, 5, 1, rps.Serie, "Serie do RPS");
  Gerador.wCampoNFSe(tcStr, "#3", "Tipo", 1, 1, 1, TipoRPSParaTexto(rps.Tipo), "Tipo do RPS");
  Gerador.wGrupoNFSe("/IdentificacaoRps");
}

// Same shape as IdentificacaoRps, but for the replaced RPS and under its own field ids.
void TNFSeW_ABRASFv1::GerarRpsSubstituido() {
  const auto& rps = NFSe->RpsSubstituido;
  Gerador.wGrupoNFSe("RpsSubstituido");
  Gerador.wCampoNFSe(tcStr, "#10", "Numero", 1, 15, 1, SomenteDigitos(rps.Numero),
                     "Numero do RPS Substituido");
  Gerador.wCampoNFSe(tcStr, "#11", "Serie", 1, 5, 1, rps.Serie, "Serie do RPS Substituido");
  Gerador.wCampoNFSe(tcStr, "#12", "Tipo", 1, 1, 1, TipoRPSParaTexto(rps.Tipo),
                     "Tipo do RPS Substituido");
  Gerador.wGrupoNFSe("/RpsSubstituido");
}

// Writes Valores. Which fields are mandatory, present or moved depends on the provider sets, and
// the rate follows its table row.
void TNFSeW_ABRASFv1::GerarValores() {
  const auto& v = NFSe->Servico.Valores;
  // One flag makes deductions, federal retentions and the ISS value mandatory together.
  const int s1 = kProvedoresValoresObrigatorios.Contem(Provedor) ? 1 : 0;

  Gerador.wGrupoNFSe("Valores");
  Gerador.wCampoNFSe(tcDe2, "#13", "ValorServicos", 1, 15, 1, v.ValorServicos, "Valor do Serviço");
  Gerador.wCampoNFSe(tcDe2, "#14", "ValorDeducoes", 1, 15, s1, v.ValorDeducoes,
                     "Valor das deduções para ISSQN");
  if (kProvedoresComValorTotalRecebido.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#14", "ValorTotalRecebido", 1, 15, 1, v.ValorTotalRecebido,
                       "Valor Total Recebido");
  }
  // Federal retentions share the s1 flag of the other mandatory values.
  GerarRetencoesFederais(v, s1);
  Gerador.wCampoNFSe(tcStr, "#20", "IssRetido", 1, 1, 1, SituacaoTributariaParaTexto(v.IssRetido),
                     "Indicador de ISS Retido");
  Gerador.wCampoNFSe(tcDe2, "#21", "ValorIss", 1, 15, s1, v.ValorIss,
                     "Valor do Imposto sobre Serviço");

  // ValorIssRetido has two possible positions; this decides whether it is written here or after
  // ValorLiquidoNfse.
  const bool iss_retido_apos_liquido = kProvedoresIssRetidoAposValorLiquido.Contem(Provedor);
  if (!iss_retido_apos_liquido && !kProvedoresSemValorIssRetido.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#22", "ValorIssRetido", 1, 15, 0, v.ValorIssRetido,
                       "Valor Retenção ISS");
  }

  Gerador.wCampoNFSe(tcDe2, "#23", "OutrasRetencoes", 1, 15,
                     kProvedoresOutrasRetencoesObrigatorias.Contem(Provedor) ? 1 : 0,
                     v.OutrasRetencoes, "Valor de Outras Retenções");

  // BaseCalculo and ValorLiquidoNfse are dropped together, each by its own check further down.
  const bool sem_base_nem_liquido = kProvedoresSemBaseCalculoNemValorLiquido.Contem(Provedor);
  if (!sem_base_nem_liquido) {
    Gerador.wCampoNFSe(tcDe2, "#24", "BaseCalculo", 1, 15,
                       kProvedoresBaseCalculoObrigatoria.Contem(Provedor) ? 1 : 0, v.BaseCalculo,
                       "Valor da Base de Cálculo do ISSQN");
  }

  const LinhaAliquota& aliquota = LinhaDoProvedor(kAliquotas, Provedor, kAliquotaDemais);
  int ocorrencias = aliquota.ocorrencias;
  // Recife: 0 when the note opts for Simples Nacional, otherwise 1.
  if (ocorrencias < 0) {
    ocorrencias = NFSe->OptanteSimplesNacional == TnfseSimNao::snSim ? 0 : 1;
  }
  switch (aliquota.escala) {
    case EscalaAliquota::kIgual:
      Gerador.wCampoNFSe(aliquota.tipo, "#25", "Aliquota", 1, 5, ocorrencias, v.Aliquota,
                         "Alíquota");
      break;
    // Example: a note rate of 5 percent is written as 0.05 in a four-decimal field.
    case EscalaAliquota::kCentesimos:
      // A rate in percent becomes a fraction; one division of the exact value.
      Gerador.wCampoNFSe(aliquota.tipo, "#25", "Aliquota", 1, 5, ocorrencias,
                         static_cast<double>(v.Aliquota.Raw()) / (100.0 * Currency::kScale),
                         "Alíquota");
      break;
    // A fractional rate becomes a percent, so 0.05 is written as 5.00. Multiplying the raw value
    // keeps it exact; kLimite keeps raw times 100 inside int64, and only outside that range the
    // double product is used.
    case EscalaAliquota::kCentuplo: {
      const int64_t raw = v.Aliquota.Raw();
      constexpr int64_t kLimite = std::numeric_limits<int64_t>::max() / 100;
      if (raw > -kLimite && raw < kLimite) {
        Gerador.wCampoNFSe(aliquota.tipo, "#25", "Aliquota", 1, 5, ocorrencias,
                           Currency::FromRaw(raw * 100), "Alíquota");
      } else {
        Gerador.wCampoNFSe(aliquota.tipo, "#25", "Aliquota", 1, 5, ocorrencias,
                           v.Aliquota.ToDouble() * 100.0, "Alíquota");
      }
      break;
    }
  }

  if (!sem_base_nem_liquido) {
    Gerador.wCampoNFSe(tcDe2, "#26", "ValorLiquidoNfse", 1, 15, 0, v.ValorLiquidoNfse,
                       "Valor Liquido da NFS-e");
  }
  // Second position of ValorIssRetido, after ValorLiquidoNfse.
  if (iss_retido_apos_liquido) {
    Gerador.wCampoNFSe(tcDe2, "#22", "ValorIssRetido", 1, 15, 0, v.ValorIssRetido,
                       "Valor Retenção ISS");
  }

  // Both discount fields share one mandatory flag.
  const int descontos = kProvedoresDescontosObrigatorios.Contem(Provedor) ? 1 : 0;
  Gerador.wCampoNFSe(tcDe2, "#27", "DescontoIncondicionado", 1, 15, descontos,
                     v.DescontoIncondicionado, "Valor Desconto Incondicionado");
  Gerador.wCampoNFSe(tcDe2, "#28", "DescontoCondicionado", 1, 15, descontos, v.DescontoCondicionado,
                     "Valor Desconto Condicionado");
  Gerador.wGrupoNFSe("/Valores");
}

// Writes Servico: values first, then service codes, description, municipality and, for SimplISS,
// the items.
void TNFSeW_ABRASFv1::GerarServico() {
  const auto& s = NFSe->Servico;
  Gerador.wGrupoNFSe("Servico");
  GerarValores();

  if (kProvedoresItemListaSemZeroInicial.Contem(Provedor)) {
    std::string item = s.ItemListaServico;
    // Only one leading zero is dropped, so 01.07 becomes 1.07 and 007 becomes 07; an empty code
    // stays empty.
    if (!item.empty() && item[0] == '0') item.erase(0, 1);
    Gerador.wCampoNFSe(tcStr, "#29", "ItemListaServico", 1, 5, 1, item, "");
  } else if (!kProvedoresTributacaoAntesDoCnae.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#29", "ItemListaServico", 1, 5, 1,
                       kProvedoresItemListaSoDigitos.Contem(Provedor)
                           ? SomenteDigitos(s.ItemListaServico)
                           : s.ItemListaServico,
                       "Lista Prestação de Serviços");
  }

  // Tag order differs by provider: NFSeBrasil puts the municipal tax code first with a mandatory
  // CNAE, the rest put an optional CNAE first.
  if (kProvedoresTributacaoAntesDoCnae.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#31", "CodigoTributacaoMunicipio", 1, 20, 0,
                       s.CodigoTributacaoMunicipio, "Codigo de tributação pelo ISSQN do municipio");
    Gerador.wCampoNFSe(tcStr, "#30", "CodigoCnae", 1, 7, 1, SomenteDigitos(s.CodigoCnae),
                       "Classificação Nacional de Atividades Econômicas");
  } else if (!kProvedoresSemCnaeNemTributacao.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#30", "CodigoCnae", 1, 7, 0, SomenteDigitos(s.CodigoCnae),
                       "Classificação Nacional de Atividades Econômicas");
    Gerador.wCampoNFSe(tcStr, "#31", "CodigoTributacaoMunicipio", 1, 20, 0,
                       s.CodigoTributacaoMunicipio, "Codigo de tributação pelo ISSQN do municipio");
  }

  GerarDiscriminacao(s.Discriminacao);

  if (kProvedoresComInformacoesComplementares.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "", "InformacoesComplementares", 1, 255, 0, NFSe->OutrasInformacoes,
                       "");
  }

  // The municipality is always written and mandatory; only its tag name varies.
  Gerador.wCampoNFSe(tcStr, "#33",
                     kProvedoresMunicipioPrestacaoServico.Contem(Provedor)
                         ? "MunicipioPrestacaoServico"
                         : "CodigoMunicipio",
                     1, 7, 1, SomenteDigitos(s.CodigoMunicipio), "Código do Município");

  if (kProvedoresComItensServico.Contem(Provedor)) GerarItensSimplISS();

  Gerador.wGrupoNFSe("/Servico");
}

// Writes one ItensServico group per item through the unprefixed wGrupo and wCampo.
void TNFSeW_ABRASFv1::GerarItensSimplISS() {
  const auto& itens = NFSe->Servico.ItemServico;
  // This provider's items carry no prefix.
  for (int i = 0; i < itens.Count(); ++i) {
    const auto& item = itens[i];
    Gerador.wGrupo("ItensServico");
    Gerador.wCampo(tcStr, "#33a", "Descricao", 1, 100, 1, item.Descricao, "Descrição do serviço");
    Gerador.wCampo(tcDe2, "#33b", "Quantidade", 1, 15, 1, item.Quantidade, "Quantidade");
    Gerador.wCampo(tcDe4, "#33c", "ValorUnitario", 1, 15, 1, item.ValorUnitario, "Valor Unitário");
    Gerador.wGrupo("/ItensServico");
  }
  // The check follows the loop, so 12 items give 12 groups and then one alert.
  if (itens.Count() > kMaximoItensSimplISS) {
    Gerador.wAlerta("#33a", "ItensServico", "Quantidade de Itens na lista",
                    "Número de ocorrências maior que o máximo permitido - Máximo 10");
  }
}

// More than 11 digits selects Cnpj, otherwise Cpf: 14 digits give Cnpj, 11 give Cpf, and an empty
// document gives an empty Cpf tag.
void TNFSeW_ABRASFv1::GerarCpfCnpj(const std::string& documento, const char* id) {
  const std::string digitos = SomenteDigitos(documento);
  Gerador.wGrupoNFSe("CpfCnpj");
  if (digitos.size() > 11) {
    Gerador.wCampoNFSe(tcStr, id, "Cnpj", 14, 14, 1, digitos, "CNPJ(MF)");
  } else {
    Gerador.wCampoNFSe(tcStr, id, "Cpf", 11, 11, 1, digitos, "CPF");
  }
  Gerador.wGrupoNFSe("/CpfCnpj");
}

// ISSNET wraps the document in CpfCnpj; the rest write a bare 14-digit Cnpj.
void TNFSeW_ABRASFv1::GerarPrestador() {
  const auto& p = NFSe->Prestador;
  Gerador.wGrupoNFSe("Prestador");
  if (kProvedoresPrestadorCpfCnpj.Contem(Provedor)) {
    GerarCpfCnpj(p.Cnpj, "#34");
  } else {
    Gerador.wCampoNFSe(tcStr, "#34", "Cnpj", 14, 14, 1, SomenteDigitos(p.Cnpj), "CNPJ(MF)");
  }
  Gerador.wCampoNFSe(tcStr, "#35", "InscricaoMunicipal", 1, 15, 0, p.InscricaoMunicipal,
                     "Inscrição Municipal");
  Gerador.wGrupoNFSe("/Prestador");
}

// Writes Tomador, opening each subgroup only when it has data or the provider requires it.
void TNFSeW_ABRASFv1::GerarTomador() {
  const auto& t = NFSe->Tomador;
  const auto& id = t.IdentificacaoTomador;
  const auto& end = t.Endereco;
  const auto& contato = t.Contato;

  // An empty tomador becomes a single empty Tomador field and nothing else.
  if (TomadorVazio()) {
    Gerador.wCampoNFSe(tcStr, "#", "Tomador", 0, 1, 1, std::string(), "");
    return;
  }

  Gerador.wGrupoNFSe("Tomador");

  // A tomador with UF "EX" skips identification unless the provider always requires it; otherwise
  // any of the three ids opens the group.
  if (kProvedoresIdentificacaoTomadorSempre.Contem(Provedor) ||
      (end.UF != "EX" &&
       (!id.CpfCnpj.empty() || !id.InscricaoMunicipal.empty() || !id.InscricaoEstadual.empty()))) {
    Gerador.wGrupoNFSe("IdentificacaoTomador");
    if (!id.CpfCnpj.empty()) GerarCpfCnpj(id.CpfCnpj, "#36");
    Gerador.wCampoNFSe(tcStr, "#37", "InscricaoMunicipal", 1, 15, 0, id.InscricaoMunicipal,
                       "Inscrição Municipal");
    if (kProvedoresComInscricaoEstadualTomador.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcStr, "#38", "InscricaoEstadual", 1, 20, 0, id.InscricaoEstadual,
                         "Inscrição Estadual");
    }
    Gerador.wGrupoNFSe("/IdentificacaoTomador");
  }

  Gerador.wCampoNFSe(tcStr, "#38", "RazaoSocial", 1, 115, 0, t.RazaoSocial, "Razão Social ou Nome");

  // The complement alone does not open the address.
  if (!end.Endereco.empty() || !end.Numero.empty() || !end.Bairro.empty() ||
      !end.CodigoMunicipio.empty() || !end.UF.empty() || !end.CEP.empty()) {
    const bool cidade_estado = kProvedoresCidadeEstado.Contem(Provedor);
    Gerador.wGrupoNFSe("Endereco");
    Gerador.wCampoNFSe(tcStr, "#39", "Endereco", 1, 125, 0, end.Endereco, "Logradouro");
    Gerador.wCampoNFSe(tcStr, "#40", "Numero", 1, 10, 0, end.Numero, "Número");
    // Complemento is mandatory only for NFSeBrasil, and only once another address field has opened
    // the group.
    Gerador.wCampoNFSe(tcStr, "#41", "Complemento", 1, 60,
                       kProvedoresComplementoObrigatorio.Contem(Provedor) ? 1 : 0, end.Complemento,
                       "Complemento (Endereço)");
    Gerador.wCampoNFSe(tcStr, "#42", "Bairro", 1, 60, 0, end.Bairro, "Bairro");
    Gerador.wCampoNFSe(tcStr, "#43", cidade_estado ? "Cidade" : "CodigoMunicipio", 7, 7, 0,
                       SomenteDigitos(end.CodigoMunicipio), "Código do Município");
    Gerador.wCampoNFSe(tcStr, "#44", cidade_estado ? "Estado" : "Uf", 2, 2, 0, end.UF,
                       "Sigla da UF");
    Gerador.wCampoNFSe(tcStr, "#45", "Cep", 8, 8, 0, SomenteDigitos(end.CEP), "CEP");
    Gerador.wGrupoNFSe("/Endereco");
  }

  // Others get a Contato group, with Telefone before Email, only when one of them is present.
  if (kProvedoresContatoDireto.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#47", "Email", 1, 80, 1, contato.Email, "Endereço de Email");
    Gerador.wCampoNFSe(tcStr, "#46", "Telefone", 1, 11, 1, SomenteDigitos(contato.Telefone),
                       "Telefone");
  } else if (!contato.Telefone.empty() || !contato.Email.empty()) {
    Gerador.wGrupoNFSe("Contato");
    Gerador.wCampoNFSe(tcStr, "#46", "Telefone", 1, 11, 0, SomenteDigitos(contato.Telefone),
                       "Telefone");
    Gerador.wCampoNFSe(tcStr, "#47", "Email", 1, 80, 0, contato.Email, "Endereço de Email");
    Gerador.wGrupoNFSe("/Contato");
  }

  Gerador.wGrupoNFSe("/Tomador");
}

// GerarCpfCnpj runs even when only the name is filled.
void TNFSeW_ABRASFv1::GerarIntermediarioServico() {
  const auto& i = NFSe->IntermediarioServico;
  Gerador.wGrupoNFSe("IntermediarioServico");
  Gerador.wCampoNFSe(tcStr, "#48", "RazaoSocial", 1, 115, 0, i.RazaoSocial, "Razão Social ou Nome");
  GerarCpfCnpj(i.CpfCnpj, "#49");
  Gerador.wCampoNFSe(tcStr, "#50", "InscricaoMunicipal", 1, 15, 0, i.InscricaoMunicipal,
                     "Inscrição Municipal");
  Gerador.wGrupoNFSe("/IntermediarioServico");
}

void TNFSeW_ABRASFv1::GerarConstrucaoCivil() {
  const auto& c = NFSe->ConstrucaoCivil;
  // The group name comes from TagConstrucaoCivil, and the closing tag reuses it so both match.
  const std::string grupo = TagConstrucaoCivil(Provedor);
  Gerador.wGrupoNFSe(grupo);
  Gerador.wCampoNFSe(tcStr, "#51", "CodigoObra", 1, 15, 1, c.CodigoObra, "Código da Obra");
  Gerador.wCampoNFSe(tcStr, "#52", "Art", 1, 15, 1, c.Art, "Arte");
  Gerador.wGrupoNFSe("/" + grupo);
}

// Betha's format: one condition, the count and every listed installment.
void TNFSeW_ABRASFv1::GerarCondicaoPagamento() {
  const auto& cp = NFSe->CondicaoPagamento;
  Gerador.wGrupoNFSe("CondicaoPagamento");
  // A zero or negative QtdParcela gives a cash payment and no installments.
  if (cp.QtdParcela <= 0) {
    Gerador.wCampoNFSe(tcStr, "#53", "Condicao", 1, 15, 1, std::string("A_VISTA"),
                       "Forma de Pagamento");
  } else {
    Gerador.wCampoNFSe(tcStr, "#53", "Condicao", 1, 15, 1, CondicaoPagamentoParaTexto(cp.Condicao),
                       "Forma de Pagamento");
    Gerador.wCampoNFSe(tcInt, "#54", "QtdParcela", 1, 3, 1, int64_t{cp.QtdParcela},
                       "Quantidade de Parcelas");
    // Installments come from the Parcelas list, not from QtdParcela, which is written as given.
    for (int i = 0; i < cp.Parcelas.Count(); ++i) {
      const auto& parcela = cp.Parcelas[i];
      Gerador.wGrupoNFSe("Parcelas");
      Gerador.wCampoNFSe(tcInt, "#55", "Parcela", 1, 3, 1, int64_t{parcela.Parcela},
                         "Numero da Parcela");
      Gerador.wCampoNFSe(tcDatVcto, "#55", "DataVencimento", 10, 10, 1, parcela.DataVencimento,
                         "Data de vencimento");
      Gerador.wCampoNFSe(tcDe2, "#55", "Valor", 1, 18, 1, parcela.Valor, "Valor da Parcela");
      Gerador.wGrupoNFSe("/Parcelas");
    }
  }
  Gerador.wGrupoNFSe("/CondicaoPagamento");
}

// Publica's format: no overall condition or count, each installment carrying its own numeric
// condition code.
void TNFSeW_ABRASFv1::GerarCondicaoPagamentoPublica() {
  const auto& cp = NFSe->CondicaoPagamento;
  Gerador.wGrupoNFSe("CondicaoPagamento");
  for (int i = 0; i < cp.Parcelas.Count(); ++i) {
    const auto& parcela = cp.Parcelas[i];
    Gerador.wGrupoNFSe("Parcelas");
    // The condition code text is read as an integer; a non-numeric code becomes 0.
    Gerador.wCampoNFSe(tcInt, "#53", "Condicao", 1, 15, 1,
                       CodigoParaInteiro(CondicaoPagamentoParaCodigo(parcela.Condicao)),
                       "Forma de Pagamento");
    Gerador.wCampoNFSe(tcInt, "#55", "Parcela", 1, 3, 1, int64_t{parcela.Parcela},
                       "Numero da Parcela");
    Gerador.wCampoNFSe(tcDe2, "#55", "Valor", 1, 18, 1, parcela.Valor, "Valor da Parcela");
    // The due date is written as year-month-day text rather than through tcDatVcto.
    Gerador.wCampoNFSe(tcStr, "#55", "DataVencimento", 10, 10, 1,
                       DataAnoMesDia(parcela.DataVencimento), "Data de vencimento");
    Gerador.wGrupoNFSe("/Parcelas");
  }
  Gerador.wGrupoNFSe("/CondicaoPagamento");
}

}  // namespace vorn
