/*
 * Reads lot-situation answers. LerXml prepares the text, picks the provider's procedure from a
 * table of member-function pointers and runs it; a provider found in no row falls to the ABRASF
 * procedure. Each reading procedure fills InfSit from the reader's prepared text inside
 * LerProtegido, so a caught failure becomes a false result.
 */
#include "nfse/readers/pnfs_ret_sit_lote.h"

#include "nfse/model/conjunto_provedores.h"
#include "nfse/readers/pnfs_ret_estruturas.h"
#include "nfse/readers/pnfs_ret_preparacao.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// A table row: the providers it serves and the member procedure LerXml calls for them.
struct Procedimento {
  ConjuntoProvedores provedores;
  bool (TretSitLote::*ler)();
};
// Adding a provider to a layout means adding it to that row's set; a provider in no row gets
// kAbrasf.
constexpr Procedimento kProcedimentos[] = {
    {{P::proIssDSF}, &TretSitLote::LerXml_proISSDSF},
    {{P::proEquiplano}, &TretSitLote::LerXML_proEquiplano},
    {{P::proEL}, &TretSitLote::LerXML_proEL},
    {{P::proInfisc, P::proInfiscv11}, &TretSitLote::LerXML_proInfisc},
    {{P::proNFSeBrasil}, &TretSitLote::LerXml_proNFSeBrasil},
    {{P::proCONAM}, &TretSitLote::LerXml_proCONAM},
    {{P::proSP, P::proNotaBlu}, &TretSitLote::LerXml_proSP},
    {{P::proAssessorPublico}, &TretSitLote::LerXML_proAssessorPublico},
};
// The fallback row is passed only as LinhaDoProvedor's default, so its empty set is never searched
// for a match.
constexpr Procedimento kAbrasf{{}, &TretSitLote::LerXml_ABRASF};

// The root spellings the providers answer with, tried in this order; the
// match is exact, so other case mixtures are not roots.
const char* const kRaizesAbrasf[] = {
    "ConsultarSituacaoLoteRpsResposta",
    "Consultarsituacaoloterpsresposta",
    "ConsultarLoteRpsResposta",
    "ConsultarSituacaoLoteRpsResult",
};

}  // namespace

TretSitLote::TretSitLote()
    : leitor_(std::make_unique<TLeitor>()), inf_sit_(std::make_unique<TInfSit>()) {}

bool TretSitLote::LerXml() {
  // Preparation comes first because the procedures search tags without prefixes or namespace
  // declarations.
  PrepararLeitor(Leitor(), Provedor);
  // Calls the chosen member function on this object; for example, proNotaBlu reaches LerXml_proSP.
  return (this->*LinhaDoProvedor(kProcedimentos, Provedor, kAbrasf).ler)();
}

bool TretSitLote::LerXml_ABRASF() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfSit& inf = InfSit();
    bool raiz = false;
    // The first root found stops the search; with none, only the Faults below can add anything.
    for (const char* tag : kRaizesAbrasf) {
      if (!leitor.rExtrai(1, tag).empty()) {
        raiz = true;
        break;
      }
    }
    if (raiz) {
      inf.NumeroLote = leitor.rCampoStr("NumeroLote");
      inf.Situacao = leitor.rCampoStr("Situacao");
      // A lot processed with errors lists them: they are its errors, and
      // the situation stands.
      const bool processado_com_erros = Trim(inf.Situacao) == "3";
      if (!leitor.rExtrai(2, "ListaMensagemRetorno").empty()) {
        // The last message that carries a code decides: E92 means the lot
        // still waits for processing.
        LerMensagensRetornoAbrasf(leitor, 3, inf.MsgRetorno, [&](TMsgRetornoItem& item) {
          const std::string codigo = Trim(item.Codigo);
          // Example: messages E10 then E92 leave "2"; E92 then E10 give "Erro" unless the lot was
          // "3"; a message with an empty code changes nothing.
          if (codigo == "E92")
            inf.Situacao = "2";
          else if (!codigo.empty() && !processado_com_erros)
            inf.Situacao = "Erro";
        });
      }
    }
    // A Fault anywhere overrides the situation with "Erro", whatever the root said.
    if (LerFaults(leitor, inf.MsgRetorno, FormaFault::kSimples) > 0) inf.Situacao = "Erro";
    return true;
  });
}

bool TretSitLote::LerXml_proCONAM() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfSit& inf = InfSit();
    // Either root is accepted; with neither, the answer counts as read with nothing in it.
    if (leitor.rExtrai(1, "Sdt_consultaprotocoloout").empty() &&
        leitor.rExtrai(1, "Sdt_consultanotasprotocoloout").empty())
      return true;
    inf.Situacao = leitor.rCampoStr("PrtXSts");
    inf.Sucesso = leitor.rCampoStr("Id");
    // The lot number comes from Protocolo only when Id is exactly "Arquivo Aceito".
    if (inf.Sucesso == "Arquivo Aceito") inf.NumeroLote = leitor.rCampoStr("Protocolo");
    // Situation "5" suppresses the messages.
    if (inf.Situacao != "5" && !leitor.rExtrai(2, "Messages").empty()) {
      ParaCadaElemento(leitor, 3, "Message", [&] {
        AdicionarMensagem(inf.MsgRetorno, leitor.rCampoStr("Id"), leitor.rCampoStr("Description"));
      });
    }
    return true;
  });
}

bool TretSitLote::LerXML_proEquiplano() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfSit& inf = InfSit();
    inf.NumeroLote = leitor.rCampoStr("nrLoteRps");
    inf.Situacao = leitor.rCampoStr("stLote");
    LerMensagensEquiplano(leitor, inf.MsgRetorno);
    return true;
  });
}

bool TretSitLote::LerXML_proEL() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfSit& inf = InfSit();
    inf.NumeroLote = leitor.rCampoStr("numeroLote");
    inf.Situacao = leitor.rCampoStr("situacaoLoteRps");
    LerMensagensEL(leitor, inf.MsgRetorno, false);
    return true;
  });
}

bool TretSitLote::LerXML_proInfisc() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfSit& inf = InfSit();
    inf.NumeroLote = leitor.rCampoStr("cLote");
    // Kept as the answer gave it: each message carries it, and only a lot
    // refused as a whole gets the extra message below.
    const std::string codigo_lote = leitor.rCampoStr("sit");
    // Example: a lot sit of "217" ends as "1". A lot sit of "100" ends as "4", unless a note
    // reports another sit, which then stands (a note's "200" then turns into "3" below). A lot sit
    // of "200" ends as "3".
    inf.Situacao = codigo_lote;
    if (inf.Situacao == "217") inf.Situacao = "1";
    if (inf.Situacao == "100") {
      inf.Situacao = "4";
      // The last note with a non-empty sit sets the situation. Each reason becomes a message keyed
      // by that note's access key and tagged with the lot's code.
      ParaCadaElemento(leitor, 1, "NFSe", [&] {
        const std::string chave = leitor.rCampoStr("chvAcessoNFSe");
        const std::string sit = leitor.rCampoStr("sit");
        if (!sit.empty()) inf.Situacao = sit == "100" ? "4" : sit;
        if (leitor.rExtrai(1, "motivos").empty()) return;
        ParaCadaElemento(leitor, 2, "mot", [&] {
          const std::string mot = leitor.rCampoStr("mot");
          TMsgRetornoItem& item = AdicionarMensagem(inf.MsgRetorno, CodigoMotInfisc(mot), mot);
          item.chvAcessoNFSe = chave;
          item.sit = codigo_lote;
        });
      });
    }
    if (inf.Situacao == "200") {
      inf.Situacao = "3";
      if (codigo_lote == "200") {
        // The reader is put back on the whole answer so that mot is found outside any element
        // extracted before.
        leitor.SetGrupo(leitor.Arquivo());
        const std::string mot = leitor.rCampoStr("mot");
        if (!mot.empty())
          AdicionarMensagem(inf.MsgRetorno, CodigoMotInfisc(mot), mot).sit = codigo_lote;
      }
    }
    return true;
  });
}

bool TretSitLote::LerXml_proSP() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfSit& inf = InfSit();
    // Without RetornoInformacoesLote the answer counts as not read, and the result is false.
    if (leitor.rExtrai(1, "RetornoInformacoesLote").empty()) return false;
    if (!leitor.rExtrai(2, "Cabecalho").empty()) {
      inf.Sucesso = leitor.rCampoStr("Sucesso");
      // Only the lower-case text means "not processed yet": what the
      // provider answers today.
      inf.Situacao = inf.Sucesso == "false" ? "2" : "4";
      // InformacoesLote is cut at level 3 inside Cabecalho, and its processed-note count is read
      // under the name QtdeNotasProcessadas.
      if (!leitor.rExtrai(3, "InformacoesLote").empty())
        LerInformacoesLoteSP(leitor, inf.InformacoesLote, "QtdeNotasProcessadas");
    }
    // Alerts and errors are read at level 2 under the root, whether or not a header was found.
    LerAlertasErrosSP(leitor, 2, inf.MsgRetorno);
    return true;
  });
}

bool TretSitLote::LerXml_proISSDSF() { return false; }

bool TretSitLote::LerXml_proNFSeBrasil() { return false; }

bool TretSitLote::LerXML_proAssessorPublico() { return false; }

}  // namespace vorn
