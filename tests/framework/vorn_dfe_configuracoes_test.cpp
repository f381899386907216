/*
 * Checks the defaults and setter rules of TConfiguracoes and its sections: the SSL library
 * presets, how SSLLib is recomputed from the three single libraries, which setters forward to the
 * owner and when, clamps and normalisation, Assign, the path-order list and derived factories.
 * RecordingOwner records each forwarded setting as Name=value in calls and can be told to fail one
 * name. FacadeOwner instead routes settings into a real TDFeSSL. Most cases create a fresh
 * configuration with Criar, so no state carries over between them.
 */
#include "framework/vorn_dfe_configuracoes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_configuracoes_owner.h"

namespace vorn {
namespace {

using testing::RecordingOwner;
using Calls = std::vector<std::string>;

// These are the reference values that later tests fall back to on rejected input, such as 5
// retries, a 1000 ms interval and the default alert format.
TEST(TConfiguracoes, Defaults) {
  auto c = TConfiguracoes::Criar();
  EXPECT_EQ(c->Geral().SSLLib(), TSSLLib::libNone);
  EXPECT_EQ(c->Geral().FormaEmissaoCodigo(), 1);
  EXPECT_EQ(c->Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_EQ(c->WebServices().UF(), "SP");
  EXPECT_EQ(c->WebServices().UFCodigo(), 35);
  EXPECT_EQ(c->WebServices().AmbienteCodigo(), 2);
  EXPECT_EQ(c->WebServices().Tentativas(), 5);
  EXPECT_EQ(c->WebServices().IntervaloTentativas(), 1000u);
  EXPECT_EQ(c->WebServices().TimeOut(), 5000);
  EXPECT_EQ(c->WebServices().QuebradeLinha(), "|");
  EXPECT_EQ(c->WebServices().ResourceName(), "VornServicos");
  EXPECT_EQ(c->WebServices().SSLType(), TSSLType::LT_all);
  EXPECT_TRUE(c->Certificados().VerificarValidade());
  EXPECT_TRUE(c->Arquivos().Salvar());
  EXPECT_EQ(c->Arquivos().OrdenacaoPath().Count(), 0);
  EXPECT_TRUE(c->SessaoIni().empty());
  EXPECT_TRUE(c->ChaveCryptINI().empty());
}

// A preset forwards its three libraries in the order crypt, HTTP, XML signing. libCustom forwards
// nothing and keeps the previous triple.
TEST(TConfiguracoes, LibraryPresetsForwardInOrder) {
  RecordingOwner owner;
  auto c = TConfiguracoes::Criar(&owner);
  TGeralConf& g = c->Geral();

  g.SetSSLLib(TSSLLib::libWinCrypt);
  EXPECT_EQ(owner.calls, (Calls{"SSLCryptLib=3", "SSLHttpLib=2", "SSLXmlSignLib=4"}));
  EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryWinCrypt);
  EXPECT_EQ(g.SSLHttpLib(), TSSLHttpLib::httpWinHttp);
  EXPECT_EQ(g.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libWinCrypt);

  owner.calls.clear();
  g.SetSSLLib(TSSLLib::libCustom);
  EXPECT_TRUE(owner.calls.empty());
  EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
  EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryWinCrypt);

  // Setting one library back to a value that completes a preset's triple makes SSLLib read that
  // preset again, here libWinCrypt.
  g.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
  EXPECT_EQ(owner.calls, (Calls{"SSLHttpLib=2"}));
  EXPECT_EQ(g.SSLLib(), TSSLLib::libWinCrypt);

  struct Case {
    const char* name;
    TSSLLib preset;
    Calls expected;
  } cases[] = {
      {"none", TSSLLib::libNone, {"SSLCryptLib=0", "SSLHttpLib=0", "SSLXmlSignLib=0"}},
      {"openssl", TSSLLib::libOpenSSL, {"SSLCryptLib=1", "SSLHttpLib=3", "SSLXmlSignLib=1"}},
      {"capicom", TSSLLib::libCapicom, {"SSLCryptLib=2", "SSLHttpLib=1", "SSLXmlSignLib=3"}},
      {"capicom soap",
       TSSLLib::libCapicomSoap,
       {"SSLCryptLib=2", "SSLHttpLib=4", "SSLXmlSignLib=3"}},
  };
  // Each preset is applied over the previous one and forwards its full triple, even where a value
  // repeats, as the crypt and XML values do from capicom to capicom soap.
  for (const auto& k : cases) {
    owner.calls.clear();
    g.SetSSLLib(k.preset);
    EXPECT_EQ(owner.calls, k.expected) << k.name;
    EXPECT_EQ(g.SSLLib(), k.preset) << k.name;
  }
}

// The triple of OpenSSL, no HTTP and no XML signing library matches no preset, so SSLLib becomes
// libCustom.
TEST(TConfiguracoes, SingleLibraryOutsidePresetsIsCustom) {
  RecordingOwner owner;
  auto c = TConfiguracoes::Criar(&owner);
  c->Geral().SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(c->Geral().SSLLib(), TSSLLib::libCustom);
}

// The preset forwards crypt first, which succeeds, and then fails on the HTTP library. Crypt keeps
// its new value, HTTP keeps its old one, and SSLLib is not recomputed, so it stays libNone.
TEST(TConfiguracoes, FailingFacadeKeepsOldLibraryChoice) {
  RecordingOwner owner;
  auto c = TConfiguracoes::Criar(&owner);
  owner.failing = "SSLHttpLib";
  EXPECT_THROW(c->Geral().SetSSLLib(TSSLLib::libOpenSSL), EVornDFeException);
  EXPECT_EQ(c->Geral().SSLLib(), TSSLLib::libNone);
  EXPECT_EQ(c->Geral().SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(c->Geral().SSLHttpLib(), TSSLHttpLib::httpNone);
  // Recomputation is back on after the failure.
  owner.failing.clear();
  // The triple is now OpenSSL, none, none, which matches no preset.
  c->Geral().SetSSLXmlSignLib(TSSLXmlSignLib::xsNone);
  EXPECT_EQ(c->Geral().SSLLib(), TSSLLib::libCustom);
}

// Each action runs against a RecordingOwner. Library setters forward on every call, while proxy,
// time-out, protocol and certificate setters forward only when the value differs from the stored
// one. A time-out equal to the default 5000 counts as unchanged.
TEST(TConfiguracoes, SingleSettersForward) {
  struct Case {
    const char* name;
    std::function<void(TConfiguracoes&)> action;
    Calls expected;
  } cases[] = {
      {"same crypt lib twice forwards twice",
       [](TConfiguracoes& c) {
         c.Geral().SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
         c.Geral().SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
       },
       {"SSLCryptLib=1", "SSLCryptLib=1"}},
      {"same proxy host twice forwards once",
       [](TConfiguracoes& c) {
         c.WebServices().SetProxyHost("proxy");
         c.WebServices().SetProxyHost("proxy");
       },
       {"ProxyHost=proxy"}},
      {"proxy port, user, password",
       [](TConfiguracoes& c) {
         c.WebServices().SetProxyPort("3128");
         c.WebServices().SetProxyUser("ana");
         c.WebServices().SetProxyPass("pw");
       },
       {"ProxyPort=3128", "ProxyUser=ana", "ProxyPass=pw"}},
      {"time-out equal to the default forwards nothing",
       [](TConfiguracoes& c) { c.WebServices().SetTimeOut(5000); },
       {}},
      {"time-out, thread, protocol",
       [](TConfiguracoes& c) {
         c.WebServices().SetTimeOut(9000);
         c.WebServices().SetTimeOutPorThread(true);
         c.WebServices().SetSSLType(TSSLType::LT_TLSv1_2);
         c.WebServices().SetSSLType(TSSLType::LT_TLSv1_2);
       },
       {"TimeOut=9000", "TimeOutPorThread=1", "SSLType=5"}},
      {"serial number normalised",
       [](TConfiguracoes& c) { c.Certificados().SetNumeroSerie("  12 ab 3c\t "); },
       {"NumeroSerie=12AB3C"}},
      {"serial number in lower case again normalises and forwards again",
       [](TConfiguracoes& c) {
         // The serial number is trimmed, its inner blanks are removed and it is upper-cased before
         // forwarding. A lower-case input counts as a change against the stored upper-case value
         // and forwards again, while an exact 12AB does not.
         c.Certificados().SetNumeroSerie("12ab");
         c.Certificados().SetNumeroSerie("12AB");
         c.Certificados().SetNumeroSerie("12ab");
       },
       {"NumeroSerie=12AB", "NumeroSerie=12AB"}},
      {"certificate file and data on change",
       [](TConfiguracoes& c) {
         c.Certificados().SetArquivoPFX("/c/cert.pfx");
         c.Certificados().SetArquivoPFX("/c/cert.pfx");
         c.Certificados().SetDadosPFX("PFX");
         c.Certificados().SetDadosPFX("PFX");
         c.Certificados().SetArquivoCA("/c/ca.crt");
         c.Certificados().SetArquivoCA("/c/ca.crt");
       },
       {"ArquivoPFX=/c/cert.pfx", "DadosPFX=PFX", "ArquivoCA=/c/ca.crt"}},
      {"password set twice forwards once",
       [](TConfiguracoes& c) {
         c.Certificados().SetSenha("segredo");
         c.Certificados().SetSenha("segredo");
         c.Certificados().SetSenha("outra");
       },
       {"Senha=segredo", "Senha=outra"}},
      {"settings that do not forward",
       [](TConfiguracoes& c) {
         // These settings are kept locally and produce no call on the owner.
         c.WebServices().SetUF("RJ");
         c.WebServices().SetTentativas(3);
         c.Geral().SetFormaEmissao(TpcnTipoEmissao::teContingencia);
         c.Arquivos().SetSepararPorDia(true);
         c.RespTec().SetCSRT("x");
       },
       {}},
  };
  for (const auto& k : cases) {
    RecordingOwner owner;
    auto c = TConfiguracoes::Criar(&owner);
    k.action(*c);
    EXPECT_EQ(owner.calls, k.expected) << k.name;

    // Without an owner the same settings are kept and nothing is forwarded.
    auto solo = TConfiguracoes::Criar();
    // Nothing is asserted here; each action only has to run without an owner to forward to.
    k.action(*solo);
  }
}

// Senha returns the plain text that was given, including the empty string.
TEST(TConfiguracoes, PasswordReadsBackPlain) {
  auto c = TConfiguracoes::Criar();
  EXPECT_EQ(c->Certificados().Senha(), "");
  c->Certificados().SetSenha("s3nh@");
  EXPECT_EQ(c->Certificados().Senha(), "s3nh@");
  c->Certificados().SetSenha("");
  EXPECT_EQ(c->Certificados().Senha(), "");
}

// Tentativas of zero or less falls back to 5, and positive values are kept. IntervaloTentativas
// below 1000 is raised to 1000, so 999 reads 1000 while 1001 stays.
TEST(TConfiguracoes, RetryClamps) {
  struct Case {
    const char* name;
    int64_t input;
    int64_t expected;
  };
  const Case tentativas[] = {{"zero", 0, 5}, {"negative", -3, 5}, {"one", 1, 1}, {"seven", 7, 7}};
  for (const auto& k : tentativas) {
    auto c = TConfiguracoes::Criar();
    c->WebServices().SetTentativas(static_cast<int32_t>(k.input));
    EXPECT_EQ(c->WebServices().Tentativas(), k.expected) << k.name;
  }
  const Case intervalo[] = {
      {"zero", 0, 1000}, {"999", 999, 1000}, {"1000", 1000, 1000}, {"1001", 1001, 1001}};
  for (const auto& k : intervalo) {
    auto c = TConfiguracoes::Criar();
    c->WebServices().SetIntervaloTentativas(static_cast<uint32_t>(k.input));
    EXPECT_EQ(c->WebServices().IntervaloTentativas(), k.expected) << k.name;
  }
}

// Each case first sets RJ. The input is upper-cased and must then match a table row exactly;
// otherwise UF and UFCodigo keep RJ and 33, so " SP" with a leading blank is refused.
TEST(TConfiguracoes, StateTakesOnlyExactAbbreviations) {
  struct Case {
    const char* name;
    const char* input;
    const char* uf;
    int codigo;
  } cases[] = {
      {"table row", "RJ", "RJ", 33},    {"lower case", "rj", "RJ", 33},
      {"not in table", "XX", "RJ", 33}, {"blanks around", " SP", "RJ", 33},
      {"empty", "", "RJ", 33},          {"last row", "TO", "TO", 17},
      {"first row", "AC", "AC", 12},    {"row 13", "MG", "MG", 31},
  };
  for (const auto& k : cases) {
    auto c = TConfiguracoes::Criar();
    c->WebServices().SetUF("RJ");
    c->WebServices().SetUF(k.input);
    EXPECT_EQ(c->WebServices().UF(), k.uf) << k.name;
    EXPECT_EQ(c->WebServices().UFCodigo(), k.codigo) << k.name;
  }
}

// The format is kept only if it holds an upper-case placeholder such as %MSG% or %TAG%. The match
// is case-sensitive, so %msg% falls back to kFormatoAlertaPadrao, just as an empty string does.
TEST(TConfiguracoes, AlertFormatNeedsAPlaceholder) {
  const std::string padrao = TGeralConf::kFormatoAlertaPadrao;
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  } cases[] = {
      {"empty", "", padrao},
      {"no placeholder", "erro", padrao},
      {"lower-case placeholder", "%msg%", padrao},
      {"message only", "%MSG%", "%MSG%"},
      {"tag in text", "campo %TAG% falhou", "campo %TAG% falhou"},
  };
  for (const auto& k : cases) {
    auto c = TConfiguracoes::Criar();
    c->Geral().SetFormatoAlerta(k.input);
    EXPECT_EQ(c->Geral().FormatoAlerta(), k.expected) << k.name;
  }
}

// Turning the day on forces the month on, and turning the month off forces the day off. The year
// setter left month and day as they were in both checks.
TEST(TConfiguracoes, DayAndMonthFlagsKeepEachOther) {
  auto c = TConfiguracoes::Criar();
  TArquivosConf& a = c->Arquivos();
  a.SetSepararPorDia(true);
  EXPECT_TRUE(a.SepararPorMes());
  a.SetSepararPorAno(false);
  EXPECT_TRUE(a.SepararPorMes());
  EXPECT_TRUE(a.SepararPorDia());
  a.SetSepararPorMes(false);
  EXPECT_FALSE(a.SepararPorDia());
  a.SetSepararPorAno(true);
  EXPECT_FALSE(a.SepararPorMes());
}

// de gets values that Assign copies as well as some it leaves alone. para starts with an owner and
// its own opData entry, which Assign replaces with de's two entries.
TEST(TConfiguracoes, AssignCopiesAllButItsExceptions) {
  RecordingOwner owner;
  auto de = TConfiguracoes::Criar();
  de->Geral().SetSSLLib(TSSLLib::libOpenSSL);
  de->Geral().SetSSLLib(TSSLLib::libCustom);  // reads libCustom over the OpenSSL triple
  de->Geral().SetFormaEmissao(TpcnTipoEmissao::teContingencia);
  de->Geral().SetSalvar(false);
  de->Geral().SetFormatoAlerta("sem marcador");
  de->Geral().SetIdentarXML(true);
  de->WebServices().SetUF("RJ");
  de->WebServices().SetAmbiente(TpcnTipoAmbiente::taProducao);
  de->WebServices().SetProxyHost("proxy");
  de->WebServices().SetTentativas(9);
  de->WebServices().SetResourceName("Outro");
  de->WebServices().Params().Add("[Secao]");
  de->WebServices().TimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  de->WebServices().TimeZoneConf().SetTimeZoneStr("-04:00");
  de->Certificados().SetSenha("pw");
  de->Certificados().SetNumeroSerie("ab");
  de->Certificados().SetVerificarValidade(false);
  de->Certificados().SetArquivoCA("/c/ca.crt");
  de->Arquivos().SetPathSalvar("/base");
  de->Arquivos().SetSepararPorDia(true);
  de->Arquivos().SetSepararPorAno(true);
  de->Arquivos().DownloadDFe().SetSepararPorNome(true);
  de->Arquivos().OrdenacaoPath().Add().SetItem(TTagOrdenacaoPath::opLiteral);
  de->Arquivos().OrdenacaoPath().Add().SetItem(TTagOrdenacaoPath::opCNPJ);
  de->RespTec().SetIdCSRT(7);
  de->SetChaveCryptINI("chave");

  auto para = TConfiguracoes::Criar(&owner);
  para->Arquivos().OrdenacaoPath().Add().SetItem(TTagOrdenacaoPath::opData);
  // Assign reaches para's SSL libraries through the setters, so SSLLib is recomputed from the
  // OpenSSL triple to libOpenSSL instead of being copied as libCustom.
  para->Assign(*de);

  EXPECT_EQ(para->Geral().SSLLib(), TSSLLib::libOpenSSL);
  EXPECT_EQ(para->Geral().FormaEmissao(), TpcnTipoEmissao::teContingencia);
  EXPECT_FALSE(para->Geral().Salvar());
  // de's unmarked format was already refused by its own setter, so both sides hold the default.
  EXPECT_EQ(para->Geral().FormatoAlerta(), TGeralConf::kFormatoAlertaPadrao);
  // IdentarXML, VerificarValidade and ChaveCryptINI keep para's own values rather than de's.
  EXPECT_FALSE(para->Geral().IdentarXML());
  EXPECT_EQ(para->WebServices().UFCodigo(), 33);
  EXPECT_EQ(para->WebServices().Ambiente(), TpcnTipoAmbiente::taProducao);
  EXPECT_EQ(para->WebServices().Tentativas(), 9);
  EXPECT_EQ(para->WebServices().ResourceName(), "Outro");
  EXPECT_EQ(para->WebServices().Params().Text(), "[Secao]\r\n");
  EXPECT_EQ(para->WebServices().TimeZoneConf().TimeZoneStr(), "-04:00");
  EXPECT_EQ(para->Certificados().Senha(), "pw");
  EXPECT_EQ(para->Certificados().NumeroSerie(), "AB");
  EXPECT_TRUE(para->Certificados().VerificarValidade());
  EXPECT_EQ(para->Certificados().ArquivoCA(), "/c/ca.crt");
  // The stored /base reads back with a trailing slash, as in the path getter tests.
  EXPECT_EQ(para->Arquivos().PathSalvar(), "/base/");
  EXPECT_TRUE(para->Arquivos().SepararPorDia());
  EXPECT_FALSE(para->Arquivos().SepararPorAno());
  EXPECT_TRUE(para->Arquivos().DownloadDFe().SepararPorNome());
  ASSERT_EQ(para->Arquivos().OrdenacaoPath().Count(), 2);
  EXPECT_EQ(para->Arquivos().OrdenacaoPath().Items(0).Item(), TTagOrdenacaoPath::opLiteral);
  EXPECT_EQ(para->Arquivos().OrdenacaoPath().Items(1).Item(), TTagOrdenacaoPath::opCNPJ);
  EXPECT_EQ(para->RespTec().IdCSRT(), 7);
  EXPECT_TRUE(para->ChaveCryptINI().empty());
  // Libraries and certificate settings reach the facade through the setters.
  EXPECT_EQ(owner.calls,
            (Calls{"SSLCryptLib=1", "SSLHttpLib=3", "SSLXmlSignLib=1", "ProxyHost=proxy",
                   "Senha=pw", "NumeroSerie=AB", "ArquivoCA=/c/ca.crt"}));
}

// A new item starts as opNenhum. Items checks its index against Count and throws both for 5 with
// five items and for -1.
TEST(TOrdenacaoPath, ItemsAndDisplayNames) {
  TOrdenacaoPath lista;
  TOrdenacaoPathItem& novo = lista.Add();
  EXPECT_EQ(novo.Item(), TTagOrdenacaoPath::opNenhum);
  EXPECT_EQ(novo.GetDisplayName(), "(nenhum)");
  const std::pair<TTagOrdenacaoPath, const char*> nomes[] = {
      {TTagOrdenacaoPath::opCNPJ, "CNPJ"},
      {TTagOrdenacaoPath::opModelo, "Modelo"},
      {TTagOrdenacaoPath::opData, "Data"},
      {TTagOrdenacaoPath::opLiteral, "Literal"},
  };
  for (const auto& [tag, nome] : nomes) {
    lista.Add().SetItem(tag);
    EXPECT_EQ(lista.Items(lista.Count() - 1).GetDisplayName(), nome);
  }
  EXPECT_THROW(lista.Items(5), EVornDFeException);
  EXPECT_THROW(lista.Items(-1), EVornDFeException);
}

// A derived configuration replaces two branches through its factories.
class GeralDerivado : public TGeralConf {
 public:
  using TGeralConf::TGeralConf;
};
class ArquivosDerivado : public TArquivosConf {
 public:
  using TArquivosConf::TArquivosConf;
};
// Criar goes through the Construir template of TConfiguracoes, which needs the friend declaration
// to reach the protected constructor. The overridden factories then build the Geral and Arquivos
// sections, while WebServices keeps the base type.
class ConfiguracoesDerivadas : public TConfiguracoes {
 public:
  static std::unique_ptr<ConfiguracoesDerivadas> Criar() {
    return Construir<ConfiguracoesDerivadas>(nullptr);
  }

 protected:
  friend class TConfiguracoes;
  explicit ConfiguracoesDerivadas(TConfiguracoesOwner* owner) : TConfiguracoes(owner) {
    // SessaoIni reads this value back; a default configuration leaves it empty.
    FPSessaoIni = "NFSe";
  }
  std::unique_ptr<TGeralConf> CriarGeralConf() override {
    return std::make_unique<GeralDerivado>(*this);
  }
  std::unique_ptr<TArquivosConf> CriarArquivosConf() override {
    return std::make_unique<ArquivosDerivado>(*this);
  }
};

TEST(TConfiguracoes, DerivedFactoriesTakePart) {
  auto c = ConfiguracoesDerivadas::Criar();
  EXPECT_NE(dynamic_cast<GeralDerivado*>(&c->Geral()), nullptr);
  EXPECT_NE(dynamic_cast<ArquivosDerivado*>(&c->Arquivos()), nullptr);
  EXPECT_EQ(typeid(c->WebServices()), typeid(TWebServicesConf));
  EXPECT_EQ(c->SessaoIni(), "NFSe");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// An owner that lets every setting land in a real facade.
class FacadeOwner : public TConfiguracoesOwner {
 public:
  TDFeSSL facade;
  // Setting Tratado to false leaves each log message unhandled by the owner.
  void FazerLog(const std::string&, bool& Tratado) override { Tratado = false; }

 protected:
  // Every forwarded setting lands in this TDFeSSL, which the test then reads back.
  TDFeSSL& SSL() override { return facade; }
};

// Unlike the RecordingOwner tests, this one checks that the values arrive in a real TDFeSSL.
// libNone leaves the crypt library at cryNone, and the serial number arrives normalised, " 0a 1b "
// becoming 0A1B.
TEST(TConfiguracoes, SettingsReachTheOwnersFacade) {
  FacadeOwner owner;
  auto c = TConfiguracoes::Criar(&owner);
  c->WebServices().SetProxyHost("proxy");
  c->WebServices().SetProxyPort("8080");
  c->WebServices().SetProxyUser("ana");
  c->WebServices().SetProxyPass("pw");
  c->WebServices().SetTimeOut(7000);
  c->WebServices().SetTimeOutPorThread(true);
  c->WebServices().SetSSLType(TSSLType::LT_TLSv1_2);
  c->Certificados().SetArquivoPFX("/c/a.pfx");
  c->Certificados().SetSenha("s");
  c->Certificados().SetArquivoCA("/c/ca.crt");
  c->Geral().SetSSLLib(TSSLLib::libNone);

  EXPECT_EQ(owner.facade.ProxyHost(), "proxy");
  EXPECT_EQ(owner.facade.ProxyPort(), "8080");
  EXPECT_EQ(owner.facade.ProxyUser(), "ana");
  EXPECT_EQ(owner.facade.ProxyPass(), "pw");
  EXPECT_EQ(owner.facade.TimeOut(), 7000);
  EXPECT_TRUE(owner.facade.TimeOutPorThread());
  EXPECT_EQ(owner.facade.SSLType(), TSSLType::LT_TLSv1_2);
  EXPECT_EQ(owner.facade.ArquivoPFX(), "/c/a.pfx");
  EXPECT_EQ(owner.facade.Senha(), "s");
  EXPECT_EQ(owner.facade.ArquivoCA(), "/c/ca.crt");
  EXPECT_EQ(owner.facade.SSLCryptLib(), TSSLCryptLib::cryNone);

  c->Certificados().SetNumeroSerie(" 0a 1b ");
  EXPECT_EQ(owner.facade.NumeroSerie(), "0A1B");
}

}  // namespace
}  // namespace vorn
