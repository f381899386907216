/*
 * Exercises the files section of the configuration: the folder getters that fill in defaults and
 * normalise stored paths, GetPath building and creating a save folder from the separation flags,
 * the date, the CNPJ and the model, and the reading of service parameters from a file or a
 * registered resource. Each test works in its own folder under VORN_TEST_TMP, emptied by TmpDir.
 * Most tests build a fresh TConfiguracoes through Criar, with or without a RecordingOwner that
 * supplies the certificate CNPJ and the model.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fake_configuracoes_owner.h"
#include "framework/vorn_dfe_configuracoes.h"
#include "platform/base/files.h"
#include "platform/base/resources.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using testing::RecordingOwner;

// Registered resource that LerParams falls back to when the services file is missing;
// FromFileOrResource looks it up under a name in a different letter case.
const ResourceRegistration kServicosDeTeste("ServicosDeTeste",
                                            "[NFSe_SP_P]\r\nUsar=NFSe_SVAN_P\r\n");

// Returns a folder under VORN_TEST_TMP with the prefix path_, deleted and recreated first, so
// leftovers from an earlier run cannot make a DirectoryExists check pass.
std::string TmpDir(const std::string& name) {
  const std::string dir = PathJoin(VORN_TEST_TMP, "path_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Each case stores the same value in all three settings. With an owner, an empty value is replaced
// by a default beside ProgramFolder(); without one, it stays empty. Only the two folder getters
// trim the value and add a trailing slash, while IniServicos returns the stored text untouched.
TEST(ConfiguracoesPath, FolderGettersFillAndNormalise) {
  const std::string programa = ProgramFolder() + "/";
  struct Case {
    const char* name;
    bool com_owner;
    std::string stored;
    std::string salvar;
    std::string schemas;
    std::string servicos;
  } cases[] = {
      {"defaults beside the program", true, "", programa + "Docs/", programa + "Schemas/",
       programa + "VornServicos.ini"},
      {"no owner, no default", false, "", "", "", ""},
      {"trimmed, slash added; services file as given", true, "  /base/pasta ", "/base/pasta/",
       "/base/pasta/", "  /base/pasta "},
      {"slash kept", false, "/base/", "/base/", "/base/", "/base/"},
  };
  for (const auto& k : cases) {
    RecordingOwner owner;
    auto c = TConfiguracoes::Criar(k.com_owner ? &owner : nullptr);
    TArquivosConf& a = c->Arquivos();
    a.SetPathSalvar(k.stored);
    a.SetPathSchemas(k.stored);
    a.SetIniServicos(k.stored);
    EXPECT_EQ(a.PathSalvar(), k.salvar) << k.name;
    EXPECT_EQ(a.PathSchemas(), k.schemas) << k.name;
    EXPECT_EQ(a.IniServicos(), k.servicos) << k.name;
    // The default is kept: a later resource name does not change it.
    c->WebServices().SetResourceName("Outro");
    EXPECT_EQ(a.IniServicos(), k.servicos) << k.name;
  }
}

// Each case points PathSalvar at its own numbered folder, applies its flags and calls GetPath,
// passing an empty apath so that PathSalvar is used. The result must match, and the folder must
// exist afterwards, because GetPath creates it.
TEST(ConfiguracoesPath, GetPathByFlags) {
  const std::string base = TmpDir("flags");
  const TDateTime data = TDateTime::EncodeDate(2024, 3, 5);
  const std::string cnpj = "12.345.678/0001-90";
  struct Case {
    const char* name;
    std::function<void(TArquivosConf&)> flags;
    std::string apath;  // below base; empty: PathSalvar
    std::string literal;
    std::string cnpj;
    std::string modelo;
    std::string owner_cnpj;
    std::string owner_modelo;
    std::string expected;  // below base
  } cases[] = {
      {"no flags", [](TArquivosConf&) {}, "", "NFSe", cnpj, "", "", "", ""},
      {"cnpj, month, literal",
       [](TArquivosConf& a) {
         // Segments come in the order CNPJ, date, literal. The CNPJ loses its punctuation, so
         // 12.345.678/0001-90 becomes 12345678000190, and month without year gives the single
         // segment 202403.
         a.SetSepararPorCNPJ(true);
         a.SetSepararPorMes(true);
         a.SetAdicionarLiteral(true);
       },
       "", "NFSe", cnpj, "", "", "", "/12345678000190/202403/NFSe"},
      {"year and month",
       [](TArquivosConf& a) {
         // With the year flag, year and month become separate segments, /2024/03, instead of one
         // combined segment.
         a.SetSepararPorAno(true);
         a.SetSepararPorMes(true);
       },
       "", "", "", "", "", "", "/2024/03"},
      {"year, month and day",
       [](TArquivosConf& a) {
         // The day flag turns the month on as well, so year plus day gives /2024/03/05.
         a.SetSepararPorAno(true);
         a.SetSepararPorDia(true);
       },
       "", "", "", "", "", "", "/2024/03/05"},
      {"day alone brings the month", [](TArquivosConf& a) { a.SetSepararPorDia(true); }, "", "", "",
       "", "", "", "/202403/05"},
      {"year alone", [](TArquivosConf& a) { a.SetSepararPorAno(true); }, "", "", "", "", "", "",
       "/2024"},
      {"model given", [](TArquivosConf& a) { a.SetSepararPorModelo(true); }, "", "", "", "NFe", "",
       "NFSe", "/NFe"},
      {"model from the owner", [](TArquivosConf& a) { a.SetSepararPorModelo(true); }, "", "", "",
       "", "", "NFSe", "/NFSe"},
      {"empty model leaves a slash", [](TArquivosConf& a) { a.SetSepararPorModelo(true); }, "", "",
       "", "", "", "", "/"},
      {"cnpj from the certificate", [](TArquivosConf& a) { a.SetSepararPorCNPJ(true); }, "", "", "",
       "", "11.222.333/0001-81", "", "/11222333000181"},
      {"no cnpj anywhere", [](TArquivosConf& a) { a.SetSepararPorCNPJ(true); }, "", "", "", "", "",
       "", ""},
      {"literal already at the end", [](TArquivosConf& a) { a.SetAdicionarLiteral(true); }, "/Lote",
       "Lote", "", "", "", "", "/Lote"},
      {"literal case-sensitive", [](TArquivosConf& a) { a.SetAdicionarLiteral(true); }, "/lote",
       "Lote", "", "", "", "", "/lote/Lote"},
      {"empty literal", [](TArquivosConf& a) { a.SetAdicionarLiteral(true); }, "", "", "", "", "",
       "", ""},
  };
  int n = 0;
  for (const auto& k : cases) {
    RecordingOwner owner;
    owner.cert_cnpj = k.owner_cnpj;
    owner.modelo = k.owner_modelo;
    auto c = TConfiguracoes::Criar(&owner);
    // The counter gives every case its own root, so folders created by one case cannot satisfy
    // another case's DirectoryExists check.
    const std::string root = PathJoin(base, std::to_string(n++));
    c->Arquivos().SetPathSalvar(root);
    k.flags(c->Arquivos());
    // A non-empty apath is placed below root, and for those cases the expected path has no
    // trailing slash. An empty apath with nothing added yields root plus a slash.
    const std::string apath = k.apath.empty() ? "" : root + k.apath;
    // When the case's CNPJ or model is empty, the owner's cert_cnpj or modelo fills in, and a
    // model given in the call wins over the owner's. A literal that already ends apath is not
    // appended again; the comparison is case-sensitive, so /lote still gets /Lote.
    const std::string got = c->Arquivos().GetPath(apath, k.literal, k.cnpj, data, k.modelo);
    const std::string expected =
        (k.apath.empty() && k.expected.empty()) ? root + "/" : root + k.expected;
    EXPECT_EQ(got, expected) << k.name;
    EXPECT_TRUE(DirectoryExists(got)) << k.name;
  }
}

// The first GetPath call fills OrdenacaoPath from the flags set at that moment. Later flag changes
// are ignored, so turning the CNPJ flag off still yields /123.
TEST(ConfiguracoesPath, ListFilledOnceThenItDecides) {
  const std::string base = TmpDir("list");
  const TDateTime data = TDateTime::EncodeDate(2024, 3, 5);
  auto c = TConfiguracoes::Criar();
  TArquivosConf& a = c->Arquivos();
  a.SetSepararPorCNPJ(true);
  EXPECT_EQ(a.GetPath(base, "", "123", data), base + "/123");
  a.SetSepararPorCNPJ(false);
  EXPECT_EQ(a.GetPath(base, "", "123", data), base + "/123");

  // Once the list is edited by hand, it alone decides: the literal appears although the literal
  // flag is off, and opNenhum adds no segment.
  a.OrdenacaoPath().Clear();
  a.OrdenacaoPath().Add().SetItem(TTagOrdenacaoPath::opLiteral);
  a.OrdenacaoPath().Add().SetItem(TTagOrdenacaoPath::opNenhum);
  a.OrdenacaoPath().Add().SetItem(TTagOrdenacaoPath::opCNPJ);
  EXPECT_EQ(a.GetPath(base, "Lit", "123", data), base + "/Lit/123");
}

// Leaving the date out makes GetPath use the current time, pinned here by FixedClock. The day flag
// brings the month, giving /2031/12/09.
TEST(ConfiguracoesPath, DateZeroIsToday) {
  const std::string base = TmpDir("today");
  testing::FixedClock clock(TDateTime::EncodeDateTime(2031, 12, 9, 10, 0));
  auto c = TConfiguracoes::Criar();
  c->Arquivos().SetSepararPorAno(true);
  c->Arquivos().SetSepararPorDia(true);
  EXPECT_EQ(c->Arquivos().GetPath(base, ""), base + "/2031/12/09");
}

// Without an owner, PathSalvar stays empty, so an empty apath leaves GetPath no folder to build,
// and it throws.
TEST(ConfiguracoesPath, EmptyPathIsAnError) {
  auto c = TConfiguracoes::Criar();
  EXPECT_THROW(c->Arquivos().GetPath("", ""), EVornDFeException);
}

// PathDownload defaults to PathSalvar with its slash. With the literal flag, GetPathDownload
// appends Down. SepararPorNome adds a folder made from the name with its accented letter, blanks,
// hyphen and dot dropped.
TEST(ConfiguracoesPath, DownloadFolders) {
  const std::string base = TmpDir("download");
  const TDateTime data = TDateTime::EncodeDate(2024, 3, 5);
  auto c = TConfiguracoes::Criar();
  TArquivosConf& a = c->Arquivos();
  a.SetPathSalvar(base);
  a.SetAdicionarLiteral(true);

  EXPECT_EQ(a.GetPathDownload("", "", data), base + "/Down");
  EXPECT_EQ(a.DownloadDFe().PathDownload(), base + "/");

  a.DownloadDFe().SetSepararPorNome(true);
  EXPECT_EQ(a.GetPathDownload("José da Silva-Ltda.", "", data), base + "/JosdaSilvaLtda/Down");

  // Event downloads go under Evento, in a subfolder named by TipoEventoParaTexto, and that folder
  // is created.
  const std::string evento = a.GetPathDownloadEvento(TpcnTpEvento::teCCe, "", "", data);
  EXPECT_EQ(evento, base + "/Evento/" + TipoEventoParaTexto(TpcnTpEvento::teCCe));
  EXPECT_TRUE(DirectoryExists(evento));
}

// The services file wins over the resource when it exists: its leading three bytes are dropped,
// and its line ends come back as CRLF. A missing file falls back to the resource, which is found
// despite the different letter case. A missing resource throws EResNotFound and leaves the
// previous two lines in Params.
TEST(ConfiguracoesParams, FromFileOrResource) {
  const std::string dir = TmpDir("params");
  const std::string arquivo = PathJoin(dir, "servicos.ini");
  WriteFileBytes(arquivo, "\xEF\xBB\xBF[NFSe_RJ_H]\nUsar=NFSe_SVAN_H\n");

  auto c = TConfiguracoes::Criar();
  c->WebServices().SetResourceName("SERVICOSDETESTE");
  c->Arquivos().SetIniServicos(arquivo);
  c->WebServices().LerParams();
  EXPECT_EQ(c->WebServices().Params().Text(), "[NFSe_RJ_H]\r\nUsar=NFSe_SVAN_H\r\n");

  c->Arquivos().SetIniServicos(PathJoin(dir, "nao_existe.ini"));
  c->WebServices().LerParams();
  EXPECT_EQ(c->WebServices().Params().Text(), "[NFSe_SP_P]\r\nUsar=NFSe_SVAN_P\r\n");

  c->WebServices().SetResourceName("SemRecurso");
  EXPECT_THROW(c->WebServices().LerParams(), EResNotFound);
  EXPECT_EQ(c->WebServices().Params().Count(), 2);
}

// LerParams on TConfiguracoes reads the named file directly. A missing file throws
// EVornDFeException with a message that ends in the path, and Params keeps the two lines read
// before.
TEST(ConfiguracoesParams, NamedFile) {
  const std::string dir = TmpDir("named");
  const std::string arquivo = PathJoin(dir, "params.ini");
  WriteFileBytes(arquivo, "[A]\r\nB=1\r\n");
  auto c = TConfiguracoes::Criar();
  c->LerParams(arquivo);
  EXPECT_EQ(c->WebServices().Params().Values("B"), "1");

  const std::string falta = PathJoin(dir, "falta.ini");
  try {
    c->LerParams(falta);
    FAIL() << "no error";
  } catch (const EVornDFeException& e) {
    EXPECT_EQ(e.Message(), "Arquivo de Parâmetro não encontrado: " + falta);
  }
  EXPECT_EQ(c->WebServices().Params().Count(), 2);
}

}  // namespace
}  // namespace vorn
