// What a result file names outlives a power loss that follows it: the real
// program under strace, and the calls it makes to the file system read back
// in the order it made them. No power is cut: a name is durable once the
// folder holding it was synced after it was made.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "programa_na_pasta.h"
#include "tests/support/filhos_no_proc.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// The calls that make and move names, and those that make them durable.
constexpr char kChamadas[] = "fsync,fdatasync,mkdir,mkdirat,rename,renameat,renameat2";

// `caminho` with its links and "." or ".." resolved, as strace names an
// open file; a name no longer there is resolved as far as it goes.
std::string Canonico(const std::string& caminho) {
  std::error_code erro;
  std::string c = fs::weakly_canonical(caminho, erro).string();
  if (erro) c = fs::path(caminho).lexically_normal().string();
  return ExcludeTrailingSlash(c);
}

// One call as strace saw it: where in the trace it began and where it
// ended (the same line unless another thread's calls came between).
struct Chamada {
  std::string nome;
  std::vector<std::string> caminhos;  // the quoted ones, canonical
  std::string fd;                     // the first argument's file, canonical
  bool deu_certo = false;
  size_t inicio = 0, fim = 0;
};

// The quoted strings of the arguments, in order; a name relative to the
// folder before it ("3</pasta>, \"nome\"" of the *at calls) joined to it.
std::vector<std::string> Aspas(const std::string& argumentos) {
  std::vector<std::string> r;
  std::string pasta;
  for (size_t i = 0; i < argumentos.size(); ++i) {
    if (argumentos.compare(i, 8, "AT_FDCWD") == 0) pasta.clear();
    if (argumentos.compare(i, 2, "</") == 0) {
      const size_t fim = argumentos.find('>', i);
      if (fim == std::string::npos) break;
      pasta = argumentos.substr(i + 1, fim - i - 1);
      i = fim;
      continue;
    }
    if (argumentos[i] != '"') continue;
    std::string s;
    for (++i; i < argumentos.size() && argumentos[i] != '"'; ++i) {
      if (argumentos[i] == '\\' && i + 1 < argumentos.size()) ++i;
      s += argumentos[i];
    }
    if (!s.starts_with('/') && !pasta.empty()) s = pasta + "/" + s;
    pasta.clear();
    r.push_back(Canonico(s));
  }
  return r;
}

// The calls of a trace of `strace -f -y -o`: "pid name(args) = ret", a
// call another thread cut in two as "pid name(args <unfinished ...>" and
// then "pid <... name resumed>args) = ret".
std::vector<Chamada> LerTraco(const std::string& arquivo) {
  std::vector<Chamada> chamadas;
  std::map<std::string, std::pair<std::string, size_t>> pela_metade;  // pid: start, line
  std::ifstream in(arquivo);
  std::string linha;
  for (size_t n = 0; std::getline(in, linha); ++n) {
    const size_t espaco = linha.find(' ');
    if (espaco == std::string::npos) continue;
    const std::string pid = linha.substr(0, espaco);
    std::string texto = linha.substr(linha.find_first_not_of(' ', espaco));
    size_t inicio = n;
    if (texto.starts_with("<... ")) {
      const size_t fecha = texto.find(" resumed>");
      const auto aberta = pela_metade.find(pid);
      if (fecha == std::string::npos || aberta == pela_metade.end()) continue;
      texto = aberta->second.first + texto.substr(fecha + 9);
      inicio = aberta->second.second;
      pela_metade.erase(aberta);
    } else if (texto.ends_with(" <unfinished ...>")) {
      pela_metade[pid] = {texto.substr(0, texto.size() - 17), n};
      continue;
    }
    // The return is aligned to a column: spaces between ")" and "=".
    const size_t abre = texto.find('(');
    const size_t igual = texto.rfind(" = ");
    if (abre == std::string::npos || igual == std::string::npos) continue;
    const size_t fecha = texto.find_last_not_of(' ', igual);
    if (fecha <= abre || texto[fecha] != ')') continue;
    Chamada c;
    c.nome = texto.substr(0, abre);
    const std::string argumentos = texto.substr(abre + 1, fecha - abre - 1);
    c.caminhos = Aspas(argumentos);
    if (const size_t a = argumentos.find("</"), b = argumentos.find('>', a);
        a != std::string::npos && b != std::string::npos && argumentos.find('"') > a)
      c.fd = Canonico(argumentos.substr(a + 1, b - a - 1));
    c.deu_certo = texto.compare(igual + 3, 2, "0 ") == 0 || texto.substr(igual + 3) == "0";
    c.inicio = inicio;
    c.fim = n;
    chamadas.push_back(std::move(c));
  }
  return chamadas;
}

bool EhRenomeacao(const Chamada& c) {
  return c.nome == "rename" || c.nome == "renameat" || c.nome == "renameat2";
}
bool EhSincronia(const Chamada& c) { return c.nome == "fsync" || c.nome == "fdatasync"; }
bool EhCriacaoDePasta(const Chamada& c) { return c.nome == "mkdir" || c.nome == "mkdirat"; }

// The first sync of `pasta` that began after line `depois`.
std::optional<Chamada> SincroniaDepois(const std::vector<Chamada>& chamadas,
                                       const std::string& pasta, size_t depois) {
  for (const Chamada& c : chamadas)
    if (EhSincronia(c) && c.deu_certo && c.fd == pasta && c.inicio > depois) return c;
  return std::nullopt;
}

// Why strace cannot follow a program here (a container that forbids
// ptrace), empty when it can; `pasta` takes what it says.
std::string StraceNaoSegue(const std::string& pasta) {
  const std::string dito = PathJoin(pasta, "sonda-strace.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(dito.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    execlp("strace", "strace", "-f", "-o", "/dev/null", "true", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return "a sonda do strace não rodou";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 127)
      << "o strace não está instalado (scripts/setup o instala)";
  return "o strace não segue um processo aqui: " + (FileExists(dito) ? ReadFileBytes(dito) : "");
}

struct Caso {
  const char* nome;
  std::function<std::string()> roteiro;
  const char* disparo;
  // Left claimed by a run of an earlier boot, nothing sent, rather than
  // dropped in the trigger folder.
  bool retomado;
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

std::string Envio() { return Imediato(Roteiro("abrasf1_enviar.json")); }

// Row 300 holds the invoice number.
std::string Cancelamento() {
  return Imediato(ReplaceAll(Roteiro("abrasf1_cancelar.json"), "70001", "2026000000045"));
}

const Caso kCasos[] = {
    {"Issue", Envio, "123.txt", false},
    {"Cancellation", Cancelamento, "canc_300.txt", false},
    {"IssueTakenOverFromAGoneRun", Envio, "123.txt", true},
};

class GravacaoDuravel : public ProgramaNaPasta, public ::testing::WithParamInterface<Caso> {
 protected:
  // The program under strace, its calls in `traco`: strace is the child,
  // the program strace's.
  void IniciarSobStrace(const std::string& traco) {
    const std::string envolto = raiz_ + "sob-strace";
    WriteFileBytes(envolto, std::string("#!/bin/sh\nexec strace -f -y -s 4096 --seccomp-bpf -e "
                                        "trace=") +
                                kChamadas + " -o '" + traco + "' '" + VORN_PROGRAMA + "' \"$@\"\n");
    ASSERT_EQ(chmod(envolto.c_str(), 0755), 0);
    Iniciar("saida.txt", false, true, envolto);
    ASSERT_TRUE(programa_.Aguardar([&] {
      const auto filhos = test::FilhosChamados(programa_.pid(), "vorn-nfse");
      if (!filhos.empty()) pid_sob_strace_ = filhos.front().pid;
      return pid_sob_strace_ > 0;
    })) << Saida();
  }

  // strace holds the stops for its program: the stop goes to the program,
  // and strace ends with its status.
  int PararSobStrace() {
    kill(pid_sob_strace_, SIGTERM);
    const int status = programa_.Esperar();
    pid_sob_strace_ = -1;
    return status;
  }

  void TearDown() override {
    // strace killed would leave its program running.
    if (pid_sob_strace_ > 0) kill(pid_sob_strace_, SIGKILL);
    ProgramaNaPasta::TearDown();
  }

  // The program, strace's child; -1 once stopped.
  pid_t pid_sob_strace_ = -1;
};

// The invoice XML that the result names, the folder it lies in and every
// folder made for it under "PathSalvar" (a month's, made as the invoice
// comes) are synced before the result file takes its name; the trigger's
// new name in the run's folder is synced no later than the removal of its
// old one; the first start's key is durable at its name before the
// settings hold the passwords sealed with it.
TEST_P(GravacaoDuravel, WhatTheResultNamesIsDurableBeforeTheResult) {
  const Caso& caso = GetParam();
  Preparar(kCiga, caso.roteiro());
  if (const std::string motivo = StraceNaoSegue(raiz_); !motivo.empty()) GTEST_SKIP() << motivo;
  const std::string salvos = raiz_ + "salvos";
  WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[Geral]\r\n",
                                   "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
  std::string origem = pasta_ + "XML/GERADAS/" + caso.disparo;
  if (caso.retomado) {
    const std::string morta =
        pasta_ + "XML/ANDAMENTO/execucao-999999-1-00000000-0000-0000-0000-000000000000";
    ASSERT_TRUE(ForceDirectories(morta));
    origem = morta + "/" + caso.disparo;
    WriteFileBytes(origem, "#vorn-nfse: tomado\r\nTOMADAS=1\r\n");
  } else {
    Disparar(caso.disparo);
  }
  const std::string traco = raiz_ + "traco.txt";
  ASSERT_NO_FATAL_FAILURE(IniciarSobStrace(traco));
  ASSERT_TRUE(AguardarResultados({caso.disparo})) << Saida();
  EXPECT_EQ(PararSobStrace(), 0) << Saida();

  TStringList resultado;
  resultado.SetText(Windows1252ToUtf8(ReadFileBytes(Processada(caso.disparo))));
  ASSERT_EQ(resultado.Values("ERRO_ENVIO_NFE"), "") << resultado.Text();
  const std::string xml = Canonico(resultado.Values("NOME_ARQ"));
  ASSERT_TRUE(xml.starts_with(Canonico(salvos) + "/")) << resultado.Text();
  ASSERT_TRUE(FileExists(xml)) << xml;

  const std::vector<Chamada> chamadas = LerTraco(traco);
  const auto achar = [&](const std::function<bool(const Chamada&)>& quer) {
    std::optional<Chamada> achada;
    for (const Chamada& c : chamadas)
      if (c.deu_certo && quer(c)) return std::optional<Chamada>(c);
    return achada;
  };
  SCOPED_TRACE("as chamadas em " + traco);

  // The result file takes its name.
  const auto nome_do_resultado = achar([&](const Chamada& c) {
    return EhRenomeacao(c) && c.caminhos.size() == 2 &&
           c.caminhos[1] == Canonico(Processada(caso.disparo));
  });
  ASSERT_TRUE(nome_do_resultado);
  const size_t antes = nome_do_resultado->inicio;

  // The XML takes its name from its temporary file, synced first, and its
  // folder is synced after.
  std::optional<Chamada> nome_do_xml;
  for (const Chamada& c : chamadas)
    if (c.deu_certo && EhRenomeacao(c) && c.caminhos.size() == 2 && c.caminhos[1] == xml &&
        c.fim < antes)
      nome_do_xml = c;
  ASSERT_TRUE(nome_do_xml) << xml;
  bool conteudo = false;
  for (const Chamada& c : chamadas)
    conteudo = conteudo || (EhSincronia(c) && c.deu_certo && c.fd == nome_do_xml->caminhos[0] &&
                            c.fim < nome_do_xml->inicio);
  EXPECT_TRUE(conteudo) << xml;
  const auto pasta_do_xml = SincroniaDepois(chamadas, ExtractFileDir(xml), nome_do_xml->fim);
  EXPECT_TRUE(pasta_do_xml && pasta_do_xml->fim < antes) << ExtractFileDir(xml);

  // Each folder made on the way: the folder holding it synced after.
  std::vector<std::string> feitas;
  for (const Chamada& c : chamadas) {
    if (!EhCriacaoDePasta(c) || !c.deu_certo || c.caminhos.size() != 1 || c.fim > antes ||
        !xml.starts_with(c.caminhos[0] + "/"))
      continue;
    feitas.push_back(c.caminhos[0]);
    const auto acima = SincroniaDepois(chamadas, ExtractFileDir(c.caminhos[0]), c.fim);
    EXPECT_TRUE(acima && acima->fim < antes) << c.caminhos[0];
  }
  // "PathSalvar" itself and its month's folders.
  EXPECT_NE(std::find(feitas.begin(), feitas.end(), Canonico(salvos)), feitas.end());
  EXPECT_GE(feitas.size(), 3u);

  // The first start's key: written and synced under a name of its own, it
  // takes its name, and the program's folder is synced before the settings
  // take the passwords sealed with it.
  const std::string chave = Canonico(pasta_ + "vorn-nfse.chave");
  const auto nome_da_chave = achar([&](const Chamada& c) {
    return EhRenomeacao(c) && c.caminhos.size() == 2 && c.caminhos[1] == chave;
  });
  ASSERT_TRUE(nome_da_chave) << chave;
  const auto temporaria = achar([&](const Chamada& c) {
    return EhRenomeacao(c) && c.caminhos.size() == 2 &&
           c.caminhos[1] == nome_da_chave->caminhos[0] && c.fim < nome_da_chave->inicio;
  });
  ASSERT_TRUE(temporaria) << nome_da_chave->caminhos[0];
  EXPECT_TRUE(achar([&](const Chamada& c) {
    return EhSincronia(c) && c.fd == temporaria->caminhos[0] && c.fim < temporaria->inicio;
  }));
  const auto selada = achar([&](const Chamada& c) {
    return EhRenomeacao(c) && c.caminhos.size() == 2 && c.caminhos[1] == Canonico(Ini()) &&
           c.inicio > nome_da_chave->fim;
  });
  ASSERT_TRUE(selada) << Ini();
  const auto pasta_da_chave = SincroniaDepois(chamadas, Canonico(pasta_), nome_da_chave->fim);
  EXPECT_TRUE(pasta_da_chave && pasta_da_chave->fim < selada->inicio) << pasta_;

  // The claim: the trigger's new name made durable first.
  const auto tomada = achar([&](const Chamada& c) {
    return EhRenomeacao(c) && c.caminhos.size() == 2 && c.caminhos[0] == Canonico(origem);
  });
  ASSERT_TRUE(tomada) << origem;
  const std::string minha = ExtractFileDir(tomada->caminhos[1]);
  EXPECT_TRUE(minha.starts_with(Canonico(pasta_ + "XML/ANDAMENTO/execucao-"))) << minha;
  const auto nova = SincroniaDepois(chamadas, minha, tomada->fim);
  const auto velha = SincroniaDepois(chamadas, ExtractFileDir(Canonico(origem)), tomada->fim);
  ASSERT_TRUE(nova) << minha;
  ASSERT_TRUE(velha) << origem;
  EXPECT_LT(nova->fim, velha->inicio);
}

// Another user's folder, not empty, at the run folder's name: it takes its
// new name aside, that name and the folder itself are synced, and only then
// is the run's own folder made at the old name (a power loss never brings
// theirs back over the run's).
TEST_F(GravacaoDuravel, FolderMovedAsideIsDurableBeforeTheRunsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz uma pasta de outro usuário";
  Preparar(kCiga, Envio());
  if (const std::string motivo = StraceNaoSegue(raiz_); !motivo.empty()) GTEST_SKIP() << motivo;
  const std::string andamento = pasta_ + "XML/ANDAMENTO";
  ASSERT_TRUE(ForceDirectories(andamento));
  const std::string traco = raiz_ + "traco.txt";
  ASSERT_NO_FATAL_FAILURE(IniciarSobStrace(traco));
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  const std::string minha = andamento + "/execucao-" + IdentidadeDe(pid_sob_strace_);
  // Made whole beside it, then put at the name once it is free: the run's
  // own folder goes and comes with its passes.
  const std::string feita_antes = andamento + "/do-outro";
  ASSERT_EQ(mkdir(feita_antes.c_str(), 0755), 0);
  WriteFileBytes(feita_antes + "/deles", "x");
  for (const std::string& p : {feita_antes + "/deles", feita_antes})
    ASSERT_EQ(chown(p.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (renameat2(AT_FDCWD, feita_antes.c_str(), AT_FDCWD, minha.c_str(), RENAME_NOREPLACE) != 0) {
    ASSERT_EQ(errno, EEXIST);
    ASSERT_LT(std::chrono::steady_clock::now(), limite);
    usleep(1000);
  }
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(PararSobStrace(), 0) << Saida();

  const std::vector<Chamada> chamadas = LerTraco(traco);
  SCOPED_TRACE("as chamadas em " + traco);
  std::optional<Chamada> afastada, feita;
  for (const Chamada& c : chamadas) {
    if (!c.deu_certo || c.caminhos.empty() || c.caminhos[0] != Canonico(minha)) continue;
    if (!afastada && EhRenomeacao(c) && c.caminhos.size() == 2) afastada = c;
    if (afastada && !feita && EhCriacaoDePasta(c)) feita = c;
  }
  ASSERT_TRUE(afastada) << minha;
  ASSERT_TRUE(feita) << minha;
  EXPECT_TRUE(ExtractFileName(afastada->caminhos[1]).starts_with(".vorn-nfse-afastada-"));
  const auto ela = SincroniaDepois(chamadas, afastada->caminhos[1], afastada->fim);
  const auto a_pasta = SincroniaDepois(chamadas, Canonico(andamento), afastada->fim);
  ASSERT_TRUE(ela) << afastada->caminhos[1];
  ASSERT_TRUE(a_pasta) << andamento;
  EXPECT_LT(ela->fim, feita->inicio);
  EXPECT_LT(a_pasta->fim, feita->inicio);
}

INSTANTIATE_TEST_SUITE_P(Casos, GravacaoDuravel, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& info) {
                           return std::string(info.param.nome);
                         });

using PastaAfastada = GravacaoDuravel;

// Another user's folder, with a file in it, at the use file's name and at
// the lock file's: each is moved aside, then synced in its new place, and
// the program folder holding both names synced, before the program's own
// file takes the old name; a power loss in between cannot lose that
// user's folder under both names.
TEST_F(PastaAfastada, IsDurableInItsNewPlaceBeforeItsNameIsTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz a pasta de outro usuário";
  Preparar(kCiga, Envio());
  if (const std::string motivo = StraceNaoSegue(raiz_); !motivo.empty()) GTEST_SKIP() << motivo;
  const std::string nomes[] = {Canonico(pasta_ + "vorn-nfse.em-uso"),
                               Canonico(pasta_ + "vorn-nfse.lock")};
  for (const std::string& nome : nomes) {
    ASSERT_TRUE(ForceDirectories(nome));
    WriteFileBytes(nome + "/dentro", "do outro");
    ASSERT_EQ(lchown(nome.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
    ASSERT_EQ(lchown((nome + "/dentro").c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
  }
  const std::string traco = raiz_ + "traco.txt";
  ASSERT_NO_FATAL_FAILURE(IniciarSobStrace(traco));
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  EXPECT_EQ(PararSobStrace(), 0) << Saida();

  const std::vector<Chamada> chamadas = LerTraco(traco);
  SCOPED_TRACE("as chamadas em " + traco);
  for (const std::string& nome : nomes) {
    SCOPED_TRACE(nome);
    std::optional<Chamada> afastada, tomada;
    for (const Chamada& c : chamadas) {
      if (!c.deu_certo || !EhRenomeacao(c) || c.caminhos.size() != 2) continue;
      if (!afastada && c.caminhos[0] == nome && c.caminhos[1].starts_with(nome + ".de-outro-"))
        afastada = c;
      else if (afastada && !tomada && c.caminhos[1] == nome)
        tomada = c;
    }
    ASSERT_TRUE(afastada);
    ASSERT_TRUE(tomada);
    EXPECT_EQ(ReadFileBytes(afastada->caminhos[1] + "/dentro"), "do outro");
    const auto nova = SincroniaDepois(chamadas, afastada->caminhos[1], afastada->fim);
    const auto pasta = SincroniaDepois(chamadas, Canonico(pasta_), afastada->fim);
    EXPECT_TRUE(nova && nova->fim < tomada->inicio) << afastada->caminhos[1];
    EXPECT_TRUE(pasta && pasta->fim < tomada->inicio) << pasta_;
  }
}

}  // namespace
}  // namespace vorn
