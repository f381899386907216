// Replays the fuzzer's seed corpus as an ordinary test, so every build
// checks that none of those inputs crashes, hangs or lets a foreign
// exception out of the readers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/alvo_fuzz.h"

namespace vorn {
namespace {

TEST(FuzzCorpus, EveryInputReadsWithoutForeignFailure) {
  int arquivos = 0;
  for (const auto& entrada :
       std::filesystem::directory_iterator(std::string(VORN_TEST_DATA) + "/fuzz_corpus")) {
    std::ifstream f(entrada.path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_NO_THROW(ExecutarEntradaFuzz(s.str(), VORN_TEST_DATA)) << entrada.path();
    ++arquivos;
  }
  EXPECT_GE(arquivos, 10);
}

}  // namespace
}  // namespace vorn
