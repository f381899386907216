// The second half of the invoice-list reader: the provider sections inside
// the answer's root, then the message structures and provider sections read
// on the whole answer, in a fixed order. A level 2 extraction cuts from what
// level 1 last held (the root, or an element a section before found).

#include "framework/pcn_aux.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "nfse/readers/pnfs_ret_estruturas.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// Providers whose MensagemRetorno carries an IdentificacaoRps, whose Numero is kept in that
// message's key.
constexpr ConjuntoProvedores kProvedoresChaveNaMensagem{P::proPVH, P::proPronimv2};
// Providers that answer in the SP layout, with RetornoConsulta-style roots, Sucesso, ChaveNFeRPS,
// alerts and errors; proNotaBlu also has its own section further down.
constexpr ConjuntoProvedores kProvedoresRetornoSP{P::proIssDSF, P::proSP, P::proNotaBlu};

// Appends a message from the fields a, b and c of Grupo (no c: empty).
TMsgRetornoItem& Mensagem(TLeitor& leitor, TMsgRetornoColecao& mensagens, const char* a,
                          const char* b, const char* c = nullptr) {
  // A null c gives an empty third text instead of a field read. Every field is read from the
  // element the reader currently holds, so the caller must have cut out the message element first.
  return AdicionarMensagem(mensagens, leitor.rCampoStr(a), leitor.rCampoStr(b),
                           c == nullptr ? std::string() : leitor.rCampoStr(c));
}

// The first of `tags` found at level 1.
bool ExtrairPrimeira(TLeitor& leitor, std::initializer_list<const char*> tags) {
  // The first tag that extracts wins and leaves the reader on that element, so an answer holding
  // two of them is read from the one listed earlier.
  for (const char* tag : tags)
    if (!leitor.rExtrai(1, tag).empty()) return true;
  return false;
}

}  // namespace

// Tecnos copies lot, date and protocol from the parsed answer into the first note, and fails the
// result when lot or protocol is "0". CTA, when RetornoConsultaLote is present, fills the list's
// key and sets the result from Sucesso.
void TRetornoNFSe::LerSecoesDaRaiz(const Resposta& resposta, bool& resultado) {
  TLeitor& leitor = Leitor();
  TListaNFSe& lista = ListaNFSe();
  if (Provedor == P::ProTecnos) {
    TNFSe& nota = PrimeiraNota();
    nota.NumeroLote = resposta.lote;
    nota.dhRecebimento = resposta.data;
    nota.Protocolo = resposta.protocolo;
    if (resposta.lote == "0" || resposta.protocolo == "0") resultado = false;
  }
  if (Provedor == P::proCTA && !leitor.rExtrai(1, "RetornoConsultaLote").empty()) {
    Protocolo = leitor.rCampoStr("NumeroLote");
    // NumeroRPS is written into both Numero and NumeroRPS of the key.
    TChaveNFeRPS& chave = lista.ChaveNFeRPS;
    chave.Numero = leitor.rCampoStr("NumeroRPS");
    chave.InscricaoPrestador = leitor.rCampoStr("InscricaoPrestador");
    chave.CodigoVerificacao = leitor.rCampoStr("CodigoVerificacao");
    chave.SerieRPS = leitor.rCampoStr("SerieRPS");
    chave.NumeroRPS = leitor.rCampoStr("NumeroRPS");
    lista.Sucesso = leitor.rCampoStr("Sucesso");
    // Only the lower-case text "true" counts; "True" gives false.
    resultado = lista.Sucesso == "true";
  }
  // ISSDigital's lists are read once, by the message lists on the whole
  // answer, so each message reaches the office once.
}

// Appends every message found to the list's MsgRetorno and sets resultado only in the sections
// that decide it. The message lists, Faults, Equiplano messages, Alertas, Erros and the alert list
// at the end run for every provider. The other sections run only for their provider.
void TRetornoNFSe::LerSecoesDaResposta(bool& resultado) {
  TLeitor& leitor = Leitor();
  TListaNFSe& lista = ListaNFSe();
  TMsgRetornoColecao& msgs = lista.MsgRetorno;

  // Only the first spelling found is read. Inside it, the MensagemRetorno, MensagemRetornoLote and
  // tcMensagemRetorno elements are each collected in that order.
  if (ExtrairPrimeira(
          leitor, {"ListaMensagemRetorno", "Listamensagemretorno", "ListaMensagemRetornoLote"})) {
    ParaCadaElemento(leitor, 2, "MensagemRetorno", [&] {
      TMsgRetornoItem& m = Mensagem(leitor, msgs, "Codigo", "Mensagem", "Correcao");
      // Level 3 cuts within the current message, so the RPS number belongs to that message.
      if (kProvedoresChaveNaMensagem.Contem(Provedor) &&
          !leitor.rExtrai(3, "IdentificacaoRps").empty())
        m.ChaveNFeRPS.Numero = leitor.rCampoStr("Numero");
    });
    ParaCadaElemento(leitor, 2, "MensagemRetornoLote",
                     [&] { Mensagem(leitor, msgs, "Codigo", "Mensagem", "Correcao"); });
    ParaCadaElemento(leitor, 2, "tcMensagemRetorno",
                     [&] { Mensagem(leitor, msgs, "Codigo", "Mensagem", "Correcao"); });
  }

  // Faults and Equiplano messages are read for every provider after the lists above, so their
  // messages follow those in MsgRetorno.
  LerFaults(leitor, msgs, FormaFault::kSimples);
  LerMensagensEquiplano(leitor, msgs);

  // Alert messages get Alerta set, so callers can tell them from errors in the same list.
  if (!leitor.rExtrai(2, "Alertas").empty())
    ParaCadaElemento(leitor, 3, "Alerta",
                     [&] { Mensagem(leitor, msgs, "Codigo", "Descricao").Alerta = true; });
  if (!leitor.rExtrai(2, "Erros").empty()) {
    ParaCadaElemento(leitor, 3, "Erro", [&] {
      std::string descricao = leitor.rCampoStr("Descricao");
      // When Descricao is empty, the Erro field's text becomes the message text.
      if (descricao.empty()) descricao = leitor.rCampoStr("Erro");
      TMsgRetornoItem& m = AdicionarMensagem(msgs, leitor.rCampoStr("Codigo"), std::move(descricao),
                                             leitor.rCampoStr("AvisoTecnico"));
      // ISSDSF errors name the RPS they refer to; the key is read from the ChaveRPS inside that
      // error.
      if (Provedor == P::proIssDSF && !leitor.rExtrai(4, "ChaveRPS").empty()) {
        m.ChaveNFeRPS.InscricaoPrestador = leitor.rCampoStr("InscricaoPrestador");
        m.ChaveNFeRPS.SerieRPS = leitor.rCampoStr("SerieRPS");
        m.ChaveNFeRPS.NumeroRPS = leitor.rCampoStr("NumeroRPS");
      }
    });
  }

  if (Provedor == P::proNFSeBrasil && !leitor.rExtrai(2, "erros").empty())
    ParaCadaElemento(leitor, 3, "erro",
                     [&] { AdicionarMensagem(msgs, "", leitor.rCampoStr("erro")); });

  if (Provedor == P::proGoverna) {
    ParaCadaElemento(leitor, 2, "DesOco", [&] {
      const std::string t = leitor.rCampoStr("DesOco");
      // Texts containing "OK!", "RPS já Importado" or "Sucesso" are success notes and are not
      // added; any other DesOco text becomes a message.
      if (!Contem(t, "OK!") && !Contem(t, "RPS já Importado") && !Contem(t, "Sucesso"))
        AdicionarMensagem(msgs, "", t);
    });
    // Each element gives one message from SitCan ("N" is not cancelled, any other value
    // cancelled), and a second one with the date when DatCan is not empty.
    ParaCadaElemento(leitor, 1, "InfRetConsultaNotCan", [&] {
      AdicionarMensagem(
          msgs, "", leitor.rCampoStr("SitCan") == "N" ? "Nota não cancelada!" : "Nota cancelada!");
      const std::string data = leitor.rCampoStr("DatCan");
      if (!data.empty()) AdicionarMensagem(msgs, "", "Data de Cancelamento: " + data);
    });
    // Kept as the provider's answers have been read so far; the merge guards
    // against this dated item.
    resultado = true;
    lista.CompNFSe.New().NFSe.dhRecebimento = Now().DateOnly();
  }

  if (Provedor == P::proEgoverneISS && !leitor.rExtrai(1, "EmitirResponse").empty()) {
    // Any Erro text other than "false", including an empty one, counts as an error.
    if (leitor.rCampoStr("Erro") != "false") {
      AdicionarMensagem(msgs, "Erro", leitor.rCampoStr("MensagemErro"));
    } else {
      TNFSe& nota = lista.CompNFSe.New().NFSe;
      nota.Autenticador = leitor.rCampoStr("Autenticador");
      nota.Link = leitor.rCampoStr("Link");
      nota.Numero = leitor.rCampoStr("Numero");
    }
  }

  if (kProvedoresRetornoSP.Contem(Provedor)) {
    try {
      // The SP roots are tried in this order; with none of them, Sucesso and resultado are left as
      // they were.
      if (ExtrairPrimeira(leitor, {"RetornoConsulta", "RetornoConsultaLote", "RetornoEnvioRPS",
                                   "EnvioRPSResult"})) {
        lista.Sucesso = leitor.rCampoStr("Sucesso");
        ParaCadaElemento(leitor, 2, "ChaveNFeRPS", [&] {
          // Each key gets a fresh message with empty code and text, whose key carries the note and
          // RPS numbers.
          LerChaveSP(leitor, 3, AdicionarMensagem(msgs, "", "").ChaveNFeRPS, "Numero", "NumeroNFe");
        });
        LerAlertasErrosSP(leitor, 2, msgs);
        resultado = true;
      }
    } catch (const Exception&) {
      resultado = false;
    }
  }

  if (Provedor == P::proNotaBlu) {
    try {
      // For NotaBlu this block overrides what the SP block above decided: resultado becomes true
      // even without a RetornoEnvioRPS root, unless this read raises.
      if (!leitor.rExtrai(1, "RetornoEnvioRPS").empty())
        lista.Sucesso = leitor.rCampoStr("Sucesso");
      resultado = true;
    } catch (const Exception&) {
      resultado = false;
    }
  }

  if (Provedor == P::proCONAM && !leitor.rExtrai(2, "Messages").empty())
    ParaCadaElemento(leitor, 3, "Message", [&] { Mensagem(leitor, msgs, "Id", "Description"); });

  if (Provedor == P::proSpeedGov)
    ParaCadaElemento(leitor, 2, "MensagemRetorno",
                     [&] { Mensagem(leitor, msgs, "Codigo", "Mensagem", "Correcao"); });

  // Level 1 here searches for the elements directly, not inside a list element.
  if (Provedor == P::proCoplan)
    ParaCadaElemento(leitor, 1, "MensagemRetorno",
                     [&] { Mensagem(leitor, msgs, "Codigo", "Mensagem", "Correcao"); });

  if (Provedor == P::proEL)
    ParaCadaElemento(leitor, 1, "mensagens",
                     [&] { AdicionarMensagem(msgs, "", leitor.rCampoStr("mensagens")); });

  if (Provedor == P::proIPM) {
    try {
      LerSecaoIPM(resultado);
    } catch (const Exception&) {
      resultado = false;
    }
  }

  if (Provedor == P::proGiap && !leitor.rExtrai(1, "consultaResposta").empty()) {
    // Only the exact text "Sim" counts as found; the key's link is then cleared and Sucesso set to
    // "True".
    if (leitor.rCampoStr("notaExiste") == "Sim") {
      lista.ChaveNFeRPS.CodigoVerificacao = leitor.rCampoStr("codigoVerificacao");
      lista.ChaveNFeRPS.Numero = leitor.rCampoStr("numeroNota");
      lista.ChaveNFeRPS.Link.clear();
      lista.Sucesso = "True";
    } else {
      AdicionarMensagem(msgs, "0", "Nota Não Existe");
      resultado = false;
    }
  }

  if (Provedor == P::proiiBrasilv2 && !leitor.rExtrai(1, "InformacoesNfse").empty()) {
    TNFSe& nota = lista.CompNFSe.New().NFSe;
    nota.IdentificacaoRps.Numero = leitor.rCampoStr("NumeroRps");
    nota.IdentificacaoRps.Serie = leitor.rCampoStr("SerieRps");
    nota.Prestador.Cnpj = leitor.rCampoStr("Cnpj");
    nota.Numero = leitor.rCampoStr("NumeroNfse");
    nota.SeriePrestacao = leitor.rCampoStr("SerieNfse");
    nota.CodigoVerificacao = leitor.rCampoStr("CodigoVerificacao");
    nota.Link = leitor.rCampoStr("LinkNfse");
  }

  if (Provedor == P::proWebFisco) LerSecaoWebFisco();

  // ABRASF 2's alerts beside the invoices it issued; last, so that the
  // sections above cut from the levels they always did.
  if (!leitor.rExtrai(1, "ListaMensagemAlertaRetorno").empty())
    ParaCadaElemento(leitor, 2, "MensagemRetorno", [&] {
      Mensagem(leitor, msgs, "Codigo", "Mensagem", "Correcao").Alerta = true;
    });
}

// When the message code does not start with "00001", IPM's retorno is read as messages; otherwise
// the issued note is read into the list's key and the first note.
void TRetornoNFSe::LerSecaoIPM(bool& resultado) {
  TLeitor& leitor = Leitor();
  TListaNFSe& lista = ListaNFSe();
  if (!leitor.rExtrai(1, "retorno").empty() && !leitor.rExtrai(2, "mensagem").empty() &&
      Copy(leitor.rCampoStr("codigo"), 1, 5) != "00001") {
    ParaCadaElemento(leitor, 3, "codigo", [&] {
      const std::string texto = leitor.rCampoStr("codigo");
      // Each codigo element's text gives both the code, its first five characters, and the full
      // message text.
      AdicionarMensagem(lista.MsgRetorno, Copy(texto, 1, 5), texto);
    });
  }
  // Any message already in the list stops the note from being read, including those the generic
  // blocks added before this method runs.
  if (lista.MsgRetorno.Count() > 0 || leitor.rExtrai(1, "retorno").empty()) return;

  TChaveNFeRPS& chave = lista.ChaveNFeRPS;
  chave.Numero = leitor.rCampoStr("numero_nfse");
  chave.CodigoVerificacao = leitor.rCampoStr("cod_verificador_autenticidade");
  TNFSe& nota = PrimeiraNota();
  // The note number serves as both ID and Numero, and the verification code as both Protocolo and
  // CodigoVerificacao.
  nota.InfID.ID = leitor.rCampoStr("numero_nfse");
  nota.Numero = nota.InfID.ID;
  nota.DataEmissao = DataHoraRegional(leitor.rCampoStr("data_nfse"), leitor.rCampoStr("hora_nfse"));
  // Competencia is the emission date as text, and dhRecebimento repeats the emission moment.
  nota.Competencia = DateToStr(nota.DataEmissao);
  nota.dhRecebimento = nota.DataEmissao;
  nota.Protocolo = leitor.rCampoStr("cod_verificador_autenticidade");
  nota.CodigoVerificacao = nota.Protocolo;
  nota.Link = leitor.rCampoStr("link_nfse");
  nota.XML = leitor.Arquivo();
  const std::string situacao = leitor.rCampoStr("situacao_descricao_nfse");
  // Any other situation text leaves Cancelada and Status as they were.
  if (situacao == "Emitida") {
    nota.Cancelada = TnfseSimNao::snNao;
    nota.Status = TnfseStatusRPS::srNormal;
  } else if (situacao == "Cancelada") {
    nota.Cancelada = TnfseSimNao::snSim;
    nota.Status = TnfseStatusRPS::srCancelado;
  }
  resultado = true;
  // rps is cut at level 2 from the retorno extracted above; its number and series go into both the
  // note and the key.
  if (!leitor.rExtrai(2, "rps").empty()) {
    nota.IdentificacaoRps.Numero = leitor.rCampoStr("nro_recibo_provisorio");
    chave.NumeroRPS = nota.IdentificacaoRps.Numero;
    nota.IdentificacaoRps.Serie = leitor.rCampoStr("serie_recibo_provisorio");
    chave.SerieRPS = nota.IdentificacaoRps.Serie;
  }
}

// WebFisco writes its elements with type attributes ("<item
// xsi:type=\"tns:EnvNfe\">"): match them by name and check the type apart.
void TRetornoNFSe::LerSecaoWebFisco() {
  TLeitor& leitor = Leitor();
  ParaCadaElemento(leitor, 1, "item", [&] {
    // Items of any other type are skipped, and so is every okk not typed xsd:string.
    if (leitor.rAtributo("type") != "tns:EnvNfe") return;
    ParaCadaElemento(leitor, 2, "okk", [&] {
      if (leitor.rAtributo("type") != "xsd:string") return;
      const std::string texto = DesfazerEntidadesXml(ConteudoElementoXml(leitor.Grupo(), "okk"));
      // The exact text "OK" gets code A0000; any other text is recorded with code "Erro".
      AdicionarMensagem(ListaNFSe().MsgRetorno, texto == "OK" ? "A0000" : "Erro", texto);
    });
  });
}

}  // namespace vorn
