/*
 * Reads a cancellation answer into TInfCanc by dispatching on the provider. LerXml prepares the
 * shared reader, then runs the kProcedimentos row whose provider set holds Provedor, or else the
 * ABRASF reading. The ABRASF reading dispatches a second time, through its own table, to an
 * ISSNET, GINFES or DSFSJC branch or to the general branch. It wraps that branch in LerProtegido
 * and afterwards reads SOAP Faults whatever the branch did. Every branch reads from the one
 * TLeitor and writes into the one TInfCanc, so a field no branch sets keeps its default value.
 */
#include "nfse/readers/pnfs_ret_canc_nfse.h"

#include "nfse/model/conjunto_provedores.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "nfse/readers/pnfs_ret_estruturas.h"
#include "nfse/readers/pnfs_ret_preparacao.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// One row of the dispatch table: the providers that share a layout and the member that reads it,
// whose bool becomes the result of LerXml.
struct Procedimento {
  ConjuntoProvedores provedores;
  bool (TretCancNFSe::*ler)();
};
// A provider listed here never reaches the ABRASF reading; for example, proCTA shares the ISSDSF
// reader.
constexpr Procedimento kProcedimentos[] = {
    {{P::proIssDSF, P::proCTA}, &TretCancNFSe::LerXml_proISSDSF},
    {{P::proEquiplano}, &TretCancNFSe::LerXML_proEquiplano},
    {{P::proEL}, &TretCancNFSe::LerXml_proEL},
    {{P::proEgoverneISS}, &TretCancNFSe::LerXML_proEGoverneISS},
    {{P::proInfisc, P::proInfiscv11}, &TretCancNFSe::LerXml_proInfisc},
    {{P::proNFSeBrasil}, &TretCancNFSe::LerXml_proNFSeBrasil},
    {{P::proCONAM}, &TretCancNFSe::LerXml_proCONAM},
    {{P::proGoverna}, &TretCancNFSe::LerXml_proGoverna},
    {{P::proSP, P::proNotaBlu}, &TretCancNFSe::LerXml_proSP},
    {{P::proSMARAPD}, &TretCancNFSe::LerXml_proSMARAPD},
    {{P::proGiap}, &TretCancNFSe::LerXml_proGIAP},
};
// The fallback row, with an empty provider set, used for providers absent from kProcedimentos.
constexpr Procedimento kAbrasf{{}, &TretCancNFSe::LerXml_ABRASF};

// The branches of the ABRASF reading.
struct Ramo {
  ConjuntoProvedores provedores;
  void (TretCancNFSe::*ler)();
};

// The root spellings of the general branch, tried in this order.
const char* const kRaizesAbrasf[] = {
    "CancelarNfseResposta",
    "Cancelarnfseresposta",
    "CancelarNfseReposta",
    "CancelarNfseResult",
};

// Copies the four identification fields from the reader's current group; ISSNET does not use this
// because it names the document field CpfCnpj.
void LerIdentificacao(const TLeitor& leitor, TIdentificacaoNfse& identificacao) {
  identificacao.Numero = leitor.rCampoStr("Numero");
  identificacao.Cnpj = leitor.rCampoStr("Cnpj");
  identificacao.InscricaoMunicipal = leitor.rCampoStr("InscricaoMunicipal");
  identificacao.CodigoMunicipio = leitor.rCampoStr("CodigoMunicipio");
}

// Level 1 "CancelarNfseResposta", its level 2 "ListaMensagemRetorno" and
// each message of it.
void LerListaDaResposta(TLeitor& leitor, TMsgRetornoColecao& mensagens) {
  // Both levels must be present; without them nothing is added.
  if (leitor.rExtrai(1, "CancelarNfseResposta").empty() ||
      leitor.rExtrai(2, "ListaMensagemRetorno").empty())
    return;
  // The messages sit at level 3, each with code, text and correction.
  LerMensagensCodigoMensagemCorrecao(leitor, 3, "MensagemRetorno", mensagens);
}

}  // namespace

// Both owned objects exist from construction on, so Leitor() and InfCanc() always dereference a
// live pointer; copying is deleted.
TretCancNFSe::TretCancNFSe()
    : leitor_(std::make_unique<TLeitor>()), inf_canc_(std::make_unique<TInfCanc>()) {}

bool TretCancNFSe::LerXml() {
  // The reader is prepared for Provedor before any procedure reads it.
  PrepararLeitor(Leitor(), Provedor);
  // Unlike TretEnvLote::LerXml, this reads no SOAP Faults here; only the ABRASF reading does.
  return (this->*LinhaDoProvedor(kProcedimentos, Provedor, kAbrasf).ler)();
}

bool TretCancNFSe::LerXml_ABRASF() {
  // Second dispatch among ABRASF providers whose answers differ from the general shape; kGeral
  // takes every other one.
  static constexpr Ramo kRamos[] = {
      {{P::proISSNET}, &TretCancNFSe::LerAbrasfISSNET},
      {{P::proGINFES}, &TretCancNFSe::LerAbrasfGINFES},
      {{P::proDSFSJC}, &TretCancNFSe::LerAbrasfDSFSJC},
  };
  static constexpr Ramo kGeral{{}, &TretCancNFSe::LerAbrasfGeral};
  // The branches return nothing, so the lambda always reports true and resultado is false only
  // when LerProtegido caught a failure.
  const bool resultado = LerProtegido([this] {
    (this->*LinhaDoProvedor(kRamos, Provedor, kGeral).ler)();
    return true;
  });
  // A Fault is the whole of some answers: read it whatever the branch did.
  LerFaults(Leitor(), InfCanc().MsgRetorno, FormaFault::kSimples);
  return resultado;
}

void TretCancNFSe::LerAbrasfISSNET() {
  TLeitor& leitor = Leitor();
  TInfCanc& inf = InfCanc();
  // Request and confirmation are read only under CancelarNfseResposta/Confirmacao; the message
  // list is read afterwards regardless.
  if (!leitor.rExtrai(1, "CancelarNfseResposta").empty() &&
      !leitor.rExtrai(2, "Confirmacao").empty()) {
    if (!leitor.rExtrai(3, "Pedido").empty() &&
        !leitor.rExtrai(4, "InfPedidoCancelamento").empty() &&
        !leitor.rExtrai(5, "IdentificacaoNfse").empty()) {
      TIdentificacaoNfse& identificacao = inf.Pedido.IdentificacaoNfse;
      identificacao.Numero = leitor.rCampoStr("Numero");
      // The CpfCnpj field is stored in Cnpj all the same.
      identificacao.Cnpj = leitor.rCampoStr("CpfCnpj");
      identificacao.InscricaoMunicipal = leitor.rCampoStr("InscricaoMunicipal");
    }
    if (!leitor.rExtrai(3, "InfConfirmacaoCancelamento").empty()) {
      inf.Sucesso = leitor.rCampoStr("Sucesso");
      inf.DataHora = LerDataHora(leitor, "DataHora");
    }
  }
  LerListaDaResposta(leitor, inf.MsgRetorno);
}

void TretCancNFSe::LerAbrasfGINFES() {
  TLeitor& leitor = Leitor();
  TInfCanc& inf = InfCanc();
  // Without the root nothing is written, not even the clearing of the request fields below.
  if (leitor.rExtrai(1, "CancelarNfseResposta").empty()) return;
  // Compared in lower case, so "True" and "true" both count; only then are the moment, Sucesso and
  // the provider's text taken.
  if (LowerCase(leitor.rCampoStr("Sucesso")) == "true") {
    inf.DataHora = LerDataHora(leitor, "DataHora");
    inf.Sucesso = leitor.rCampoStr("Sucesso");
    inf.MsgCanc = leitor.rCampoStr("Mensagem");
  } else {
    // Any other value resets DataHora, so the operation cannot count the cancellation as done from
    // it.
    inf.DataHora = TDateTime();
  }
  // For GINFES these request fields are emptied whatever the answer holds.
  inf.Pedido.InfID.ID.clear();
  inf.Pedido.CodigoCancelamento.clear();
  // The provider confirms a cancellation with a message; it is no error.
  if (!leitor.rExtrai(1, "MensagemRetorno").empty() &&
      LowerCase(leitor.rCampoStr("Mensagem")).find("cancelada com sucesso") == std::string::npos)
    AdicionarMensagem(inf.MsgRetorno, leitor.rCampoStr("Codigo"), leitor.rCampoStr("Mensagem"),
                      leitor.rCampoStr("Correcao"));
}

void TretCancNFSe::LerAbrasfDSFSJC() {
  TLeitor& leitor = Leitor();
  TInfCanc& inf = InfCanc();
  if (!leitor.rExtrai(1, "CancelarNfseResposta").empty() &&
      !leitor.rExtrai(2, "RetCancelamento").empty()) {
    if (!leitor.rExtrai(3, "NfseCancelamento").empty() &&
        !leitor.rExtrai(4, "Confirmacao").empty()) {
      inf.DataHora = LerDataHora(leitor, "DataHoraCancelamento");
      // DSFSJC sends no success flag: a cancellation moment later than the default TDateTime
      // stands for success and Sucesso becomes "S"; a default date leaves Sucesso untouched.
      if (inf.DataHora > TDateTime()) inf.Sucesso.assign(1, 'S');
      if (!leitor.rExtrai(5, "Pedido").empty() &&
          !leitor.rExtrai(6, "InfPedidoCancelamento").empty() &&
          !leitor.rExtrai(7, "IdentificacaoNfse").empty())
        LerIdentificacao(leitor, inf.Pedido.IdentificacaoNfse);
    }
  }
  LerListaDaResposta(leitor, inf.MsgRetorno);
}

void TretCancNFSe::LerAbrasfGeral() {
  TLeitor& leitor = Leitor();
  TInfCanc& inf = InfCanc();
  bool raiz = false;
  // The first spelling found ends the search; if none is at level 1, the general branch writes
  // nothing.
  for (const char* tag : kRaizesAbrasf) {
    if (!leitor.rExtrai(1, tag).empty()) {
      raiz = true;
      break;
    }
  }
  if (!raiz) return;

  inf.DataHora = LerDataHora(leitor, "DataHora");
  // When DataHora gave only the default value, DataHoraCancelamento is tried instead.
  if (inf.DataHora == TDateTime()) {
    // SigCorp writes this date month first.
    inf.DataHora =
        Provedor == P::proSigCorp
            ? LerDataPorOrdem(leitor.rCampoStr("DataHoraCancelamento"), OrdemData::kMesDiaAno)
            : LerDataHora(leitor, "DataHoraCancelamento");
  }
  inf.Confirmacao = leitor.rAtributo("Confirmacao Id=");
  inf.Sucesso = leitor.rCampoStr("Sucesso");
  if (Provedor == P::proAgili)
    inf.Protocolo = leitor.rCampoStr("ProtocoloRequerimentoCancelamento");
  inf.Pedido.InfID.ID = leitor.rAtributo("InfPedidoCancelamento Id=");
  // The Id attribute is tried with both capitalisations, upper case first.
  if (inf.Pedido.InfID.ID.empty())
    inf.Pedido.InfID.ID = leitor.rAtributo("InfPedidoCancelamento id=");
  inf.Pedido.CodigoCancelamento = leitor.rCampoStr("CodigoCancelamento");
  // For SimplISS the cancellation code replaces whatever Sucesso was read, so Sucesso is non-empty
  // exactly when the code is.
  if (Provedor == P::proSimplISS) inf.Sucesso = inf.Pedido.CodigoCancelamento;
  if (!leitor.rExtrai(2, "IdentificacaoNfse").empty())
    LerIdentificacao(leitor, inf.Pedido.IdentificacaoNfse);
  LerMensagensDaRaizAbrasf(leitor, inf.MsgRetorno);
}

}  // namespace vorn
