#ifndef VORN_APP_RESULTADO_DISPARO_H_
#define VORN_APP_RESULTADO_DISPARO_H_

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class TStringList;
struct PosseDisparo;

// The result file of a trigger: where it goes, how it is written, and the
// results the program writes of its own (a claim it cannot send, an entry
// that is no file). What the batch passes and the start's checks both say.

// A value as a result line holds it: a CR becomes "-" and an LF goes, so
// that no message or name starts a line of its own.
std::string SemQuebras(std::string_view valor);
// Sets the line `chave` of the result `r` to `valor` (SemQuebras); an empty
// value removes it.
void DefinirNoResultado(TStringList& r, std::string_view chave, std::string_view valor);
// A failure's message as a result line holds it: CR becomes "-", LF goes,
// and an empty message names the failure's class.
std::string MensagemDeFalha(std::string_view mensagem, std::string_view classe);

// Where the result or confirmed-note file of the trigger `nome` goes in
// `pasta`.
std::string CaminhoDoResultado(const std::string& pasta, const std::string& nome);
// The result file of the trigger `nome`, on disk, folder included, when it
// returns, with the permissions the system gives a new file (the umask),
// whoever's file it replaces. Raises EFileError; EFileNotReplaced when the
// file there (an older answer) may not be replaced.
void GravarResultado(const std::string& pasta_programa, const std::string& nome,
                     const std::string& bytes);

// The system's words for why a file could not be saved.
std::string MotivoDaGravacao(const std::exception& e);
// The result `resultado` (in the code page of result files) of a trigger
// some of whose XML could not be saved, `nao_salvos` each such file and why
// ("o arquivo X não pôde ser salvo (...)"): what it says is kept, the
// invoice's number and authorisation included, and its ERRO_ENVIO_NFE names
// them, so that the office fetches them from the municipality.
std::string ComArquivosNaoSalvos(const std::string& resultado,
                                 const std::vector<std::string>& nao_salvos);
// A result of one line, ERRO_ENVIO_NFE with `texto` (UTF-8), in the code page
// of result files.
std::string ResultadoDeErro(std::string_view texto);
// What a claim marked as going out sends ("do lote 7", "do cancelamento da
// nota 900").
std::string EnvioDaPosse(const PosseDisparo& p);
// The result of a claim whose run died while it went out: nothing tells
// whether a byte reached the municipality.
std::string ResultadoDeEnvioInterrompido(const PosseDisparo& p);
// The result of a claim, in the folder of a run that is gone, whose record
// is incomplete (EPosseIncompleta): nothing tells whether its lot went out,
// and nothing is sent.
std::string ResultadoDePosseIncompleta(const std::string& caminho);
// The result of such a claim that LerPosse refused (EPosseIncompleta): as
// ResultadoDePosseIncompleta, or, for one another user could have written
// (EPosseDeOutro), saying so.
std::string ResultadoDePosseEmDuvida(const std::string& caminho, const std::exception& recusa);
// The result of a claim in the folder of a run that is gone when the record
// of answered claims is not taken (another user could have written it):
// nothing tells whether a start answered it already, nor whether it went
// out, so nothing of it is sent.
std::string ResultadoDePosseSemRegistro(const std::string& caminho);
// What an entry that is no regular file is (never following a link); empty
// for a regular file, or one gone.
std::string ONaoComum(const std::string& caminho);
// The result of an entry named as a claim, in the folder of a run that is
// gone, that is no regular file itself (a link of any kind, never followed,
// a folder, a FIFO, a device): nothing of it is read or sent. Empty for a
// regular file, or one gone.
std::string ResultadoDePosseNaoComum(const std::string& caminho);

}  // namespace vorn

#endif  // VORN_APP_RESULTADO_DISPARO_H_
