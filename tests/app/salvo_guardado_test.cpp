#include "app/salvo_guardado.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/lote_disparos.h"
#include "app/pastas_programa.h"
#include "app/posse_disparo.h"
#include "platform/base/files.h"
#include "platform/base/windows1252.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

class SalvoGuardadoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = test::TestFolder() + "/";
    docs_ = pasta_ + "Docs";
    fora_ = pasta_ + "fora";
    for (const std::string& p : {docs_, fora_, pasta_ + "XML/AUTORIZADAS"}) ForceDirectories(p);
    destinos_ = {{docs_}, pasta_ + "XML/AUTORIZADAS"};
  }

  // Every file beneath the test's folder, by path, with its bytes.
  std::map<std::string, std::string> Arquivos() const {
    std::map<std::string, std::string> a;
    for (const auto& f : std::filesystem::recursive_directory_iterator(pasta_))
      if (f.is_regular_file() && !f.is_symlink()) a[f.path().string()] = ReadFileBytes(f.path());
    return a;
  }

  std::string pasta_, docs_, fora_;
  DestinosDosSalvos destinos_;
};

// What a claim may ask of the trigger 123.txt: a save beneath the save
// folder ("PathSalvar" or Docs), with no link on the way, named as the
// program's XML, or its own RPS kept in XML/AUTORIZADAS, with partial files
// of the program's own names in the save's folder. Anything else is refused
// before anything is written or removed, the outside file and every other
// file as they were.
TEST_F(SalvoGuardadoTest, ClaimAsksOnlyWhatTheRunWrites) {
  ASSERT_EQ(::symlink(fora_.c_str(), (docs_ + "/202603").c_str()), 0);
  WriteFileBytes(fora_ + "/alvo.xml", "do root");
  ASSERT_EQ(::symlink((fora_ + "/alvo.xml").c_str(), (docs_ + "/ligado-nfse.xml").c_str()), 0);
  WriteFileBytes(docs_ + "/importante.xml", "do escritório");
  WriteFileBytes(fora_ + "/.tmp0123456789abcdef", "de outro");
  // Beside the save folder, its name starting as the save folder's.
  ForceDirectories(pasta_ + "Docs2");
  struct Case {
    const char* nome;
    std::string caminho;
    std::vector<std::string> temporarios;
    bool recusado;
  };
  const Case cases[] = {
      {"the month's invoice", docs_ + "/202604/NFSe/Notas/70001-nfse.xml", {}, false},
      {"its own RPS", pasta_ + "XML/AUTORIZADAS/123.txt", {}, false},
      {"outside every save folder", fora_ + "/70001-nfse.xml", {}, true},
      {"a folder beside whose name starts as its own", pasta_ + "Docs2/70001-nfse.xml", {}, true},
      {"a start-up script", "/etc/profile.d/vorn-teste.xml", {}, true},
      {"dot-dot out of the folder", docs_ + "/../fora/70001-nfse.xml", {}, true},
      {"dot in the path", docs_ + "/./70001-nfse.xml", {}, true},
      {"relative", "Docs/70001-nfse.xml", {}, true},
      {"a link on the way", docs_ + "/202603/NFSe/70001-nfse.xml", {}, true},
      {"the file is a link", docs_ + "/ligado-nfse.xml", {}, true},
      {"another name", docs_ + "/vorn-nfse.ini", {}, true},
      {"a hidden name", docs_ + "/.bashrc.xml", {}, true},
      {"another trigger's RPS", pasta_ + "XML/AUTORIZADAS/124.txt", {}, true},
      {"an XML in the RPS folder", pasta_ + "XML/AUTORIZADAS/70001-nfse.xml", {}, true},
      {"a partial file of another name",
       docs_ + "/70002-nfse.xml",
       {docs_ + "/importante.xml"},
       true},
      {"a partial file in another folder",
       docs_ + "/70002-nfse.xml",
       {fora_ + "/.tmp0123456789abcdef"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    const auto antes = Arquivos();
    PosseDisparo::Salvo salvo{c.caminho, c.temporarios, "<Nfse>70001</Nfse>"};
    EXPECT_EQ(PedidoRecusado(destinos_, "123.txt", salvo).empty(), !c.recusado);
    const TentativaDeSalvo t = TentarSalvo(salvo, &destinos_, "123.txt");
    if (!c.recusado) {
      EXPECT_EQ(t.desfecho, TentativaDeSalvo::Desfecho::kFeito) << t.motivo;
      EXPECT_EQ(ReadFileBytes(c.caminho), "<Nfse>70001</Nfse>");
      DeleteFile(c.caminho);
      continue;
    }
    EXPECT_EQ(t.desfecho, TentativaDeSalvo::Desfecho::kRecusado);
    EXPECT_TRUE(t.pedido_recusado);
    EXPECT_TRUE(t.motivo.starts_with("o disparo em andamento pede o que o programa não faz: "))
        << t.motivo;
    EXPECT_EQ(Arquivos(), antes);
  }
  EXPECT_FALSE(DirectoryExists(fora_ + "/NFSe"));
  EXPECT_EQ(EntryKindOf("/etc/profile.d/vorn-teste.xml"), EntryKind::kNone);
}

// A claim's save never replaces a file that holds other bytes at its name
// (another trigger's authorised XML): refused, that file untouched. One
// that holds the save's own bytes (an earlier try wrote it) is made.
TEST_F(SalvoGuardadoTest, ClaimSaveNeverReplacesAnotherFile) {
  const std::string xml = docs_ + "/202604/NFSe/Notas/70001-nfse.xml";
  struct Case {
    const char* nome;
    const char* la;  // nullptr: no file there
    bool recusado;
  };
  const Case cases[] = {
      {"no file there", nullptr, false},
      {"this save, written before", "<Nfse>70001</Nfse>", false},
      {"another trigger's XML", "<Nfse>70001 de outro disparo</Nfse>", true},
      {"another of the same size", "<Nfse>70009</Nfse>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    DeleteFile(xml);
    ForceDirectories(ExtractFileDir(xml));
    if (c.la != nullptr) WriteFileBytes(xml, c.la);
    PosseDisparo::Salvo salvo{xml, {}, "<Nfse>70001</Nfse>"};
    const TentativaDeSalvo t = TentarSalvo(salvo, &destinos_, "123.txt");
    EXPECT_EQ(t.desfecho, c.recusado ? TentativaDeSalvo::Desfecho::kRecusado
                                     : TentativaDeSalvo::Desfecho::kFeito)
        << t.motivo;
    EXPECT_EQ(t.pedido_recusado, c.recusado);
    EXPECT_EQ(ReadFileBytes(xml), c.recusado ? c.la : "<Nfse>70001</Nfse>");
    if (c.recusado) {
      EXPECT_EQ(t.motivo, "o disparo em andamento pede o que o programa não faz: já há em " + xml +
                              " um arquivo que não foi salvo por este disparo, e ele não é "
                              "substituído");
    }
  }
}

// A claim's kept result whose saves ask for a file outside the save folders:
// the start that answers it writes nothing there, makes the saves that may
// be made, and its result names the refused one as not saved, the invoice
// still authorised.
TEST_F(SalvoGuardadoTest, RefusedAskIsNamedInTheResult) {
  WriteFileBytes(fora_ + "/segredo", "do root");
  PosseDisparo p;
  p.fase = PosseDisparo::Fase::kResultado;
  p.resultado = "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n";
  p.salvos = {{docs_ + "/202603/70001-nfse.xml", {}, "<Nfse>70001</Nfse>"},
              {fora_ + "/segredo", {}, "plantado"}};
  const std::string r = Windows1252ToUtf8(ComSalvosFeitos(p, destinos_, "123.txt"));
  EXPECT_EQ(ReadFileBytes(docs_ + "/202603/70001-nfse.xml"), "<Nfse>70001</Nfse>");
  EXPECT_EQ(ReadFileBytes(fora_ + "/segredo"), "do root");
  EXPECT_NE(r.find("ERRO_ENVIO_NFE=A nota 70001 foi autorizada pela prefeitura, mas não pôde ser "
                   "registrada: o arquivo " +
                   fora_ +
                   "/segredo não pôde ser salvo (o disparo em andamento pede o que o "
                   "programa não faz: "),
            std::string::npos)
      << r;
}

// A partial file left by a save cut short, whose removal fails: one that
// does not answer holds the save (a write there now would only leave
// another), and one the folder refuses to remove stays while the save goes
// on. Each try is run a few times: never more than the one partial file.
TEST_F(SalvoGuardadoTest, PartialFileThatDoesNotAnswerHoldsTheSave) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  test::CompartilhamentoFalho share(pasta_ + "servidor", docs_ + "/share");
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  const std::string parcial = docs_ + "/share/.tmp0123456789abcdef";
  struct Case {
    int erro;
    TentativaDeSalvo::Desfecho desfecho;
  };
  for (const Case c : {Case{EIO, TentativaDeSalvo::Desfecho::kEspera},
                       Case{EACCES, TentativaDeSalvo::Desfecho::kFeito}}) {
    SCOPED_TRACE(c.erro);
    WriteFileBytes(parcial, "<Nfse>7");
    share.FalharArquivo(".tmp0123456789abcdef", c.erro);
    PosseDisparo::Salvo salvo{docs_ + "/share/70001-nfse.xml", {parcial}, "<Nfse>70001</Nfse>"};
    for (int i = 0; i < 3; ++i) {
      const TentativaDeSalvo t = TentarSalvo(salvo, &destinos_, "123.txt");
      EXPECT_EQ(t.desfecho, c.desfecho) << t.motivo;
      // It waits with its reason.
      if (c.desfecho == TentativaDeSalvo::Desfecho::kEspera) {
        EXPECT_EQ(t.motivo, std::strerror(EIO));
      }
      EXPECT_EQ(salvo.temporarios, std::vector<std::string>{parcial});
      EXPECT_EQ(ListFiles(docs_ + "/share", ".tmp*").size(), 1u);
    }
    EXPECT_EQ(FileExists(salvo.caminho), c.desfecho == TentativaDeSalvo::Desfecho::kFeito);
    share.Restaurar();
    const TentativaDeSalvo t = TentarSalvo(salvo, &destinos_, "123.txt");
    EXPECT_EQ(t.desfecho, TentativaDeSalvo::Desfecho::kFeito) << t.motivo;
    EXPECT_TRUE(salvo.temporarios.empty());
    EXPECT_TRUE(ListFiles(docs_ + "/share", ".tmp*").empty());
    EXPECT_EQ(ReadFileBytes(salvo.caminho), "<Nfse>70001</Nfse>");
    DeleteFile(salvo.caminho);
  }
}

// A kept save whose folder must be made while the share fails only that
// folder's making, or only the sync that makes its entry durable (every
// folder's, or the holder's alone, which shows that a later try syncs the
// holder, not the folder made): the save waits, with the share's reason,
// however many tries, and is made once the share is back; never given up.
TEST_F(SalvoGuardadoTest, SaveWhoseFolderCannotBeMadeYetWaits) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  test::CompartilhamentoFalho share(pasta_ + "servidor", docs_ + "/share");
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  struct Case {
    const char* nome;
    std::function<void()> falhar;
  };
  const Case cases[] = {
      {"the folder's making", [&] { share.FalharArquivo("202701", EIO); }},
      {"the sync of the folder holding it", [&] { share.FalharSincroniaDePastas(EIO); }},
      {"the sync of the folder holding it alone", [&] { share.FalharSincroniaDaPasta(".", EIO); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    k.falhar();
    PosseDisparo::Salvo salvo{docs_ + "/share/202701/70001-nfse.xml", {}, "<Nfse>70001</Nfse>"};
    for (int i = 0; i < 3; ++i) {
      const TentativaDeSalvo t = TentarSalvo(salvo, &destinos_, "123.txt");
      EXPECT_EQ(t.desfecho, TentativaDeSalvo::Desfecho::kEspera) << t.motivo;
      // The share's own reason: the making of its folder, never a later
      // look at the save's folder alone.
      EXPECT_EQ(t.motivo, std::strerror(EIO));
    }
    share.Restaurar();
    const TentativaDeSalvo t = TentarSalvo(salvo, &destinos_, "123.txt");
    EXPECT_EQ(t.desfecho, TentativaDeSalvo::Desfecho::kFeito) << t.motivo;
    EXPECT_EQ(ReadFileBytes(salvo.caminho), "<Nfse>70001</Nfse>");
    std::filesystem::remove_all(docs_ + "/share/202701");
  }
}

}  // namespace
}  // namespace vorn
