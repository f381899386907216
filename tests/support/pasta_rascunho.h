#ifndef VORN_TESTS_SUPPORT_PASTA_RASCUNHO_H_
#define VORN_TESTS_SUPPORT_PASTA_RASCUNHO_H_

// A fresh scratch folder under the test binary's VORN_TEST_TMP.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/files.h"

namespace vorn::test {

// `name` below VORN_TEST_TMP, emptied and made.
inline std::string Scratch(const std::string& name) {
  std::string dir = PathJoin(VORN_TEST_TMP, name);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(ForceDirectories(dir));
  return dir;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_PASTA_RASCUNHO_H_
