#ifndef VORN_TESTS_SUPPORT_LOCALE_LATIN1_H_
#define VORN_TESTS_SUPPORT_LOCALE_LATIN1_H_

// The locale of a system that names its files in Latin-1 bytes, made for a
// test without installing anything: localedef writes pt_BR.ISO-8859-1 into
// a folder of the test's own, which a process finds through LOCPATH.

#include <cstdlib>
#include <string>

#include "platform/base/files.h"

namespace vorn::test {

inline constexpr char kLocaleLatin1[] = "pt_BR.ISO-8859-1";

// Makes the locale in `pasta` (a process then runs under it with
// LOCPATH=`pasta` and LANG or LC_ALL=kLocaleLatin1); false, with the
// reason, where the machine cannot make it.
inline bool FazerLocaleLatin1(const std::string& pasta, std::string& motivo) {
  ForceDirectories(pasta);
  const std::string log = pasta + "/localedef.log";
  const std::string cmd =
      "localedef -i pt_BR -f ISO-8859-1 '" + pasta + "/" + kLocaleLatin1 + "' > '" + log + "' 2>&1";
  // Its status is 1 for mere warnings, with the locale written: the files
  // tell.
  (void)!std::system(cmd.c_str());
  if (!FileExists(pasta + "/" + kLocaleLatin1 + "/LC_CTYPE")) {
    motivo = "sem o locale " + std::string(kLocaleLatin1) +
             " (localedef, do pacote locales, não o gerou): " +
             (FileExists(log) ? ReadFileBytes(log) : std::string());
    return false;
  }
  return true;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_LOCALE_LATIN1_H_
