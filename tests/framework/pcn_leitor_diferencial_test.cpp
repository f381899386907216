// The reader against its former self (pcn_leitor_anterior.h): every cut,
// group, field and attribute the same on random texts, short and long
// enough to be indexed, and on the answers and invoices of the reader tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/pcn_leitor.h"
#include "pcn_leitor_anterior.h"

namespace vorn {
namespace {

using teste::TLeitorAnterior;

// Both readers fed and asked the same, each answer compared.
class Par {
 public:
  Par(std::vector<std::string> nomes, uint32_t semente) : nomes_(std::move(nomes)), rng_(semente) {}

  void Carregar(const std::string& texto) {
    novo_.SetArquivo(texto);
    antigo_.SetArquivo(texto);
  }

  void Passo() {
    const std::string& nome = Nome();
    switch (Sorteio(10)) {
      case 0:
      case 1:
      case 2: {
        int nivel = 1 + Sorteio(4);
        if (Sorteio(40) == 0) nivel = Sorteio(2) == 0 ? 0 : 11;
        const std::string fim = Sorteio(3) == 0 ? Nome() : std::string();
        const std::string inicio = Sorteio(15) == 0 ? " " + nome + " " : nome;
        const int item = Sorteio(5) == 0 ? 1 + Sorteio(12) : 1 + Sorteio(3);
        ASSERT_EQ(novo_.rExtrai(nivel, inicio, fim, item),
                  antigo_.rExtrai(nivel, inicio, fim, item))
            << "rExtrai " << nivel << " " << inicio << " " << fim << " " << item;
        break;
      }
      case 3: {
        // A walk over the items of one name, as the list readers make.
        const int nivel = 1 + Sorteio(3);
        for (int item = 1; item <= 30; ++item) {
          const std::string_view g = novo_.rExtrai(nivel, nome, nome, item);
          ASSERT_EQ(g, antigo_.rExtrai(nivel, nome, nome, item)) << "walk " << nome << " " << item;
          if (g.empty()) break;
          const std::string& campo = Nome();
          ASSERT_EQ(novo_.rCampoEsp(campo), antigo_.rCampoEsp(campo)) << "field " << campo;
        }
        break;
      }
      case 4:
        novo_.SetGrupo(novo_.Arquivo());
        antigo_.Grupo = antigo_.Arquivo();
        break;
      case 5: {
        // A part of the loaded text, or of the group, or a text of its own.
        std::string_view fonte = Sorteio(2) == 0 ? novo_.Arquivo() : novo_.Grupo();
        const size_t a = fonte.empty() ? 0 : Sorteio(static_cast<int>(fonte.size()));
        fonte = fonte.substr(a, Sorteio(static_cast<int>(fonte.size() - a) + 1));
        if (Sorteio(4) == 0) {
          const std::string proprio = "<" + nome + ">x</" + nome + ">";
          novo_.SetGrupo(proprio);
          antigo_.Grupo = proprio;
        } else {
          antigo_.Grupo = std::string(fonte);
          novo_.SetGrupo(fonte);
        }
        break;
      }
      case 6:
      case 7:
      case 8: {
        const std::string parada = Sorteio(3) == 0 ? Nome() : std::string();
        ASSERT_EQ(novo_.rCampoEsp(nome, parada), antigo_.rCampoEsp(nome, parada))
            << "field " << nome << " stop " << parada;
        break;
      }
      default: {
        static const char* kAtributos[] = {"Id", "id=", "versao", "x", "Id "};
        const std::string atributo = kAtributos[Sorteio(5)];
        const std::string tag = Sorteio(2) == 0 ? nome : std::string();
        ASSERT_EQ(novo_.rAtributo(atributo, tag), antigo_.rAtributo(atributo, tag))
            << "attribute " << atributo << " " << tag;
      }
    }
    ASSERT_EQ(novo_.Grupo(), antigo_.Grupo);
  }

 private:
  int Sorteio(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  const std::string& Nome() {
    return nomes_[static_cast<size_t>(Sorteio(static_cast<int>(nomes_.size())))];
  }

  std::vector<std::string> nomes_;
  std::mt19937 rng_;
  TLeitor novo_;
  TLeitorAnterior antigo_;
};

const std::vector<std::string> kNomes = {"A",      "a",      "Rps",     "RPS",      "rps",
                                         "Numero", "NUMERO", "ns2:Rps", "CompNfse", "Nfse",
                                         "/A",     "A B",    "Rps>"};

// Texts that form, split and nest tags: names in several cases, with and
// without attributes, prefixes and ":" closings, stray "<" and ">".
std::string TextoAleatorio(std::mt19937& rng, size_t pedacos) {
  static const char* kSoltos[] = {
      "<",          ">",        " ",         "\r\n",          "x",  "12", "&amp;", "'", "\"", "=",
      " Id=\"v1\"", " Id='w2'", " id=\"z\"", " versao=\"2\"", "<<", "/>", ":"};
  std::string t;
  for (size_t i = 0; i < pedacos; ++i) {
    const std::string& n = kNomes[rng() % kNomes.size()];
    switch (rng() % 9) {
      case 0:
      case 1:
        t += "<" + n + ">";
        break;
      case 2:
      case 3:
        t += "</" + n + ">";
        break;
      case 4:
        t += "<" + n + (rng() % 2 ? " Id=\"n" + std::to_string(rng() % 9) + "\">" : " >");
        break;
      case 5:
        t += rng() % 2 ? "<" + n + ":" : "</" + n + ":";
        break;
      case 6:
        t += "<" + n + "/>";
        break;
      default:
        t += kSoltos[rng() % std::size(kSoltos)];
    }
  }
  return t;
}

TEST(TLeitorDiferencial, RandomTextsReadAsBefore) {
  std::mt19937 rng(20261212);
  for (int caso = 0; caso < 1500; ++caso) {
    SCOPED_TRACE(caso);
    // Short texts are scanned, long ones indexed: both kinds, and a reader
    // that moves from one text to another.
    const size_t pedacos = caso % 3 == 0 ? 5 + rng() % 60 : 100 + rng() % 500;
    Par par(kNomes, static_cast<uint32_t>(rng()));
    par.Carregar(TextoAleatorio(rng, pedacos));
    for (int passo = 0; passo < 80; ++passo) {
      ASSERT_NO_FATAL_FAILURE(par.Passo());
      if (passo == 40 && caso % 5 == 0) par.Carregar(TextoAleatorio(rng, 100 + rng() % 300));
    }
  }
}

// The tag names a text holds, as its readers would ask for them.
std::vector<std::string> NomesDoTexto(const std::string& texto) {
  std::set<std::string> nomes;
  for (size_t p = texto.find('<'); p != std::string::npos; p = texto.find('<', p + 1)) {
    size_t i = p + 1;
    if (i < texto.size() && texto[i] == '/') ++i;
    size_t f = i;
    while (f < texto.size() && texto[f] != '>' && texto[f] != ' ' && texto[f] != '/' &&
           texto[f] != '<')
      ++f;
    if (f > i) nomes.insert(texto.substr(i, f - i));
  }
  nomes.insert("Ausente");
  return {nomes.begin(), nomes.end()};
}

TEST(TLeitorDiferencial, RealAnswersReadAsBefore) {
  const std::filesystem::path dados =
      std::filesystem::path(VORN_SOURCE_DIR) / "tests/nfse/readers/data";
  int arquivos = 0;
  for (const auto& entrada : std::filesystem::recursive_directory_iterator(dados)) {
    if (entrada.path().extension() != ".xml") continue;
    std::ifstream in(entrada.path(), std::ios::binary);
    std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The same answer repeated, as a list of many invoices.
    if (arquivos % 2 == 0) texto = texto + "\r\n" + texto + texto;
    SCOPED_TRACE(entrada.path().string());
    Par par(NomesDoTexto(texto), static_cast<uint32_t>(arquivos));
    par.Carregar(texto);
    for (int passo = 0; passo < 400; ++passo) ASSERT_NO_FATAL_FAILURE(par.Passo());
    ++arquivos;
  }
  EXPECT_GT(arquivos, 40);
}

}  // namespace
}  // namespace vorn
