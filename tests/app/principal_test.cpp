#include "app/principal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/configuracao_programa.h"
#include "app/dtm_bd.h"
#include "app/lote_disparos.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_ssl.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/enum_ordinal.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/mail/vorn_mail.h"
#include "tests/app/pasta_programa_teste.h"
#include "tests/support/cert_kit.h"
#include "tests/support/firebird_test.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/pfx_trabalhoso.h"
#include "tests/support/scoped_globals.h"
#include "tests/support/sem_contorno_permissoes.h"

namespace vorn {
namespace {

namespace fb = platform::firebird;

class PrincipalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PastaProgramaTeste p = test::CriarPastaProgramaTeste();
    dbs_ = p.dbs;
    pasta_ = p.pasta;
    campos_ = p.campos;
  }
  void TearDown() override { SetProgramFileName(""); }
  void Escritorio(const std::string& cidade, const std::string& uf) {
    fb::Connection c;
    c.Open(test::TestParams(dbs_.escritorio));
    c.Execute("update ESCRITORIO set CIDADE = ?, UF = ?", {cidade, uf});
  }
  // Writes the settings and starts as the program does.
  void Iniciar() {
    const ArquivoConfiguracao arquivo(pasta_ + "vorn-nfse.ini", pasta_ + "vorn-nfse.chave");
    arquivo.gravaIni(campos_);
    dtm_ = std::make_unique<TdtmBD>(pasta_, CredenciaisBD{"SYSDBA", "teste"});
    dtm_->DataModuleCreate();
    principal_ = std::make_unique<TPrincipal>(*dtm_, pasta_,
                                              [this](const std::string& m) { log_.push_back(m); });
    principal_->FormCreate(arquivo);
  }
  TConfiguracoesNFSe& Cfg() { return principal_->VornNFSe1().Configuracoes(); }
  // Started afresh on the clock `relogio` set a minute before a new year,
  // its invoices saved below `salvos` (removed first), its start's checks
  // passed.
  void IniciarNoFimDoAno(const std::string& salvos, std::optional<testing::FixedClock>& relogio) {
    std::filesystem::remove_all(salvos);
    campos_.edtPathLogs = salvos;
    relogio.reset();
    relogio.emplace(TDateTime::EncodeDateTime(2026, 12, 31, 23, 59));
    Iniciar();
    principal_->DefinirEsperaEstavel(std::chrono::milliseconds(0));
    ASSERT_EQ(principal_->VerificarInicio(), "");
  }

  test::TestDatabases dbs_;
  std::string pasta_;
  CamposConfiguracao campos_;
  std::unique_ptr<TdtmBD> dtm_;
  std::unique_ptr<TPrincipal> principal_;
  std::vector<std::string> log_;
};

TEST_F(PrincipalTest, SettingsReachTheComponents) {
  Escritorio("RIBEIRAO PRETO", "XX");
  campos_.edtCaminho = "/certificados/empresa.pfx";
  campos_.edtSenha = "senha-ção";
  campos_.edtNumSerie = "ab 12 cd";
  campos_.edtArquivoCA = "/certificados/ac.pem";
  campos_.edtSchemas = pasta_ + "Schemas";
  campos_.edtArqINI = pasta_;
  campos_.edtSenhaWeb = "web-senha";
  campos_.edtUserWeb = "web-user";
  campos_.edtFraseSecWeb = "frase";
  campos_.chkSalvarSOAP = true;
  campos_.rgTipoAmb = 1;
  campos_.chkVisualizar = true;
  campos_.edtProxyHost = "proxy.local";
  campos_.edtProxyPorta = "3128";
  campos_.edtProxyUser = "pu";
  campos_.edtProxySenha = "pp";
  campos_.seTimeOut = 20000;
  campos_.cbSSLLib = 1;
  campos_.cbCryptLib = 1;
  campos_.cbHttpLib = 3;
  campos_.cbXmlSignLib = 9;  // outside its list: keeps the component's value
  campos_.cbSSLType = 5;
  campos_.edtSmtpHost = "smtp.local";
  campos_.edtSmtpPort = "587";
  campos_.edtSmtpUser = "su";
  campos_.edtSmtpPass = "sp";
  campos_.edtEmailRemetente = "nfse@exemplo.com.br";
  campos_.cbEmailTLS = true;
  Iniciar();

  auto& g = Cfg().Geral();
  auto& ws = Cfg().WebServices();
  auto& arq = Cfg().Arquivos();
  auto& cert = Cfg().Certificados();
  TVornMail& mail = principal_->VornMail1();
  TDFeSSL& ssl = principal_->VornNFSe1().SSL();
  struct Case {
    const char* propriedade;
    std::string valor;
    std::string esperado;
  };
  const auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  const auto n = [](long long v) { return std::to_string(v); };
  const Case cases[] = {
      {"Certificados.ArquivoPFX", cert.ArquivoPFX(), "/certificados/empresa.pfx"},
      {"Certificados.Senha", cert.Senha(), "senha-ção"},
      {"Certificados.NumeroSerie", cert.NumeroSerie(), "AB12CD"},
      {"Certificados.VerificarValidade", b(cert.VerificarValidade()), "false"},
      {"SSL.ArquivoCA", ssl.ArquivoCA(), "/certificados/ac.pem"},
      {"SSL.SSLType", n(Ordinal(ssl.SSLType())), "5"},
      {"Arquivos.AdicionarLiteral", b(arq.AdicionarLiteral()), "true"},
      {"Arquivos.EmissaoPathNFSe", b(arq.EmissaoPathNFSe()), "true"},
      {"Arquivos.SepararPorMes", b(arq.SepararPorMes()), "true"},
      {"Arquivos.SepararPorCNPJ", b(arq.SepararPorCNPJ()), "false"},
      {"Arquivos.NomeLongoNFSe", b(arq.NomeLongoNFSe()), "true"},
      {"Arquivos.Salvar", b(arq.Salvar()), "true"},
      {"Arquivos.PathGer", arq.PathGer(), pasta_ + "Docs"},
      {"Arquivos.PathCan is PathSalvar", arq.PathCan() + "/", arq.PathSalvar()},
      {"Arquivos.PathSalvar is the month's folder",
       b(arq.PathSalvar().rfind(pasta_ + "Docs", 0) == 0), "true"},
      {"Geral.Salvar", b(g.Salvar()), "true"},
      {"Geral.PathIniCidades", g.PathIniCidades(), pasta_},
      {"Geral.PathIniProvedor", g.PathIniProvedor(), pasta_},
      {"Geral.CodigoMunicipio", n(g.CodigoMunicipio()), "9999901"},
      {"Geral.SenhaWeb", g.SenhaWeb(), "web-senha"},
      {"Geral.UserWeb", g.UserWeb(), "web-user"},
      {"Geral.Emitente.CNPJ", g.Emitente().CNPJ, "11.222.333/0001-81"},
      {"Geral.Emitente.InscMun", g.Emitente().InscMun, "5544332"},
      {"Geral.Emitente.RazSocial", g.Emitente().RazSocial, "Contabilidade Exemplo Ltda"},
      {"Geral.Emitente.WebUser", g.Emitente().WebUser, "web-user"},
      {"Geral.Emitente.WebSenha", g.Emitente().WebSenha, "web-senha"},
      {"Geral.Emitente.WebFraseSecr", g.Emitente().WebFraseSecr, "frase"},
      {"Geral.SSLLib", n(Ordinal(g.SSLLib())), n(Ordinal(TSSLLib::libOpenSSL))},
      {"Geral.SSLCryptLib", n(Ordinal(g.SSLCryptLib())), n(Ordinal(TSSLCryptLib::cryOpenSSL))},
      {"Geral.SSLHttpLib", n(Ordinal(g.SSLHttpLib())), n(Ordinal(TSSLHttpLib::httpOpenSSL))},
      {"Geral.SSLXmlSignLib kept", n(Ordinal(g.SSLXmlSignLib())),
       n(Ordinal(TSSLXmlSignLib::xsXmlSec))},
      {"Geral.FormatoAlerta", g.FormatoAlerta(),
       "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."},
      {"Geral.ConsultaLoteAposEnvio", b(g.ConsultaLoteAposEnvio()), "true"},
      {"Geral.xProvedor", g.xProvedor(), "CIGA"},
      {"WebServices.Salvar", b(ws.Salvar()), "true"},
      {"WebServices.Ambiente (index 1)", n(ws.AmbienteCodigo()), "2"},
      {"WebServices.Visualizar", b(ws.Visualizar()), "true"},
      {"WebServices.ProxyHost", ws.ProxyHost(), "proxy.local"},
      {"WebServices.ProxyPort", ws.ProxyPort(), "3128"},
      {"WebServices.ProxyUser", ws.ProxyUser(), "pu"},
      {"WebServices.ProxyPass", ws.ProxyPass(), "pp"},
      {"WebServices.UF (unknown keeps SP)", ws.UF(), "SP"},
      {"WebServices.TimeOut", n(ws.TimeOut()), "20000"},
      {"WebServices.AguardarConsultaRet", n(ws.AguardarConsultaRet()), "2000"},
      {"WebServices.Tentativas", n(ws.Tentativas()), "10"},
      {"WebServices.IntervaloTentativas", n(ws.IntervaloTentativas()), "3000"},
      {"WebServices.QuebradeLinha", ws.QuebradeLinha(), "|"},
      {"MAIL linked", b(principal_->VornNFSe1().MAIL() == &mail), "true"},
      {"mail.Host", mail.Host, "smtp.local"},
      {"mail.Port", n(mail.Port), "587"},
      {"mail.Username", mail.Username, "su"},
      {"mail.Password", mail.Password, "sp"},
      {"mail.From", mail.From, "nfse@exemplo.com.br"},
      {"mail.FromName", mail.FromName, "Contabilidade Exemplo Ltda"},
      {"mail.SetTLS", b(mail.SetTLS), "true"},
      {"mail.SetSSL", b(mail.SetSSL), "false"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.valor, k.esperado) << k.propriedade;

  for (const char* p :
       {"XML", "XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
    EXPECT_TRUE(DirectoryExists(pasta_ + p)) << p;
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Provedor carregado: CIGA",
                      "Datas das notas no fuso horário do município: America/Sao_Paulo"}));
}

TEST_F(PrincipalTest, TwoOfficesGetTheirMunicipalityWhateverTheSettingsSay) {
  struct Case {
    const char* cidade;
    const char* uf;
    int32_t codigo;
    const char* schemas;
    const char* provedor;
    int entrada;
  };
  const Case cases[] = {{"mirassol", "SP", 3530300, "Pronim", "CIGA", 1},
                        {"Curitiba", "PR", 4106902, "ISSCuritiba", "Belford", 0}};
  for (const Case& k : cases) {
    Escritorio(k.cidade, k.uf);
    Iniciar();
    EXPECT_EQ(Cfg().Geral().CodigoMunicipio(), k.codigo) << k.cidade;
    EXPECT_EQ(Cfg().Arquivos().PathSchemas(), pasta_ + k.schemas + "/") << k.cidade;
    EXPECT_EQ(Cfg().Geral().xProvedor(), k.provedor) << k.cidade;
    EXPECT_EQ(Cfg().WebServices().UF(), k.uf) << k.cidade;
    // The list comes from the program's folder; Cidade Teste Um sorts first.
    ASSERT_EQ(principal_->cidades.size(), 3u);
    EXPECT_EQ(principal_->cidade_selecionada, k.entrada + 1) << k.cidade;
    principal_.reset();
    dtm_.reset();
  }
}

// Each application of the settings (a save in the window) gives the folders
// the first gives for its month: never one below the month an earlier one
// saved into. What the checks are given is where the component saves: an
// invoice goes into the folder of its month, its exchanges too, whatever
// month the settings were applied in.
TEST_F(PrincipalTest, ApplyingTheSettingsAgainSavesIntoTheSameFolders) {
  const std::string mes = FormatDateTime("yyyymm", Now());
  const std::string outra = pasta_ + "salvos-do-escritorio";
  struct Case {
    const char* nome;
    std::string path_salvar;  // the settings' "PathSalvar"
    std::string hoje;         // where the run saves once they are applied
    std::string pasta;        // where it saves an invoice of March 2026
    std::string meses;        // where each month's folder is made
    std::string notas;        // where an invoice of March 2026 is saved
  };
  const Case cases[] = {
      {"default", "", pasta_ + "Docs/" + mes + "/NFSe", pasta_ + "Docs/202603/NFSe",
       pasta_ + "Docs/202603/NFSe", pasta_ + "Docs/202603/NFSe/202603/NFSe/Notas"},
      {"a folder of the office", outra, outra + "/" + mes + "/NFSe", outra + "/202603/NFSe", outra,
       outra + "/202603/NFSe/Notas"},
  };
  const TDateTime emissao = TDateTime::EncodeDate(2026, 3, 5);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    campos_.edtPathLogs = k.path_salvar;
    Iniciar();
    auto& arq = Cfg().Arquivos();
    const auto verificar = [&] {
      const PastasDosSalvos salvos = principal_->Salvos(emissao);
      EXPECT_EQ(salvos.aplicacao, k.pasta);
      EXPECT_EQ(salvos.meses, k.meses);
      EXPECT_EQ(salvos.mes + "/Notas", k.notas);
      EXPECT_EQ(ExcludeTrailingSlash(arq.GetPathNFSe(emissao)), k.notas);
      EXPECT_EQ(ExcludeTrailingSlash(arq.PathSalvar()), k.pasta);
      EXPECT_EQ(ExcludeTrailingSlash(arq.PathCan()), k.pasta);
    };
    verificar();
    for (int vez = 0; vez < 2; ++vez) {
      principal_->aplicaConfiguracao();
      EXPECT_EQ(ExcludeTrailingSlash(arq.PathSalvar()), k.hoje);
      EXPECT_EQ(ExcludeTrailingSlash(arq.PathCan()), k.hoje);
      verificar();
    }
    principal_.reset();
    dtm_.reset();
  }
}

// The save folder is recorded as its checks find it (with the month's folder
// the run keeps there), in the form the settings give it ("//" in it): one
// that is then a folder back empty makes nothing there. Settings that name
// another folder drop that record at once, and the new folder is recorded
// at its checks.
TEST_F(PrincipalTest, SaveFolderNamedAnewIsRecordedAnew) {
  const std::string a = pasta_ + "salvos-a", b = pasta_ + "salvos-b";
  // The folder taken away and an empty one in its place; `feito` whether a
  // folder could be made in it then. Put back after.
  // It cannot be told from a share back before its volume: what the run
  // waits for is said.
  const std::string mes = FormatDateTime("yyyymm", Now());
  const auto vazia_no_lugar = [&mes](const std::string& pasta, bool feito) {
    ASSERT_EQ(rename(pasta.c_str(), (pasta + ".fora").c_str()), 0);
    ASSERT_EQ(mkdir(pasta.c_str(), 0755), 0);
    std::string por_que;
    EXPECT_EQ(ForceDirectories(PathJoin(pasta, "202603/NFSe"), por_que), feito) << pasta;
    if (!feito) {
      EXPECT_EQ(por_que, "a pasta " + pasta +
                             " está vazia, como fica um compartilhamento que responde antes do "
                             "seu volume, e o programa espera que a pasta " +
                             pasta + "/" + mes + "/NFSe esteja nela: se a pasta " + pasta +
                             " foi esvaziada de propósito, crie essa pasta ou reinicie o programa");
    }
    std::filesystem::remove_all(pasta);
    ASSERT_EQ(rename((pasta + ".fora").c_str(), pasta.c_str()), 0);
  };
  campos_.edtPathLogs = pasta_ + "/salvos-a//";
  Iniciar();
  ASSERT_EQ(principal_->VerificarInicio(), "");
  vazia_no_lugar(a, false);

  principal_->campos.edtPathLogs = b;
  principal_->aplicaConfiguracao();
  vazia_no_lugar(a, true);
  ASSERT_EQ(principal_->VerificarInicio(), "");
  vazia_no_lugar(b, false);
  vazia_no_lugar(a, true);
}

// A run that goes on into a new month, or whose settings are applied again
// (a save in the window), checks, before it claims a trigger, the folders
// its invoices of that month go to: while "PathSalvar" cannot take the new
// month's folder, or that folder, already there, cannot be changed, nothing
// is claimed and why is said once; the trigger waits, and goes once the
// folder is set right. An old year made read only never holds the run.
TEST_F(PrincipalTest, NewMonthIsCheckedBeforeAClaim) {
  const std::string salvos = pasta_ + "salvos";
  struct Case {
    const char* nome;
    bool aplicar_de_novo;         // in the same month, else the clock enters January
    const char* somente_leitura;  // below "PathSalvar", made 0555 once the run started
    std::string erro;             // empty: the trigger goes at once
  };
  const Case cases[] = {
      {"PathSalvar read only", false, "",
       "A pasta dos XML salvos " + salvos +
           "/202701/NFSe não existe e não pode ser criada pelo programa em " + salvos +
           " (Permission denied), e o XML de nenhuma nota emitida pode ser salvo, e a nota "
           "autorizada fica sem registro: dê ao usuário do programa permissão para criar pastas "
           "em " +
           salvos},
      {"the new month's folder read only", false, "202701/NFSe",
       "A pasta dos XML salvos " + salvos +
           "/202701/NFSe não pode ser alterada pelo programa (Permission denied), e o XML de "
           "nenhuma nota emitida pode ser salvo, e a nota autorizada fica sem registro: dê ao "
           "usuário do programa permissão para criar e excluir arquivos nela"},
      {"an old year read only", false, "201901/NFSe", ""},
      {"settings applied again, a folder in the month's read only", true, "202612/NFSe/Notas",
       "A pasta dos XML salvos " + salvos +
           "/202612/NFSe/Notas não pode ser alterada pelo programa (Permission denied), e o XML "
           "de nenhuma nota emitida pode ser salvo, e a nota autorizada fica sem registro: dê "
           "ao usuário do programa permissão para criar e excluir arquivos nela"},
  };
  const std::string seguem = "As pastas dos XML salvos podem ser usadas: os disparos seguem";
  std::optional<testing::FixedClock> relogio;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    ASSERT_NO_FATAL_FAILURE(IniciarNoFimDoAno(salvos, relogio));
    const std::string pasta = PathJoin(salvos, k.somente_leitura);
    ForceDirectories(pasta);
    ASSERT_EQ(chmod(pasta.c_str(), 0555), 0);
    if (k.aplicar_de_novo) {
      principal_->aplicaConfiguracao();
    } else {
      relogio.reset();
      relogio.emplace(TDateTime::EncodeDateTime(2027, 1, 1, 0, 0, 30));
    }
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    int envios = 0;
    OperacoesNFSe ops;
    ops.Enviar = [&](const std::string&, bool) { ++envios; };
    ops.CancelarNFSe = [](const std::string&, const std::string&, const std::string&,
                          const std::string&) {};
    const auto passe = [&] {
      const test::SemContornoDePermissoes sem;
      return ProcessarDisparos(principal_->Lote(ops));
    };
    if (k.erro.empty()) {
      EXPECT_EQ(passe(), 1);
      EXPECT_EQ(envios, 1);
    } else {
      for (int vez = 0; vez < 3; ++vez) EXPECT_EQ(passe(), 0);
      EXPECT_EQ(envios, 0);
      EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
      EXPECT_EQ(principal_->SalvosRecusados(), k.erro);
      EXPECT_EQ(std::count(log_.begin(), log_.end(), k.erro + "; os disparos esperam na pasta"), 1);
      ASSERT_EQ(chmod(pasta.c_str(), 0755), 0);
      EXPECT_EQ(passe(), 1);
      EXPECT_EQ(envios, 1);
      EXPECT_EQ(principal_->SalvosRecusados(), "");
    }
    EXPECT_EQ(std::count(log_.begin(), log_.end(), seguem), k.erro.empty() ? 0 : 1);
    EXPECT_FALSE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    chmod(pasta.c_str(), 0755);
    log_.clear();
    principal_.reset();
    dtm_.reset();
  }
}

// A stop while a pass checks the folders of a new month (a slow share) ends
// the check there: the pass claims nothing and says nothing of the folders,
// and the month stays unchecked, refused as it was; the next pass checks it
// again, and finds the folder at its end that refuses. The office's folders
// in the month are never looked at.
TEST_F(PrincipalTest, AStopEndsTheCheckOfANewMonth) {
  const std::string salvos = pasta_ + "salvos";
  const std::string mes = salvos + "/202701/NFSe";
  const std::string recusada = mes + "/Recibos";  // the check's last
  const std::string erro = "A pasta dos XML salvos " + recusada +
                           " não pode ser alterada pelo programa (Permission denied), e o XML "
                           "de nenhuma nota emitida pode ser salvo, e a nota autorizada fica "
                           "sem registro: dê ao usuário do programa permissão para criar e "
                           "excluir arquivos nela";
  const std::string esperam = erro + "; os disparos esperam na pasta";
  const std::string seguem = "As pastas dos XML salvos podem ser usadas: os disparos seguem";
  struct Case {
    const char* nome;
    bool recusada_antes;  // a pass found the refusal before the stop
  };
  const Case cases[] = {{"first look at the month", false}, {"while the month refuses", true}};
  std::optional<testing::FixedClock> relogio;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    ASSERT_NO_FATAL_FAILURE(IniciarNoFimDoAno(salvos, relogio));
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(ForceDirectories(mes + "/" + std::to_string(1000 + i)));
    }
    ASSERT_TRUE(ForceDirectories(recusada));
    ASSERT_EQ(chmod(recusada.c_str(), 0555), 0);
    relogio.reset();
    relogio.emplace(TDateTime::EncodeDateTime(2027, 1, 1, 0, 0, 30));
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    int envios = 0;
    OperacoesNFSe ops;
    ops.Enviar = [&](const std::string&, bool) { ++envios; };
    ops.CancelarNFSe = [](const std::string&, const std::string&, const std::string&,
                          const std::string&) {};
    const auto passe = [&](const std::function<bool()>& continuar) {
      const test::SemContornoDePermissoes sem;
      return ProcessarDisparos(principal_->Lote(ops), continuar);
    };
    if (k.recusada_antes) {
      EXPECT_EQ(passe({}), 0);
    }
    // Stopped once the check has looked at its first folder.
    int perguntas = 0;
    EXPECT_EQ(passe([&] { return perguntas++ == 0; }), 0);
    EXPECT_GT(perguntas, 1);
    EXPECT_EQ(envios, 0);
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    EXPECT_EQ(principal_->SalvosRecusados(), k.recusada_antes ? erro : "");
    EXPECT_EQ(std::count(log_.begin(), log_.end(), esperam), k.recusada_antes ? 1 : 0);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), seguem), 0);

    EXPECT_EQ(passe({}), 0);
    EXPECT_EQ(principal_->SalvosRecusados(), erro);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), esperam), 1);
    ASSERT_EQ(chmod(recusada.c_str(), 0755), 0);
    EXPECT_EQ(passe({}), 1);
    EXPECT_EQ(envios, 1);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), seguem), 1);
    log_.clear();
    principal_.reset();
    dtm_.reset();
  }
}

// A municipality the settings do not name is said with the settings file
// and its key, before the provider is loaded and any folder made; an office
// of a city whose municipality is fixed needs none there.
TEST_F(PrincipalTest, EmptyCodeFailsTheProviderLoadAndCreatesNoFolders) {
  struct Case {
    const char* nome;
    const char* codigo;
    const char* cidade;  // the office's
    std::string erro;    // empty: it starts
  };
  const std::string falta =
      "O arquivo de configuração " + pasta_ +
      "vorn-nfse.ini não tem o que o programa precisa para emitir as notas, e nenhum disparo é "
      "tomado: o município do escritório não foi informado (\"CodCidade\" da seção "
      "\"Emitente\" ";
  const std::string fazer =
      "). Para emitir, com o programa parado, escreva no arquivo de configuração: na seção "
      "\"Emitente\", CodCidade= com o código IBGE de sete dígitos do município do escritório, o "
      "da sua seção em Cidades.ini (o campo \"Cód. Cidade\" fica na página \"Emitente\", que a "
      "janela não mostra); e inicie o programa de novo";
  const Case cases[] = {
      {"empty", "", "RIBEIRAO PRETO", falta + "está vazio" + fazer},
      {"blanks", "   ", "RIBEIRAO PRETO", falta + "está vazio" + fazer},
      {"a name", "Ribeirao Preto", "RIBEIRAO PRETO", falta + "não é um código" + fazer},
      {"zero", "0", "RIBEIRAO PRETO", falta + "não é um código" + fazer},
      {"negative", "-3530300", "RIBEIRAO PRETO", falta + "não é um código" + fazer},
      {"empty, an office of Mirassol", "", "Mirassol", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(pasta_ + "XML");
    Escritorio(k.cidade, "SP");
    campos_.edtCodCidade = k.codigo;
    std::string erro;
    try {
      Iniciar();
    } catch (const Exception& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro, k.erro);
    EXPECT_EQ(DirectoryExists(pasta_ + "XML"), k.erro.empty());
    const bool carregado = std::any_of(log_.begin(), log_.end(), [](const std::string& l) {
      return l.starts_with("Provedor carregado");
    });
    EXPECT_EQ(carregado, k.erro.empty());
    principal_.reset();
    dtm_.reset();
    log_.clear();
  }
}

// A provider no note can go out through is named at the start with what is
// missing: its layout has no writer, the program has no send for it, it
// asks for the municipality's access key, which no setting fills, or for a
// web credential the settings file leaves blank, named with its file,
// section and key. Nothing is made and no trigger is taken.
TEST_F(PrincipalTest, AProviderTheProgramCannotIssueForRefusesTheStart) {
  struct Case {
    const char* provedor;
    std::vector<std::string> porque;  // empty: it starts
    // [WebService] UserWeb, SenhaWeb and FraseSecWeb.
    std::array<const char*, 3> credenciais = {"", "", ""};
  };
  const std::string ini = pasta_ + "vorn-nfse.ini";
  const auto sem = [&ini](const std::string& aspas, const std::string& linhas) {
    return "o provedor exige em cada envio " + aspas +
           " da seção \"WebService\", que o arquivo de configuração " + ini +
           " deixa em branco; com o programa parado, escreva nessa seção " + linhas +
           " com o que a prefeitura deu ao escritório e inicie o programa de novo";
  };
  const char* kSemEscritor = "o programa não escreve o RPS do leiaute desse provedor";
  const char* kSemChave =
      "o provedor exige a chave de acesso que a prefeitura dá ao emitente "
      "(Configuracoes.Geral.Emitente.WebChaveAcesso), e nenhuma configuração do programa a "
      "informa";
  const Case cases[] = {
      {"Agili", {kSemChave}},
      {"Agiliv2", {kSemChave}},
      {"Governa", {kSemChave}},
      {"EgoverneISS", {kSemChave}},
      {"CTA", {kSemChave}},
      {"iiBrasilv2", {kSemChave}},
      {"Giap", {kSemEscritor, kSemChave}},
      {"SigIss", {kSemEscritor}},
      {"Elotech", {kSemEscritor}},
      {"Betim", {kSemEscritor}},
      {"CIGA", {}},
      {"Belford", {}},
      {"Sigep",
       {"o programa não envia o lote desse provedor (A requisição [Enviar Lote] do provedor "
        "Sigep não é suportada: o RPS deste provedor não pode ser montado)"}},
      {"ISSDigital", {sem("\"FraseSecWeb\"", "FraseSecWeb=")}, {"u", "s", "  "}},
      {"ISSDigital", {}, {"", "s", "frase"}},
      {"EL", {sem("\"SenhaWeb\"", "SenhaWeb=")}, {"u", "", ""}},
      {"EL", {sem("\"UserWeb\"", "UserWeb=")}, {"", "s", ""}},
      {"EL", {}, {"u", "s", ""}},
      {"IPM", {sem("\"UserWeb\" e \"SenhaWeb\"", "UserWeb= e SenhaWeb=")}},
      {"IPM", {}, {"u", "s", ""}},
      {"CONAM", {sem("\"UserWeb\" e \"SenhaWeb\"", "UserWeb= e SenhaWeb=")}},
      {"CONAM", {sem("\"UserWeb\"", "UserWeb=")}, {"", "s", ""}},
      {"CONAM", {}, {"u", "s", ""}},
  };
  std::string cidades = test::kCidadesTeste;
  for (const Case& k : cases) {
    if (FileExists(pasta_ + k.provedor + ".ini")) continue;
    WriteFileBytes(pasta_ + k.provedor + ".ini", ReadFileBytes(pasta_ + "CIGA.ini"));
  }
  int codigo = 9999910;
  for (const Case& k : cases)
    cidades += "[" + std::to_string(codigo++) + "]\r\nNome=Cidade de " + k.provedor +
               "\r\nUF=SP\r\nProvedor=" + k.provedor +
               "\r\nNomeURL_H=127.0.0.1:8443\r\nNomeURL_P=127.0.0.1:8443\r\n";
  WriteFileBytes(pasta_ + "Cidades.ini", cidades);
  codigo = 9999910;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.provedor);
    std::filesystem::remove_all(pasta_ + "XML");
    campos_.edtCodCidade = std::to_string(codigo);
    campos_.edtUserWeb = k.credenciais[0];
    campos_.edtSenhaWeb = k.credenciais[1];
    campos_.edtFraseSecWeb = k.credenciais[2];
    std::string erro;
    try {
      Iniciar();
    } catch (const Exception& e) {
      erro = e.what();
    }
    std::string esperado;
    for (const std::string& p : k.porque) esperado += (esperado.empty() ? "" : "; ") + p;
    if (!esperado.empty())
      esperado = "O provedor " + std::string(k.provedor) + ", do município " +
                 std::to_string(codigo) + " (Cidade de " + k.provedor +
                 "), não pode emitir as notas do escritório por este programa, e nenhum "
                 "disparo é tomado: " +
                 esperado;
    EXPECT_EQ(erro, esperado);
    EXPECT_EQ(DirectoryExists(pasta_ + "XML"), esperado.empty());
    principal_.reset();
    dtm_.reset();
    log_.clear();
    ++codigo;
  }
}

TEST_F(PrincipalTest, PassBuildsFromTheDatabases) {
  Iniciar();
  std::vector<std::string> chamadas;
  OperacoesNFSe ops;
  ops.Enviar = [&](const std::string& lote, bool) {
    chamadas.push_back("Enviar " + lote);
    NotaFiscal& n = principal_->Notas().Items(0);
    n.NFSe().Numero = "2026000000123";
    n.NFSe().CodigoVerificacao = "Verificação";
    n.SetXMLOriginal("<Rps/>");
    n.SetConfirmada(true);
  };
  ops.CancelarNFSe = [&](const std::string& c, const std::string& num, const std::string& motivo,
                         const std::string& lote) {
    chamadas.push_back("CancelarNFSe " + c + "|" + num + "|" + motivo + "|" + lote);
    throw Exception("Cancelamento recusado");
  };
  WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
  WriteFileBytes(pasta_ + "XML/GERADAS/canc_300.txt", "");
  principal_->DefinirEsperaEstavel(std::chrono::milliseconds(0));  // no trigger changes here
  EXPECT_EQ(ProcessarDisparos(principal_->Lote(ops)), 2);
  EXPECT_EQ(chamadas,
            (std::vector<std::string>{
                "Enviar 123", "CancelarNFSe 1|2026000000045|Serviço cobrado em duplicidade|"}));
  EXPECT_EQ(ReadFileBytes(pasta_ + "XML/PROCESSADAS/123.txt"),
            "NUMERO_NOTA=2026000000123\r\nRETORNO_ENVIO=AUTORIZADA\r\n"
            "PROTOCOLO_RETORNO=Verifica\xE7\xE3o\r\n");
  EXPECT_EQ(ReadFileBytes(pasta_ + "XML/PROCESSADAS/canc_300.txt"),
            "ERRO_ENVIO_NFE=Cancelamento recusado\r\n");
  EXPECT_TRUE(FileExists(pasta_ + "XML/AUTORIZADAS/123.txt"));
}

// A certificate file that cannot be used says, in the office's words and
// naming the file once, what is wrong and what to do; and the look a
// refusing window takes at it sees every change of the file (written,
// rewritten as it was, removed) and nothing else, and none when no file is
// named.
TEST_F(PrincipalTest, CertificateFileSaysWhatIsWrongAndALookSeesItChange) {
  RegistrarBibliotecasOpenSSL();
  const std::string pfx = testing::TestCertKit().Read("cnpj.pfx");
  const std::string cert = pasta_ + "certificado.pfx";
  WriteFileBytes(cert, pfx);
  campos_.cbSSLLib = Ordinal(TSSLLib::libOpenSSL);
  campos_.cbCryptLib = Ordinal(TSSLCryptLib::cryOpenSSL);
  campos_.cbHttpLib = Ordinal(TSSLHttpLib::httpOpenSSL);
  campos_.cbXmlSignLib = Ordinal(TSSLXmlSignLib::xsXmlSec);
  campos_.edtCaminho = cert;
  campos_.edtSenha = testing::CertKit::kPassword;
  Iniciar();
  ASSERT_EQ(principal_->CarregarCertificado(), "");
  EXPECT_FALSE(principal_->CertificadoMudou());

  const std::string conferir =
      "confira o caminho em \"Caminho\" na página \"Certificado\", ou ponha nele o arquivo do "
      "certificado";
  const std::string outra = pasta_ + "outra";
  struct Case {
    const char* nome;
    std::string caminho;
    std::function<void()> fazer;
    std::string motivo;  // after the file's name
    bool sem_contorno;   // read without root's way past permissions
  };
  const std::string trabalho =
      " não pode ser usado (o arquivo pede trabalho demais para ser aberto (2147483647 "
      "rodadas de derivação da chave para a verificação de integridade (MAC), 2048 para os "
      "certificados e 2048 para a chave privada), mais do que o programa gasta para abrir um "
      "certificado), e nenhuma nota pode ser assinada: exporte o certificado de novo com "
      "menos rodadas (o openssl usa 2048), ou ponha nesse caminho o arquivo PFX que a "
      "certificadora emitiu";
  std::vector<Case> cases = {
      {"a FIFO: no file that is missing", cert, [&] { ASSERT_EQ(mkfifo(cert.c_str(), 0600), 0); },
       " não pode ser usado (o que está nesse caminho não é um arquivo comum), e nenhuma nota "
       "pode ser assinada: " +
           conferir,
       false},
      {"asking 2^31 - 1 rounds for its MAC, the right password", cert,
       [&] {
         WriteFileBytes(cert, test::PfxPedindo(pfx, {{test::ParteDoPfx::kMac, 2147483647}},
                                               testing::CertKit::kPassword));
       },
       trabalho, false},
      {"a folder", cert, [&] { std::filesystem::create_directory(cert); },
       " não pode ser usado (o caminho é de uma pasta, não de um arquivo), e nenhuma nota pode "
       "ser assinada: " +
           conferir,
       false},
      {"unreadable", cert,
       [&] {
         WriteFileBytes(cert, pfx);
         std::filesystem::permissions(cert, std::filesystem::perms::none);
       },
       " não pode ser usado (o programa não tem permissão para ler o arquivo: Permission denied), "
       "e nenhuma nota pode ser assinada: dê ao usuário do programa permissão para ler o arquivo "
       "e para passar pelas pastas do caminho",
       true},
  };
  if (geteuid() == 0)
    cases.push_back(
        {"another user's link on its folder", outra + "/certificado.pfx",
         [&] {
           std::filesystem::create_directory(pasta_ + "real");
           WriteFileBytes(pasta_ + "real/certificado.pfx", pfx);
           test::TrocarPorLigacao(outra, pasta_ + "real", test::kOutroUsuario);
         },
         " não pode ser usado (a ligação simbólica " + outra + " é de outro usuário (" +
             std::to_string(test::kOutroUsuario) +
             ") e não é seguida), e nenhuma nota pode ser assinada: troque a ligação pela pasta, "
             "ou faça a ligação com o root ou com o usuário do programa",
         false});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(cert);
    k.fazer();
    Cfg().Certificados().SetArquivoPFX(k.caminho);
    std::optional<test::SemContornoDePermissoes> sem_contorno;
    if (k.sem_contorno) sem_contorno.emplace();
    EXPECT_EQ(principal_->CarregarCertificado(),
              "O certificado do arquivo " + k.caminho + k.motivo);
  }
  std::filesystem::remove_all(cert);
  Cfg().Certificados().SetArquivoPFX(cert);

  // Missing: looked at again, nothing changed, until it is written.
  EXPECT_EQ(principal_->CarregarCertificado(),
            "O certificado do arquivo " + cert +
                " não pode ser usado (o arquivo não existe), e nenhuma nota pode ser assinada: " +
                conferir);
  EXPECT_FALSE(principal_->CertificadoMudou());
  EXPECT_FALSE(principal_->CertificadoMudou());
  WriteFileBytes(cert, pfx.substr(0, 1000));
  EXPECT_TRUE(principal_->CertificadoMudou());
  EXPECT_NE(principal_->CarregarCertificado(), "");
  EXPECT_FALSE(principal_->CertificadoMudou());
  // Written again in place as it was, as a copy over it does: the same
  // file and bytes, another write. Files take their times from the coarse
  // clock: it is let pass the file's change first, else the write would
  // give the same times.
  struct stat st {};
  ASSERT_EQ(stat(cert.c_str(), &st), 0);
  for (timespec agora{};
       clock_gettime(CLOCK_REALTIME_COARSE, &agora) == 0 &&
       std::tie(agora.tv_sec, agora.tv_nsec) <= std::tie(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  { std::ofstream(cert, std::ios::binary | std::ios::trunc) << pfx.substr(0, 1000); }
  EXPECT_TRUE(principal_->CertificadoMudou());
  EXPECT_NE(principal_->CarregarCertificado(), "");
  WriteFileBytes(cert, pfx);
  EXPECT_TRUE(principal_->CertificadoMudou());
  EXPECT_EQ(principal_->CarregarCertificado(), "");
  EXPECT_FALSE(principal_->CertificadoMudou());
  std::filesystem::remove(cert);
  EXPECT_TRUE(principal_->CertificadoMudou());

  // No file named: nothing to look at.
  Cfg().Certificados().SetArquivoPFX("");
  Cfg().Certificados().SetNumeroSerie("ABC123");
  EXPECT_NE(principal_->CarregarCertificado(), "");
  EXPECT_FALSE(principal_->CertificadoMudou());
}

}  // namespace
}  // namespace vorn
