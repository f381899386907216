/*
 * Builds, signs and sends the request that cancels one issued invoice, then reads the
 * municipality's answer. DefinirDadosMsg drives the request in a fixed order: it takes the number
 * (given, or the first note's), loads the envelope and prefixes the tag names. It then sets the
 * URI, lists the notes for providers that name them one by one, copies the fields into the
 * generator through CarregarPedido and wraps the body through MontarDados. Last it signs the body
 * and applies per-provider rewrites. TratarResposta reads the answer through a fresh TretCancNFSe
 * into DataHora and the messages, and GravarArquivosResposta saves a copy of the answer beside the
 * invoice files.
 */
#include "nfse/services/pnfs_nfse_cancelar.h"

#include <cstdint>
#include <limits>

#include "framework/pcn_gerador.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_canc_nfse.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

// Separates the lines of the summary that TratarResposta writes into aMsg.
constexpr const char* kCRLF = "\r\n";

// Providers whose request carries no URI: DefinirURI clears it for them and skips its switch.
constexpr ConjuntoProvedores kURIVazio{P::proISSNET,      P::proISSIntel, P::proEquiplano,
                                       P::proIssCuritiba, P::proSP,       P::proNotaBlu,
                                       P::proSMARAPD,     P::proIPM,      P::proGiap};
// Providers whose TagGrupo keeps no Prefixo3 in DefinirDadosMsg.
constexpr ConjuntoProvedores kTagGrupoSemPrefixo{P::proGINFES, P::proDSFSJC};
// Providers whose DocElemento keeps no Prefixo3 in DefinirDadosMsg.
constexpr ConjuntoProvedores kDocElementoSemPrefixo{P::proGINFES, P::proBetha, P::proDSFSJC};
// Their requests name each note by its access key, not by a number.
constexpr ConjuntoProvedores kSemNumero{P::proInfisc, P::proInfiscv11};
// The namespace that the signature must see and the request must not carry.
constexpr ConjuntoProvedores kNameSpaceCanNaAssinatura{P::proISSNET, P::proISSe, P::ProTecnos};

// A whole number within 32 bits, as the provider's id reads it; anything
// else is the framework's conversion error.
int32_t Inteiro32(const std::string& texto) {
  // The value arrives as 64 bits, so the range test catches numbers the 32-bit cast below would
  // wrap, and raises the same error type as a non-numeric text.
  const int64_t v = StrToInt(texto);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EConvertError("'" + texto + "' não é um valor inteiro válido");
  return static_cast<int32_t>(v);
}

// Left-padded with zeros to `largura` characters, or cut to its first ones.
std::string Ajustar(const std::string& texto, size_t largura) {
  // Padding never shortens a text, and the cut then trims a longer one: Ajustar("123", 5) gives
  // "00123", Ajustar("1234567", 5) gives "12345".
  return Utf8Left(Utf8PadLeft(texto, largura, '0'), largura);
}

}  // namespace

// Kept in 64 bits so that negating the most negative 32-bit value cannot overflow; the sign stays
// in front of the padding, so "-42" becomes "-0000000000000042".
std::string NumeroTecnos(const std::string& Numero) {
  const int64_t numero = Inteiro32(Numero);
  const std::string digitos = std::to_string(numero < 0 ? -numero : numero);
  return (numero < 0 ? "-" : "") + Ajustar(digitos, 16);
}

// Writes one block per note in collection order. Providers outside the switch write nothing into
// the generator.
std::string ListaNotasCancelamento(TnfseProvedor Provedor, TNotasFiscais& Notas,
                                   const std::string& im, const std::string& MotivoCancelamento,
                                   const std::string& CodigoCancelamento,
                                   const std::string& Prefixo3, const std::string& Prefixo4) {
  TGerador g;
  // Every field in these blocks is a string written through the same call with the same occurrence
  // argument.
  auto texto = [&g](const std::string& id, const std::string& tag, int min, int max,
                    const std::string& valor) {
    g.wCampoNFSe(TpcnTipoCampo::tcStr, id, tag, min, max, 1, valor);
  };
  for (int i = 0; i < Notas.Count(); ++i) {
    const TNFSe& n = Notas[i].NFSe();
    switch (Provedor) {
      case P::proIssDSF:
      case P::proCTA:
        // The Id attribute carries the number as stored, while NumeroNota keeps only its digits.
        g.wGrupoNFSe("Nota Id=\"nota:" + n.Numero + "\"");
        texto("", "InscricaoMunicipalPrestador", 1, 11, im);
        texto("#1", "NumeroNota", 1, 12, SomenteDigitos(n.Numero));
        texto("", "CodigoVerificacao", 1, 255, n.CodigoVerificacao);
        texto("", "MotivoCancelamento", 1, 80, MotivoCancelamento);
        g.wGrupoNFSe("/Nota");
        break;
      case P::proInfisc:
      case P::proInfiscv11:
        // These providers name the note by its access key, and their motivo field takes the
        // cancellation code, not the reason text.
        texto("", "chvAcessoNFS-e", 1, 39, n.ChaveNFSe);
        texto("", "motivo", 1, 39, CodigoCancelamento);
        break;
      case P::proGoverna:
        // The Governa groups take Prefixo4 and their fields Prefixo3, so the prefix is switched
        // before each write; it is left at Prefixo4, which the next note's opening groups need.
        g.Prefixo = Prefixo4;
        g.wGrupoNFSe("NotCan");
        g.wGrupoNFSe("InfNotCan");
        g.Prefixo = Prefixo3;
        texto("", "NumNot", 1, 10, SomenteDigitos(n.Numero));
        texto("", "CodVer", 1, 255, n.CodigoVerificacao);
        texto("", "DesMotCan", 1, 80, MotivoCancelamento);
        g.Prefixo = Prefixo4;
        g.wGrupoNFSe("/InfNotCan");
        g.wGrupoNFSe("/NotCan");
        break;
      default:
        break;
    }
  }
  return g.ArquivoFormatoXML;
}

// Registers the operation as CancelarNFSe with the base class.
TNFSeCancelarNFSe::TNFSeCancelarNFSe(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFSeOperacao(AOwner, ANotasFiscais, TOperacaoNFSe::CancelarNFSe) {}

TNFSeCancelarNFSe::~TNFSeCancelarNFSe() = default;

// Puts DataHora back to zero, the value meaning no cancellation moment.
void TNFSeCancelarNFSe::Clear() {
  TNFSeOperacao::Clear();
  DataHora = TDateTime();
}

// Builds URI from NumeroNFSe, so it must run after DefinirDadosMsg has settled the number; with
// number "15", Recife gives "Cancelamento_NF15" and Publica gives "CANC15".
void TNFSeCancelarNFSe::DefinirURI() {
  const TEmitenteConfNFSe& e = ConfiguracoesNFSe().Geral().Emitente();
  if (kURIVazio.Contem(Provedor)) {
    URI.clear();
    return;
  }
  switch (Provedor) {
    case P::proRecife:
    case P::proRJ:
    case P::proFriburgo:
      URI = "Cancelamento_NF" + NumeroNFSe;
      break;
    case P::proPublica:
    case P::proDigifred:
    case P::proPronimv2:
      URI = "CANC" + NumeroNFSe;
      break;
    case P::proSaatri:
      URI = "Cancelamento_" + e.CNPJ;
      break;
    case P::proGovDigital:
      URI = NumeroNFSe;
      break;
    case P::ProTecnos:
    case P::proABase:
      // NumeroTecnos raises the conversion error when the number is not a 32-bit integer, which
      // stops the whole request.
      URI = "2" + e.CNPJ + NumeroTecnos(NumeroNFSe);
      break;
    case P::proCONAM:
      URI = "Sdt_cancelanfe";
      break;
    default:
      URI = "pedidoCancelamento_" + e.CNPJ + e.InscMun + NumeroNFSe;
      break;
  }
}

std::string TNFSeCancelarNFSe::AssinaturaCancelamento() const {
  // The provider checks a signature over exactly these bytes: characters
  // are fitted first, then the text becomes Windows-1252.
  const std::string texto = Ajustar(GerarDadosMsg->IM, 8) + Ajustar(NumeroNFSe, 12);
  // For IM "1234" and number "56", the hashed text is "00001234000000000056", sent as a Base64
  // SHA-1 digest.
  return VornNFSe().SSL().CalcHash(Utf8ToWindows1252(texto), TSSLDgst::dgstSHA1,
                                   TSSLHashOutput::outBase64, true);
}

// Reads the first note, so it depends on DefinirDadosMsg having refused an empty collection.
int TNFSeCancelarNFSe::CodigoMunicipio() const {
  const TNFSe& primeira = FNotasFiscais[0].NFSe();
  switch (Provedor) {
    case P::proISSNET:
      // ISSNET sends 999 in place of the municipality whenever the web services' environment code
      // is 2.
      if (ConfiguracoesNFSe().WebServices().AmbienteCodigo() == 2) return 999;
      return GerarDadosMsg->CodMunicipio;
    case P::proBetha:
    case P::proBethav2: {
      // A Betha code that is not a number, or that falls outside the int range, becomes 0.
      const int64_t codigo = StrToIntDef(primeira.PrestadorServico.Endereco.CodigoMunicipio, 0);
      return codigo < 0 || codigo > std::numeric_limits<int32_t>::max() ? 0
                                                                        : static_cast<int>(codigo);
    }
    case P::proFiorilli:
      return primeira.Servico.MunicipioIncidencia;
    default:
      return ConfiguracoesNFSe().Geral().CodigoMunicipio();
  }
}

// Copies the request fields into the shared generator; it must run before
// Gera_DadosMsgCancelarNFSe, which reads them.
void TNFSeCancelarNFSe::CarregarPedido() {
  TNFSeG& g = *GerarDadosMsg;
  const TNFSe& primeira = FNotasFiscais[0].NFSe();
  // Only SP and NotaBlu send the hashed number and registration computed by
  // AssinaturaCancelamento.
  if (Provedor == P::proSP || Provedor == P::proNotaBlu) g.AssinaturaCan = AssinaturaCancelamento();
  g.CodMunicipio = CodigoMunicipio();
  g.NumeroNFSe = NumeroNFSe;
  g.CodigoCanc = CodigoCancelamento;
  g.MotivoCanc = MotivoCancelamento;
  g.SerieNFSe = primeira.SeriePrestacao;
  g.NumeroRps = primeira.IdentificacaoRps.Numero;
  g.SerieRps = primeira.IdentificacaoRps.Serie;
  g.ValorNota = primeira.ValoresNfse.ValorLiquidoNfse;
  // For EgoverneISS the transaction flag is true exactly when the first note is not marked as
  // production.
  g.Transacao = Provedor == P::proEgoverneISS ? primeira.Producao == TnfseSimNao::snNao
                                              : FNotasFiscais.Transacao;
  g.Notas = vNotas;
  // The collection's lot number wins, and NumeroLote is used only when that one is empty.
  g.NumeroLote = FNotasFiscais.NumeroLote.empty() ? NumeroLote : FNotasFiscais.NumeroLote;
  g.ChaveAcessoPrefeitura = Provedor == P::proCTA
                                ? ConfiguracoesNFSe().Geral().Emitente().WebChaveAcesso
                                : primeira.Prestador.ChaveAcesso;
}

// ISSNET, ISSe and Tecnos get NameSpaceCan inserted just before the '>' that precedes InfPedido,
// so it lands in the parent's start tag; a body without that marker gets the text prepended. Their
// body leaves here without TagI and TagF, which DefinirDadosMsg adds after signing.
std::string TNFSeCancelarNFSe::MontarDados(const std::string& Corpo) {
  auto inserirAntes = [this, &Corpo](const std::string& busca) {
    const size_t p = Corpo.find(busca);
    if (p == std::string::npos) return NameSpaceCan + Corpo;
    return Corpo.substr(0, p) + NameSpaceCan + Corpo.substr(p);
  };
  switch (Provedor) {
    case P::proISSNET:
      return inserirAntes("><tc:InfPedido");
    case P::proISSe:
    case P::ProTecnos:
      return inserirAntes("><InfPedido");
    case P::proSigep: {
      const TNFSeG& g = *GerarDadosMsg;
      TGerador c;
      // Sigep puts a credentials block, under Prefixo4, ahead of the body inside the group tags.
      c.Prefixo = Prefixo4;
      c.wGrupoNFSe("credenciais");
      c.wCampoNFSe(TpcnTipoCampo::tcStr, "#01", "usuario", 1, 15, 1, g.UserWeb);
      c.wCampoNFSe(TpcnTipoCampo::tcStr, "#02", "senha", 1, 5, 1, g.SenhaWeb, "", true, "", true);
      c.wCampoNFSe(TpcnTipoCampo::tcStr, "#03", "chavePrivada", 1, 1, 1, g.ChaveAcessoPrefeitura,
                   "", true, "", true);
      c.wGrupoNFSe("/credenciais");
      return TagI + c.ArquivoFormatoXML + Corpo + TagF;
    }
    default:
      return TagI + Corpo + TagF;
  }
}

void TNFSeCancelarNFSe::DefinirDadosMsg() {
  // An empty collection is refused before the first note is read.
  if (FNotasFiscais.Count() <= 0) LevantarErro("ERRO: Nenhuma NFS-e carregada ao componente");
  const TNFSe& primeira = FNotasFiscais[0].NFSe();
  if (NumeroNFSe.empty()) NumeroNFSe = primeira.Numero;
  // IssDSF always takes the verification code from the first note, replacing the caller's.
  if (Provedor == P::proIssDSF) CodigoVerificacao = primeira.CodigoVerificacao;
  // The batch passes a database column that may be empty: never ask to
  // cancel nothing.
  if (NumeroNFSe.empty() && !kSemNumero.Contem(Provedor))
    LevantarErro("ERRO: Numero da NFS-e não informada");
  RecusarAspasNoNumero(NumeroNFSe);

  CarregarEnvelope();
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  {
    GeradorDaRequisicao gerador(GerarDadosMsg);
    // MontarTagsGrupo runs after this prefixing, so it builds TagI and TagF from the final name.
    if (!TagGrupo.empty() && !kTagGrupoSemPrefixo.Contem(Provedor)) TagGrupo = Prefixo3 + TagGrupo;
    if (!DocElemento.empty() && !kDocElementoSemPrefixo.Contem(Provedor))
      DocElemento = Prefixo3 + DocElemento;
    DefinirURI();
    MontarTagsGrupo();
    // Betha is checked on the start tag it later wraps around the signed body with NameSpaceDad,
    // not on TagI.
    RecusarNameSpaceVazio(Provedor == P::proBetha ? "<" + TagGrupo + NameSpaceDad + ">" : TagI);
    switch (Provedor) {
      case P::proIssDSF:
      case P::proCTA:
      case P::proInfisc:
      case P::proInfiscv11:
      case P::proGoverna:
        vNotas = ListaNotasCancelamento(Provedor, FNotasFiscais, geral.Emitente().InscMun,
                                        MotivoCancelamento, CodigoCancelamento, Prefixo3, Prefixo4);
        break;
      default:
        break;
    }
    CarregarDadosEmitente();
    CarregarPedido();
    ConfigurarOpcoesGerador(GerarDadosMsg->Gerador.Opcoes);
    // Built only after CarregarPedido and the generator options are set, since generation reads
    // both.
    FPDadosMsg = MontarDados(GerarDadosMsg->Gera_DadosMsgCancelarNFSe());
    IDLote = GerarDadosMsg->IdLote();
  }
  // NFSeBrasil sends the bare number in place of the built XML, and that is what the signing step
  // receives.
  if (Provedor == P::proNFSeBrasil) FPDadosMsg = NumeroNFSe;

  CalcularDadosAssinatura(TagGrupo);
  FPDadosMsg =
      FNotasFiscais.AssinarXML(FPDadosMsg, DocElemento, InfElemento, geral.ConfigAssinar().Cancelar,
                               xSignatureNode, xDSIGNSLote, xIdSignature);

  // The signature was computed with NameSpaceCan in the text; its first occurrence is removed
  // afterwards, and only then are TagI and TagF added around the signed body.
  if (kNameSpaceCanNaAssinatura.Contem(Provedor)) {
    const size_t p = NameSpaceCan.empty() ? std::string::npos : FPDadosMsg.find(NameSpaceCan);
    if (p != std::string::npos) FPDadosMsg.erase(p, NameSpaceCan.size());
    FPDadosMsg = TagI + FPDadosMsg + TagF;
  } else if (Provedor == P::proBetha) {
    FPDadosMsg = "<" + TagGrupo + NameSpaceDad + ">" + FPDadosMsg + "</" + TagGrupo + ">";
  }

  AjustarDeclaracaoXml(Envelope().IncluiEncodingDados);
  DadosEnvelope = Envelope().Envelope;

  // These rewrites run after signing, so the signature covers the text before the root is renamed
  // or the namespace replaced.
  if (Provedor == P::proTinus) {
    FPDadosMsg = ReplaceAll(FPDadosMsg, "CancelarNfseEnvio", "Arg");
    if (ConfiguracoesNFSe().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao)
      FPDadosMsg = ReplaceAll(FPDadosMsg, kHostTinusProducao, kHostTinusHomologacao);
  } else if (Provedor == P::proDSFSJC) {
    FPDadosMsg =
        ReplaceAll(FPDadosMsg, kNamespaceAbrasfNacional, kNamespaceAbrasfNacionalBarraUnica);
  }

  // IPM is let through with empty data; for any other provider, empty data or an empty envelope
  // means the service does not exist.
  if ((FPDadosMsg.empty() || DadosEnvelope.empty()) && Provedor != P::proIPM)
    LevantarErro("A funcionalidade [Cancelar NFSe] não foi disponibilizada pelo provedor: " +
                 geral.xProvedor());
}

// A fresh reader is created for each answer, so nothing from an earlier one is carried over.
bool TNFSeCancelarNFSe::TratarResposta() {
  IsolarResposta();
  FRetCancNFSe.reset();
  FRetCancNFSe = std::make_unique<TretCancNFSe>();
  FRetCancNFSe->Leitor().SetArquivo(FPRetWS);
  FRetCancNFSe->Provedor = Provedor;
  FRetCancNFSe->VersaoXML = VersaoXML;
  FRetCancNFSe->LerXml();
  const TInfCanc& inf = FRetCancNFSe->InfCanc();

  DataHora = inf.DataHora;
  FPMsg.clear();
  aMsg.clear();
  // Without return messages, aMsg receives a summary of the method, the number and the moment;
  // Giap also passes its cancellation text on through FPMsg.
  if (inf.MsgRetorno.Count() == 0) {
    aMsg = std::string("Método........ : ") + DescricaoLayOutNFSe(Layout) + kCRLF +
           "Numero da NFSe : " + NumeroNFSe + kCRLF +
           "Data Hora..... : " + DataHoraOuVazio(DataHora) + kCRLF;
    if (Provedor == P::proGiap) FPMsg = inf.MsgCanc;
  } else {
    AdicionarMensagens(inf.MsgRetorno, false);
  }
  // Success is any nonzero moment, a Sucesso of exactly "S", or "true" in any case; a zero moment
  // with Sucesso "True" still counts.
  return DataHora > TDateTime() || inf.Sucesso == "S" || UpperCase(inf.Sucesso) == "TRUE";
}

// The base class writes its files first; the extra copy is written only when saving is on, under
// the invoice path for the zero date.
void TNFSeCancelarNFSe::GravarArquivosResposta() {
  TNFSeOperacao::GravarArquivosResposta();
  TConfiguracoesNFSe& conf = ConfiguracoesNFSe();
  if (!conf.Arquivos().Salvar()) return;
  VornNFSe().Gravar(PrefixoArquivos() + "-" + FPArqResp + ".xml", CopiaDaResposta(),
                    conf.Arquivos().GetPathNFSe(TDateTime(), "") + "/", true);
}

}  // namespace vorn
