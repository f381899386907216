// Test main of the report layer: Qt runs offscreen with its own runtime
// folder, and the tests stop when the report's font is not installed (Qt
// would silently substitute another family and every measure would shift).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char runtime[] = "/tmp/vorn-report-test-XXXXXX";
  if (!mkdtemp(runtime)) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  testing::InitGoogleTest(&argc, argv);
  int rc = 0;
  {
    // A child run checks the layer without an application object.
    std::optional<QApplication> app;
    if (!getenv("VORN_REPORT_NO_APP")) {
      app.emplace(argc, argv);
      QString family = QFontInfo(QFont("DejaVu Sans")).family();
      if (family != "DejaVu Sans") {
        std::fprintf(stderr,
                     "The font \"DejaVu Sans\" is not installed (Qt resolved \"%s\"); "
                     "install fonts-dejavu-core (scripts/setup).\n",
                     family.toUtf8().constData());
        rc = 1;
      }
    }
    if (rc == 0) rc = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return rc;
}
