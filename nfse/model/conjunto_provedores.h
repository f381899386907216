#ifndef VORN_NFSE_WRITERS_CONJUNTO_PROVEDORES_H_
#define VORN_NFSE_WRITERS_CONJUNTO_PROVEDORES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

// A fixed set of providers, built at compile time, so that every provider
// branch of a writer reads as one named constant instead of a chain of
// comparisons repeated where it is needed.
class ConjuntoProvedores {
 public:
  constexpr ConjuntoProvedores(std::initializer_list<TnfseProvedor> provedores) {
    for (TnfseProvedor p : provedores) {
      const auto i = static_cast<unsigned>(p);
      if (i < kCapacidade) bits_[i / 64] |= uint64_t{1} << (i % 64);
    }
  }

  constexpr bool Contem(TnfseProvedor p) const {
    const auto i = static_cast<unsigned>(p);
    return i < kCapacidade && (bits_[i / 64] >> (i % 64)) & 1u;
  }

  constexpr bool Vazio() const { return bits_[0] == 0 && bits_[1] == 0; }

 private:
  static constexpr unsigned kCapacidade = 128;
  static_assert(kEnumCount<TnfseProvedor> <= static_cast<int>(kCapacidade));
  std::array<uint64_t, 2> bits_{};
};

// The first row of `tabela` whose `provedores` hold `provedor`, else
// `demais`; for the per-provider tables of the writers.
template <class Linha, size_t N>
constexpr const Linha& LinhaDoProvedor(const Linha (&tabela)[N], TnfseProvedor provedor,
                                       const Linha& demais) {
  for (const Linha& linha : tabela) {
    if (linha.provedores.Contem(provedor)) return linha;
  }
  return demais;
}

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_CONJUNTO_PROVEDORES_H_
