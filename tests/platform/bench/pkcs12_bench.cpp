// What a PKCS#12's key derivations cost here, per round as the opening
// weighs them (pkcs12_trabalho.h): the time per weighed round should be
// about the same for each, so that a file at the bound takes about the
// time the bound allows whatever derivation it asks. Compare the
// "rodadas_por_s" of each.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>

namespace vorn {
namespace {

const char kSenha[] = "1234";
const unsigned char kSal[] = "sal de teste";

// PBKDF2 with HMAC-SHA-256 and a 32-byte key: two hashes a round.
void BM_Pbkdf2Sha256(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  unsigned char chave[32];
  for (auto _ : state)
    benchmark::DoNotOptimize(
        PKCS5_PBKDF2_HMAC(kSenha, 4, kSal, sizeof kSal, n, EVP_sha256(), sizeof chave, chave));
  state.counters["rodadas_por_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pbkdf2Sha256)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// scrypt at (N, r, p): four rounds a unit of N * r * p.
void BM_Scrypt(benchmark::State& state) {
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  const uint64_t r = static_cast<uint64_t>(state.range(1));
  const uint64_t p = static_cast<uint64_t>(state.range(2));
  unsigned char chave[32];
  for (auto _ : state)
    benchmark::DoNotOptimize(
        EVP_PBE_scrypt(kSenha, 4, kSal, sizeof kSal, n, r, p, 0, chave, sizeof chave));
  state.counters["rodadas_por_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(n * r * p) * 4,
      benchmark::Counter::kIsRate);
}
// In the cache, at OpenSSL's own choice, and at the largest table the
// library allows by default.
BENCHMARK(BM_Scrypt)
    ->Args({1 << 10, 1, 256})
    ->Args({1 << 14, 8, 1})
    ->Args({1 << 16, 2, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
