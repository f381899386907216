#ifndef VORN_PLATFORM_BASE_REGIONAL_SETTINGS_H_
#define VORN_PLATFORM_BASE_REGIONAL_SETTINGS_H_

namespace vorn {

// Separators for numbers and dates shown to or typed by the user. Never read
// from the process locale: the defaults are Brazilian, and tests or the
// program may install their own.
struct RegionalSettings {
  char decimal_separator = ',';
  char thousand_separator = '.';
  char date_separator = '/';
  char time_separator = ':';
};

// The settings in force.
const RegionalSettings& CurrentRegionalSettings();
// Installs `settings` (kept by pointer, not copied); nullptr restores the
// Brazilian defaults.
void SetRegionalSettings(const RegionalSettings* settings);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_REGIONAL_SETTINGS_H_
