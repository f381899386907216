#include "platform/openssl/pkcs12_abertura.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

#include "platform/openssl/openssl_startup.h"
#include "platform/openssl/pkcs12_trabalho.h"

namespace vorn::platform {

namespace {

using Estado = AberturaPkcs12::Estado;

using Pkcs8Ptr = OwnedHandle<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;

// An opening on its way, PKCS12_parse's steps one at a time: the work is
// counted before each derivation, the key's inside a decrypted part too.
struct Abrindo {
  // The most work this opening may do: the bound, or less here.
  uint64_t limite = kMaximoRodadasPkcs12;
  const char* senha = nullptr;
  // Without a MAC (and no password), a part that does not decrypt is the
  // password's fault.
  bool sem_mac = false;
  TrabalhoPkcs12 trabalho;
  EvpPkeyPtr chave;
  X509StackPtr certificados{sk_X509_new_null()};

  bool Cabe(const char* parte, const DerivacaoPkcs12& d) {
    SomarParte(trabalho, parte, d);
    return trabalho.rodadas <= limite;
  }
  Estado NaoDecifrou() const { return sem_mac ? Estado::kSenha : Estado::kInvalida; }
};

bool GuardarCertificado(const PKCS12_SAFEBAG* bolsa, Abrindo& a) {
  X509Ptr x(PKCS12_SAFEBAG_get1_cert(bolsa));
  if (!x) return false;
  const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bolsa, NID_localKeyID);
  if (id != nullptr && id->type == V_ASN1_OCTET_STRING &&
      X509_keyid_set1(x.get(), id->value.octet_string->data, id->value.octet_string->length) != 1)
    return false;
  const ASN1_TYPE* nome = PKCS12_SAFEBAG_get0_attr(bolsa, NID_friendlyName);
  if (nome != nullptr && nome->type == V_ASN1_BMPSTRING) {
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, nome->value.bmpstring);
    const bool ok = n < 0 || X509_alias_set1(x.get(), utf8, n) == 1;
    OPENSSL_free(utf8);
    if (!ok) return false;
  }
  if (sk_X509_push(a.certificados.get(), x.get()) <= 0) return false;
  x.release();  // the stack owns it now
  return true;
}

// As PKCS12_parse: the first key is taken, later ones are not decrypted.
Estado AbrirBolsas(const STACK_OF(PKCS12_SAFEBAG) * bolsas, Abrindo& a) {
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bolsas); ++i) {
    const PKCS12_SAFEBAG* bolsa = sk_PKCS12_SAFEBAG_value(bolsas, i);
    switch (PKCS12_SAFEBAG_get_nid(bolsa)) {
      case NID_keyBag:
        if (a.chave) break;
        a.chave.reset(EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bolsa)));
        if (!a.chave) return Estado::kInvalida;
        break;
      case NID_pkcs8ShroudedKeyBag: {
        if (a.chave) break;
        const X509_ALGOR* alg = nullptr;
        if (const X509_SIG* sig = PKCS12_SAFEBAG_get0_pkcs8(bolsa))
          X509_SIG_get0(sig, &alg, nullptr);
        if (!a.Cabe(kParteChave, DerivacaoDaCifra(alg))) return Estado::kTrabalho;
        const Pkcs8Ptr p8(PKCS12_decrypt_skey(bolsa, a.senha, -1));
        if (!p8) return a.NaoDecifrou();
        a.chave.reset(EVP_PKCS82PKEY(p8.get()));
        if (!a.chave) return Estado::kInvalida;
        break;
      }
      case NID_certBag:
        if (PKCS12_SAFEBAG_get_bag_nid(bolsa) != NID_x509Certificate) break;
        if (!GuardarCertificado(bolsa, a)) return Estado::kInvalida;
        break;
      case NID_safeContentsBag:
        if (const Estado e = AbrirBolsas(PKCS12_SAFEBAG_get0_safes(bolsa), a); e != Estado::kAberta)
          return e;
        break;
      default:
        break;
    }
  }
  return Estado::kAberta;
}

Estado AbrirPartes(PKCS12* p12, Abrindo& a) {
  a.sem_mac = !PKCS12_mac_present(p12);
  // Only the MAC proves the password: without it, whoever may write the
  // file puts their own key there, encrypted with anything or nothing.
  if (a.sem_mac && a.senha[0] != '\0') return Estado::kSemMac;
  if (!a.sem_mac) {
    const DerivacaoPkcs12 mac = DerivacaoDoMac(p12);
    if (!a.Cabe(kParteMac, mac)) return Estado::kTrabalho;
    // No password and the empty one are two passwords to PKCS#12.
    if (a.senha[0] == '\0') {
      if (PKCS12_verify_mac(p12, nullptr, 0) == 1) {
        a.senha = nullptr;
      } else {
        if (!a.Cabe(kParteMac, mac)) return Estado::kTrabalho;
        if (PKCS12_verify_mac(p12, "", 0) != 1) return Estado::kSenha;
      }
    } else if (PKCS12_verify_mac(p12, a.senha, -1) != 1) {
      return Estado::kSenha;
    }
  }
  const Pkcs7StackPtr partes(PKCS12_unpack_authsafes(p12));
  if (!partes) return Estado::kInvalida;
  for (int i = 0; i < sk_PKCS7_num(partes.get()); ++i) {
    PKCS7* p7 = sk_PKCS7_value(partes.get(), i);
    SafeBagStackPtr bolsas;
    switch (OBJ_obj2nid(p7->type)) {
      case NID_pkcs7_data:
        bolsas.reset(PKCS12_unpack_p7data(p7));
        if (!bolsas) return Estado::kInvalida;
        break;
      case NID_pkcs7_encrypted: {
        const X509_ALGOR* alg = p7->d.encrypted != nullptr && p7->d.encrypted->enc_data != nullptr
                                    ? p7->d.encrypted->enc_data->algorithm
                                    : nullptr;
        if (!a.Cabe(kParteCertificados, DerivacaoDaCifra(alg))) return Estado::kTrabalho;
        bolsas.reset(PKCS12_unpack_p7encdata(p7, a.senha, -1));
        if (!bolsas) return a.NaoDecifrou();
        break;
      }
      default:
        continue;
    }
    if (const Estado e = AbrirBolsas(bolsas.get(), a); e != Estado::kAberta) return e;
  }
  return Estado::kAberta;
}

// `rodadas`, when given, gets the work counted (with the derivation that
// did not fit).
AberturaPkcs12 AbrirAqui(PKCS12* p12, const std::string& senha,
                         uint64_t limite = kMaximoRodadasPkcs12, uint64_t* rodadas = nullptr) {
  AberturaPkcs12 r;
  Abrindo a;
  a.limite = limite;
  a.senha = senha.c_str();
  if (!a.certificados) return r;
  r.estado = AbrirPartes(p12, a);
  ERR_clear_error();
  if (rodadas != nullptr) *rodadas = a.trabalho.rodadas;
  if (r.estado == Estado::kTrabalho) r.pedido = DescreverTrabalho(a.trabalho);
  if (r.estado != Estado::kAberta) return r;
  // The certificate that belongs to the key; the others in their order.
  r.outros.reset(sk_X509_new_null());
  if (!r.outros) {
    r.estado = Estado::kInvalida;
    return r;
  }
  while (X509* x = sk_X509_shift(a.certificados.get())) {
    X509Ptr dono(x);
    if (a.chave && !r.certificado) {
      ERR_set_mark();
      const bool dela = X509_check_private_key(x, a.chave.get()) == 1;
      ERR_pop_to_mark();
      if (dela) {
        r.certificado = std::move(dono);
        continue;
      }
    }
    if (sk_X509_push(r.outros.get(), x) <= 0) {
      r.estado = Estado::kInvalida;
      return r;
    }
    dono.release();
  }
  r.chave = std::move(a.chave);
  return r;
}

// ---- the child's answer: a state byte, then tagged DER items or the text.

void Acrescentar(std::string& saida, char marca, const unsigned char* dados, int n) {
  if (n <= 0) return;
  const uint32_t tamanho = static_cast<uint32_t>(n);
  saida += marca;
  saida.append(reinterpret_cast<const char*>(&tamanho), sizeof tamanho);
  saida.append(reinterpret_cast<const char*>(dados), static_cast<size_t>(n));
}

bool AcrescentarCertificado(std::string& saida, char marca, X509* x) {
  unsigned char* der = nullptr;
  const int n = i2d_X509_AUX(x, &der);
  OpenSslBufferPtr dono(der);
  Acrescentar(saida, marca, der, n);
  return n > 0;
}

std::string Serializar(const AberturaPkcs12& a) {
  std::string saida(1, static_cast<char>(a.estado));
  if (a.estado == Estado::kTrabalho) return saida + a.pedido;
  if (a.estado != Estado::kAberta) return saida;
  if (a.chave) {
    const Pkcs8Ptr p8(EVP_PKEY2PKCS8(a.chave.get()));
    unsigned char* der = nullptr;
    const int n = p8 ? i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &der) : -1;
    OpenSslBufferPtr dono(der);
    if (n <= 0) return std::string(1, static_cast<char>(Estado::kInvalida));
    Acrescentar(saida, 'K', der, n);
  }
  if (a.certificado && !AcrescentarCertificado(saida, 'C', a.certificado.get()))
    return std::string(1, static_cast<char>(Estado::kInvalida));
  for (int i = 0; a.outros && i < sk_X509_num(a.outros.get()); ++i)
    if (!AcrescentarCertificado(saida, 'O', sk_X509_value(a.outros.get(), i)))
      return std::string(1, static_cast<char>(Estado::kInvalida));
  return saida;
}

AberturaPkcs12 Desserializar(const std::string& texto) {
  AberturaPkcs12 r;
  if (texto.empty() ||
      static_cast<unsigned char>(texto[0]) > static_cast<unsigned char>(Estado::kInvalida))
    return r;
  const auto estado = static_cast<Estado>(texto[0]);
  if (estado == Estado::kTrabalho) r.pedido = texto.substr(1);
  if (estado != Estado::kAberta) {
    r.estado = estado;
    return r;
  }
  r.outros.reset(sk_X509_new_null());
  if (!r.outros) return r;
  size_t pos = 1;
  while (pos < texto.size()) {
    uint32_t n = 0;
    if (texto.size() - pos < 1 + sizeof n) return AberturaPkcs12();
    const char marca = texto[pos];
    std::memcpy(&n, texto.data() + pos + 1, sizeof n);
    pos += 1 + sizeof n;
    if (texto.size() - pos < n) return AberturaPkcs12();
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data() + pos);
    pos += n;
    if (marca == 'K') {
      const Pkcs8Ptr p8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(n)));
      r.chave.reset(p8 ? EVP_PKCS82PKEY(p8.get()) : nullptr);
      if (!r.chave) return AberturaPkcs12();
      continue;
    }
    X509Ptr x(d2i_X509_AUX(nullptr, &p, static_cast<long>(n)));
    if (!x) return AberturaPkcs12();
    if (marca == 'C') {
      r.certificado = std::move(x);
    } else if (sk_X509_push(r.outros.get(), x.get()) > 0) {
      x.release();  // the stack owns it now
    } else {
      return AberturaPkcs12();
    }
  }
  r.estado = Estado::kAberta;
  return r;
}

// ---- the child process and the wait on it.

// The work an opening does in the process that waits on it: a fraction of
// a second of a core, which no stop needs to cut short.
constexpr uint64_t kNoProcesso = 1'000'000;

std::mutex g_parada_mutex;
std::function<bool()> g_parada;
std::atomic<int> g_feitas{0};

bool Parar() {
  std::function<bool()> parada;
  {
    std::lock_guard<std::mutex> trava(g_parada_mutex);
    parada = g_parada;
  }
  return parada && parada();
}

bool EscreverTudo(int fd, const std::string& dados) {
  size_t feito = 0;
  while (feito < dados.size()) {
    const ssize_t n = write(fd, dados.data() + feito, dados.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    feito += static_cast<size_t>(n);
  }
  return true;
}

// ---- the opening in a process of its own.
//
// A stop must end an opening whatever derivation it is in, so a costly one
// runs in a child that a stop kills. The child is never a fork of this
// process: another thread may hold a lock of OpenSSL (or of the allocator)
// at that moment, and a forked child would wait on it for ever. It is this
// program started again (posix_spawn, which runs nothing of ours between the
// clone and the exec) with kMarcaAjudante: the constructor below opens what
// it reads from its standard input, a socket, and answers there. The data
// and the password travel only on that socket, never on the command line or
// in the environment.

constexpr char kMarcaAjudante[] = "--vorn-abertura-pkcs12";
// What the helper reads at most: a PFX the program reads (cert_store.h
// bounds it far below) and its password.
constexpr uint32_t kMaximoPedido = 64u << 20;

void AcrescentarTamanho(std::string& saida, std::string_view dados) {
  const uint32_t n = static_cast<uint32_t>(dados.size());
  saida.append(reinterpret_cast<const char*>(&n), sizeof n);
  saida.append(dados);
}

bool LerTamanho(std::string_view& entrada, std::string& dados) {
  uint32_t n = 0;
  if (entrada.size() < sizeof n) return false;
  std::memcpy(&n, entrada.data(), sizeof n);
  entrada.remove_prefix(sizeof n);
  if (entrada.size() < n) return false;
  dados.assign(entrada.substr(0, n));
  entrada.remove_prefix(n);
  return true;
}

// The helper's side: the request read whole, the opening run within the
// bound, its outcome written back.
[[noreturn]] void SerAjudante(pid_t pai) {
  // Ends with the thread that started it, and at once if that is gone.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != pai) _exit(1);
  std::string pedido;
  char bloco[16384];
  for (;;) {
    const ssize_t n = read(0, bloco, sizeof bloco);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) _exit(1);
    if (n == 0) break;
    pedido.append(bloco, static_cast<size_t>(n));
    if (pedido.size() > kMaximoPedido) _exit(1);
  }
  std::string_view resto(pedido);
  std::string der, senha;
  if (!LerTamanho(resto, der) || !LerTamanho(resto, senha) || !resto.empty()) _exit(1);
  IniciarOpenSSL();
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  const Pkcs12Ptr p12(der.empty() ? nullptr
                                  : d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  const AberturaPkcs12 aberta = p12 ? AbrirAqui(p12.get(), senha) : AberturaPkcs12();
  OPENSSL_cleanse(senha.data(), senha.size());
  _exit(EscreverTudo(0, Serializar(aberta)) ? 0 : 1);
}

// Runs before any other constructor of the program (glibc hands it the
// arguments): the helper never reaches the program's main.
__attribute__((constructor(101))) void TalvezAjudante(int argc, char** argv, char**) {
  if (argc != 3 || argv == nullptr || std::strcmp(argv[1], kMarcaAjudante) != 0) return;
  char* fim = nullptr;
  const long pai = std::strtol(argv[2], &fim, 10);
  if (fim == argv[2] || *fim != '\0' || pai <= 0) _exit(1);
  SerAjudante(static_cast<pid_t>(pai));
}

// The helper started on `par` (its end becomes the helper's standard
// input); -1 when it cannot be.
pid_t IniciarAjudante(int par) {
  posix_spawn_file_actions_t acoes;
  posix_spawnattr_t atributos;
  if (posix_spawn_file_actions_init(&acoes) != 0) return -1;
  if (posix_spawnattr_init(&atributos) != 0) {
    posix_spawn_file_actions_destroy(&acoes);
    return -1;
  }
  sigset_t nenhum, todos;
  sigemptyset(&nenhum);
  sigfillset(&todos);
  char programa[] = "/proc/self/exe";
  char marca[sizeof kMarcaAjudante];
  std::memcpy(marca, kMarcaAjudante, sizeof kMarcaAjudante);
  std::string pai = std::to_string(getpid());
  char* argumentos[] = {programa, marca, pai.data(), nullptr};
  pid_t filho = -1;
  // Nothing of this process's stays open there but the socket; its signals
  // as a new program's.
  if (posix_spawn_file_actions_adddup2(&acoes, par, 0) == 0 &&
      posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0) == 0 &&
      posix_spawn_file_actions_addclosefrom_np(&acoes, 3) == 0 &&
      posix_spawnattr_setsigmask(&atributos, &nenhum) == 0 &&
      posix_spawnattr_setsigdefault(&atributos, &todos) == 0 &&
      posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
      posix_spawn(&filho, programa, &acoes, &atributos, argumentos, environ) != 0)
    filho = -1;
  posix_spawn_file_actions_destroy(&acoes);
  posix_spawnattr_destroy(&atributos);
  return filho;
}

// The opening in a helper process of its own: a stop kills it, whatever
// derivation it is in. Where no helper can be started, it runs here, within
// the bound.
AberturaPkcs12 AbrirNoAjudante(std::string_view der, const std::string& senha, PKCS12* p12) {
  if (Parar()) throw EAberturaInterrompida();
  int par[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) return AbrirAqui(p12, senha);
  const pid_t filho = IniciarAjudante(par[1]);
  close(par[1]);
  if (filho < 0) {
    close(par[0]);
    return AbrirAqui(p12, senha);
  }
  std::string pedido;
  AcrescentarTamanho(pedido, der);
  AcrescentarTamanho(pedido, senha);
  size_t enviado = 0;
  std::string resposta;
  bool parada = false;
  for (;;) {
    const bool enviando = enviado < pedido.size();
    pollfd p{par[0], static_cast<short>(POLLIN | (enviando ? POLLOUT : 0)), 0};
    const int n = poll(&p, 1, 20);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && enviando && (p.revents & POLLOUT) != 0) {
      const ssize_t escritos = send(par[0], pedido.data() + enviado, pedido.size() - enviado,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
      if (escritos > 0) enviado += static_cast<size_t>(escritos);
      if (escritos < 0 && errno != EINTR && errno != EAGAIN) break;
      if (enviado == pedido.size()) shutdown(par[0], SHUT_WR);
    }
    if (n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char bloco[16384];
      const ssize_t lidos = recv(par[0], bloco, sizeof bloco, MSG_DONTWAIT);
      if (lidos > 0) {
        resposta.append(bloco, static_cast<size_t>(lidos));
        continue;
      }
      if (lidos == 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    if (Parar()) {
      parada = true;
      kill(filho, SIGKILL);
      break;
    }
  }
  OPENSSL_cleanse(pedido.data(), pedido.size());
  close(par[0]);
  int status = 0;
  while (waitpid(filho, &status, 0) < 0 && errno == EINTR) {
  }
  if (parada) throw EAberturaInterrompida();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return AberturaPkcs12();
  return Desserializar(resposta);
}

// ---- the outcomes kept, by a digest of the data and the password.

struct Guardada {
  std::string chave;
  std::shared_ptr<const AberturaPkcs12> abertura;
};

std::mutex g_guardadas_mutex;
std::list<Guardada> g_guardadas;
constexpr size_t kGuardadas = 4;

std::string ChaveDe(std::string_view der, std::string_view senha) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  const EvpMdCtxPtr ctx(EVP_MD_CTX_new());
  const uint64_t tamanho = der.size();
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), &tamanho, sizeof tamanho) != 1 ||
      EVP_DigestUpdate(ctx.get(), der.data(), der.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), senha.data(), senha.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), md, &n) != 1)
    return {};
  return std::string(reinterpret_cast<char*>(md), n);
}

}  // namespace

std::shared_ptr<const AberturaPkcs12> AbrirPkcs12(std::string_view der, std::string_view senha) {
  IniciarOpenSSL();
  const std::string chave = ChaveDe(der, senha);
  if (!chave.empty()) {
    std::lock_guard<std::mutex> trava(g_guardadas_mutex);
    for (auto it = g_guardadas.begin(); it != g_guardadas.end(); ++it) {
      if (it->chave != chave) continue;
      g_guardadas.splice(g_guardadas.begin(), g_guardadas, it);
      return it->abertura;
    }
  }
  auto abertura = std::make_shared<AberturaPkcs12>();
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  Pkcs12Ptr p12(der.empty() ? nullptr : d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  if (p12) {
    // What the structure shows is refused before any child runs.
    const TrabalhoPkcs12 visto = MedirTrabalhoPkcs12(p12.get());
    if (visto.rodadas > kMaximoRodadasPkcs12) {
      abertura->estado = Estado::kTrabalho;
      abertura->pedido = DescreverTrabalho(visto);
    } else {
      ++g_feitas;
      // What a few thousand rounds ask opens here, within a stop's bound;
      // more (seen now, or once a part is decrypted) opens in a child that
      // a stop ends.
      bool no_filho = visto.rodadas > kNoProcesso;
      if (!no_filho) {
        uint64_t rodadas = 0;
        *abertura = AbrirAqui(p12.get(), std::string(senha), kNoProcesso, &rodadas);
        no_filho = abertura->estado == Estado::kTrabalho && rodadas <= kMaximoRodadasPkcs12;
      }
      if (no_filho) *abertura = AbrirNoAjudante(der, std::string(senha), p12.get());
    }
  }
  if (!chave.empty()) {
    std::lock_guard<std::mutex> trava(g_guardadas_mutex);
    g_guardadas.push_front({chave, abertura});
    if (g_guardadas.size() > kGuardadas) g_guardadas.pop_back();
  }
  return abertura;
}

void DefinirParadaDasAberturas(std::function<bool()> parada) {
  std::lock_guard<std::mutex> trava(g_parada_mutex);
  g_parada = std::move(parada);
}

int AberturasFeitas() { return g_feitas; }

}  // namespace vorn::platform
