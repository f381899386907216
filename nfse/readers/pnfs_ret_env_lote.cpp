/*
 * Reads a lot-receipt answer into TInfRec. LerXml prepares the shared reader and runs the
 * procedure that kProcedimentos pairs with Provedor, or else the ABRASF reading. It then adds a
 * message per SOAP Fault for every provider, keeping the procedure's result. The same table
 * decides ReciboEcoaNumeroLote, so a provider counts as echoing the sent lot number exactly when
 * it has no procedure of its own. NovaChave appends a key to InfRec for the procedures that list
 * notes.
 */
#include "nfse/readers/pnfs_ret_env_lote.h"

#include "nfse/model/conjunto_provedores.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "nfse/readers/pnfs_ret_estruturas.h"
#include "nfse/readers/pnfs_ret_preparacao.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// The reading procedure of each provider with an answer of its own; every
// other provider answers in the ABRASF layout.
struct Procedimento {
  ConjuntoProvedores provedores;
  bool (TretEnvLote::*ler)();
};
constexpr Procedimento kProcedimentos[] = {
    {{P::proIssDSF}, &TretEnvLote::LerXml_proISSDSF},
    {{P::proCTA}, &TretEnvLote::LerXml_proCTA},
    {{P::proEquiplano}, &TretEnvLote::LerXml_proEquiplano},
    {{P::proFriburgo}, &TretEnvLote::LerXML_proFriburgo},
    {{P::proInfisc, P::proInfiscv11}, &TretEnvLote::LerXml_proInfisc},
    {{P::proEL}, &TretEnvLote::LerXml_proEL},
    {{P::proNFSeBrasil}, &TretEnvLote::LerXml_proNFSeBrasil},
    {{P::proGoverna}, &TretEnvLote::LerXml_proGoverna},
    {{P::proCONAM}, &TretEnvLote::LerXml_proCONAM},
    {{P::proSP, P::proNotaBlu}, &TretEnvLote::LerXml_proSP},
    {{P::proSMARAPD}, &TretEnvLote::LerXML_proSmarapd},
    {{P::proIPM}, &TretEnvLote::LerXML_proIPM},
    {{P::proGiap}, &TretEnvLote::LerXML_proGiap},
    {{P::proAssessorPublico}, &TretEnvLote::LerXML_proAssessorPublica},
};
constexpr Procedimento kAbrasf{{}, &TretEnvLote::LerXml_ABRASF};

}  // namespace

// For example, proSP, which is in the table, gives false, while a provider absent from every set
// gives true.
bool ReciboEcoaNumeroLote(TnfseProvedor provedor) {
  for (const Procedimento& p : kProcedimentos)
    if (p.provedores.Contem(provedor)) return false;
  return true;
}

TretEnvLote::TretEnvLote()
    : leitor_(std::make_unique<TLeitor>()), inf_rec_(std::make_unique<TInfRec>()) {}

bool TretEnvLote::LerXml() {
  PrepararLeitor(Leitor(), Provedor);
  const bool resultado = (this->*LinhaDoProvedor(kProcedimentos, Provedor, kAbrasf).ler)();
  // Runs after the procedure, even when it returned false, with the complete form of Fault.
  LerFaults(Leitor(), InfRec().MsgRetorno, FormaFault::kCompleta);
  return resultado;
}

bool TretEnvLote::LerXml_ABRASF() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    TInfRec& inf = InfRec();
    inf.NumeroLote = leitor.rCampoStr("NumeroLote");
    inf.Protocolo = leitor.rCampoStr("Protocolo");
    // A bare date or a date with its time.
    const std::string recebimento = leitor.rCampoStr("DataRecebimento");
    // Length picks the field type: up to 10 characters is a bare date, and anything longer, such
    // as a date followed by a time, is date and time; an empty field has length 0 and is read as a
    // date.
    inf.DataRecebimento = leitor.rCampoData(
        Utf8Length(recebimento) <= 10 ? TpcnTipoCampo::tcDat : TpcnTipoCampo::tcDatHor,
        "DataRecebimento");

    // Messages sit at level 2 when a ListaMensagemRetorno or ListaMensagemRetornoLote wraps them,
    // otherwise at level 1; the web-service errors are read at the same level.
    int nivel = 1;
    if (!leitor.rExtrai(1, "ListaMensagemRetorno").empty() ||
        !leitor.rExtrai(1, "ListaMensagemRetornoLote").empty())
      nivel = 2;
    LerMensagensRetornoAbrasf(leitor, nivel, inf.MsgRetorno);
    ParaCadaElemento(leitor, nivel, "ErroWebServiceResposta", [&] {
      AdicionarMensagem(inf.MsgRetorno, leitor.rCampoStr("CodigoErro"),
                        leitor.rCampoStr("MensagemErro"));
    });
    return true;
  });
}

// Appends an item to ListaChaveNFeRPS and returns its key for the caller to fill.
TChaveNFeRPS& TretEnvLote::NovaChave() { return InfRec().ListaChaveNFeRPS.New().ChaveNFeRPS; }

}  // namespace vorn
