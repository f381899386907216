// The files the invoice report reads (its template, the logos) and the PDFs
// it writes, in folders others may write.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "danfse_fixture.h"
#include "platform/base/files.h"
#include "platform/report/dialog_runner.h"
#include "report/vorn_nfse_danfse_fr.h"
#include "tests/support/bytes_lidos.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

using teste::Arquivos;
using teste::Mensagem;
using teste::Montagem;
using teste::PastaNova;
using teste::PreencherNota;

// The reason text the report gives for a symbolic link owned by test::kOutroUsuario. The same
// wording is expected for logos, templates and PDF paths, so it is built in this one place.
std::string LigacaoDeOutro(const std::string& ligacao) {
  return "a ligação simbólica " + ligacao + " é de outro usuário (" +
         std::to_string(test::kOutroUsuario) + ") e não é seguida";
}

// Binary mode, replacing any existing file. The stream is a temporary, so the file is closed
// before the next statement runs.
void Gravar(const std::string& arquivo, const std::string& bytes) {
  std::ofstream(arquivo, std::ios::binary) << bytes;
}

// In `pasta`, beside the good logo.png the assembly writes, what a user of
// the folder may leave where a logo or a template is named.
void ArquivosRuins(const std::string& pasta, const std::string& extensao, const std::string& bom) {
  // Each bad entry has the same extension as the good file, so only its kind differs. ASSERTs here
  // end only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(::mkfifo((pasta + "fifo" + extensao).c_str(), 0644), 0);
  std::filesystem::create_directory(pasta + "pasta" + extensao);
  ASSERT_NO_FATAL_FAILURE(
      test::TrocarPorLigacao(pasta + "alheio" + extensao, bom, test::kOutroUsuario));
  Gravar(pasta + "grande" + extensao, "");
  // resize_file makes the file sparse, one byte past the 8 MB logo bound, without writing that
  // much data. The template test shrinks it again for its 4 MB bound.
  std::filesystem::resize_file(pasta + "grande" + extensao, (size_t{8} << 20) + 1);
}

// Turns the dialogs a report opens into a count.
class Dialogos {
 public:
  // Installs a runner that counts each dialog and returns 0 without showing it. The runner it
  // replaces is kept, so the destructor restores it; nested instances therefore have to end in
  // reverse order of creation.
  Dialogos()
      : anterior_(SetReportDialogRunner([this](QDialog&) {
          ++abertos;
          return 0;
        })) {}
  ~Dialogos() { SetReportDialogRunner(anterior_); }
  int abertos = 0;

 private:
  DialogRunner anterior_;
};

// Every bad logo is tried in both logo fields. The message must be "Não foi possível usar o", then
// the field's name, then the case's text. No PDF may be written and no preview dialog may open.
TEST(DanfseArquivos, LogoThatCannotBeUsedIsToldWithTheFileAndWhy) {
  const std::string pasta = PastaNova("logo-ruim");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  ASSERT_NO_FATAL_FAILURE(ArquivosRuins(pasta, ".png", pasta + "logo.png"));
  // 5000 pixels on one side passes the 4096-per-side bound quoted in the expected message, while
  // the file itself stays small.
  const std::string largo = teste::Png(5000, 1);
  Gravar(pasta + "largo.png", largo);
  Gravar(pasta + "texto.png", "não sou uma imagem");
  const std::string png = teste::Png(64, 64);
  // Half of a valid PNG keeps a recognisable start but lacks its data, so it is told as damaged
  // rather than as an unknown format.
  Gravar(pasta + "danificada.png", png.substr(0, png.size() / 2));
  const std::string pixels =
      "a imagem tem 5000 x 1 pixels, mais que o limite de 4096 pixels por lado";
  const std::string desconhecida = "não é uma imagem de formato conhecido";
  struct Caso {
    const char* nome;
    std::string logo;
    std::string dito;  // after the logo's name
  };
  // When the logo field holds bytes instead of a path, the message gives their count, for example
  // 13 for the short literal. Passing that length to std::string keeps the embedded NUL bytes that
  // would otherwise end the literal.
  const Caso casos[] = {
      {"missing", pasta + "nada.png", " \"" + pasta + "nada.png\": " + std::strerror(ENOENT)},
      {"fifo", pasta + "fifo.png", " \"" + pasta + "fifo.png\": não é um arquivo comum"},
      {"folder", pasta + "pasta.png", " \"" + pasta + "pasta.png\": não é um arquivo comum"},
      {"another user's link", pasta + "alheio.png",
       " \"" + pasta + "alheio.png\": " + LigacaoDeOutro(pasta + "alheio.png")},
      {"too big", pasta + "grande.png", " \"" + pasta + "grande.png\": o arquivo passa de 8 MB"},
      {"too many pixels", pasta + "largo.png", " \"" + pasta + "largo.png\": " + pixels},
      {"not a picture", pasta + "texto.png", " \"" + pasta + "texto.png\": " + desconhecida},
      {"damaged picture", pasta + "danificada.png",
       " \"" + pasta + "danificada.png\": a imagem está danificada ou grande demais para ser lida"},
      {"bytes of no picture", std::string("\x89PNG\0\0garbage", 13),
       " (13 bytes na configuração): " + desconhecida},
      {"many bytes of no picture", std::string(10000, '\x01'),
       " (10000 bytes na configuração): " + desconhecida},
      {"bytes of too many pixels", largo,
       " (" + std::to_string(largo.size()) + " bytes na configuração): " + pixels},
  };
  struct Qual {
    const char* nome;
    // A pointer to member lets one loop set either logo field of the same report object.
    std::string TVornNFSeDANFSeFR::*ajuste;
  };
  const Qual quais[] = {{"logotipo do prestador", &TVornNFSeDANFSeFR::PrestLogo},
                        {"logotipo da prefeitura", &TVornNFSeDANFSeFR::Logo}};
  TVornNFSeDANFSeFR& r = *m.relatorio;
  for (const Qual& q : quais) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(q.nome) + ": " + c.nome);
      // PrestLogo is reset every time because it is itself one of the two fields under test. The
      // city-logo cases therefore run with a usable provider logo.
      r.PrestLogo = pasta + "logo.png";
      r.*q.ajuste = c.logo;
      const std::string esperada = "Não foi possível usar o " + std::string(q.nome) + c.dito + ".";
      // The PDF path and the preview path must give the same message, and the preview path must
      // fail before any dialog opens.
      EXPECT_EQ(Mensagem([&] { r.ImprimirDANFSePDF(&nota); }), esperada);
      EXPECT_EQ(r.ArquivoPDF(), "");
      EXPECT_EQ(Arquivos(pasta + "pdf"), 0u);
      Dialogos dialogos;
      EXPECT_EQ(Mensagem([&] { r.ImprimirDANFSe(); }), esperada);
      EXPECT_EQ(dialogos.abertos, 0);
    }
    // Clearing the field keeps a bad city logo from carrying into the next field's loop.
    r.*q.ajuste = "";
  }
}

TEST(DanfseArquivos, TemplateFileThatCannotBeReadIsToldWithWhy) {
  const std::string pasta = PastaNova("modelo-ruim");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  ASSERT_NO_FATAL_FAILURE(ArquivosRuins(pasta, ".fr3", teste::ModeloPadrao()));
  // Templates are bounded at 4 MB, so the sparse file made for the 8 MB logo bound is cut to 4 MB
  // plus one byte.
  std::filesystem::resize_file(pasta + "grande.fr3", (size_t{4} << 20) + 1);
  const std::string nao_lido = "Não foi possível ler o arquivo de impressão do DANFSe \"";
  struct Caso {
    const char* nome;
    std::string modelo;
    std::string esperada;
  };
  // Only a missing template is told as an invalid path. The other cases are told as an unreadable
  // file together with the reason.
  const Caso casos[] = {
      {"missing", pasta + "nada.fr3",
       "Caminho do arquivo de impressão do DANFSe \"" + pasta + "nada.fr3\" inválido."},
      {"fifo", pasta + "fifo.fr3", nao_lido + pasta + "fifo.fr3\": não é um arquivo comum."},
      {"folder", pasta + "pasta.fr3", nao_lido + pasta + "pasta.fr3\": não é um arquivo comum."},
      {"another user's link", pasta + "alheio.fr3",
       nao_lido + pasta + "alheio.fr3\": " + LigacaoDeOutro(pasta + "alheio.fr3") + "."},
      {"too big", pasta + "grande.fr3",
       nao_lido + pasta + "grande.fr3\": o arquivo passa de 4 MB."},
  };
  TVornNFSeDANFSeFR& r = *m.relatorio;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    r.FastFile = c.modelo;
    EXPECT_EQ(Mensagem([&] { r.ImprimirDANFSePDF(&nota); }), c.esperada);
    EXPECT_EQ(Arquivos(pasta + "pdf"), 0u);
    Dialogos dialogos;
    EXPECT_EQ(Mensagem([&] { r.ImprimirDANFSe(); }), c.esperada);
    EXPECT_EQ(dialogos.abertos, 0);
  }
}

// A logo or a template of 100 MB (sparse) is refused on its size having
// read no more than its bound and one byte: never read whole first.
TEST(DanfseArquivos, A100MbLogoOrTemplateIsReadNoFurtherThanItsBound) {
  const std::string pasta = PastaNova("grande-demais");
  Montagem m(pasta);
  TNFSe& nota = m.notas->Add().NFSe();
  PreencherNota(nota);
  TVornNFSeDANFSeFR& r = *m.relatorio;
  // Everything else the report reads before it judges the file: the
  // template and the other logo.
  r.FastFile = pasta + "nfse.fr3";
  // The copy gives a template whose size is known, so it can be added into outros.
  std::filesystem::copy_file(teste::ModeloPadrao(), r.FastFile);
  // Bytes the report may read legitimately in every case: the template and the provider logo. The
  // city logo is left empty, so nothing else adds to the count.
  const long long outros = static_cast<long long>(std::filesystem::file_size(r.FastFile) +
                                                  std::filesystem::file_size(r.PrestLogo));
  struct Caso {
    const char* nome;
    std::string TVornNFSeDANFSeFR::*ajuste;
    const char* arquivo;
    int limite_mb;
  };
  const Caso casos[] = {
      {"the provider's logo", &TVornNFSeDANFSeFR::PrestLogo, "grande.png", 8},
      {"the city's logo", &TVornNFSeDANFSeFR::Logo, "grande.png", 8},
      {"the template", &TVornNFSeDANFSeFR::FastFile, "grande.fr3", 4},
  };
  const std::string bom_modelo = r.FastFile, bom_logo = r.PrestLogo;
  // What the libraries read at their first use, done before the count.
  Gravar(pasta + "texto.png", "não sou uma imagem");
  // Warm-up run with an unreadable city logo, so reads the libraries make once fall outside the
  // measured runs. Its message is only checked to differ from "(nada)".
  r.Logo = pasta + "texto.png";
  EXPECT_NE(Mensagem([&] { r.ImprimirDANFSePDF(&nota); }), "(nada)");
  r.Logo = "";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string grande = pasta + c.arquivo;
    Gravar(grande, "");
    // A sparse 100 MB file takes no disk space, but reading it whole would show as 100 MB of
    // reads.
    std::filesystem::resize_file(grande, size_t{100} << 20);
    // Good values go back first, so only the field c.ajuste points at the big file.
    r.FastFile = bom_modelo;
    r.PrestLogo = bom_logo;
    r.*c.ajuste = grande;
    std::string dito;
    const long long lidos =
        test::BytesLidos([&] { dito = Mensagem([&] { r.ImprimirDANFSePDF(&nota); }); });
    EXPECT_NE(dito.find(grande + "\": o arquivo passa de " + std::to_string(c.limite_mb) + " MB"),
              std::string::npos)
        << dito;
    // A negative count is taken to mean the system does not count reads. ASSERT stops the case
    // rather than letting it pass.
    ASSERT_GE(lidos, 0) << "o sistema não conta os bytes lidos";
    // A few hundred more for the count's own look.
    EXPECT_LE(lidos, (static_cast<long long>(c.limite_mb) << 20) + 1 + outros + 4096);
    // Leaves the city logo empty for the next case. The other two fields are reset at the top of
    // the loop.
    r.*c.ajuste = "";
  }
  // The count sees a read of the file.
  EXPECT_GE(test::BytesLidos([&] { ReadFileStart(pasta + "grande.fr3", size_t{16} << 20); }),
            16LL << 20);
}

// Counts the opens of one file as the kernel tells them, without timing.
class Aberturas {
 public:
  // Closes are watched too, so that two opens are never merged into one
  // event.
  explicit Aberturas(const std::string& arquivo) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Only an EXPECT, so a failed watch makes later counts zero instead of stopping the test.
    EXPECT_GE(inotify_add_watch(fd_, arquivo.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0) << arquivo;
  }
  ~Aberturas() { close(fd_); }
  // The opens since the last count.
  int Contar() {
    int n = 0;
    // Aligned for inotify_event, so each record cast from the buffer starts at a suitable address.
    alignas(inotify_event) char buffer[4096];
    // The descriptor is non-blocking, so read returns -1 once the queue is empty and the loop ends
    // instead of waiting.
    for (ssize_t lidos; (lidos = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < lidos;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        n += (e->mask & IN_OPEN) != 0;
        // Each event is a fixed header followed by e->len name bytes, so the next event starts
        // after both.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return n;
  }

 private:
  int fd_;
};

TEST(DanfseArquivos, TemplateAndLogosAreReadOncePerReport) {
  const std::string pasta = PastaNova("uma-leitura");
  Montagem m(pasta);
  const std::string numeros[] = {"701", "702", "703"};
  for (const std::string& numero : numeros) PreencherNota(m.notas->Add().NFSe(), numero);
  TVornNFSeDANFSeFR& r = *m.relatorio;
  r.FastFile = pasta + "nfse.fr3";
  std::filesystem::copy_file(teste::ModeloPadrao(), r.FastFile);
  r.Logo = pasta + "brasao.png";
  Gravar(r.Logo, teste::Png(20, 20));
  // The three files the report reads. Each gets its own watcher, made after the file exists,
  // because inotify watches an existing path.
  const std::string lidos[] = {r.FastFile, r.PrestLogo, r.Logo};
  std::vector<std::unique_ptr<Aberturas>> aberturas;
  for (const std::string& arquivo : lidos)
    aberturas.push_back(std::make_unique<Aberturas>(arquivo));

  // What one note's report opens.
  r.ImprimirDANFSePDF(&m.notas->Items(0).NFSe());
  std::vector<int> uma;
  for (auto& a : aberturas) {
    uma.push_back(a->Contar());
    EXPECT_GE(uma.back(), 1);
  }
  struct Caso {
    const char* nome;
    std::function<void()> relatorio;
  };
  const Caso casos[] = {
      {"a PDF for each note", [&] { r.ImprimirDANFSePDF(); }},
      {"one document of every note", [&] { ASSERT_NE(r.PreparedReport(), nullptr); }},
      {"the preview of every note",
       [&] {
         Dialogos dialogos;
         r.ImprimirDANFSe();
         // One preview dialog for all the notes together.
         EXPECT_EQ(dialogos.abertos, 1);
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    c.relatorio();
    for (size_t i = 0; i < aberturas.size(); ++i)
      EXPECT_EQ(aberturas[i]->Contar(), uma[i]) << lidos[i];
  }
  // Three files after four PDFs were written, since note 701 was printed twice.
  EXPECT_EQ(Arquivos(pasta + "pdf"), 3u);
}

TEST(DanfseArquivos, AnotherUsersLinkWhereThePdfGoesIsNamedWithItsOwner) {
  struct Caso {
    const char* nome;
    const char* ligacao;  // within the case's folder
    const char* alvo;
    const char* dito;  // "criar a pasta" or "gravar o arquivo", and what
  };
  const Caso casos[] = {
      {"the PDF folder", "pdf", "outra", "criar a pasta"},
      {"the PDF's name, leading out of the folder", "pdf/42A1-nfse.pdf", "fora.pdf",
       "gravar o arquivo"},
      {"the PDF's name, leading within the folder", "pdf/42A1-nfse.pdf", "pdf/outro.pdf",
       "gravar o arquivo"},
  };
  // Numbers the folders, so each case starts from a fresh folder and a fresh Montagem.
  int i = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova("pdf-alheio-" + std::to_string(i++));
    Montagem m(pasta);
    TNFSe& nota = m.notas->Add().NFSe();
    PreencherNota(nota);
    const bool pasta_alheia = std::string(c.ligacao) == "pdf";
    std::filesystem::create_directories(pasta + "outra");
    Gravar(pasta + "fora.pdf", "de outro");
    // pdf/ must exist as a real folder before a PDF name inside it can be replaced by a link.
    if (!pasta_alheia) {
      std::filesystem::create_directories(pasta + "pdf");
      Gravar(pasta + "pdf/outro.pdf", "de outro");
    }
    const std::string ligacao = pasta + c.ligacao;
    ASSERT_NO_FATAL_FAILURE(test::TrocarPorLigacao(ligacao, pasta + c.alvo, test::kOutroUsuario));
    // When the link replaces the pdf folder itself, the message names that folder with its
    // trailing slash. Otherwise it names the link that stands in place of the PDF.
    EXPECT_EQ(Mensagem([&] { m.relatorio->ImprimirDANFSePDF(&nota); }),
              "Não foi possível " + std::string(c.dito) + " \"" +
                  (pasta_alheia ? pasta + "pdf/" : ligacao) + "\": " + LigacaoDeOutro(ligacao));
    // Neither followed nor replaced.
    EXPECT_EQ(EntryKindOf(ligacao), EntryKind::kLink);
    // Nothing went through the link: the target folder stays empty, and the other files keep their
    // content.
    EXPECT_EQ(Arquivos(pasta + "outra"), 0u);
    EXPECT_EQ(ReadFileBytes(pasta + "fora.pdf"), "de outro");
    if (!pasta_alheia) {
      EXPECT_EQ(ReadFileBytes(pasta + "pdf/outro.pdf"), "de outro");
    }
    EXPECT_EQ(m.relatorio->ArquivoPDF(), "");
  }
}

}  // namespace
}  // namespace vorn
