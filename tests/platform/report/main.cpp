// Test main of the report layer: the tests stop when the report's font is not
// installed (Qt would silently substitute another family and every measure
// would shift).
#include <QFont>
#include <QFontInfo>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tests/support/qt_offscreen.h"

int main(int argc, char** argv) {
  return vorn::testing::ComQtOffscreen(argc, argv, [](int& n, char** args) {
    // A child run checks the layer without an application object.
    std::optional<QApplication> app;
    if (!getenv("VORN_REPORT_NO_APP")) {
      app.emplace(n, args);
      QString family = QFontInfo(QFont("DejaVu Sans")).family();
      if (family != "DejaVu Sans") {
        std::fprintf(stderr,
                     "The font \"DejaVu Sans\" is not installed (Qt resolved \"%s\"); "
                     "install fonts-dejavu-core (scripts/setup).\n",
                     family.toUtf8().constData());
        return 1;
      }
    }
    return RUN_ALL_TESTS();
  });
}
