#ifndef VORN_TESTS_SUPPORT_LOCALE_VIRGULA_H_
#define VORN_TESTS_SUPPORT_LOCALE_VIRGULA_H_

#include <clocale>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <locale>
#include <string>

namespace vorn::teste {

// Makes a comma-decimal pt_BR locale the process locale, building it in
// `pasta` when the system has none (glibc reads LOCPATH). False when no such
// locale can be had; the caller then skips. RestaurarLocaleC undoes it.
inline bool AtivarLocaleComVirgula(const std::string& pasta) {
  const std::string destino = pasta + "/pt_BR.UTF-8";
  std::filesystem::create_directories(pasta);
  if (!std::filesystem::exists(destino + "/LC_NUMERIC")) {
    const std::string cmd = "localedef -i pt_BR -f UTF-8 '" + destino + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(destino + "/LC_NUMERIC")) {
      return false;
    }
  }
  setenv("LOCPATH", pasta.c_str(), 1);
  if (std::setlocale(LC_ALL, "pt_BR.UTF-8") == nullptr) return false;
  try {
    std::locale::global(std::locale("pt_BR.UTF-8"));
  } catch (const std::exception&) {
    std::setlocale(LC_ALL, "C");
    return false;
  }
  return true;
}

inline void RestaurarLocaleC() {
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

}  // namespace vorn::teste

#endif  // VORN_TESTS_SUPPORT_LOCALE_VIRGULA_H_
