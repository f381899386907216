// The main of a benchmark of the real program: its figures run inside one
// test of its own (see each benchmark's TEST), so that the fixture's folders
// are named for it.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
