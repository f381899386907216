/*
 * Names a municipality by IBGE code through the table group whose code range holds it.
 */
#include "tables/nome_municipio.h"

#include "tables/tabela_constante.h"

namespace vorn {

std::string NomeMunicipioPorCodigo(int32_t codigo) {
  std::string resultado;
  tabelas::GrupoDoCodigo(codigo).nome(codigo, resultado);
  return resultado;
}

}  // namespace vorn
