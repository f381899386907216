// The lot-receipt procedures of the providers whose answer does not follow
// the ABRASF layout.

#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "nfse/readers/pnfs_ret_env_lote.h"
#include "nfse/readers/pnfs_ret_estruturas.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {

bool TretEnvLote::LerXML_proAssessorPublica() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    const std::string t = Trim(leitor.rCampoStr("Mensagem"));
    // An ERRO element at level 1 with non-blank text is a refusal: its text becomes the message
    // and the result is false.
    if (!Trim(leitor.rExtrai(1, "ERRO")).empty()) {
      AdicionarMensagem(inf.MsgRetorno, "", leitor.rCampoStr("ERRO"));
      return false;
    }
    // Mensagem counts as a protocol only when it parses as a positive integer: "4521" sets
    // Protocolo, Sucesso "Sim" and the moment now, while "0", "-3" or any text leaves them empty.
    int64_t numero = -1;
    if (!TryStrToInt(t, numero)) numero = -1;
    if (numero > 0) {
      inf.Protocolo = t;
      inf.Sucesso = "Sim";
      inf.DataRecebimento = Now();
    }
    return true;
  });
}

// Shared by ISSDSF and CTA; without Cabecalho at level 2 nothing is set.
void TretEnvLote::LerCabecalhoDSF() {
  TLeitor& leitor = Leitor();
  TInfRec& inf = InfRec();
  if (leitor.rExtrai(2, "Cabecalho").empty()) return;
  inf.Sucesso = leitor.rCampoStr("Sucesso");
  // Only the lower-case text counts: what the providers answer today.
  if (inf.Sucesso != "true") return;
  // The lot number doubles as protocol, and DataEnvioLote is taken as the moment of receipt.
  inf.NumeroLote = leitor.rCampoStr("NumeroLote");
  inf.Protocolo = inf.NumeroLote;
  inf.DataRecebimento = LerDataHora(leitor, "DataEnvioLote");
}

void TretEnvLote::LerListaLiteral(const std::string& lista, const std::string& elemento,
                                  bool descricao_ou_erro) {
  // Each element is read by its own TLeitor whose group is that element's text, so Codigo and
  // Descricao come from that element alone.
  const std::string texto(Leitor().rExtrai(1, lista));
  if (texto.empty()) return;
  for (const std::string& e : ElementosLiterais(texto, elemento)) {
    TLeitor proprio;
    proprio.SetGrupo(e);
    std::string descricao = proprio.rCampoStr("Descricao");
    if (descricao.empty() && descricao_ou_erro) descricao = proprio.rCampoStr(elemento);
    AdicionarMensagem(InfRec().MsgRetorno, proprio.rCampoStr("Codigo"), std::move(descricao));
  }
}

bool TretEnvLote::LerXml_proISSDSF() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    // An answer without this root is kept whole as one message, and the result is still true.
    if (leitor.rExtrai(1, "RetornoEnvioLoteRPS").empty()) {
      AdicionarMensagem(InfRec().MsgRetorno, "", leitor.Arquivo());
      return true;
    }
    LerCabecalhoDSF();
    LerListaLiteral("Alertas", "Alerta", false);
    LerListaLiteral("Erros", "Erro", false);
    return true;
  });
}

bool TretEnvLote::LerXml_proCTA() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    // XML prefixes are removed and the group is reset to the whole cleaned text before any tag is
    // looked up, so the bare names below can match.
    leitor.SetArquivo(RemoverPrefixosXml(leitor.Arquivo(), Provedor));
    leitor.SetGrupo(leitor.Arquivo());
    // Either root spelling is accepted; with neither, nothing is read.
    if (leitor.rExtrai(1, "RetornoEnvioLoteRPS").empty() &&
        leitor.rExtrai(1, "ReqEnvioLoteRPS").empty())
      return true;
    LerCabecalhoDSF();
    ParaCadaElemento(leitor, 2, "ChaveNFSeRPS", [&] {
      TChaveNFeRPS& chave = NovaChave();
      chave.Numero = leitor.rCampoStr("NumeroNFe");
      chave.CodigoVerificacao = leitor.rCampoStr("CodigoVerificacao");
      chave.NumeroRPS = leitor.rCampoStr("NumeroRPS");
    });
    LerListaLiteral("Alertas", "Alerta", false);
    // Only CTA's errors fall back to the Erro text when Descricao is empty.
    LerListaLiteral("Erros", "Erro", true);
    return true;
  });
}

bool TretEnvLote::LerXml_proEquiplano() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    // There is no root check: each field is taken wherever the prepared answer holds it.
    inf.NumeroLote = leitor.rCampoStr("nrLote");
    inf.DataRecebimento = LerDataHora(leitor, "dtRecebimento");
    inf.Protocolo = leitor.rCampoStr("nrProtocolo");
    LerMensagensEquiplano(leitor, inf.MsgRetorno);
    return true;
  });
}

bool TretEnvLote::LerXML_proFriburgo() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    inf.Protocolo = leitor.rCampoStr("Protocolo");
    inf.NumeroLote = leitor.rCampoStr("NumeroLote");
    inf.DataRecebimento = LerDataHora(leitor, "DataRecebimento");
    const int erros = ParaCadaElemento(leitor, 1, "Erro", [&] {
      AdicionarMensagem(inf.MsgRetorno, leitor.rCampoStr("ErroID"),
                        leitor.rCampoStr("ErroMensagem"), leitor.rCampoStr("ErroSolucao"));
    });
    // Any error clears the protocol, so a refused lot carries none even if the answer named one.
    if (erros > 0) inf.Protocolo.clear();
    return true;
  });
}

bool TretEnvLote::LerXml_proInfisc() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    if (leitor.rExtrai(1, "confirmaLote").empty()) return true;
    inf.Sucesso = leitor.rCampoStr("sit");
    // A sit of "100" accepts the lot, its number serving as protocol; "200" records the refusal's
    // reasons; any other code leaves only Sucesso.
    if (inf.Sucesso == "100") {
      inf.NumeroLote = leitor.rCampoStr("cLote");
      inf.Protocolo = inf.NumeroLote;
      inf.DataRecebimento = LerDataHora(leitor, "dhRecbto");
    } else if (inf.Sucesso == "200") {
      AdicionarMensagemRecusaInfisc(leitor, inf.MsgRetorno);
    }
    return true;
  });
}

bool TretEnvLote::LerXml_proEL() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    inf.NumeroLote = leitor.rCampoStr("numeroLote");
    inf.DataRecebimento = LerDataHora(leitor, "dataRecebimento");
    inf.Protocolo = leitor.rCampoStr("numeroProtocolo");
    LerMensagensEL(leitor, inf.MsgRetorno, false);
    return true;
  });
}

bool TretEnvLote::LerXml_proNFSeBrasil() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    if (!leitor.rExtrai(1, "RespostaLoteRps").empty()) {
      inf.Sucesso = leitor.rCampoStr("Sucesso");
      // The lot number is taken only when Sucesso is non-empty.
      if (!inf.Sucesso.empty()) inf.NumeroLote = leitor.rCampoStr("NumeroLote");
      inf.Protocolo = leitor.rCampoStr("Protocolo");
      // This fixed sentence, compared in upper case, says no protocol was issued, so it is
      // cleared.
      if (UpperCase(inf.Protocolo) == "NAO FOI GERADO NUMERO DE PROTOCOLO PARA ESSA TRANSACAO.")
        inf.Protocolo.clear();
    }
    // Errors and confirmations alike become code-less messages, each text followed by a carriage
    // return, errors first.
    auto ler = [&](const std::string& lista, const std::string& elemento) {
      const std::string texto(leitor.rExtrai(1, lista));
      if (texto.empty()) return;
      for (const std::string& e : ElementosLiterais(texto, elemento)) {
        TLeitor proprio;
        proprio.SetGrupo(e);
        AdicionarMensagem(inf.MsgRetorno, "", proprio.rCampoStr(elemento) + "\r");
      }
    };
    ler("erros", "erro");
    ler("confirmacoes", "confirmacao");
    return true;
  });
}

bool TretEnvLote::LerXml_proGoverna() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    // Every RetornoLoteRps is walked; DesOco texts with "OK!" or "importado com sucesso" are
    // confirmations and dropped, and the rest become messages.
    ParaCadaElemento(leitor, 1, "RetornoLoteRps", [&] {
      ParaCadaElemento(leitor, 2, "DesOco", [&] {
        const std::string t = leitor.rCampoStr("DesOco");
        if (!Contem(t, "OK!") && !Contem(t, "importado com sucesso"))
          AdicionarMensagem(inf.MsgRetorno, "", t);
      });
      ParaCadaElemento(leitor, 2, "InfRetRps", [&] {
        // Only an entry flagged "V" counts: it stamps the moment now, sets Protocolo to "0" and
        // adds its key; a later accepted entry overwrites Sucesso and the moment.
        if (leitor.rCampoStr("FlgRet") != "V") return;
        inf.DataRecebimento = Now();
        inf.Protocolo = "0";
        inf.Sucesso = leitor.rCampoStr("FlgRet");
        TChaveNFeRPS& chave = NovaChave();
        chave.Numero = leitor.rCampoStr("NumNot");
        chave.CodigoVerificacao = leitor.rCampoStr("CodVer");
        chave.NumeroRPS = leitor.rCampoStr("NumRPS");
      });
    });
    return true;
  });
}

bool TretEnvLote::LerXml_proCONAM() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    if (leitor.rExtrai(1, "Sdt_processarpsout").empty()) return true;
    inf.Sucesso = leitor.rCampoStr("Id");
    // Only the exact Id "Arquivo Aceito" yields a lot number, which is also the protocol.
    if (inf.Sucesso == "Arquivo Aceito") {
      inf.NumeroLote = leitor.rCampoStr("Protocolo");
      inf.Protocolo = inf.NumeroLote;
    }
    // Messages are read whether the file was accepted or not.
    if (!leitor.rExtrai(2, "Messages").empty()) {
      ParaCadaElemento(leitor, 3, "Message", [&] {
        AdicionarMensagem(inf.MsgRetorno, leitor.rCampoStr("Id"), leitor.rCampoStr("Description"));
      });
    }
    return true;
  });
}

bool TretEnvLote::LerXml_proSP() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    if (leitor.rExtrai(1, "RetornoEnvioLoteRPS").empty()) return true;
    if (!leitor.rExtrai(2, "Cabecalho").empty()) {
      inf.Sucesso = leitor.rCampoStr("Sucesso");
      if (!leitor.rExtrai(3, "InformacoesLote").empty()) {
        inf.NumeroLote = leitor.rCampoStr("NumeroLote");
        // A lot number of "0" gives an empty protocol.
        inf.Protocolo = inf.NumeroLote == "0" ? std::string() : inf.NumeroLote;
        inf.DataRecebimento = LerDataHora(leitor, "DataEnvioLote");
        LerInformacoesLoteSP(leitor, inf.InformacoesLote, "QtdNotasProcessadas");
      }
    }
    // Keys at level 2 are read even without a Cabecalho, each into a new entry from NovaChave.
    ParaCadaElemento(leitor, 2, "ChaveNFeRPS",
                     [&] { LerChaveSP(leitor, 3, NovaChave(), "NumeroNFe"); });
    LerAlertasErrosSP(leitor, 2, inf.MsgRetorno);
    return true;
  });
}

bool TretEnvLote::LerXML_proSmarapd() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    // Inverted as it looks, this is what the provider's answers have been
    // read by so far; its meaning is not documented.
    if (!leitor.rExtrai(1, "recibo").empty() && leitor.rCampoStr("Erro") != "false") {
      inf.Protocolo = leitor.rCampoStr("codrecibo");
      inf.DataRecebimento = leitor.rCampoData(TpcnTipoCampo::tcDatVcto, "datahora");
    }
    // Any answer containing "Erro" is kept whole as a message, even one whose recibo was read
    // above.
    if (Contem(leitor.Arquivo(), "Erro")) AdicionarMensagem(inf.MsgRetorno, "", leitor.Arquivo());
    return true;
  });
}

bool TretEnvLote::LerXML_proIPM() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    const std::string retorno(leitor.rExtrai(1, "retorno"));
    // A missing retorno or mensagem is a failure: the result is false with nothing recorded.
    if (retorno.empty() || leitor.rExtrai(2, "mensagem").empty()) return false;
    const std::string codigo = leitor.rCampoStr("codigo");
    // Success is a code whose first five characters are "00001"; a code starting "00002" goes to
    // the message loop below.
    if (Copy(codigo, 1, 5) == "00001") {
      // The reader is pointed back at the whole retorno, so the note's fields are looked up in all
      // of it rather than in the last extracted level.
      leitor.SetGrupo(retorno);
      inf.NumeroLote = leitor.rCampoStr("numero_nfse");
      inf.Protocolo = leitor.rCampoStr("cod_verificador_autenticidade");
      inf.DataRecebimento =
          DataHoraRegional(leitor.rCampoStr("data_nfse"), leitor.rCampoStr("hora_nfse"));
      TChaveNFeRPS& chave = NovaChave();
      chave.Numero = leitor.rCampoStr("numero_nfse");
      chave.CodigoVerificacao = leitor.rCampoStr("cod_verificador_autenticidade");
      chave.SerieRPS = leitor.rCampoStr("serie_nfse");
      chave.NumeroRPS = leitor.rCampoStr("numero_nfse");
      chave.Link = leitor.rCampoStr("link_nfse");
      return true;
    }
    // Each level 3 codigo becomes a message whose code is its first five characters and whose text
    // is the whole value; the result is false.
    ParaCadaElemento(leitor, 3, "codigo", [&] {
      const std::string texto = leitor.rCampoStr("codigo");
      AdicionarMensagem(inf.MsgRetorno, Copy(texto, 1, 5), texto);
    });
    return false;
  });
}

// Lets what it raises pass to the operation, unlike the other procedures.
bool TretEnvLote::LerXML_proGiap() {
  TLeitor& leitor = Leitor();
  TInfRec& inf = InfRec();
  // Without the root the result is false, unlike the Giap cancellation reading, which returns
  // true.
  if (leitor.rExtrai(1, "nfeResposta").empty()) return false;
  bool sucesso = false;
  ParaCadaElemento(leitor, 2, "notaFiscal", [&] {
    // sucesso and Sucesso are overwritten for each notaFiscal, so the result reflects only the
    // last note, while each accepted note still adds its key and each refused one its messages.
    sucesso = leitor.rCampoStr("statusEmissao") == "200";
    inf.Sucesso = sucesso ? "True" : "False";
    if (sucesso) {
      inf.DataRecebimento = Now();
      inf.Protocolo = leitor.rCampoStr("statusEmissao");
      TChaveNFeRPS& chave = NovaChave();
      chave.CodigoVerificacao = leitor.rCampoStr("codigoVerificacao");
      chave.Numero = leitor.rCampoStr("numeroNota");
      chave.NumeroRPS = leitor.rCampoStr("numeroRps");
      chave.Link = leitor.rCampoStr("link");
    } else {
      LerMensagensGiap(leitor.Grupo(), inf.MsgRetorno);
    }
  });
  return sucesso;
}

}  // namespace vorn
