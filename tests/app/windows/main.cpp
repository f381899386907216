// Test main of the windows: Qt runs offscreen with its own runtime folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char runtime[] = "/tmp/vorn-windows-test-XXXXXX";
  if (!mkdtemp(runtime)) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  testing::InitGoogleTest(&argc, argv);
  int rc = 0;
  {
    QApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return rc;
}
