#include "app/lote_comum.h"

#include "app/disparo_em_maos.h"
#include "app/nome_disparo.h"
#include "app/pastas_programa.h"
#include "app/resultado_disparo.h"
#include "platform/base/files.h"
#include "platform/base/string_list.h"
#include "platform/base/windows1252.h"

namespace vorn {

void LogDisparo(const ContextoLote& ctx, const std::string& nome, const std::string& m) {
  if (ctx.log) ctx.log("Disparo " + NomeVisivel(nome) + ": " + m);
}

// For what stays as it is from pass to pass.
void AvisarUmaVezDisparo(const ContextoLote& ctx, const std::string& nome, const std::string& m) {
  if (ctx.avisados->insert(m + '\n' + nome).second) LogDisparo(ctx, nome, m);
}

// A result an end names with its lines: one held in memory alone goes with
// the run, and one that may not replace an older answer leaves that answer
// where the office reads it. One that waits in its claim alone does neither.
bool DizAsLinhas(const EstadoExecucao::Resultado& resultado) {
  return !resultado.na_posse || !resultado.anterior.empty();
}

// Each result DizAsLinhas, named with its invoice number and its lines: what
// the office must read if the run ends now.
std::vector<std::string> LinhasDosNaoGravados(const ContextoLote& ctx) {
  std::vector<std::string> linhas;
  for (const auto& [nome, resultado] : ctx.execucao->resultados) {
    if (!DizAsLinhas(resultado)) continue;
    TStringList r;
    r.SetText(Windows1252ToUtf8(resultado.bytes));
    const std::string nota = r.Values("NUMERO_NOTA");
    const std::string posse = PathJoin(PastaDaExecucao(ctx.pasta_programa), nome);
    std::string destino;
    if (resultado.anterior.empty())
      destino = " não pôde ser gravado em " + PastaProcessadas(ctx.pasta_programa) +
                " nem guardado em " + posse + " e se perde com o fim do programa";
    else if (resultado.na_posse)
      destino = " não pôde substituir a resposta anterior " + resultado.anterior +
                " e fica guardado em " + posse + ", de onde um início o grava quando puder";
    else
      destino = " não pôde substituir a resposta anterior " + resultado.anterior +
                " nem ser guardado em " + posse + " e se perde com o fim do programa";
    linhas.push_back("O resultado do disparo " + NomeVisivel(nome) +
                     (nota.empty() ? "" : " (nota " + nota + ")") + destino +
                     ": são estas as linhas dele");
    for (const std::string& linha : r.Lines()) linhas.push_back("  " + linha);
  }
  for (const EstadoExecucao::Adiada& a : ctx.execucao->adiadas)
    if (!a.na_posse)
      linhas.push_back(a.gravado ? "O arquivo " + a.caminho + " foi salvo, mas " + a.motivo +
                                       ": pode se perder numa queda de energia"
                                 : "O arquivo " + a.caminho + " não pôde ser salvo (" + a.motivo +
                                       ") e se perde com o fim do programa");
  return linhas;
}

// The claim of the trigger `nome` in this run's folder.
std::string PosseDe(const ContextoLote& ctx, const std::string& nome) {
  return PathJoin(PastaDaExecucao(ctx.pasta_programa), nome);
}

// Kept where an end that comes while the pass waits (a frozen database)
// reads them.
void LembrarNaoGravados(const ContextoLote& ctx) {
  if (ctx.em_maos != nullptr) ctx.em_maos->DefinirNaoGravados(LinhasDosNaoGravados(ctx));
}

void Encerrar(const ContextoLote& ctx, const std::string& motivo) {
  if (!ctx.execucao->encerrar.empty()) return;
  ctx.execucao->encerrar = motivo;
  if (ctx.log) ctx.log(motivo);
}

// The run ends once a result file is an older answer it may not replace:
// whoever reads that file would take it for this request's answer.
void EncerrarPorResultadoAnterior(const ContextoLote& ctx, const std::string& nome,
                                  const std::string& erro) {
  const std::string pasta = PastaProcessadas(ctx.pasta_programa);
  const std::string arquivo = CaminhoDoResultado(pasta, nome);
  std::string dono = FileOwnerName(arquivo);
  if (dono.empty()) dono = "dono desconhecido";
  // Root may neither remove nor give away a file with such an attribute.
  std::string conserto;
  switch (LockingAttributeOf(arquivo)) {
    case LockingAttribute::kImmutable:
      conserto = "tire dele o atributo imutável (chattr -i " + arquivo + ") com o root";
      break;
    case LockingAttribute::kAppendOnly:
      conserto = "tire dele o atributo somente de acréscimo (chattr -a " + arquivo + ") com o root";
      break;
    case LockingAttribute::kNone:
      conserto = "remova o arquivo com o usuário dono dele, ou dê a ele e à pasta " + pasta +
                 " ao usuário do programa";
      break;
  }
  Encerrar(ctx, "O arquivo de resultado " + arquivo + ", de " + dono +
                    ", é uma resposta anterior que o programa não pode substituir (" + erro +
                    "): não é a resposta do disparo " + NomeVisivel(nome) +
                    " desta execução, que não toma mais nenhum disparo e encerra; " + conserto);
}

}  // namespace vorn
