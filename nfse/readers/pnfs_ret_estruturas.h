#ifndef VORN_NFSE_READERS_PNFS_RET_ESTRUTURAS_H_
#define VORN_NFSE_READERS_PNFS_RET_ESTRUTURAS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_mensagem.h"
#include "platform/base/datetime.h"

namespace vorn {

// A date-time field of the current group; the zero date when absent.
inline TDateTime LerDataHora(const TLeitor& leitor, const std::string& tag) {
  return leitor.rCampoData(TpcnTipoCampo::tcDatHor, tag);
}

// The structures that recur in the answers of several layouts, read once
// here for every answer reader. Answers come from outside: every cut is
// clamped, every walk over repeated elements goes through TLeitor::rExtrai
// by item number (linear in the text), and nothing here raises except the
// conversion error of a typed field.

// Calls `cada` for items 1, 2, 3 ... of `tag` at `nivel` (each then being
// that level and Grupo) until one is missing; returns how many there were.
int ParaCadaElemento(TLeitor& leitor, int nivel, const std::string& tag,
                     const std::function<void()>& cada);

// Runs a reading procedure; what it raises (a date or number that does not
// convert) ends it with false, keeping what it had read.
bool LerProtegido(const std::function<bool()>& leitura);

// Appends a message with the given texts and returns it.
TMsgRetornoItem& AdicionarMensagem(TMsgRetornoColecao& mensagens, std::string codigo,
                                   std::string mensagem, std::string correcao = "");

// SOAP Fault. kCompleta: "faultcode" else "Code", "faultstring" else
// "Reason", "Detail" as correction (SOAP 1.1 and 1.2). kSimples: "faultcode"
// and "faultstring", empty correction.
enum class FormaFault { kCompleta, kSimples };
// Each level 1 "Fault" of the answer appends a message; returns how many.
int LerFaults(TLeitor& leitor, TMsgRetornoColecao& mensagens, FormaFault forma);

// ABRASF "MensagemRetorno" in Grupo: the RPS identification it carries
// ("Numero", "Serie", "Tipo") and "Codigo", "Mensagem", "Correcao".
void LerMensagemRetornoAbrasf(const TLeitor& leitor, TMsgRetornoItem& item);
// Each "MensagemRetorno" at `nivel` appends a message; `depois`, when set,
// runs after each. Returns how many were read.
int LerMensagensRetornoAbrasf(TLeitor& leitor, int nivel, TMsgRetornoColecao& mensagens,
                              const std::function<void(TMsgRetornoItem&)>& depois = {});

// Each `tag` at `nivel` appends a message ("Codigo", "Mensagem",
// "Correcao"); returns how many.
int LerMensagensCodigoMensagemCorrecao(TLeitor& leitor, int nivel, const std::string& tag,
                                       TMsgRetornoColecao& mensagens);
// The messages of an ABRASF answer whose root is level 1: its level 2
// "ListaMensagemRetorno", else its one bare level 2 "MensagemRetorno"; when
// the root holds no list, the first "ListaMensagemRetorno" of the whole
// answer, each of its messages once.
void LerMensagensDaRaizAbrasf(TLeitor& leitor, TMsgRetornoColecao& mensagens);

// Equiplano: level 1 "mensagemRetorno", its "listaErros/erro" then its
// "listaAlertas/alerta" ("cdMensagem", "dsMensagem", "dsCorrecao").
void LerMensagensEquiplano(TLeitor& leitor, TMsgRetornoColecao& mensagens);

// SP: level `nivel` "ChaveNFe" ("InscricaoPrestador", the invoice number
// from `tag_numero`, "CodigoVerificacao") and "ChaveRPS"
// ("InscricaoPrestador", "SerieRPS", "NumeroRPS") into `chave`, each when
// present, both cut from level nivel - 1. The number is read from
// `tag_reserva` when `tag_numero` gives none and a reserve is named.
void LerChaveSP(TLeitor& leitor, int nivel, TChaveNFeRPS& chave, const std::string& tag_numero,
                const std::string& tag_reserva = "");
// SP: each level `nivel` "Alerta", then each "Erro", appends a message
// ("Codigo", "Descricao") with the keys of its own "ChaveNFe" (number from
// "Numero") and "ChaveRPS".
void LerAlertasErrosSP(TLeitor& leitor, int nivel, TMsgRetornoColecao& mensagens);
// SP: the lot summary of an "InformacoesLote" in Grupo. The count's tag is
// spelt differently in different answers ("QtdNotasProcessadas",
// "QtdeNotasProcessadas").
void LerInformacoesLoteSP(const TLeitor& leitor, TInformacoesLote& lote,
                          const std::string& tag_quantidade);

// EL: "L001 - text" gives the code (characters 1 to 4) and the message
// (from the 8th character, trimmed when `aparar`). False, and nothing set,
// when the message part is blank.
bool DividirMensagemEL(std::string_view texto, bool aparar, std::string& codigo,
                       std::string& mensagem);
// EL: the level 1 "mensagens" from the first, each split as above into a
// message, until one whose message part is blank.
void LerMensagensEL(TLeitor& leitor, TMsgRetornoColecao& mensagens, bool aparar);

// Infisc: the code of a "mot" text: empty unless the text holds "Error";
// then the digits of the text up to its first blank (none without a blank).
std::string CodigoMotInfisc(std::string_view mot);

// Infisc: the message of a refused request: "mot" with its code, then the
// "CNPJ" and the "dhRecbto" of Grupo as written.
void AdicionarMensagemRecusaInfisc(const TLeitor& leitor, TMsgRetornoColecao& mensagens);

// Giap: the messages written as attributes of "<messages code=... message=...
// />" in `texto` (one "notaFiscal" element). A message's text splits at its
// last ":" into message and correction. Returns how many were appended.
int LerMensagensGiap(std::string_view texto, TMsgRetornoColecao& mensagens);

// Every element written exactly "<nome>" ... "</nome>" in `texto`, in order,
// tags included; an element with attributes or a prefix is not one of them.
std::vector<std::string> ElementosLiterais(std::string_view texto, std::string_view nome);

// A date and a time of day written with the regional settings' short
// formats (dd/mm/yyyy, hh:nn:ss or hh:nn); a text that does not fit counts
// as 0.
TDateTime DataHoraRegional(std::string_view data, std::string_view hora);

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_ESTRUTURAS_H_
