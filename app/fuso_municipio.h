#ifndef VORN_APP_FUSO_MUNICIPIO_H_
#define VORN_APP_FUSO_MUNICIPIO_H_

#include <cstdint>
#include <string>

namespace vorn {

// The zone of the system's time-zone data in which the invoices of the
// municipality `codigo` (IBGE) are dated: its own where its state keeps more
// than one, else its state's. The state is the code's first two digits;
// only a code whose digits name no state takes `uf_da_lista`, the state the
// municipality list gives it. Empty when neither names a state.
std::string FusoDoMunicipio(int32_t codigo, const std::string& uf_da_lista);

// Has the program tell every date (the invoice's, its saved files' and
// their month folders) in the municipality's zone, whatever zone the
// machine keeps, and returns the zone's name. Raises Exception, saying what
// to install or set, when the zone is not known or its data cannot be read:
// the program never falls back to the machine's zone.
std::string AplicarFusoDoMunicipio(int32_t codigo, const std::string& uf_da_lista);

}  // namespace vorn

#endif  // VORN_APP_FUSO_MUNICIPIO_H_
