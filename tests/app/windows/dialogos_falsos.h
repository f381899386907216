/*
 * A test double for TDialogos. Each override records its arguments in a public vector and returns
 * what the test put in the matching public field. A test sets the answers first, runs the code
 * under test, and then checks the recorded requests.
 */
#ifndef VORN_TESTS_APP_WINDOWS_DIALOGOS_FALSOS_H_
#define VORN_TESTS_APP_WINDOWS_DIALOGOS_FALSOS_H_

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/dialogos.h"

namespace vorn {

// Answers the windows' questions as a test says, and records what was asked.
class DialogosFalsos : public TDialogos {
 public:
  std::vector<std::string> mensagens;
  std::vector<std::string> pedidos_arquivo;
  std::optional<std::string> arquivo;
  std::vector<std::string> pedidos_pasta;
  std::optional<std::string> pasta;
  // By default every executed dialog counts as not accepted, until a test replaces this.
  std::function<bool(QDialog&)> janela = [](QDialog&) { return false; };
  // Answers of the input boxes in order; an empty queue cancels.
  std::deque<std::optional<std::string>> entradas;
  std::vector<std::string> perguntas;  // "caption|prompt"

  void Mensagem(const std::string& texto) override { mensagens.push_back(texto); }
  std::optional<std::string> AbrirArquivo(const std::string& titulo, const std::string& extensao,
                                          const std::string& filtro,
                                          const std::string& inicial) override {
    // The four arguments are joined with '|'. Filters contain '|' themselves, so tests compare the
    // whole string rather than split it.
    pedidos_arquivo.push_back(titulo + "|" + extensao + "|" + filtro + "|" + inicial);
    return arquivo;
  }
  std::optional<std::string> EscolherPasta(const std::string& inicial) override {
    pedidos_pasta.push_back(inicial);
    return pasta;
  }
  bool Executar(QDialog& j) override { return janela(j); }
  std::optional<std::string> Entrada(const std::string& titulo,
                                     const std::string& pergunta) override {
    perguntas.push_back(titulo + "|" + pergunta);
    // Answers are used one per call, front first. A nullopt queued on purpose cancels the same way
    // an empty queue does.
    if (entradas.empty()) return std::nullopt;
    std::optional<std::string> r = entradas.front();
    entradas.pop_front();
    return r;
  }
};

}  // namespace vorn

#endif  // VORN_TESTS_APP_WINDOWS_DIALOGOS_FALSOS_H_
