// The cancellation procedures of the providers whose answer does not follow
// the ABRASF layout.

#include "nfse/readers/pnfs_ret_canc_nfse.h"
#include "nfse/readers/pnfs_ret_estruturas.h"
#include "platform/base/text.h"

namespace vorn {

bool TretCancNFSe::LerXml_proISSDSF() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfCanc& inf = InfCanc();
    // Without RetornoCancelamentoNFSe nothing is read and the result is still true.
    if (leitor.rExtrai(1, "RetornoCancelamentoNFSe").empty()) return true;
    if (!leitor.rExtrai(2, "Cabecalho").empty()) {
      inf.Sucesso = leitor.rCampoStr("Sucesso");
      // Success is "S" or exactly "true"; DataHora then gets today's date with no time, since the
      // answer carries no moment.
      if (inf.Sucesso == "S" || inf.Sucesso == "true") inf.DataHora = Now().DateOnly();
    }
    if (!leitor.rExtrai(2, "NotasCanceladas").empty()) {
      // The notes are counted within the whole answer, not within the list.
      ParaCadaElemento(leitor, 2, "Nota", [&] {
        TNotaRetornoItem& nota = inf.NotasCanceladas.New();
        nota.InscricaoMunicipalPrestador = leitor.rCampoStr("InscricaoMunicipalPrestador");
        nota.NumeroNota = leitor.rCampoStr("NumeroNota");
        nota.CodigoVerficacao = leitor.rCampoStr("CodigoVerificacao");
      });
    }
    // Alerts and errors share this lambda, so both land in MsgRetorno without distinction, alerts
    // first.
    auto ler = [&] {
      AdicionarMensagem(inf.MsgRetorno, leitor.rCampoStr("Codigo"), leitor.rCampoStr("Descricao"));
    };
    if (!leitor.rExtrai(2, "Alertas").empty()) ParaCadaElemento(leitor, 2, "Alerta", ler);
    if (!leitor.rExtrai(2, "Erros").empty()) ParaCadaElemento(leitor, 2, "Erro", ler);
    return true;
  });
}

bool TretCancNFSe::LerXML_proEquiplano() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfCanc& inf = InfCanc();
    // There is no root check: each field is taken wherever the prepared answer holds it.
    inf.Sucesso = leitor.rCampoStr("Sucesso");
    inf.DataHora = LerDataHora(leitor, "dtCancelamento");
    LerMensagensEquiplano(leitor, inf.MsgRetorno);
    return true;
  });
}

bool TretCancNFSe::LerXml_proInfisc() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfCanc& inf = InfCanc();
    if (leitor.rExtrai(1, "resCancelaNFSe").empty()) return true;
    inf.Sucesso = leitor.rCampoStr("sit");
    // A sit of "100" is an accepted cancellation, "200" a refusal whose protocol is kept with its
    // reasons, and any other code leaves only Sucesso set.
    if (inf.Sucesso == "100") {
      inf.Pedido.IdentificacaoNfse.Cnpj = leitor.rCampoStr("CNPJ");
      // The access key is stored as the note's number.
      inf.Pedido.IdentificacaoNfse.Numero = leitor.rCampoStr("chvAcessoNFS-e");
      inf.DataHora = LerDataHora(leitor, "dhRecbto");
      inf.Protocolo = leitor.rCampoStr("nProt");
    } else if (inf.Sucesso == "200") {
      inf.Protocolo = leitor.rCampoStr("nProt");
      AdicionarMensagemRecusaInfisc(leitor, inf.MsgRetorno);
    }
    return true;
  });
}

bool TretCancNFSe::LerXml_proEL() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfCanc& inf = InfCanc();
    inf.Sucesso = leitor.rCampoStr("situacao");
    // Only situacao "C" stamps the moment, with the current time, since the answer gives none.
    if (inf.Sucesso == "C") inf.DataHora = Now();
    // Each level 1 mensagens element becomes a message with no code.
    ParaCadaElemento(leitor, 1, "mensagens",
                     [&] { AdicionarMensagem(inf.MsgRetorno, "", leitor.rCampoStr("mensagens")); });
    return true;
  });
}

// The provider's answer has no known layout: its text is kept as the one
// message, so a refusal reaches the user in the provider's words.
bool TretCancNFSe::LerXml_proNFSeBrasil() {
  // This procedure is not wrapped in LerProtegido and reads no field: the whole answer, even an
  // empty one, becomes one message, and the result is always true.
  AdicionarMensagem(InfCanc().MsgRetorno, "", Leitor().Arquivo());
  return true;
}

bool TretCancNFSe::LerXml_proSMARAPD() {
  return LerProtegido([this] {
    TInfCanc& inf = InfCanc();
    const std::string& resposta = Leitor().Arquivo();
    // Only the lower-case word counts: what the provider answers today.
    if (Contem(resposta, "sucesso")) {
      inf.Sucesso = "S";
      inf.MsgCanc = resposta;
    } else {
      // Without the word, DataHora is reset, so nothing marks the cancellation as done.
      inf.DataHora = TDateTime();
    }
    // The answer is recorded in both cases, so a success also shows as a message.
    AdicionarMensagem(inf.MsgRetorno, "", resposta);
    return true;
  });
}

// Lets what it raises pass to the operation, unlike most procedures.
bool TretCancNFSe::LerXml_proGIAP() {
  TLeitor& leitor = Leitor();
  TInfCanc& inf = InfCanc();
  // A missing root returns true with nothing read.
  if (leitor.rExtrai(1, "nfeResposta").empty()) return true;
  ParaCadaElemento(leitor, 2, "notaFiscal", [&] {
    // Each notaFiscal is judged by itself: a status other than "200" only adds that note's
    // messages and skips the rest.
    if (leitor.rCampoStr("statusEmissao") != "200") {
      LerMensagensGiap(leitor.Grupo(), inf.MsgRetorno);
      return;
    }
    // An accepted note stamps the moment now and takes the status "200" as protocol; with several
    // accepted notes the last one's values stay, while each adds a NotasCanceladas entry.
    inf.DataHora = Now();
    inf.Protocolo = leitor.rCampoStr("statusEmissao");
    inf.Sucesso = "True";
    inf.MsgCanc = leitor.rAtributo("message", "messages");
    if (inf.MsgCanc.empty()) inf.MsgCanc = "Nota Fiscal Cancelada com Sucesso!";
    inf.NotasCanceladas.New().NumeroNota = leitor.rCampoStr("numeroNota");
  });
  return true;
}

bool TretCancNFSe::LerXml_proSP() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfCanc& inf = InfCanc();
    if (leitor.rExtrai(1, "RetornoCancelamentoNFe").empty()) return true;
    if (!leitor.rExtrai(2, "Cabecalho").empty()) {
      inf.Sucesso = leitor.rCampoStr("Sucesso");
      // Only lower-case "true" stamps the moment.
      if (inf.Sucesso == "true") inf.DataHora = Now();
      // The cancellation answer's count tag is read as QtdeNotasProcessadas.
      if (!leitor.rExtrai(3, "InformacoesLote").empty())
        LerInformacoesLoteSP(leitor, inf.InformacoesLote, "QtdeNotasProcessadas");
    }
    // Alerts and errors are read at level 2 even when Cabecalho is missing.
    LerAlertasErrosSP(leitor, 2, inf.MsgRetorno);
    return true;
  });
}

bool TretCancNFSe::LerXml_proCONAM() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfCanc& inf = InfCanc();
    if (leitor.rExtrai(1, "Sdt_retornocancelanfe").empty()) return true;
    inf.Sucesso = leitor.rCampoStr("Retorno");
    int mensagens = 0;
    if (!leitor.rExtrai(2, "Messages").empty()) {
      // The returned count feeds the test below; for example, Retorno "True" with no Message
      // stamps DataHora, while Retorno "False" or any Message at all leaves it default.
      mensagens = ParaCadaElemento(leitor, 3, "Message", [&] {
        AdicionarMensagem(inf.MsgRetorno, leitor.rCampoStr("Id"), leitor.rCampoStr("Description"));
      });
    }
    // The answer has no moment of its own; stamp one only when nothing in
    // it speaks of a refusal.
    if (mensagens == 0 && UpperCase(inf.Sucesso) != "FALSE") inf.DataHora = Now();
    return true;
  });
}

// Lets what it raises pass to the operation, unlike most procedures.
bool TretCancNFSe::LerXML_proEGoverneISS() {
  TLeitor& leitor = Leitor();
  TInfCanc& inf = InfCanc();
  if (leitor.rExtrai(1, "CancelarResponse").empty()) return true;
  // Any Erro value other than exactly "false", an empty one included, is a refusal recorded under
  // the code "Erro"; Sucesso is set only on "false".
  if (leitor.rCampoStr("Erro") != "false")
    AdicionarMensagem(inf.MsgRetorno, "Erro", leitor.rCampoStr("MensagemErro"));
  else
    inf.Sucesso = "true";
  return true;
}

bool TretCancNFSe::LerXml_proGoverna() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfCanc& inf = InfCanc();
    if (leitor.rExtrai(1, "RetornoLoteCancelamento").empty()) return true;
    // Each InfRetNotCan overwrites Sucesso, so the last entry's flag is the one kept; a flag of
    // "V" stamps the moment.
    ParaCadaElemento(leitor, 1, "InfRetNotCan", [&] {
      inf.Sucesso = leitor.rCampoStr("FlgRet");
      if (inf.Sucesso == "V") inf.DataHora = Now();
      ParaCadaElemento(leitor, 2, "DesOco", [&] {
        const std::string t = leitor.rCampoStr("DesOco");
        // "ja cancelada" also contains "cancelada", so it must be tested first. An already
        // cancelled note counts as done and is reported. Other texts with "OK!" or "cancelada" are
        // dropped as confirmations, and the rest become messages.
        if (Contem(t, "ja cancelada")) {
          inf.DataHora = Now();
          AdicionarMensagem(inf.MsgRetorno, "", t);
        } else if (!Contem(t, "OK!") && !Contem(t, "cancelada")) {
          AdicionarMensagem(inf.MsgRetorno, "", t);
        }
      });
    });
    return true;
  });
}

}  // namespace vorn
