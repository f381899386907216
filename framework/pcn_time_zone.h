#ifndef VORN_FRAMEWORK_PCN_TIME_ZONE_H_
#define VORN_FRAMEWORK_PCN_TIME_ZONE_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/enum_ordinal.h"

namespace vorn {

// The current offset from UTC (local minus UTC, daylight saving in force
// included) of the zone the dates are told in (platform/base/time_zone.h:
// the municipality's once the program has set it, else the machine's), as
// "-03:00".
std::string FusoHorarioLocal();

// Replaces where FusoHorarioLocal reads the offset, in minutes east of UTC;
// an empty function restores the machine's own zone.
void DefinirFonteFusoHorario(std::function<int()> minutos_a_leste_de_utc);

// tzPCN behaves as tzSistema.
enum class TTimeZoneModoDeteccao { tzSistema, tzPCN, tzManual };
template <>
inline constexpr int kEnumCount<TTimeZoneModoDeteccao> = 3;
static_assert(Ordinal(TTimeZoneModoDeteccao::tzManual) + 1 == kEnumCount<TTimeZoneModoDeteccao>);

// The time-zone offset documents are stamped with: the machine's own, or one
// typed by the user (only the manual mode keeps a text).
class TTimeZoneConf {
 public:
  TTimeZoneConf() = default;

  // Copies mode and text of `origem` without checks; nullptr is ignored.
  void Assign(const TTimeZoneConf* origem);

  TTimeZoneModoDeteccao ModoDeteccao() const { return modo_; }
  // Leaving the manual mode clears the text; entering it fills an empty text
  // with the machine's offset.
  void SetModoDeteccao(TTimeZoneModoDeteccao modo);

  const std::string& TimeZoneStr() const { return time_zone_; }
  // Outside the manual mode the text stays empty. A blank value stores the
  // machine's offset; any other must look like "-03:00" with hours in
  // -11..+14 and minutes in 0..59, or vorn::Exception is raised and the
  // stored text is kept.
  void SetTimeZoneStr(const std::string& valor);

 private:
  TTimeZoneModoDeteccao modo_ = TTimeZoneModoDeteccao::tzSistema;
  std::string time_zone_;
};

// The one shared setting, created on first use.
TTimeZoneConf& ObterTimeZoneConf();

}  // namespace vorn

#endif  // VORN_FRAMEWORK_PCN_TIME_ZONE_H_
