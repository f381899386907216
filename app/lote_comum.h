#ifndef VORN_APP_LOTE_COMUM_H_
#define VORN_APP_LOTE_COMUM_H_

#include <string>
#include <vector>

#include "app/lote_disparos.h"

namespace vorn {

// What the units of a pass over the triggers share: the run's lines about a
// trigger, where its claim lies, and the end of a run that may claim nothing
// more.

// A line about the trigger `nome`.
void LogDisparo(const ContextoLote& ctx, const std::string& nome, const std::string& m);
// The same for what stays as it is from pass to pass: said once.
void AvisarUmaVezDisparo(const ContextoLote& ctx, const std::string& nome, const std::string& m);

// The claim of the trigger `nome` in this run's folder.
std::string PosseDe(const ContextoLote& ctx, const std::string& nome);

// A result an end names with its lines: one held in memory alone goes with
// the run, and one that may not replace an older answer leaves that answer
// where the office reads it. One that waits in its claim alone does neither.
bool DizAsLinhas(const EstadoExecucao::Resultado& resultado);
// Each result DizAsLinhas, named with its invoice number and its lines, and
// each save held in memory alone: what the office must read if the run ends
// now.
std::vector<std::string> LinhasDosNaoGravados(const ContextoLote& ctx);
// Kept where an end that comes while the pass waits (a frozen database)
// reads them.
void LembrarNaoGravados(const ContextoLote& ctx);

// This run claims nothing more and ends with status 1, `motivo` said once.
void Encerrar(const ContextoLote& ctx, const std::string& motivo);
// The run ends once a result file is an older answer it may not replace:
// whoever reads that file would take it for this request's answer.
void EncerrarPorResultadoAnterior(const ContextoLote& ctx, const std::string& nome,
                                  const std::string& erro);

}  // namespace vorn

#endif  // VORN_APP_LOTE_COMUM_H_
