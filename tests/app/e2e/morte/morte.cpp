// Loaded into the real program by the tests (LD_PRELOAD): the process dies
// by SIGKILL at one call that changes a name, as a crash, the out-of-memory
// killer or a power loss would end it there. VORN_TESTE_MORTE says where:
// "<call>:<antes|depois>:<text of the path>", the call one of unlink,
// remove, rmdir, rename, renameat2, link; "depois" lets the call happen
// first. The path is the call's first, a name relative to a folder's
// descriptor joined to that folder's path. The calls relative to a folder
// count as the call of that name (unlinkat as unlink and remove, or rmdir).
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

// The path of `nome` relative to the folder open at `pasta`.
std::string Completo(int pasta, const char* nome) {
  if (nome == nullptr) return {};
  if (pasta == AT_FDCWD || nome[0] == '/') return nome;
  char alvo[4096];
  const std::string fd = "/proc/self/fd/" + std::to_string(pasta);
  const ssize_t n = readlink(fd.c_str(), alvo, sizeof alvo - 1);
  if (n < 0) return nome;
  return std::string(alvo, static_cast<size_t>(n)) + "/" + nome;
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
  const std::string caminho = Completo(dfd, de);
  return Chamar("renameat2", caminho.c_str(), [&] { return real(dfd, de, pfd, para, flags); });
}

int renameat(int dfd, const char* de, int pfd, const char* para) {
  static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  const std::string caminho = Completo(dfd, de);
  return Chamar("rename", caminho.c_str(), [&] { return real(dfd, de, pfd, para); });
}

int unlinkat(int dfd, const char* p, int flags) {
  static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  const std::string caminho = Completo(dfd, p);
  const auto feito = [&] { return real(dfd, p, flags); };
  if (flags & AT_REMOVEDIR) return Chamar("rmdir", caminho.c_str(), feito);
  bool depois = false;
  const char* chamada = Aqui("unlink", caminho.c_str(), depois) ? "unlink" : "remove";
  return Chamar(chamada, caminho.c_str(), feito);
}

int linkat(int dfd, const char* de, int pfd, const char* para, int flags) {
  static auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
  const std::string caminho = Completo(dfd, de);
  return Chamar("link", caminho.c_str(), [&] { return real(dfd, de, pfd, para, flags); });
}

int link(const char* de, const char* para) {
  static auto real = Real<int (*)(const char*, const char*)>("link");
  return Chamar("link", de, [&] { return real(de, para); });
}

}  // extern "C"
