#ifndef VORN_TABLES_NOME_MUNICIPIO_H_
#define VORN_TABLES_NOME_MUNICIPIO_H_

#include <cstdint>
#include <string>

namespace vorn {

// The municipality's name and state ("Sao Paulo/SP") for an IBGE code, or
// empty text for any code the table does not hold. A known code always gives
// exactly one "/" followed by two capital letters.
std::string NomeMunicipioPorCodigo(int32_t codigo);

}  // namespace vorn

#endif  // VORN_TABLES_NOME_MUNICIPIO_H_
