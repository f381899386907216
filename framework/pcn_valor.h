#ifndef VORN_FRAMEWORK_PCN_VALOR_H_
#define VORN_FRAMEWORK_PCN_VALOR_H_

#include <cstdint>
#include <string>
#include <variant>

#include "platform/base/currency.h"
#include "platform/base/datetime.h"

namespace vorn {

// A field value of any of the kinds the XML writer takes and the XML reader
// gives back: text, integer, real, money, date-time or boolean.
using TValorCampo = std::variant<std::string, int64_t, double, Currency, TDateTime, bool>;

}  // namespace vorn

#endif  // VORN_FRAMEWORK_PCN_VALOR_H_
