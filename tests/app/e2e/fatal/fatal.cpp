// Loaded into the real program by the tests (LD_PRELOAD): at the claim of a
// trigger (its no-replace rename), a library writes a line of its own on
// stderr and the process dies of a fault there, in the thread that claims.
// VORN_TESTE_FATAL says how and where: "<how>:<text of the path>", how one
// of "free" (the C library's abort on an invalid pointer), "excecao" (a C++
// exception nobody catches), "segv" (a bad memory access) and "segv-sem-fim"
// (the same after a line without its break). The path is the call's first,
// a name relative to a folder's descriptor joined to that folder's path.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// The line the library writes before the fault.
const char kLinha[] = "biblioteca de teste: falha a seguir";

[[noreturn]] void Lancar() { throw std::runtime_error("falha de teste"); }

void Cair(const std::string& como) {
  std::fputs(kLinha, stderr);
  if (como != "segv-sem-fim") std::fputs("\n", stderr);
  if (como == "free") {
    char* bloco = static_cast<char*>(std::malloc(32));
    volatile size_t desvio = 1;
    std::free(bloco + desvio);
  } else if (como == "excecao") {
    // A noexcept frame on the way out, as a thread's function or a
    // destructor would be.
    [&]() noexcept { Lancar(); }();
  } else {
    volatile int* nada =
        static_cast<int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *nada = 1;
  }
  std::abort();  // not reached
}

// The path of `nome` relative to the folder open at `pasta`.
std::string Completo(int pasta, const char* nome) {
  if (pasta == AT_FDCWD || nome[0] == '/') return nome;
  char alvo[4096];
  const std::string fd = "/proc/self/fd/" + std::to_string(pasta);
  const ssize_t n = readlink(fd.c_str(), alvo, sizeof alvo - 1);
  return n < 0 ? std::string(nome) : std::string(alvo, static_cast<size_t>(n)) + "/" + nome;
}

}  // namespace

extern "C" int renameat2(int dfd, const char* de, int pfd, const char* para, unsigned int flags) {
  static auto real = reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(
      dlsym(RTLD_NEXT, "renameat2"));
  const char* alvo = std::getenv("VORN_TESTE_FATAL");
  if (alvo != nullptr && de != nullptr) {
    const std::string a(alvo);
    const size_t p = a.find(':');
    if (p != std::string::npos && Completo(dfd, de).find(a.c_str() + p + 1) != std::string::npos)
      Cair(a.substr(0, p));
  }
  return real(dfd, de, pfd, para, flags);
}
