// Loaded into the real program by the tests (LD_PRELOAD): the process dies
// by SIGKILL at one call that changes a name, as a crash, the out-of-memory
// killer or a power loss would end it there. VORN_TESTE_MORTE says where:
// "<call>:<antes|depois>:<text of the path>", the call one of unlink,
// remove, rmdir, rename, renameat2, link; "depois" lets the call happen
// first. The path is the call's first.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Aqui(const char* chamada, const char* caminho, bool& depois) {
  const char* alvo = std::getenv("VORN_TESTE_MORTE");
  if (alvo == nullptr || caminho == nullptr) return false;
  const std::string a(alvo);
  const size_t p1 = a.find(':');
  const size_t p2 = p1 == std::string::npos ? p1 : a.find(':', p1 + 1);
  if (p2 == std::string::npos) return false;
  if (a.compare(0, p1, chamada) != 0) return false;
  depois = a.compare(p1 + 1, p2 - p1 - 1, "depois") == 0;
  return std::strstr(caminho, a.c_str() + p2 + 1) != nullptr;
}

template <typename F>
F Real(const char* nome) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, nome));
}

template <typename F>
int Chamar(const char* chamada, const char* caminho, F f) {
  bool depois = false;
  const bool aqui = Aqui(chamada, caminho, depois);
  if (aqui && !depois) kill(getpid(), SIGKILL);
  const int r = f();
  if (aqui) kill(getpid(), SIGKILL);
  return r;
}

}  // namespace

extern "C" {

int unlink(const char* p) {
  static auto real = Real<int (*)(const char*)>("unlink");
  return Chamar("unlink", p, [&] { return real(p); });
}

int remove(const char* p) {
  static auto real = Real<int (*)(const char*)>("remove");
  return Chamar("remove", p, [&] { return real(p); });
}

int rmdir(const char* p) {
  static auto real = Real<int (*)(const char*)>("rmdir");
  return Chamar("rmdir", p, [&] { return real(p); });
}

int rename(const char* de, const char* para) {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  return Chamar("rename", de, [&] { return real(de, para); });
}

int renameat2(int dfd, const char* de, int pfd, const char* para, unsigned int flags) {
  static auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return Chamar("renameat2", de, [&] { return real(dfd, de, pfd, para, flags); });
}

int link(const char* de, const char* para) {
  static auto real = Real<int (*)(const char*, const char*)>("link");
  return Chamar("link", de, [&] { return real(de, para); });
}

}  // extern "C"
