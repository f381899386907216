// The cancellation, substitution, direct generation and session bodies.

#include <string>

#include "framework/pcn_aux.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/pnfs_nfse_g_provedores.h"
#include "platform/base/date_format.h"

namespace vorn {
namespace {

using enum TnfseProvedor;
using enum TpcnTipoCampo;
using namespace provedores_g;

// How the cancellation content is wrapped.
enum class Envoltorio { kPadrao, kNameSpace, kTecnos, kIssCuritiba, kAgili, kNenhum };

// Maps a set of providers to the wrapping placed around their cancellation content.
struct LinhaEnvoltorio {
  ConjuntoProvedores provedores;
  Envoltorio envoltorio;
};

// kPadrao applies to any provider that no row lists.
constexpr LinhaEnvoltorio kEnvoltorios[] = {
    {kCancPedidoComNameSpace, Envoltorio::kNameSpace}, {{ProTecnos}, Envoltorio::kTecnos},
    {{proIssCuritiba}, Envoltorio::kIssCuritiba},      {kAgili, Envoltorio::kAgili},
    {kCancSemEnvoltorio, Envoltorio::kNenhum},
};
constexpr LinhaEnvoltorio kEnvoltorioDemais{{}, Envoltorio::kPadrao};

// The amount with a point and without trailing zeros ("100.5", "100"), from
// its exact value.
std::string ValorSemZerosFinais(Currency valor) {
  // With four decimals, 100.5 is formatted as "100.5000", which trims to "100.5". "100.0000" trims
  // first to "100." and then to "100". The loop always stops at the point, so the text never
  // becomes empty.
  std::string texto = valor.Format(4, '.');
  while (texto.back() == '0') texto.pop_back();
  if (texto.back() == '.') texto.pop_back();
  return texto;
}

}  // namespace

std::string TNFSeG::Gera_DadosMsgCancelarNFSe() {
  static constexpr LinhaCorpo kVariantes[] = {
      {kAgili, &TNFSeG::CancAgili},
      {{proCONAM}, &TNFSeG::CancCONAM},
      {{proEgoverneISS}, &TNFSeG::CancEgoverneISS},
      {{proEquiplano}, &TNFSeG::CancEquiplano},
      {{proEL}, &TNFSeG::CancEL},
      {{proGINFES}, &TNFSeG::CancGINFES},
      {{proGoverna}, &TNFSeG::CancGoverna},
      {kInfisc, &TNFSeG::CancInfisc},
      {kIssDSFCTA, &TNFSeG::CancIssDSF},
      {{proIssCuritiba}, &TNFSeG::CancIssCuritiba},
      {{proNFSeBrasil}, &TNFSeG::CancNFSeBrasil},
      {kSPNotaBlu, &TNFSeG::CancSP},
      {{proSMARAPD}, &TNFSeG::CancSMARAPD},
      {{proGiap}, &TNFSeG::CancGiap},
      {{proAssessorPublico}, &TNFSeG::CancAssessorPublico},
      {{proWebFisco}, &TNFSeG::CancWebFisco},
  };
  // EnvolverCancelamento runs after whichever content was written. The frame then empties the
  // result for the providers in kSemCancelamento.
  return CorpoPorProvedor(kSemCancelamento, kVariantes, &TNFSeG::CancAbrasf,
                          &TNFSeG::EnvolverCancelamento);
}

std::string TNFSeG::Gera_DadosMsgSubstituirNFSe() {
  // Substitution reuses the cancellation body, wrapping included.
  std::string resultado = Gera_DadosMsgCancelarNFSe();
  possui_alertas_ = !Gerador.ListaDeAlertas.Empty();
  // A provider in either kSemCancelamento or kSemSubstituicao gets an empty result.
  if (kSemSubstituicao.Contem(Provedor)) resultado.clear();
  return resultado;
}

std::string TNFSeG::Gera_DadosMsgGerarNFSe() {
  static constexpr LinhaCorpo kVariantes[] = {
      {{proAgili}, &TNFSeG::GerarAgili}, {kGerarComLote, &TNFSeG::GerarLote},
      {kSPNotaBlu, &TNFSeG::GerarSP},    {{proSigep}, &TNFSeG::GerarSigep},
      {kGerarSemCorpo, &TNFSeG::Nada},
  };
  // SomenteNotas is the default. Providers in kGerarSemCorpo get Nada, and with it empty text,
  // even though they are not in kSemGerar.
  return CorpoPorProvedor(kSemGerar, kVariantes, &TNFSeG::SomenteNotas);
}

std::string TNFSeG::Gera_DadosMsgAbrirSessao() {
  static constexpr LinhaCorpo kVariantes[] = {{{proEL}, &TNFSeG::AbrirSessaoEL}};
  // No provider is excluded, but every provider except EL reaches Nada and so gets an empty text.
  return CorpoPorProvedor({}, kVariantes, &TNFSeG::Nada);
}

std::string TNFSeG::Gera_DadosMsgFecharSessao() {
  static constexpr LinhaCorpo kVariantes[] = {{{proEL}, &TNFSeG::FecharSessaoEL}};
  return CorpoPorProvedor({}, kVariantes, &TNFSeG::Nada);
}

// The wrapping is raw text around the content already written.
void TNFSeG::EnvolverCancelamento() {
  // FaIdentificadorCanc is either empty or starts with a blank, so the tag stays well formed
  // either way.
  const std::string inf_padrao =
      "<" + Prefixo4 + "InfPedidoCancelamento" + FaIdentificadorCanc() + ">";
  const std::string fim_padrao =
      "</" + Prefixo4 + "InfPedidoCancelamento></" + Prefixo3 + "Pedido>";
  std::string antes;
  std::string depois;
  // Each wrapping pairs an opening text with the closing text that matches it.
  switch (LinhaDoProvedor(kEnvoltorios, Provedor, kEnvoltorioDemais).envoltorio) {
    case Envoltorio::kPadrao:
      antes = "<" + Prefixo3 + "Pedido>" + inf_padrao;
      depois = fim_padrao;
      break;
    case Envoltorio::kNameSpace:
      antes = "<" + Prefixo3 + "Pedido" + NameSpaceDad + ">" + inf_padrao;
      depois = fim_padrao;
      break;
    case Envoltorio::kTecnos:
      // Tecnos declares the national ABRASF namespace on InfPedidoCancelamento itself rather than
      // on Pedido.
      antes = "<" + Prefixo3 + "Pedido><" + Prefixo4 + "InfPedidoCancelamento " +
              FaIdentificadorCanc() + " xmlns=\"" + std::string(kNamespaceAbrasfNacional) + "\">";
      depois = fim_padrao;
      break;
    // CancIssCuritiba writes InfPedidoCancelamento itself, so only Pedido is added here.
    case Envoltorio::kIssCuritiba:
      antes = "<" + Prefixo3 + "Pedido>";
      depois = "</" + Prefixo3 + "Pedido>";
      break;
    case Envoltorio::kAgili:
      antes = "<" + Prefixo3 + "PedidoCancelamento>";
      depois = "</" + Prefixo3 + "PedidoCancelamento>";
      break;
    case Envoltorio::kNenhum:
      break;
  }
  // Plain concatenation works because Corpo cleared ArquivoFormatoXML, so the text holds only this
  // body's content.
  Gerador.ArquivoFormatoXML = antes + Gerador.ArquivoFormatoXML + depois;
}

// Cancellation content.

void TNFSeG::CancAbrasf() {
  UsarPrefixo(Prefixo4);
  Abrir("IdentificacaoNfse");
  Texto("Numero", 1, 15, NumeroNFSe);
  // Whether the CpfCnpj group is used follows DocumentoEmissor: every version other than ve100,
  // plus the providers in kDocumentoAgrupadoCancelamento.
  DocumentoEmissor(kDocumentoAgrupadoCancelamento);
  InscricaoMunicipalEmissor();
  // Written as an integer of up to 7 digits.
  Campo(tcInt, "CodigoMunicipio", 1, 7, 1, int64_t{CodMunicipio});
  Fechar("IdentificacaoNfse");
  Texto("CodigoCancelamento", 1, 1, CodigoCanc);
  if (kCancComMotivo.Contem(Provedor)) Texto("MotivoCancelamento", 1, 255, MotivoCanc);
}

void TNFSeG::CancAgili() {
  const bool v100 = VersaoNFSe == TVersaoNFSe::ve100;
  UsarPrefixo(Prefixo4);
  Abrir("IdentificacaoNfse");
  Texto("Numero", 1, 15, NumeroNFSe);
  // Only ve100 wraps the document in IdentificacaoPrestador and puts the ChaveDigital key first.
  if (v100) {
    Abrir("IdentificacaoPrestador");
    Segredo("ChaveDigital", 1, 32, ChaveAcessoPrefeitura);
  }
  GerarCpfCnpj(CNPJ(), true);
  Texto("InscricaoMunicipal", 1, 15, IM);
  if (v100) Fechar("IdentificacaoPrestador");
  Fechar("IdentificacaoNfse");
  Texto("CodigoCancelamento", 1, 1, CodigoCanc);
  // Only ve100 adds the justification and the fixed "1.00" version element.
  if (v100) {
    Texto("JustificativaCancelamento", 1, 255, MotivoCanc);
    Texto("Versao", 4, 4, "1.00");
  }
}

void TNFSeG::CancCONAM() {
  UsarPrefixo("");
  // The xmlns attribute travels in the tag string; the closing tag uses the bare name.
  Abrir("Sdt_cancelanfe xmlns=\"NFe\"");
  Abrir("Login");
  Texto("CodigoUsuario", 1, 36, UserWeb);
  Segredo("CodigoContribuinte", 1, 36, SenhaWeb);
  Fechar("Login");
  Abrir("Nota");
  Texto("SerieNota", 1, 36, SerieNFSe);
  Texto("NumeroNota", 1, 36, NumeroNFSe);
  Texto("SerieRPS", 1, 36, SerieRps);
  Texto("NumeroRps", 1, 36, NumeroRps);
  // The exact amount without trailing zeros, for example "250" or "250.75".
  Texto("ValorNota", 1, 36, ValorSemZerosFinais(ValorNota));
  Texto("MotivoCancelamento", 1, 36, MotivoCanc);
  Texto("PodeCancelarGuia", 1, 1, "S");
  Fechar("Nota");
  Fechar("Sdt_cancelanfe");
}

void TNFSeG::CancEgoverneISS() {
  UsarPrefixo("rgm:");
  Segredo("ChaveAutenticacao", 1, 36, ChaveAcessoPrefeitura);
  // Gives "true" or "false", which fits the 4-to-5-character range.
  Texto("Homologacao", 4, 5, TextoLogico(Transacao));
  Texto("NumeroNota", 1, 15, NumeroNFSe);
}

void TNFSeG::CancEquiplano() {
  UsarPrefixo("");
  PrestadorEquiplano();
  Texto("nrNfse", 1, 15, NumeroNFSe);
  Texto("dsMotivoCancelamento", 1, 255, MotivoCanc);
}

void TNFSeG::CancEL() {
  UsarPrefixo("");
  Texto("identificacaoPrestador", 11, 14, CNPJ());
  Texto("numeroNfse", 1, 15, NumeroNFSe);
}

// The Prestador group has no prefix, while its two children take Prefixo4.
void TNFSeG::CancGINFES() {
  UsarPrefixo("");
  Abrir("Prestador");
  UsarPrefixo(Prefixo4);
  Texto("Cnpj", 14, 14, CNPJ());
  Texto("InscricaoMunicipal", 1, 15, IM);
  UsarPrefixo("");
  Fechar("Prestador");
  Texto("NumeroNfse", 1, 15, NumeroNFSe);
}

// Governa swaps the roles of the two prefixes.
void TNFSeG::CancGoverna() {
  UsarPrefixo(Prefixo4);
  Abrir("LoteCancelamento");
  UsarPrefixo(Prefixo3);
  CabecalhoGoverna();
  // Notas goes in as raw text between Governa's header and the closing of LoteCancelamento.
  Bruto(Notas);
  UsarPrefixo(Prefixo4);
  Fechar("LoteCancelamento");
}

void TNFSeG::CancInfisc() {
  UsarPrefixo("");
  Texto("CNPJ", 14, 14, CNPJ());
  Bruto(Notas);
}

void TNFSeG::CancIssDSF() {
  UsarPrefixo("");
  Abrir("Cabecalho");
  CabecalhoIssDSF();
  Texto("transacao", 1, 5, TextoLogico(Transacao));
  Texto("Versao", 1, 5, VersaoXML);
  Fechar("Cabecalho");
  // Notas goes in raw inside Lote, whose identifier attribute carries id_lote_.
  Bruto("<Lote" + FaIdentificador() + ">" + Notas + "</Lote>");
}

void TNFSeG::CancIssCuritiba() {
  UsarPrefixo("");
  Abrir("InfPedidoCancelamento");
  Abrir("IdentificacaoNfse");
  Texto("Cnpj", 14, 14, CNPJ());
  Texto("InscricaoMunicipal", 1, 15, IM);
  Texto("Numero", 1, 15, NumeroNFSe);
  Fechar("IdentificacaoNfse");
  Fechar("InfPedidoCancelamento");
}

// The RPS number alone; escaped, so that it can only be a number's text.
void TNFSeG::CancNFSeBrasil() { Bruto(EscaparXml(NumeroRps)); }

void TNFSeG::CancSP() {
  AbrirCabecalhoSP();
  // Zero occurrences makes the element optional.
  Campo(tcStr, "transacao", 1, 5, 0, std::string(TextoLogico(Transacao)));
  Fechar("Cabecalho");
  // Opens Detalhe and ChaveNFe; both are closed here.
  AbrirDetalheSP("ChaveNFe");
  Texto("InscricaoPrestador", 1, 11, IM);
  Texto("NumeroNFe", 1, 12, NumeroNFSe);
  Fechar("ChaveNFe");
  Texto("AssinaturaCancelamento", 1, 2000, AssinaturaCan);
  Fechar("Detalhe");
}

void TNFSeG::CancSMARAPD() {
  Abrir("nfd");
  // These raw elements take no prefix, and their values are escaped.
  ElementoBruto("inscricaomunicipalemissor", IM);
  ElementoBruto("numeronf", NumeroNFSe);
  ElementoBruto("motivocancelamento", MotivoCanc);
  // The cancellation date is always today's, taken from Now rather than from a field.
  ElementoBruto("datacancelamento", FormatDateTime("dd/mm/yyyy", Now()));
  Fechar("nfd");
}

void TNFSeG::CancGiap() {
  Abrir("cancelaNota");
  ElementoBruto("numeroNota", NumeroNFSe);
  ElementoBruto("codigoMotivo", CodigoCanc);
  Fechar("cancelaNota");
}

void TNFSeG::CancAssessorPublico() {
  // Operation code "2". The values are concatenated into the XML text as they stand.
  ExecuteAssessorPublico("2", "<NFSE><IDENTIFICACAO><INSCRICAO>" + IM + "</INSCRICAO><LOTE>" +
                                  NumeroLote + "</LOTE><SEQUENCIA>" + NumeroNFSe +
                                  "</SEQUENCIA></IDENTIFICACAO></NFSE>");
}

void TNFSeG::CancWebFisco() {
  ParametrosWebFisco();
  // The reason is added after the common WebFisco parameters, at most 100 characters long.
  ParametroWebFisco("obs", 100, MotivoCanc);
}

// Direct generation.

void TNFSeG::GerarAgili() {
  // The prefix is still the empty one that Corpo set, so UnidadeGestora has no prefix.
  Texto("UnidadeGestora", 14, 14, CNPJPrefeitura());
  Bruto(Notas);
}

void TNFSeG::GerarLote() {
  UsarPrefixo(Prefixo3);
  // The lot group takes Prefixo3 and carries both the identifier and the version attributes; its
  // children take Prefixo4.
  Abrir("LoteRps" + FaIdentificador() + FaVersao());
  UsarPrefixo(Prefixo4);
  Texto("NumeroLote", 1, 15, NumeroLote);
  Texto("Cnpj", 14, 14, CNPJ());
  Texto("InscricaoMunicipal", 1, 15, IM);
  // The range allows at most two digits, so a count above 99 raises an alert.
  Campo(tcInt, "QuantidadeRps", 1, 2, 1, int64_t{QtdeNotas});
  ListaRpsBruta();
  UsarPrefixo(Prefixo3);
  Fechar("LoteRps");
}

void TNFSeG::GerarSP() {
  // The SP header holds only the remitter; there is no transacao element here.
  AbrirCabecalhoSP();
  Fechar("Cabecalho");
  Bruto(Notas);
}

void TNFSeG::GerarSigep() {
  CredenciaisSigep();
  Bruto(Notas);
}

// Sessions.

void TNFSeG::AbrirSessaoEL() {
  UsarPrefixo(Prefixo3);
  Abrir("autenticarContribuinte");
  UsarPrefixo(Prefixo4);
  // Exactly 14 characters; the password that follows never appears in alerts.
  Texto("identificacaoPrestador", 14, 14, CNPJ());
  Segredo("senha", 1, 14, SenhaWeb);
  UsarPrefixo(Prefixo3);
  Fechar("autenticarContribuinte");
}

void TNFSeG::FecharSessaoEL() {
  UsarPrefixo(Prefixo3);
  Abrir("finalizarSessao");
  UsarPrefixo(Prefixo4);
  // HashIdent is the hash returned when the session was opened, and must be 1 to 40 characters
  // long.
  Texto("hashIdentificador", 1, 40, HashIdent);
  UsarPrefixo(Prefixo3);
  Fechar("finalizarSessao");
}

}  // namespace vorn
