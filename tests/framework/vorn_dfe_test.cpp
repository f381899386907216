/*
 * Tests the TVornDFe component: how it raises and logs errors, how it saves files inside a set
 * folder, how it finds schema files and converts version texts, how it resolves service URLs
 * through redirected INI sections, how it keeps links to other components, and how it sends
 * e-mail. Each fixture builds a fresh component with TVornDFe::Criar and hooks OnGerarLog. The
 * hook records each log line and returns tratar_ as the "handled" flag, and that flag decides
 * whether a failure is raised or becomes a plain result. Lookups only see a folder or parameter
 * text after it has been set on the configuration, and for INI text only after CarregarIniParams.
 */
#include "framework/vorn_dfe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_util.h"
#include "platform/base/files.h"
#include "tests/platform/mail/servidor_smtp.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Deletes the folder under VORN_TEST_TMP and creates it again, so files left by an earlier run
// cannot change what a test finds. Returns the full path.
std::string PastaLimpa(const std::string& nome) {
  std::string p = std::string(VORN_TEST_TMP) + "/" + nome;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Catches what a call raises as EVornDFeException; empty when nothing.
template <class F>
std::string Erro(F&& f) {
  try {
    f();
  } catch (const EVornDFeException& e) {
    // Only EVornDFeException is turned into its message. Any other exception leaves the lambda and
    // fails the test.
    return e.Message();
  }
  return "";
}

class VornDFeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dfe_ = TVornDFe::Criar();
    // The hook does two jobs: it records each line and it tells the component whether the log took
    // care of the error. Tests set tratar_ to true to move from raised errors to silent failures.
    dfe_->OnGerarLog = [this](const std::string& linha, bool& tratado) {
      log_.push_back(linha);
      tratado = tratar_;
    };
  }
  std::unique_ptr<TVornDFe> dfe_;
  std::vector<std::string> log_;
  bool tratar_ = false;
};

TEST_F(VornDFeTest, GerarExceptionLogsAndRaisesUnlessHandled) {
  EVornDFeException inner("falha interna");
  EXPECT_EQ(Erro([&] { dfe_->GerarException("Erro ao salvar.", &inner); }),
            "Erro ao salvar.\r\nfalha interna");
  // The inner message follows the outer one after a CRLF. The log line is the raised text with
  // "ERRO: " in front.
  EXPECT_EQ(log_, std::vector<std::string>{"ERRO: Erro ao salvar.\r\nfalha interna"});

  tratar_ = true;
  // When the hook reports the error as handled, GerarException logs it and raises nothing.
  EXPECT_EQ(Erro([&] { dfe_->GerarException("Sem exceção"); }), "");
  EXPECT_EQ(log_.back(), "ERRO: Sem exceção");

  // With no hook there is nothing to handle the error, so it is raised again.
  dfe_->OnGerarLog = nullptr;
  EXPECT_EQ(Erro([&] { dfe_->GerarException("M"); }), "M");

  bool tratado = true;
  dfe_->OnGerarLog = [&](const std::string&, bool& t) { t = true; };
  // The hook would set the flag to true, yet an empty line leaves tratado false.
  dfe_->FazerLog("", tratado);
  EXPECT_FALSE(tratado);
}

TEST_F(VornDFeTest, GravarWritesInsideItsFolderOnly) {
  const std::string base = PastaLimpa("gravar");
  const std::string salvar = base + "/salvar";
  const std::string outra = base + "/outra";
  // Bare names with no aPath are resolved against PathSalvar, and the folder is created on demand.
  dfe_->Configuracoes().Arquivos().SetPathSalvar(salvar);
  const std::string decl = std::string(kDeclaracaoUTF8);
  struct Case {
    const char* name;
    std::string nome;
    std::string path;
    std::string conteudo;
    bool utf8;
    std::string arquivo;   // expected file, empty when refused
    std::string esperado;  // expected content, or the error's second line
  } cases[] = {
      {"bare name into PathSalvar, created", "a.xml", "", "<a/>", false, salvar + "/a.xml",
       decl + "<a/>"},
      {"bare name into aPath", "b.xml", outra, "<b/>", true, outra + "/b.xml", decl + "<b/>"},
      {"own absolute folder wins over aPath", base + "/abs/c.xml", outra, "<c/>", false,
       base + "/abs/c.xml", decl + "<c/>"},
      {"relative folder stays inside the base", "sub/d.xml", "", "<d/>", false,
       salvar + "/sub/d.xml", decl + "<d/>"},
      {"UTF-8 declared text kept, markers removed", "e.xml", "",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><e><-><->x</e>", true, salvar + "/e.xml",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><e>x</e>"},
      {"other declaration replaced, not doubled", "f.xml", "",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><f>ç</f>", true, salvar + "/f.xml",
       decl + "<f>ç</f>"},
      {"hostile characters sanitised", "g h$.xml", "", "<g/>", false, salvar + "/g_h_.xml",
       decl + "<g/>"},
      {"parent folder refused", "../x.xml", "", "<x/>", false, "",
       "Arquivo fora da pasta permitida: \"../x.xml\""},
      {"deep escape refused", "sub/../../../x.xml", outra, "<x/>", false, "",
       "Arquivo fora da pasta permitida: \"sub/../../../x.xml\""},
      {"no file name", "pasta/", "", "<x/>", false, "", "Nome de arquivo não informado"},
  };
  // The log is cleared for each row so that a refused row can expect exactly one log line.
  for (const auto& c : cases) {
    log_.clear();
    // When Gravar refuses, the exception skips the comparison inside the lambda, and only the
    // message is checked.
    std::string erro = Erro(
        [&] { EXPECT_EQ(dfe_->Gravar(c.nome, c.conteudo, c.path, c.utf8), TGravacao::gvGravado); });
    if (c.arquivo.empty()) {
      EXPECT_EQ(erro, "Erro ao salvar.\r\n" + c.esperado) << c.name;
      EXPECT_EQ(log_, std::vector<std::string>{"ERRO: Erro ao salvar.\r\n" + c.esperado}) << c.name;
    } else {
      EXPECT_EQ(erro, "") << c.name;
      ASSERT_TRUE(FileExists(c.arquivo)) << c.name;
      EXPECT_EQ(ReadFileBytes(c.arquivo), c.esperado) << c.name;
    }
  }
  // The refused escapes must not have written anything above the permitted folder.
  EXPECT_FALSE(FileExists(base + "/x.xml"));
  EXPECT_FALSE(FileExists(salvar + "/../x.xml"));

  // A handled failure is a false result; owner-only files get mode 0600.
  tratar_ = true;
  // With the failure handled, the same escape returns gvNaoGravado instead of raising.
  EXPECT_EQ(dfe_->Gravar("../x.xml", "<x/>"), TGravacao::gvNaoGravado);
  // The fifth argument asks for an owner-only file. The mode is masked with 0777 before comparing.
  ASSERT_EQ(dfe_->Gravar("segredo.xml", "<s/>", "", false, true), TGravacao::gvGravado);
  struct stat st {};
  ASSERT_EQ(stat((salvar + "/segredo.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(VornDFeTest, SchemaLookup) {
  const std::string pasta = PastaLimpa("schemas");
  // leia.txt and the Outro_ file sit beside the S files to show that other names and extensions
  // are skipped.
  for (const char* n : {"S_v1.00.xsd", "S_v2.01.xsd", "Outro_v9.00.xsd", "leia.txt"})
    WriteFileBytes(pasta + "/" + n, "<xs:schema/>");
  dfe_->Configuracoes().Arquivos().SetPathSchemas(pasta);
  struct Case {
    const char* name;
    std::string schema;
    double versao;
    std::string arquivo;
    double versao_final;
  } cases[] = {
      {"below the highest gives the lower file", "S", 2.00, "S_v1.00.xsd", 1.00},
      {"exact version", "S", 2.01, "S_v2.01.xsd", 2.01},
      {"above every version gives the highest", "S", 3, "S_v2.01.xsd", 2.01},
      {"below every version", "S", 0.50, "", 0},
      {"version 0 wants the bare name", "S", 0, "", 0},
      {"name compared without case", "s", 1.00, "S_v1.00.xsd", 1.00},
      {"prefix compared with case", "s", 1.50, "", 0},
      {"empty name leaves the version", "", 7, "", 7},
  };
  // The version goes in by reference and comes back as the version of the chosen file. The lookup
  // takes the highest version not above the one asked for. For example, asking 2.00 against 1.00
  // and 2.01 gives S_v1.00.xsd and 1.00. When nothing fits, the version becomes 0, and an empty
  // name leaves it unchanged.
  for (const auto& c : cases) {
    double v = c.versao;
    std::string r = dfe_->LocalizarArquivoSchema(c.schema, v);
    EXPECT_EQ(r, c.arquivo.empty() ? "" : pasta + "/" + c.arquivo) << c.name;
    EXPECT_DOUBLE_EQ(v, c.versao_final) << c.name;
  }

  // A new file is seen once the folder setting changes.
  WriteFileBytes(pasta + "/S.xsd", "<xs:schema/>");
  double v = 0;
  // Version 0 asks for the bare name, yet the newly written S.xsd is not found. The folder listing
  // from the earlier lookups is still in use because the setting has not changed.
  EXPECT_EQ(dfe_->LocalizarArquivoSchema("S", v), "");
  const std::string vazia = PastaLimpa("schemas_vazia");
  dfe_->Configuracoes().Arquivos().SetPathSchemas(vazia);
  // An empty folder is an error, and the message ends with the folder followed by a slash.
  EXPECT_EQ(Erro([&] { dfe_->LocalizarArquivoSchema("S", v); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia + "/");
  dfe_->Configuracoes().Arquivos().SetPathSchemas(pasta);
  // Setting the folder again rereads it, so version 0 now finds the bare S.xsd.
  EXPECT_EQ(dfe_->LocalizarArquivoSchema("S", v), pasta + "/S.xsd");
}

// The version text is everything after the first "_v", with a lower-case ".xsd" removed. Texts
// that are not plain numbers parse as 0, and a comma is accepted as the decimal sign. Numbers
// print with two decimals, and zero or negative numbers print as empty.
TEST(VornDFeVersoes, VersionTexts) {
  struct Case {
    const char* name;
    std::string arquivo;
    std::string versao_texto;
    double numero;
  } cases[] = {
      {"plain", "S_v1.00.xsd", "1.00", 1.00},
      {"no .xsd", "S_v2.01", "2.01", 2.01},
      {"first separator", "S_v1_v2.00.xsd", "1_v2.00", 0},
      {"upper-case extension not an end", "S_v3.00.XSD", "3.00.XSD", 0},
      {"no separator", "S.xsd", "", 0},
  };
  auto dfe = TVornDFe::Criar();
  // Example: "S_v1_v2.00.xsd" yields "1_v2.00", which is not a number and gives 0.
  for (const auto& c : cases) {
    EXPECT_EQ(dfe->ExtrairVersaoNomeSchema(c.arquivo), c.versao_texto) << c.name;
    EXPECT_DOUBLE_EQ(dfe->TextoParaNumeroVersao(c.versao_texto), c.numero) << c.name;
  }
  EXPECT_DOUBLE_EQ(dfe->TextoParaNumeroVersao("2,01"), 2.01);
  EXPECT_EQ(dfe->NumeroVersaoParaTexto(1), "1.00");
  EXPECT_EQ(dfe->NumeroVersaoParaTexto(2.01), "2.01");
  EXPECT_EQ(dfe->NumeroVersaoParaTexto(0), "");
  EXPECT_EQ(dfe->NumeroVersaoParaTexto(-1), "");
}

class ServicosTest : public VornDFeTest {
 protected:
  // Loads the given INI text as the services parameters; lookups read nothing new until
  // CarregarIniParams runs.
  void Usar(const std::string& ini) {
    dfe_->Configuracoes().WebServices().Params().SetText(ini);
    dfe_->CarregarIniParams(false);
  }
  // Resolves NFSeRecepcao for model NFSe in production. versao and url are in/out, and the return
  // is the raised message, or empty on success.
  std::string Resolver(const std::string& uf, double& versao, std::string& url,
                       std::string* servico = nullptr, std::string* action = nullptr) {
    std::string s, a;
    std::string erro = Erro([&] {
      dfe_->LerServicoDeParams("NFSe", uf, TpcnTipoAmbiente::taProducao, "NFSeRecepcao", versao,
                               url, s, a);
    });
    if (servico) *servico = s;
    if (action) *action = a;
    return erro;
  }
};

TEST_F(ServicosTest, BuiltInResourceRedirectsToEmptyAddresses) {
  // With the services INI file missing, the parameters come from the named resource, which the
  // error text then names as the file.
  dfe_->Configuracoes().WebServices().SetResourceName("VornNFSeServicos");
  dfe_->Configuracoes().Arquivos().SetIniServicos(VORN_TEST_TMP "/nao_existe.ini");
  double versao = 1.00;
  std::string url;
  // SP in production is redirected to NFSe_SVAN_P, which has no URL for this service.
  EXPECT_EQ(Resolver("SP", versao, url),
            "URL para o serviço \"NFSeRecepcao\" não encontrada na sessão \"NFSe_SVAN_P\" no "
            "arquivo \"VornNFSeServicos\"");
  TMemIniFile ini;
  ini.SetText(dfe_->Configuracoes().WebServices().Params().Text());
  // These counts fix the resource contents: the number of sections, the H-to-SVAN redirect and the
  // size of one section.
  EXPECT_EQ(ini.ReadSections().size(), 56u);
  EXPECT_EQ(ini.ReadString("NFSe_PR_H", "Usar", ""), "NFSe_SVAN_H");
  EXPECT_EQ(ini.ReadSection("NFSe_SVAN_H").size(), 9u);
}

TEST_F(ServicosTest, RedirectChainVersionsAndCycles) {
  // SP follows P, then PX, then p2, and section names match without case. RJ leads back to its own
  // start, MG points to a missing section, and BA only has another service.
  Usar(
      "[NFSe_SP_P]\r\nUsar=NFSe_SP_PX\r\n"
      "[NFSe_SP_PX]\r\nUsar=nfse_sp_p2\r\n"
      "[NFSe_SP_P2]\r\nNFSeRecepcao_1.00=http://v1\r\nNFSeRecepcao_2.00=http://v2\r\n"
      "NFSeRecepcao_0.00=http://v0\r\nNFSeRecepcao=http://sem\r\n"
      "WSDL=W\r\nSoapAction=A\r\n"
      "[W]\r\nNFSeRecepcao_1.50=wsdl15\r\n"
      "[A]\r\nNFSeRecepcao_1.00=acao1\r\n"
      "[NFSe_RJ_P]\r\nUsar=NFSe_RJ_PY\r\n[NFSe_RJ_PY]\r\nUsar=nfse_rj_p\r\n"
      "[NFSe_MG_P]\r\nUsar=NFSe_FALTA\r\n"
      "[NFSe_BA_P]\r\nNFSeConsLote_1.00=x\r\n"
      "[Chaves]\r\nNomeX_1.00=valor1\r\nNomeX_3.00=valor3\r\n");
  struct Case {
    const char* name;
    std::string uf;
    double versao;
    std::string url, servico, action, erro;
    double versao_final;
  } cases[] = {
      // A section whose name holds another (NFSe_SP_P in NFSe_SP_PX) is no cycle.
      {"exact version across two redirections", "SP", 2.00, "http://v2", "wsdl15", "acao1", "",
       1.00},
      // The three lookups share one version: the WSDL section has nothing up
      // to 1.00, falls back to the bare key, and leaves version 0 behind.
      {"highest version below the asked one", "SP", 1.80, "http://v1", "", "", "", 1.80},
      {"version 0 reads the bare key", "SP", 0, "http://sem", "", "", "", 0},
      {"cycle named by the section met twice", "RJ", 1, "", "", "",
       "Redirecionamento circular detectado: Sessão \"nfse_rj_p\" no arquivo \"VornServicos\"", 1},
      {"missing section", "MG", 1, "", "", "",
       "Sessão \"NFSe_FALTA\", não encontrada no arquivo \"VornServicos\"", 1},
      {"no URL and no redirection", "BA", 1, "", "", "",
       "URL para o serviço \"NFSeRecepcao\" não encontrada na sessão \"NFSe_BA_P\" no arquivo "
       "\"VornServicos\"",
       1},
      {"missing first section", "AC", 1, "", "", "",
       "Sessão \"NFSe_AC_P\", não encontrada no arquivo \"VornServicos\"", 1},
  };
  // The service and action come from the sections named by the WSDL and SoapAction keys. They use
  // the same versioned keys, and all three lookups share one version variable.
  for (const auto& c : cases) {
    double v = c.versao;
    std::string url, servico, action;
    EXPECT_EQ(Resolver(c.uf, v, url, &servico, &action), c.erro) << c.name;
    // When a row expects an error, the outputs are left unchecked.
    if (!c.erro.empty()) continue;
    EXPECT_EQ(url, c.url) << c.name;
    EXPECT_EQ(servico, c.servico) << c.name;
    EXPECT_EQ(action, c.action) << c.name;
    EXPECT_DOUBLE_EQ(v, c.versao_final) << c.name;
  }
  // Asking 2: the URL key 2.00 matches exactly, the WSDL section then settles on 1.50, and the
  // action section settles on 1.00. LerVersaoDeParams therefore reports 1.00.
  EXPECT_EQ(dfe_->LerURLDeParams("NFSe", "SP", TpcnTipoAmbiente::taProducao, "NFSeRecepcao", 2),
            "http://v2");
  EXPECT_DOUBLE_EQ(
      dfe_->LerVersaoDeParams("NFSe", "SP", TpcnTipoAmbiente::taProducao, "NFSeRecepcao", 2), 1.00);
  // Asking 1.8 returns 1.80, matching the second row of the table.
  EXPECT_DOUBLE_EQ(
      dfe_->LerVersaoDeParams("NFSe", "SP", TpcnTipoAmbiente::taProducao, "NFSeRecepcao", 1.8),
      1.80);
  // A key read straight from a section of the parameters.
  double versao = 2.50;
  std::string valor;
  // A single key read: the highest NomeX version not above 2.50 is 1.00, so the value is valor1
  // and the version is lowered to 1.00.
  dfe_->LerDeParams("Chaves", "NomeX", versao, valor);
  EXPECT_EQ(valor, "valor1");
  EXPECT_DOUBLE_EQ(versao, 1.00);
  // An empty model or an empty UF is refused before any section is read.
  EXPECT_EQ(Erro([&] { dfe_->LerVersaoDeParams("", "SP", TpcnTipoAmbiente::taProducao, "X", 1); }),
            "ModeloDFe não pode ser vazio");
  EXPECT_EQ(
      Erro([&] { dfe_->LerVersaoDeParams("NFSe", "", TpcnTipoAmbiente::taProducao, "X", 1); }),
      "UF não pode ser vazia");
}

// A component that names a schema file for its service: the schema's version
// wins over the one the services INI offers.
class ComSchema : public TVornDFe {
 public:
  // Built through Construir, so the override below takes part in the lookups.
  static std::unique_ptr<ComSchema> Criar() { return Construir<ComSchema>(); }
  std::string NomeServicoParaNomeSchema(const std::string& servico) override {
    // Only NFSeRecepcao names a schema. An empty schema name leaves the version alone, as the
    // schema lookup test shows.
    return servico == "NFSeRecepcao" ? "Recepcao" : "";
  }
};

TEST(VornDFeDescendente, SchemaVersionWins) {
  auto dfe = ComSchema::Criar();
  const std::string pasta = PastaLimpa("schemas_descendente");
  WriteFileBytes(pasta + "/Recepcao_v1.50.xsd", "<xs:schema/>");
  dfe->Configuracoes().Arquivos().SetPathSchemas(pasta);
  dfe->Configuracoes().WebServices().Params().SetText(
      "[NFSe_SP_P]\r\nNFSeRecepcao_1.00=http://v1\r\nNFSeRecepcao_2.00=http://v2\r\n");
  dfe->CarregarIniParams(false);
  double versao = 1.80;
  std::string url;
  dfe->LerServicoDeParams("NFSe", "SP", TpcnTipoAmbiente::taProducao, "NFSeRecepcao", versao, url);
  EXPECT_EQ(url, "http://v1");
  EXPECT_DOUBLE_EQ(versao, 1.50);
  // Asked 2, the schema version still wins and the result is 1.50.
  EXPECT_DOUBLE_EQ(
      dfe->LerVersaoDeParams("NFSe", "SP", TpcnTipoAmbiente::taProducao, "NFSeRecepcao", 2), 1.50);
}

TEST_F(VornDFeTest, MailAndIntegratorLinksFollowTheirComponents) {
  struct Integrador : TVornIntegrador {
    std::string Enviar(bool) override { return {}; }
  };
  auto mail = std::make_unique<TVornMail>();
  auto integrador = std::make_unique<Integrador>();
  dfe_->SetMAIL(mail.get());
  dfe_->SetIntegrador(integrador.get());
  // Destroying the linked mail component clears the link. The integrator link stays until its own
  // component goes.
  mail.reset();
  EXPECT_EQ(dfe_->MAIL(), nullptr);
  EXPECT_EQ(dfe_->Integrador(), integrador.get());
  integrador.reset();
  EXPECT_EQ(dfe_->Integrador(), nullptr);

  // The removal notice is judged by class: any mail component clears it.
  TVornMail ligado, outro;
  dfe_->SetMAIL(&ligado);
  // The removal notice names a different mail object, yet the link is still cleared.
  dfe_->Notification(&outro, TOperation::opRemove);
  EXPECT_EQ(dfe_->MAIL(), nullptr);

  // The component going first leaves no dangling registration behind.
  dfe_->SetMAIL(&ligado);
  // The mail component outlives the DFe here, so its later destruction must not reach the
  // destroyed component.
  dfe_.reset();
}

TEST_F(VornDFeTest, EnviarEmailThroughTheLinkedMailComponent) {
  // Sending needs a linked mail component.
  EXPECT_EQ(Erro([&] { dfe_->EnviarEmail("a@b.c", "x"); }), "Componente VornMail não associado");

  testing::ServidorSmtp servidor(VORN_TEST_TMP "/dfe_smtp");
  TVornMail mail;
  mail.Host = "127.0.0.1";
  mail.Port = servidor.Porta();
  mail.From = "emissor@exemplo.com.br";
  mail.AddAddress("antigo@exemplo.com.br");  // cleared by EnviarEmail
  dfe_->SetMAIL(&mail);
  TStringList mensagem, cc, anexos;
  mensagem.SetText("<b>Nota</b> emitida");
  cc.SetText("copia@exemplo.com.br");
  const std::string arquivo = VORN_TEST_TMP "/dfe_anexo.pdf";
  WriteFileBytes(arquivo, "%PDF-1.4");
  anexos.SetText(arquivo);
  std::istringstream xml("<NFSe/>");
  // The XML stream is attached under the given name, and the body, copy list and file list are
  // taken from the string lists.
  dfe_->EnviarEmail("cliente@exemplo.com.br", "NFS-e", &mensagem, &cc, &anexos, &xml, "nota.xml");

  auto m = servidor.Mensagem(1);
  using testing::Valores;
  EXPECT_EQ(Valores(m, "rcpt"),
            (std::vector<std::string>{"cliente@exemplo.com.br", "copia@exemplo.com.br"}));
  EXPECT_EQ(Valores(m, "subject"), std::vector<std::string>{"NFS-e"});
  // The body gets a CRLF from the string list. The XML attachment comes before the file
  // attachment, and the file keeps only its base name.
  EXPECT_EQ(Valores(m, "part"),
            (std::vector<std::string>{
                "text/plain|||" + EncodeBase64("<b>Nota</b> emitida\r\n"),
                "application/octet-stream|attachment|nota.xml|" + EncodeBase64("<NFSe/>"),
                "application/octet-stream|attachment|dfe_anexo.pdf|" + EncodeBase64("%PDF-1.4"),
            }));
  // The alternate body is the message with its tags stripped.
  EXPECT_EQ(mail.AltBody.Text(), "Nota emitida\r\n");
}

}  // namespace
}  // namespace vorn
