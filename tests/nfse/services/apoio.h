#ifndef VORN_TESTS_NFSE_SERVICES_APOIO_H_
#define VORN_TESTS_NFSE_SERVICES_APOIO_H_

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/base/exception.h"

namespace vorn::testing {

// A fresh, empty folder of the calling test's own, with a trailing "/".
inline std::string PastaNova(const std::string& nome) {
  std::filesystem::path p = std::filesystem::path(VORN_TEST_TMP) / nome;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string() + "/";
}

inline void Escrever(const std::string& caminho, const std::string& texto) {
  std::ofstream(caminho, std::ios::binary) << texto;
}

inline std::string Ler(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixtures folder, with a trailing "/".
inline std::string Dados() { return std::string(VORN_TEST_DATA) + "/"; }
// The services fixtures (provider definitions), from any test binary.
inline std::string DadosServicos() {
  return std::string(VORN_SOURCE_DIR) + "/tests/nfse/services/data/";
}

// The message of what `f` raises, or "(nada)".
inline std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nada)";
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_NFSE_SERVICES_APOIO_H_
