/*
 * Looks up codes in built-in tables: a binary search over text rows sorted by code, and a scan of
 * group ranges.
 */
#include "tables/tabela_constante.h"

#include <algorithm>

#include "tables/tabelas_geradas.h"

namespace vorn::tabelas {

void ProcurarTexto(std::span<const LinhaDeTexto> linhas, int32_t codigo, std::string& resultado) {
  auto it = std::lower_bound(linhas.begin(), linhas.end(), codigo,
                             [](const LinhaDeTexto& linha, int32_t c) { return linha.codigo < c; });
  // A missing code leaves resultado unchanged.
  if (it != linhas.end() && it->codigo == codigo) resultado = it->texto;
}

const FaixaDeGrupo& GrupoDoCodigo(int32_t codigo) {
  for (const FaixaDeGrupo& faixa : kFaixasDeGrupo) {
    if (faixa.primeiro <= codigo && codigo <= faixa.ultimo) return faixa;
  }
  // Codes outside every range share this fallback group.
  return kGrupoForaDasFaixas;
}

}  // namespace vorn::tabelas
