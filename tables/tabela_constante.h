#ifndef VORN_TABLES_TABELA_CONSTANTE_H_
#define VORN_TABLES_TABELA_CONSTANTE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Building blocks of the generated constant tables; callers use the lookups
// in nome_municipio.h, codigo_siafi.h and item_servico.h instead.
namespace vorn::tabelas {

// One row of a constant table: a code and its UTF-8 text.
struct LinhaDeTexto {
  int32_t codigo;
  std::string_view texto;
};

// Sets `resultado` to the text of `codigo` among `linhas` (sorted by code)
// and leaves it unchanged when no row holds the code.
void ProcurarTexto(std::span<const LinhaDeTexto> linhas, int32_t codigo, std::string& resultado);

using ConsultaDeGrupo = void (*)(int32_t codigo, std::string& resultado);

// A group of municipality codes: the range of codes routed to it and its
// name and SIAFI lookups. The municipality-name and the SIAFI lookups route
// by the same ranges.
struct FaixaDeGrupo {
  int32_t primeiro;
  int32_t ultimo;
  ConsultaDeGrupo nome;
  ConsultaDeGrupo siafi;
};

// The first group whose range holds `codigo`, tested in the order of the
// state codes; codes outside every range belong to the DF group.
const FaixaDeGrupo& GrupoDoCodigo(int32_t codigo);

}  // namespace vorn::tabelas

#endif  // VORN_TABLES_TABELA_CONSTANTE_H_
