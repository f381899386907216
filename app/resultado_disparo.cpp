/*
 * Builds the text of trigger result files: each value is flattened to one line by SemQuebras, set
 * as a key=value line in a TStringList, and converted from UTF-8 to the Windows-1252 code page
 * that result files use. Every error result for a claim left by an ended run goes through
 * ResultadoDeErro, so each is a single ERRO_ENVIO_NFE line. GravarResultado writes a result into
 * the processed folder, remaking that folder when needed and syncing it afterwards.
 */
#include "app/resultado_disparo.h"

#include <cstring>

#include "app/nome_disparo.h"
#include "app/pastas_programa.h"
#include "app/posse_disparo.h"
#include "platform/base/files.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/string_list.h"
#include "platform/base/windows1252.h"

namespace vorn {

// Example: "a\r\nb" becomes "a-b", since the CR turns into "-" and the LF is dropped, so a CRLF
// pair leaves one dash.
std::string SemQuebras(std::string_view valor) {
  std::string limpo;
  for (char c : valor) {
    if (c == '\r')
      limpo += '-';
    else if (c != '\n')
      limpo += c;
  }
  return limpo;
}

void DefinirNoResultado(TStringList& r, std::string_view chave, std::string_view valor) {
  r.SetValues(chave, SemQuebras(valor));
}

std::string MensagemDeFalha(std::string_view mensagem, std::string_view classe) {
  std::string limpa = SemQuebras(mensagem);
  // The class name is used only when nothing is left after SemQuebras, so a message of just "\n"
  // counts as empty too.
  if (limpa.empty()) limpa = "Falha sem mensagem (" + std::string(classe) + ")";
  return limpa;
}

std::string MotivoDaGravacao(const std::exception& e) {
  const auto* arquivo = dynamic_cast<const EFileError*>(&e);
  // Only an EFileError with a nonzero error number gets strerror's text; any other exception, or
  // one with number 0, gives its what() text.
  if (arquivo != nullptr && arquivo->ErrorNumber() != 0)
    return std::strerror(arquivo->ErrorNumber());
  return e.what();
}

std::string ComArquivosNaoSalvos(const std::string& resultado,
                                 const std::vector<std::string>& nao_salvos) {
  TStringList r;
  // The result arrives in Windows-1252 and is read as UTF-8, so the added text and the values read
  // share one encoding until it is converted back at the end.
  r.SetText(Windows1252ToUtf8(resultado));
  std::string lista;
  // Example: {"A (x)", "B (y)"} gives "A (x); B (y)".
  for (const std::string& arquivo : nao_salvos) lista += (lista.empty() ? "" : "; ") + arquivo;
  std::string erro = r.Values("ERRO_ENVIO_NFE");
  // An existing error gets the list appended after " - "; an authorised note with no error gets a
  // message telling the office to fetch its XML; otherwise the list alone becomes the error.
  if (!erro.empty())
    erro += " - " + lista;
  else if (r.Values("RETORNO_ENVIO") == "AUTORIZADA")
    erro = "A nota " + r.Values("NUMERO_NOTA") +
           " foi autorizada pela prefeitura, mas não pôde ser registrada: " + lista +
           "; obtenha o XML dela na prefeitura";
  else
    erro = lista;
  DefinirNoResultado(r, "ERRO_ENVIO_NFE", erro);
  return Utf8ToWindows1252(r.Text());
}

std::string EnvioDaPosse(const PosseDisparo& p) {
  // Example: a cancellation of nota "900" gives "do cancelamento da nota 900".
  return p.cancelamento ? "do cancelamento da nota " + p.nota : "do lote " + p.lote;
}

std::string CaminhoDoResultado(const std::string& pasta, const std::string& nome) {
  // SafePathInFolder is used only when NomeDoResultado leaves the name unchanged; a changed name
  // is joined plainly.
  const std::string arquivo = NomeDoResultado(nome);
  // Made only of [0-9A-Za-z._%-]: no folder, and never "." or "..".
  if (arquivo == nome) return SafePathInFolder(pasta, arquivo);
  return PathJoin(pasta, arquivo);
}

void GravarResultado(const std::string& pasta_programa, const std::string& nome,
                     const std::string& bytes) {
  const std::string pasta = PastaProcessadas(pasta_programa);
  // Removed while the program runs: made again, or said why not.
  if (const std::string erro = CriarPastaDoPrograma(pasta_programa, pasta); !erro.empty())
    throw EFileError(erro);
  WriteFileBytes(CaminhoDoResultado(pasta, nome), bytes, FileMode::kAsNew);
  // The folder is synced after the write so that the new entry itself is on disk before the result
  // counts as written.
  if (!SyncFolder(pasta))
    throw EFileError("Não foi possível confirmar a gravação na pasta " + pasta);
}

std::string ResultadoDeErro(std::string_view texto) {
  TStringList r;
  DefinirNoResultado(r, "ERRO_ENVIO_NFE", texto);
  return Utf8ToWindows1252(r.Text());
}

std::string ONaoComum(const std::string& caminho) {
  // A missing entry is treated like a regular file, so callers see nothing to report for one
  // already gone.
  switch (EntryKindOf(caminho)) {
    case EntryKind::kNone:
    case EntryKind::kRegular:
      return {};
    case EntryKind::kLink:
      return "é uma ligação";
    case EntryKind::kFolder:
      return "é uma pasta";
    case EntryKind::kOther:
      // kOther, and any value outside the listed cases, ends at the special-file text below.
      break;
  }
  return "é um arquivo especial";
}

std::string ResultadoDePosseNaoComum(const std::string& caminho) {
  const std::string o_que = ONaoComum(caminho);
  if (o_que.empty()) return {};
  // ExtractFileDir names the folder of the ended run, not the claim file itself.
  return ResultadoDeErro("O disparo em andamento deixado em " + ExtractFileDir(caminho) +
                         " por uma execução encerrada não é um arquivo comum (" + o_que +
                         "), e nada dele é lido nem enviado à prefeitura: solte o disparo de "
                         "novo");
}

std::string ResultadoDeEnvioInterrompido(const PosseDisparo& p) {
  // The RPS number is included so that the office can look the invoice up at the municipality.
  return ResultadoDeErro("Execução anterior interrompida durante o envio " + EnvioDaPosse(p) +
                         " (RPS " + p.rps +
                         "), que pode ter chegado à prefeitura: confira na prefeitura se foi "
                         "processado antes de soltar o disparo de novo");
}

namespace {

// `o_que` says what the claim is ("está incompleto").
std::string ResultadoDePosseSemEnvioConhecido(const std::string& caminho,
                                              const std::string& o_que) {
  return ResultadoDeErro("O disparo em andamento deixado em " + ExtractFileDir(caminho) +
                         " por uma execução interrompida " + o_que +
                         ", e nada diz se o lote ou o cancelamento dele foi enviado, que pode ter "
                         "chegado à prefeitura: nada dele é enviado agora; confira na prefeitura "
                         "se foi processado antes de soltar o disparo de novo");
}

}  // namespace

std::string ResultadoDePosseIncompleta(const std::string& caminho) {
  return ResultadoDePosseSemEnvioConhecido(caminho, "está incompleto");
}

std::string ResultadoDePosseEmDuvida(const std::string& caminho, const std::exception& recusa) {
  const auto* de_outro = dynamic_cast<const EPosseDeOutro*>(&recusa);
  // Any refusal other than EPosseDeOutro is reported as an incomplete claim.
  if (de_outro == nullptr) return ResultadoDePosseIncompleta(caminho);
  // PelaMontagem picks between a mount that lets the group or others write and a plain write by
  // another user.
  if (de_outro->PelaMontagem())
    return ResultadoDePosseSemEnvioConhecido(
        caminho,
        "fica numa montagem que mostra os arquivos do programa com escrita para o grupo ou "
        "outros, e que deixa outros usuários alterá-lo");
  return ResultadoDePosseSemEnvioConhecido(caminho, "pode ter sido alterado por outro usuário");
}

std::string ResultadoDePosseSemRegistro(const std::string& caminho) {
  return ResultadoDePosseSemEnvioConhecido(
      caminho,
      "pode já ter sido respondido ou enviado antes: o registro dos disparos em andamento já "
      "respondidos pode ter sido alterado por outro usuário");
}

}  // namespace vorn
