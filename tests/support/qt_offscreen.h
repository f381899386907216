// Test mains of the Qt binaries: Qt runs offscreen with a runtime folder of
// its own, removed when the tests end.
#ifndef VORN_TESTS_SUPPORT_QT_OFFSCREEN_H_
#define VORN_TESTS_SUPPORT_QT_OFFSCREEN_H_

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vorn::testing {

// Runs `corpo(argc, argv)` after gtest has taken its flags; its result is the
// binary's exit status.
template <class Corpo>
int ComQtOffscreen(int argc, char** argv, Corpo&& corpo) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char runtime[] = "/tmp/vorn-qt-test-XXXXXX";
  if (!mkdtemp(runtime)) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = corpo(argc, argv);
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return rc;
}

// The usual body: one application object for all the tests.
inline int TestesComAplicacaoQt(int argc, char** argv) {
  return ComQtOffscreen(argc, argv, [](int& n, char** args) {
    QApplication app(n, args);
    return RUN_ALL_TESTS();
  });
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_QT_OFFSCREEN_H_
