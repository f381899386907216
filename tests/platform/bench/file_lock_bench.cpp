// The check a run makes of its folder's lock at every claim and every pass,
// where nothing is wrong: what it costs against the work of a pass.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/file_lock.h"

namespace vorn {
namespace {

void BM_CheckWhereNothingIsWrong(benchmark::State& state) {
  char pasta[] = "/tmp/file_lock_bench.XXXXXX";
  if (mkdtemp(pasta) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa{};
  auto trava =
      ExclusiveFileLock::TryAcquire(std::string(pasta) + "/vorn-nfse.lock",
                                    std::string(pasta) + "/vorn-nfse.em-uso", dono, recusa);
  if (!trava) {
    state.SkipWithError("lock");
    return;
  }
  bool refeita = false;
  std::string duvida;
  for (auto _ : state) benchmark::DoNotOptimize(trava->Check(refeita, duvida));
  trava.reset();
  std::filesystem::remove_all(pasta);
}
BENCHMARK(BM_CheckWhereNothingIsWrong)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
