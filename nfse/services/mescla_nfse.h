#ifndef VORN_NFSE_SERVICES_MESCLA_NFSE_H_
#define VORN_NFSE_SERVICES_MESCLA_NFSE_H_

#include <string>
#include <vector>

#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_mensagem.h"
#include "nfse/readers/pnfs_ret_nfse.h"

namespace vorn {

class NotaFiscal;
class TEmitenteConfNFSe;
class TNFSeWebService;
class TNotasFiscais;

// The merge of an answer's invoices into an operation's notes, one piece per
// job: which note an invoice belongs to, what the note takes of it, the
// invoice file, what the first invoice tells the operation, the log text and
// the verdict. TNFSeWebService::ProcessarListaNFSe reads the answer and runs
// the pieces over its invoices.

// How the notes are compared with a returned invoice.
struct CasamentoNFSe {
  TnfseProvedor provedor = TnfseProvedor::proNenhum;
  // Goiânia's homologation answers every RPS as number 14 of series "UNICA".
  bool goiania_homologacao = false;
};

// A municipality's message or alert as the operation keeps it (its text,
// its log, the notes' alerts): at most 64 KiB, the rest said to be in the
// saved answer, which holds it whole. The result cuts it further.
std::string TextoDaPrefeitura(const std::string& texto);

// Numbers of invoices and lots as the municipality writes them: where both
// are digits only, leading zeros do not count ("0123" is "123").
bool MesmoNumero(const std::string& a, const std::string& b);

// Whether `numero` is an invoice number the provider's layout can hold,
// and so one the office can record and name a file by: ABRASF's digits
// only, at most 15; elsewhere letters, digits and "-" (SMARAPD's "NF-15").
bool NumeroDeNotaValido(TnfseProvedor provedor, const std::string& numero);

// How a returned invoice names an issuer other than the settings' one
// ("CNPJ/CPF 99888777000166", "inscrição municipal 777"); empty when it
// gives none or the settings' own.
std::string OutroPrestador(const TEmitenteConfNFSe& emitente, const TNFSe& nfse);

// Whether a returned item names an invoice or an RPS at all (Governa adds
// one that names neither to every answer).
bool NomeiaNFSe(const TNFSe& nfse);

// The first note, in collection order, that holds the invoice's RPS; null
// when none does.
NotaFiscal* NotaDoRps(TNotasFiscais& notas, const TNFSe& nfse, const CasamentoNFSe& casamento);

// The note a returned invoice merges into: NotaDoRps, else a new note at
// the end (for an operation that sent no RPS of its own). Null for an item
// that names neither an invoice nor an RPS.
NotaFiscal* NotaDaNFSe(TNotasFiscais& notas, const TNFSe& nfse, const CasamentoNFSe& casamento);

// The note of the RPS an answer's key names: RPS numbers compare as
// numbers, the series only when the key gives one. Null when no note holds
// it.
NotaFiscal* NotaDaChave(TNotasFiscais& notas, const TChaveNFeRPS& chave);

// How a result names a returned invoice that no note took: "a nota 79999
// do RPS 777777", with the series where the answer gives one.
std::string DescricaoDaNFSe(const std::string& numero, const std::string& rps,
                            const std::string& serie);
// The RPS of the notes, as a result names them ("RPS 1021", "RPS 1, 2").
std::string RpsDasNotas(const TNotasFiscais& notas);

// The municipality's messages beside the invoices it issued, as alerts of
// the notes they came with: a message that names an RPS goes to that RPS's
// note only. With `so_alertas` only messages the reader took as alerts
// count (an answer that issued nothing); otherwise every message but
// "L000" and "A0000".
void AlertasNasNotas(const std::vector<NotaFiscal*>& notas, const TMsgRetornoColecao& mensagens,
                     bool so_alertas);

// The first note; added to an empty collection.
NotaFiscal& PrimeiraNota(TNotasFiscais& notas);

// Providers that answer one invoice for the first note, which takes only
// some of its fields and is not confirmed.
void MesclarEgoverneISS(TNFSe& nota, const TNFSe& nfse);
// `xml_enviado`, when not blank, becomes the invoice's XML first.
void MesclarIPM(TNFSe& nota, TNFSe& nfse, const std::string& xml_enviado);

// The note found for the invoice takes its fields and is confirmed; by the
// operation's layout the operation also takes its protocol and lot flag.
void MesclarNota(TNFSeWebService& op, NotaFiscal& nota, const TNFSe& nfse);

// The invoice file of the note: its name and XML, and the file itself when
// the settings keep files. The name is sanitised (number and series come from
// the answer) so that it stays inside the invoice folder. `original` is the
// municipality's document of the invoice (NFSeOriginais): kept as it is when
// it is one and holds the invoice's number; else the provider's template is
// filled with what the reading cut.
void SalvarArquivoNFSe(TNFSeWebService& op, NotaFiscal& nota, const TNFSe& nfse,
                       const std::string& original = "");

// The receipt date and, for some providers, the protocol of the operation
// from the answer's first invoice; no date without invoices.
void DadosDaPrimeiraNFSe(TNFSeWebService& op, const TListaNFSe& lista);

// NotaBlu's invoice keys, which arrive as messages, into the first note.
void MesclarChavesNotaBlu(TNFSeWebService& op, const TMsgRetornoNFSeCollection& mensagens);

// The log text of an answer without messages.
std::string ResumoSemMensagens(const TNFSeWebService& op, const TListaNFSe& lista);

// Whether the answer counts as a success for the operation's provider.
bool SucessoDaLista(const TNFSeWebService& op, const TListaNFSe& lista);

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_MESCLA_NFSE_H_
