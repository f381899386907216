/*
 * Tests how TConfiguracoes writes itself to and reads itself back from a TMemIniFile. The tests
 * check which sections and keys appear, that every setting survives a round trip, and how the
 * three secrets are sealed with an installation key file or a shared passphrase. The secrets are
 * the proxy password, the PFX data and the certificate password. ConfiguracoesComSessao adds a
 * model section named by the test, and RecordingOwner collects log lines and setter calls, which
 * reveal which secrets failed to open. Each test sets the key file and, where used, the passphrase
 * before writing or reading. Other cases cover out-of-range values, missing keys and a setter that
 * throws partway through reading.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "configuracoes_com_sessao.h"
#include "fake_configuracoes_owner.h"
#include "framework/vorn_dfe_configuracoes.h"
#include "platform/base/files.h"
#include "tests/support/unbound_secret.h"

namespace vorn {
namespace {

using testing::ConfiguracoesComSessao;
using testing::RecordingOwner;
using Keys = std::vector<std::string>;

// Gives each test a fresh, empty directory under VORN_TEST_TMP. Anything left by an earlier run,
// key files included, is removed first, so the first write starts without a key.
std::string TmpDir(const std::string& name) {
  const std::string dir = PathJoin(VORN_TEST_TMP, "ini_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Builds 607 bytes: the seven given first, then 600 more. Each index divisible by 7 is a zero byte
// and the rest are i mod 251; for example, index 253 gives 2. The zeros check that binary data is
// kept whole.
Bytes PfxComZeros() {
  Bytes b("\x30\x82\x00\x00\x02\x01\x03", 7);
  for (int i = 0; i < 600; ++i) b.push_back(static_cast<char>(i % 7 == 0 ? 0 : i % 251));
  return b;
}

// Every setting that the INI keeps, changed from its default.
void Preencher(TConfiguracoes& c) {
  c.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  // No SSLLib key is written, only the three library keys, so this libCustom is not stored. The
  // value read back is worked out from those three.
  c.Geral().SetSSLLib(TSSLLib::libCustom);
  c.Geral().SetFormaEmissao(TpcnTipoEmissao::teSCAN);
  c.Geral().SetSalvar(false);
  c.Geral().SetExibirErroSchema(false);
  c.Geral().SetFormatoAlerta("%TAG%: %MSG%");
  c.Geral().SetRetirarAcentos(false);
  c.Geral().SetRetirarEspacos(false);
  c.Geral().SetIdentarXML(true);
  c.Geral().SetValidarDigest(false);
  c.WebServices().SetUF("MG");
  c.WebServices().TimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  c.WebServices().TimeZoneConf().SetTimeZoneStr("-05:00");
  c.WebServices().SetProxyHost("proxy.local");
  c.WebServices().SetProxyPort("3128");
  c.WebServices().SetProxyUser("ana");
  c.WebServices().SetProxyPass("senha do proxy");
  c.WebServices().SetAmbiente(TpcnTipoAmbiente::taProducao);
  c.WebServices().SetSalvar(true);
  c.WebServices().SetTimeOut(12000);
  c.WebServices().SetTimeOutPorThread(true);
  c.WebServices().SetVisualizar(true);
  c.WebServices().SetAjustaAguardaConsultaRet(true);
  c.WebServices().SetAguardarConsultaRet(2500);
  c.WebServices().SetIntervaloTentativas(3000);
  c.WebServices().SetTentativas(8);
  c.WebServices().SetSSLType(TSSLType::LT_TLSv1_2);
  c.WebServices().SetQuebradeLinha(";");
  c.Certificados().SetArquivoPFX("/certs/a1.pfx");
  // Binary data with embedded zeros, stored as one of the three secrets.
  c.Certificados().SetDadosPFX(PfxComZeros());
  c.Certificados().SetSenha("senha do certificado");
  // Lowercase here; ExpectPreenchido expects it read back uppercased as 0A1B.
  c.Certificados().SetNumeroSerie("0a1b");
  c.Certificados().SetVerificarValidade(false);
  // No trailing slash here; it is read back with one added. PathSchemas already ends in a slash
  // and keeps just that one.
  c.Arquivos().SetPathSalvar("/dados/docs");
  c.Arquivos().SetPathSchemas("/dados/schemas/");
  c.Arquivos().SetIniServicos("/dados/servicos.ini");
  c.Arquivos().SetSalvar(false);
  c.Arquivos().SetAdicionarLiteral(true);
  c.Arquivos().SetSepararPorCNPJ(true);
  c.Arquivos().SetSepararPorModelo(true);
  c.Arquivos().SetSepararPorAno(true);
  // SepararPorMes is never set, yet it reads back true; the ValuesOutOfRange cases show that day
  // on also turns month on.
  c.Arquivos().SetSepararPorDia(true);
  c.Arquivos().DownloadDFe().SetPathDownload("/dados/down");
  c.Arquivos().DownloadDFe().SetSepararPorNome(true);
  c.RespTec().SetIdCSRT(4);
  c.RespTec().SetCSRT("CSRT-X");
}

// Checks every value Preencher set, including the normalizations done on the way: UF MG also gives
// UFCodigo 31, the serial is uppercased and PathSalvar gains a trailing slash.
void ExpectPreenchido(const TConfiguracoes& c) {
  EXPECT_EQ(c.Geral().SSLLib(), TSSLLib::libOpenSSL);  // recomputed from the triple
  EXPECT_EQ(c.Geral().SSLXmlSignLib(), TSSLXmlSignLib::xsXmlSec);
  EXPECT_EQ(c.Geral().FormaEmissao(), TpcnTipoEmissao::teSCAN);
  EXPECT_FALSE(c.Geral().Salvar());
  EXPECT_FALSE(c.Geral().ExibirErroSchema());
  EXPECT_EQ(c.Geral().FormatoAlerta(), "%TAG%: %MSG%");
  EXPECT_FALSE(c.Geral().RetirarAcentos());
  EXPECT_FALSE(c.Geral().RetirarEspacos());
  EXPECT_TRUE(c.Geral().IdentarXML());
  EXPECT_FALSE(c.Geral().ValidarDigest());
  EXPECT_EQ(c.WebServices().UF(), "MG");
  EXPECT_EQ(c.WebServices().UFCodigo(), 31);
  EXPECT_EQ(c.WebServices().TimeZoneConf().ModoDeteccao(), TTimeZoneModoDeteccao::tzManual);
  EXPECT_EQ(c.WebServices().TimeZoneConf().TimeZoneStr(), "-05:00");
  EXPECT_EQ(c.WebServices().ProxyHost(), "proxy.local");
  EXPECT_EQ(c.WebServices().ProxyPort(), "3128");
  EXPECT_EQ(c.WebServices().ProxyUser(), "ana");
  EXPECT_EQ(c.WebServices().ProxyPass(), "senha do proxy");
  EXPECT_EQ(c.WebServices().Ambiente(), TpcnTipoAmbiente::taProducao);
  EXPECT_TRUE(c.WebServices().Salvar());
  EXPECT_EQ(c.WebServices().TimeOut(), 12000);
  EXPECT_TRUE(c.WebServices().TimeOutPorThread());
  EXPECT_TRUE(c.WebServices().Visualizar());
  EXPECT_TRUE(c.WebServices().AjustaAguardaConsultaRet());
  EXPECT_EQ(c.WebServices().AguardarConsultaRet(), 2500u);
  EXPECT_EQ(c.WebServices().IntervaloTentativas(), 3000u);
  EXPECT_EQ(c.WebServices().Tentativas(), 8);
  EXPECT_EQ(c.WebServices().SSLType(), TSSLType::LT_TLSv1_2);
  EXPECT_EQ(c.WebServices().QuebradeLinha(), ";");
  EXPECT_EQ(c.Certificados().ArquivoPFX(), "/certs/a1.pfx");
  EXPECT_EQ(c.Certificados().DadosPFX(), PfxComZeros());
  EXPECT_EQ(c.Certificados().Senha(), "senha do certificado");
  EXPECT_EQ(c.Certificados().NumeroSerie(), "0A1B");
  EXPECT_FALSE(c.Certificados().VerificarValidade());
  EXPECT_EQ(c.Arquivos().PathSalvar(), "/dados/docs/");
  EXPECT_EQ(c.Arquivos().PathSchemas(), "/dados/schemas/");
  EXPECT_EQ(c.Arquivos().IniServicos(), "/dados/servicos.ini");
  EXPECT_FALSE(c.Arquivos().Salvar());
  EXPECT_TRUE(c.Arquivos().AdicionarLiteral());
  EXPECT_TRUE(c.Arquivos().SepararPorCNPJ());
  EXPECT_TRUE(c.Arquivos().SepararPorModelo());
  EXPECT_TRUE(c.Arquivos().SepararPorAno());
  EXPECT_TRUE(c.Arquivos().SepararPorMes());
  EXPECT_TRUE(c.Arquivos().SepararPorDia());
  EXPECT_EQ(c.Arquivos().DownloadDFe().PathDownload(), "/dados/down");
  EXPECT_TRUE(c.Arquivos().DownloadDFe().SepararPorNome());
  EXPECT_EQ(c.RespTec().IdCSRT(), 4);
  EXPECT_EQ(c.RespTec().CSRT(), "CSRT-X");
}

// Returns keys in ReadSection's order, and the vector comparison then checks that order too.
Keys KeysOf(const TMemIniFile& ini, const std::string& section) { return ini.ReadSection(section); }

// The exact keys of the DFe section, in order. DadosPFX and Senha here, and Senha in Proxy, hold
// the sealed secrets.
const Keys kDFe = {"SSLCryptLib",   "SSLHttpLib",   "SSLXmlSignLib",    "UF",
                   "TimeZone.Modo", "TimeZone.Str", "ArquivoPFX",       "DadosPFX",
                   "Senha",         "NumeroSerie",  "VerificarValidade"};
const Keys kProxy = {"Servidor", "Porta", "Usuario", "Senha"};
// Every setting not kept in DFe or Proxy goes in the model section, which is not written at all
// when no section name is given.
const Keys kSessao = {"FormaEmissao",
                      "SalvarGer",
                      "ExibirErroSchema",
                      "FormatoAlerta",
                      "RetirarAcentos",
                      "RetirarEspacos",
                      "IdentarXML",
                      "ValidarDigest",
                      "Ambiente",
                      "SalvarWS",
                      "Timeout",
                      "TimeoutPorThread",
                      "Visualizar",
                      "AjustaAguardaConsultaRet",
                      "AguardarConsultaRet",
                      "IntervaloTentativas",
                      "Tentativas",
                      "SSLType",
                      "QuebradeLinha",
                      "PathSalvar",
                      "PathSchemas",
                      "IniServicos",
                      "SalvarArq",
                      "AdicionarLiteral",
                      "SepararPorCNPJ",
                      "SepararPorModelo",
                      "SepararPorAno",
                      "SepararPorMes",
                      "SepararPorDia",
                      "Download.PathDownload",
                      "Download.SepararPorNome",
                      "IdCSRT",
                      "CSRT"};

// Without a model section name only DFe and Proxy exist. With one, ReadSections must list DFe, the
// named section and Proxy, in that order.
TEST(ConfiguracoesIni, WritesExactlyTheKeysOfItsSections) {
  const std::string dir = TmpDir("keys");
  struct Case {
    const char* name;
    std::string sessao;
    Keys sections;
  } cases[] = {
      {"without model section", "", {"DFe", "Proxy"}},
      {"with model section", "NFSe", {"DFe", "NFSe", "Proxy"}},
  };
  for (const auto& k : cases) {
    RecordingOwner owner;
    auto c = ConfiguracoesComSessao::Criar(&owner, k.sessao);
    c->SetArquivoChave(PathJoin(dir, "inst.chave"));
    Preencher(*c);
    TMemIniFile ini;
    c->GravarIni(ini);
    EXPECT_EQ(ini.ReadSections(), k.sections) << k.name;
    EXPECT_EQ(KeysOf(ini, "DFe"), kDFe) << k.name;
    EXPECT_EQ(KeysOf(ini, "Proxy"), kProxy) << k.name;
    if (!k.sessao.empty()) {
      EXPECT_EQ(KeysOf(ini, k.sessao), kSessao) << k.name;
    }
  }
}

// Each case writes and reads with the same sealing mode into a fresh object. An empty chave_crypt
// means the installation key file; a non-empty one means the passphrase.
TEST(ConfiguracoesIni, RoundTripRestoresEverySetting) {
  const std::string dir = TmpDir("roundtrip");
  struct Case {
    const char* name;
    std::string chave_crypt;
  } cases[] = {{"installation key file", ""}, {"shared passphrase", "frase comum"}};
  for (const auto& k : cases) {
    RecordingOwner owner;
    auto origem = ConfiguracoesComSessao::Criar(&owner, "NFSe");
    origem->SetArquivoChave(PathJoin(dir, "inst.chave"));
    origem->SetChaveCryptINI(k.chave_crypt);
    Preencher(*origem);
    TMemIniFile ini;
    origem->GravarIni(ini);

    const std::string text = ini.Text();
    // Neither secret may appear in the text, either as is or as plain base64.
    for (const char* secret : {"senha do proxy", "senha do certificado"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << k.name;
      EXPECT_EQ(text.find(EncodeBase64(secret)), std::string::npos) << k.name;
    }
    EXPECT_EQ(text.find(EncodeBase64(PfxComZeros())), std::string::npos) << k.name;

    RecordingOwner owner2;
    auto destino = ConfiguracoesComSessao::Criar(&owner2, "NFSe");
    destino->SetArquivoChave(PathJoin(dir, "inst.chave"));
    destino->SetChaveCryptINI(k.chave_crypt);
    destino->LerIni(ini);
    ExpectPreenchido(*destino);
    // An empty log means every secret opened.
    EXPECT_TRUE(owner2.log.empty()) << k.name;
  }
}

TEST(ConfiguracoesIni, SecretsOfAnotherKeyReadEmptyAndAreLogged) {
  const std::string dir = TmpDir("other_key");
  struct Side {
    std::string key_file;
    std::string passphrase;
  };
  // A passphrase of only blanks counts as none, so that reader falls back to its own key file
  // b.chave, which differs from the writer's a.chave.
  struct Case {
    const char* name;
    Side writer;
    Side reader;
  } cases[] = {
      {"another installation", {"a.chave", ""}, {"b.chave", ""}},
      {"another passphrase", {"a.chave", "uma"}, {"a.chave", "outra"}},
      {"passphrase dropped", {"a.chave", "uma"}, {"a.chave", ""}},
      {"blank passphrase means the key file", {"a.chave", ""}, {"b.chave", "   "}},
  };
  for (const auto& k : cases) {
    RecordingOwner w_owner;
    auto w = ConfiguracoesComSessao::Criar(&w_owner, "");
    w->SetArquivoChave(PathJoin(dir, k.writer.key_file));
    w->SetChaveCryptINI(k.writer.passphrase);
    Preencher(*w);
    TMemIniFile ini;
    w->GravarIni(ini);

    RecordingOwner r_owner;
    auto r = ConfiguracoesComSessao::Criar(&r_owner, "");
    r->SetArquivoChave(PathJoin(dir, k.reader.key_file));
    r->SetChaveCryptINI(k.reader.passphrase);
    // A previous password is set so the test proves an unopenable value replaces it with empty
    // instead of leaving it in place.
    r->Certificados().SetSenha("antiga");
    r->LerIni(ini);
    EXPECT_EQ(r->WebServices().ProxyPass(), "") << k.name;
    EXPECT_EQ(r->Certificados().DadosPFX(), "") << k.name;
    EXPECT_EQ(r->Certificados().Senha(), "") << k.name;
    EXPECT_EQ(r->WebServices().ProxyHost(), "proxy.local") << k.name;
    // One log line per secret. The first line names the Proxy section's Senha key, and only the
    // Proxy secret is checked by name.
    ASSERT_EQ(r_owner.log.size(), 3u) << k.name;
    EXPECT_NE(r_owner.log[0].find("\"Senha\" da seção \"Proxy\""), std::string::npos)
        << r_owner.log[0];
    for (const auto& line : r_owner.log) {
      // The shared start of both plaintext passwords must not appear in any log line.
      EXPECT_EQ(line.find("senha do"), std::string::npos) << line;
    }
  }
}

// With the right key, a sealed value copied from another key of the same file still fails to open,
// so the seal depends on where the value sits.
TEST(ConfiguracoesIni, SealedValueMovedToAnotherKeyReadsEmptyAndIsLogged) {
  const std::string dir = TmpDir("moved");
  RecordingOwner w_owner;
  auto w = ConfiguracoesComSessao::Criar(&w_owner, "");
  w->SetArquivoChave(PathJoin(dir, "inst.chave"));
  Preencher(*w);
  TMemIniFile ini;
  w->GravarIni(ini);
  // The certificate password copied over the proxy password.
  ini.WriteString("Proxy", "Senha", ini.ReadString("DFe", "Senha", ""));

  RecordingOwner r_owner;
  auto r = ConfiguracoesComSessao::Criar(&r_owner, "");
  r->SetArquivoChave(PathJoin(dir, "inst.chave"));
  r->LerIni(ini);
  EXPECT_EQ(r->WebServices().ProxyPass(), "");
  // The certificate password still opens in its own place.
  EXPECT_EQ(r->Certificados().Senha(), w->Certificados().Senha());
  ASSERT_EQ(r_owner.log.size(), 1u);
  EXPECT_NE(r_owner.log[0].find("\"Senha\" da seção \"Proxy\""), std::string::npos)
      << r_owner.log[0];
  // The log line must not reveal the password that was copied in.
  EXPECT_EQ(r_owner.log[0].find(w->Certificados().Senha()), std::string::npos) << r_owner.log[0];
}

// Values sealed the unbound way by the support helper still open with the same key file, without
// logging. The next save seals them bound to their place.
TEST(ConfiguracoesIni, ValuesSealedBeforeBindingOpenAndAreResealed) {
  const std::string dir = TmpDir("unbound");
  const std::string chave = PathJoin(dir, "inst.chave");
  RecordingOwner w_owner;
  auto w = ConfiguracoesComSessao::Criar(&w_owner, "");
  w->SetArquivoChave(chave);
  Preencher(*w);
  TMemIniFile ini;
  w->GravarIni(ini);  // creates the key file
  // Raw key bytes, read from the file that the first save created.
  const std::string key = ReadFileBytes(chave);
  struct Campo {
    const char* secao;
    const char* chave;
    std::string valor;
  } campos[] = {
      {"Proxy", "Senha", w->WebServices().ProxyPass()},
      {"DFe", "DadosPFX", w->Certificados().DadosPFX()},
      {"DFe", "Senha", w->Certificados().Senha()},
  };
  for (const auto& c : campos)
    ini.WriteString(c.secao, c.chave, testing::SealUnbound(key, c.valor));

  RecordingOwner r_owner;
  auto r = ConfiguracoesComSessao::Criar(&r_owner, "");
  r->SetArquivoChave(chave);
  r->LerIni(ini);
  EXPECT_TRUE(r_owner.log.empty());
  EXPECT_EQ(r->WebServices().ProxyPass(), campos[0].valor);
  EXPECT_EQ(r->Certificados().DadosPFX(), campos[1].valor);
  EXPECT_EQ(r->Certificados().Senha(), campos[2].valor);

  // The next save seals them bound: moved, they no longer open.
  TMemIniFile novo;
  r->GravarIni(novo);
  for (const auto& c : campos)
    EXPECT_NE(novo.ReadString(c.secao, c.chave, ""), ini.ReadString(c.secao, c.chave, ""))
        << c.chave;
  // The resealed certificate password copied into Proxy no longer opens there and logs one line,
  // while the original still opens.
  novo.WriteString("Proxy", "Senha", novo.ReadString("DFe", "Senha", ""));
  RecordingOwner m_owner;
  auto m = ConfiguracoesComSessao::Criar(&m_owner, "");
  m->SetArquivoChave(chave);
  m->LerIni(novo);
  EXPECT_EQ(m->WebServices().ProxyPass(), "");
  EXPECT_EQ(m->Certificados().Senha(), campos[2].valor);
  EXPECT_EQ(m_owner.log.size(), 1u);
}

TEST(ConfiguracoesIni, UnusableKeyFailsBeforeWriting) {
  const std::string dir = TmpDir("unusable");
  // The file's only content is the five bytes "curta", which GravarIni does not accept as a key.
  WriteFileBytes(PathJoin(dir, "ruim.chave"), "curta", FileMode::kOwnerOnly);
  auto c = TConfiguracoes::Criar();
  c->SetArquivoChave(PathJoin(dir, "ruim.chave"));
  c->WebServices().SetProxyPass("pw");
  TMemIniFile ini;
  EXPECT_THROW(c->GravarIni(ini), EVornDFeException);
  // The exception comes before any section is written, so nothing partial is left behind.
  EXPECT_TRUE(ini.ReadSections().empty());

  // With no secret to keep no key is needed.
  c->WebServices().SetProxyPass("");
  c->GravarIni(ini);
  // The key is present and empty rather than missing; the "?" default tells the two cases apart.
  EXPECT_EQ(ini.ReadString("Proxy", "Senha", "?"), "");
}

TEST(ConfiguracoesIni, MissingKeys) {
  const std::string dir = TmpDir("missing");
  RecordingOwner owner;
  auto c = ConfiguracoesComSessao::Criar(&owner, "NFSe");
  c->SetArquivoChave(PathJoin(dir, "inst.chave"));
  Preencher(*c);
  TMemIniFile vazio;
  // Secret keys missing from the INI count as empty values rather than as values that failed to
  // open, so nothing is logged for them.
  c->LerIni(vazio);
  // The three secrets default to empty; everything else stays.
  EXPECT_EQ(c->WebServices().ProxyPass(), "");
  EXPECT_EQ(c->Certificados().DadosPFX(), "");
  EXPECT_EQ(c->Certificados().Senha(), "");
  // The secrets are put back so ExpectPreenchido can confirm that reading the empty INI touched
  // nothing else.
  c->WebServices().SetProxyPass("senha do proxy");
  c->Certificados().SetDadosPFX(PfxComZeros());
  c->Certificados().SetSenha("senha do certificado");
  ExpectPreenchido(*c);
  EXPECT_TRUE(owner.log.empty());
}

TEST(ConfiguracoesIni, ValuesOutOfRange) {
  struct Case {
    const char* name;
    const char* ini;
    std::function<void(const TConfiguracoes&)> check;
  } cases[] = {
      {"crypt library ordinal too big keeps current", "[DFe]\nSSLCryptLib=9\n",
       [](const TConfiguracoes& c) {
         EXPECT_EQ(c.Geral().SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
       }},
      {"negative http library keeps current", "[DFe]\nSSLHttpLib=-1\n",
       [](const TConfiguracoes& c) {
         EXPECT_EQ(c.Geral().SSLHttpLib(), TSSLHttpLib::httpOpenSSL);
       }},
      {"time-zone mode out of range keeps current", "[DFe]\nTimeZone.Modo=7\n",
       [](const TConfiguracoes& c) {
         EXPECT_EQ(c.WebServices().TimeZoneConf().ModoDeteccao(), TTimeZoneModoDeteccao::tzSistema);
       }},
      {"emission form out of range", "[S]\nFormaEmissao=99\n",
       [](const TConfiguracoes& c) {
         EXPECT_EQ(c.Geral().FormaEmissao(), TpcnTipoEmissao::teNormal);
       }},
      {"environment out of range", "[S]\nAmbiente=2\n",
       [](const TConfiguracoes& c) {
         EXPECT_EQ(c.WebServices().Ambiente(), TpcnTipoAmbiente::taHomologacao);
       }},
      {"protocol out of range", "[S]\nSSLType=7\n",
       [](const TConfiguracoes& c) { EXPECT_EQ(c.WebServices().SSLType(), TSSLType::LT_all); }},
      {"negative wait becomes 0", "[S]\nAguardarConsultaRet=-5\n",
       [](const TConfiguracoes& c) { EXPECT_EQ(c.WebServices().AguardarConsultaRet(), 0u); }},
      {"hexadecimal wait", "[S]\nAguardarConsultaRet=0x10\n",
       [](const TConfiguracoes& c) { EXPECT_EQ(c.WebServices().AguardarConsultaRet(), 16u); }},
      {"negative interval becomes 1000", "[S]\nIntervaloTentativas=-5\n",
       [](const TConfiguracoes& c) { EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u); }},
      {"zero attempts become 5", "[S]\nTentativas=0\n",
       [](const TConfiguracoes& c) { EXPECT_EQ(c.WebServices().Tentativas(), 5); }},
      {"month off, day on: both on", "[S]\nSepararPorMes=0\nSepararPorDia=1\n",
       [](const TConfiguracoes& c) {
         EXPECT_TRUE(c.Arquivos().SepararPorMes());
         EXPECT_TRUE(c.Arquivos().SepararPorDia());
       }},
      {"manual mode without text takes the machine's offset", "[DFe]\nTimeZone.Modo=2\n",
       [](const TConfiguracoes& c) {
         EXPECT_EQ(c.WebServices().TimeZoneConf().TimeZoneStr(), FusoHorarioLocal());
       }},
      {"zone text outside the manual mode is dropped",
       "[DFe]\nTimeZone.Modo=0\nTimeZone.Str=-02:00\n",
       [](const TConfiguracoes& c) {
         EXPECT_EQ(c.WebServices().TimeZoneConf().TimeZoneStr(), "");
       }},
  };
  for (const auto& k : cases) {
    RecordingOwner owner;
    // Session S matches the [S] sections that the cases write.
    auto c = ConfiguracoesComSessao::Criar(&owner, "S");
    // Gives the library cases a known current value to keep, cryOpenSSL and httpOpenSSL, when the
    // INI ordinal is rejected.
    c->Geral().SetSSLLib(TSSLLib::libOpenSSL);
    TMemIniFile ini;
    // Each case's INI text holds only the keys under test, so every other setting stays at its
    // current value.
    ini.SetText(k.ini);
    c->LerIni(ini);
    SCOPED_TRACE(k.name);
    k.check(*c);
  }
}

TEST(ConfiguracoesIni, ReadingStopsAtARaisingSetter) {
  auto c = TConfiguracoes::Criar();
  c->WebServices().SetProxyHost("antes");
  TMemIniFile ini;
  // Keys apply in order. UF=RS takes effect, the zone text xx throws, and the Proxy section's
  // Servidor is never reached, so ProxyHost keeps "antes".
  ini.SetText("[DFe]\nUF=RS\nTimeZone.Modo=2\nTimeZone.Str=xx\n[Proxy]\nServidor=depois\n");
  EXPECT_THROW(c->LerIni(ini), Exception);
  EXPECT_EQ(c->WebServices().UF(), "RS");
  EXPECT_EQ(c->WebServices().ProxyHost(), "antes");
}

TEST(ConfiguracoesIni, LibrariesReadThroughTheirSetters) {
  RecordingOwner owner;
  auto c = TConfiguracoes::Criar(&owner);
  TMemIniFile ini;
  // These three ordinals come back as SSLLib libOpenSSL, and the owner records each setter call as
  // name=value in reading order.
  ini.SetText("[DFe]\nSSLCryptLib=1\nSSLHttpLib=3\nSSLXmlSignLib=1\n");
  c->LerIni(ini);
  EXPECT_EQ(c->Geral().SSLLib(), TSSLLib::libOpenSSL);
  // A missing password sets the empty one, which the facade also receives.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"SSLCryptLib=1", "SSLHttpLib=3",
                                                   "SSLXmlSignLib=1", "Senha="}));
}

}  // namespace
}  // namespace vorn
