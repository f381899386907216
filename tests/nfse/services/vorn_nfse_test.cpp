/*
 * Tests the NFS-e component's own behaviour: configuration defaults and replacement, status
 * events, note keys, links, integrity digests, schema and status-code helpers, mail failure, and
 * service address lookup. Most tests build a component with TVornNFSe::Criar, set only the
 * configuration a case needs, and check one method. Cases sit in local tables run under
 * SCOPED_TRACE, so a failure names its row. ComFixture and several tests point both the city and
 * the provider definition paths at a folder and then set the municipality code, so each lookup
 * reads those definitions rather than the built-in ones.
 */
#include "nfse/services/vorn_nfse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/security/registro_openssl.h"
#include "nfse/model/pnfs_nfse.h"
#include "platform/base/files.h"
#include "tests/nfse/services/apoio.h"
#include "tests/support/cert_kit.h"

namespace vorn {
namespace {

using testing::Dados;
using testing::Escrever;
using testing::Mensagem;

// A component reading the fixtures' definitions for `codigo`.
std::unique_ptr<TVornNFSe> ComFixture(int codigo, TpcnTipoAmbiente ambiente) {
  auto c = TVornNFSe::Criar();
  c->Configuracoes().WebServices().SetAmbiente(ambiente);
  // Cities and provider definitions are both read from the same fixture data folder. The
  // municipality code is set after the paths it is looked up in.
  c->Configuracoes().Geral().SetPathIniCidades(Dados());
  c->Configuracoes().Geral().SetPathIniProvedor(Dados());
  c->Configuracoes().Geral().SetCodigoMunicipio(codigo);
  return c;
}

TEST(VornNFSe, ComponentAndConfiguration) {
  auto c = TVornNFSe::Criar();
  EXPECT_EQ(c->GetNomeModeloDFe(), "NFSe");
  EXPECT_EQ(c->GetNameSpaceURI(), "");
  EXPECT_EQ(c->Configuracoes().WebServices().ResourceName(), "VornNFSeServicos");
  EXPECT_EQ(c->Configuracoes().Arquivos().IniServicos(), ProgramFolder() + "/VornNFSeServicos.ini");
  EXPECT_EQ(c->Status(), TStatusVornNFSe::stNFSeIdle);

  // The replacement is built for this component. Its address is taken before the move because
  // `nova` is empty once SetConfiguracoes owns it.
  auto nova = TConfiguracoesNFSe::Criar(c.get());
  nova->Arquivos().SetPathGer("outra");
  TConfiguracoesNFSe* endereco = nova.get();
  c->SetConfiguracoes(std::move(nova));
  EXPECT_EQ(&c->Configuracoes(), endereco);
  EXPECT_EQ(c->Configuracoes().Arquivos().PathGer(), "outra");
  // A null replacement throws, and the check after it shows the previous configuration still in
  // place at the same address.
  EXPECT_THROW(c->SetConfiguracoes(nullptr), EVornNFSeException);
  EXPECT_EQ(&c->Configuracoes(), endereco);
}

TEST(VornNFSe, StatusChangeFiresOnlyOnChange) {
  struct Caso {
    const char* nome;
    std::vector<TStatusVornNFSe> sequencia;
    int disparos;
  };
  using S = TStatusVornNFSe;
  // Each row lists the statuses set in order and the events they must fire. Setting the current
  // status again fires nothing, so a fresh Idle component fires 0, and in RepeatedStatus the
  // second Recepcao adds no event: Recepcao then Idle give 2.
  const Caso casos[] = {
      {"IdleAgain", {S::stNFSeIdle}, 0},
      {"OneChange", {S::stNFSeRecepcao}, 1},
      {"RepeatedStatus", {S::stNFSeRecepcao, S::stNFSeRecepcao, S::stNFSeIdle}, 2},
      {"Sequence", {S::stNFSeRecepcao, S::stNFSeConsulta, S::stNFSeConsulta, S::stNFSeIdle}, 3},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto c = TVornNFSe::Criar();
    std::vector<S> vistos;
    // The handler reads Status() while the event runs, so the status is already updated when the
    // event fires, and the last value seen must equal the last status set.
    c->OnStatusChange = [&](TVornDFe& sender) {
      vistos.push_back(static_cast<TVornNFSe&>(sender).Status());
    };
    for (S s : caso.sequencia) c->SetStatus(s);
    EXPECT_EQ(static_cast<int>(vistos.size()), caso.disparos);
    // Rows that fire no event have nothing to compare.
    if (!vistos.empty()) {
      EXPECT_EQ(vistos.back(), caso.sequencia.back());
    }
  }
}

TEST(VornNFSe, NumIdOfANote) {
  struct Caso {
    const char* nome;
    const char* numero;
    const char* numeroRps;
    const char* serie;
    const char* cnpjPrestadorServico;
    const char* cnpjPrestador;
    bool longo;
    const char* esperado;
  };
  // Long keys: UF 35, issued 2019-08, CNPJ digits, model 56, number part.
  const Caso casos[] = {
      {"InvoiceNumber", "123", "9", "A", "", "", false, "123A"},
      {"RpsNumberWhenNoInvoice", "", "9", "A", "", "", false, "9A"},
      {"LongKey", "123", "", "", "11.222.333/0001-81", "", true,
       "3519081122233300018156000000000000123"},
      {"LongKeyCnpjFallback", "123", "", "", "", "11222333000181", true,
       "3519081122233300018156000000000000123"},
      {"LongKeyRpsNumber", "", "77", "", "11222333000181", "", true,
       "3519081122233300018156000000000000077"},
      {"LongKeyNonNumeric", "NF-15", "", "", "11222333000181", "", true,
       "3519081122233300018156000000000000015"},
      {"LongKeyLongNumber", "12345678901234567", "", "", "11222333000181", "", true,
       "351908112223330001815612345678901234567"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto c = TVornNFSe::Criar();
    // The state set here gives the leading 35 of every long key. It is set per case because each
    // row builds a new component.
    c->Configuracoes().WebServices().SetUF("SP");
    // The flag switches between the short number-plus-series key and the long numeric key.
    c->Configuracoes().Arquivos().SetNomeLongoNFSe(caso.longo);
    TNFSe n;
    n.Numero = caso.numero;
    n.IdentificacaoRps.Numero = caso.numeroRps;
    n.IdentificacaoRps.Serie = caso.serie;
    // Both CNPJ sources are filled from the row. The fallback row shows the provider's own CNPJ is
    // used when the service provider's identification is empty.
    n.PrestadorServico.IdentificacaoPrestador.Cnpj = caso.cnpjPrestadorServico;
    n.Prestador.Cnpj = caso.cnpjPrestador;
    // Only year and month of this date appear in the long keys, as 1908.
    n.DataEmissao = TDateTime::EncodeDateTime(2019, 8, 20, 10, 0, 0, 0);
    // GetNumID and NumID must agree for every row.
    EXPECT_EQ(c->GetNumID(&n), caso.esperado);
    EXPECT_EQ(c->NumID(&n), caso.esperado);
  }

  auto c = TVornNFSe::Criar();
  bool logado = false;
  // The handler would record any log event and mark it handled. The check after the catch shows a
  // null note throws before any log is raised.
  c->OnGerarLog = [&](const std::string&, bool& tratado) {
    logado = true;
    tratado = true;
  };
  try {
    c->GetNumID(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EVornNFSeException& e) {
    EXPECT_EQ(e.Message(), "Não foi informado o objeto TNFSe para gerar a chave!");
  }
  EXPECT_FALSE(logado);
}

TEST(VornNFSe, LinkWithEveryPlaceholder) {
  const std::string pasta = testing::PastaNova("link");
  // A fresh folder holds a cities file mapping code 1234567 to its provider, with per-environment
  // names and links.
  Escrever(pasta + "Cidades.ini",
           "[1234567]\nProvedor=Ginfes\nNomeURL_H=nome-h\nNomeURL_P=nome-p\nLinkURL_H=link-h\n"
           "LinkURL_P=link-p\n");
  // Every placeholder appears once, and %CodVerif% appears twice, so the expectation proves that
  // every occurrence is replaced.
  const std::string modelo =
      "%CodVerif%|%NumeroNFSe%|%NomeMunicipio%|%InscMunic%|%ChaveAcesso%|%Cnpj%|%LinkURL%|%"
      "CodVerif%";
  Escrever(pasta + "Ginfes.ini", "[LinkNFSe]\nProducao=P:%NomeURL_P%:" + modelo +
                                     "\nHomologacao=H:%NomeURL_H%:" + modelo + "\n");
  struct Caso {
    TpcnTipoAmbiente ambiente;
    const char* esperado;
  };
  // Environment picks the P: or H: prefix and the _P or _H name and link. 42 fills %NumeroNFSe%,
  // "cv" and "chave" come from the call, and InscMunic and Cnpj come from the emitter set below.
  const Caso casos[] = {
      {TpcnTipoAmbiente::taProducao, "P:nome-p:cv|42|nome-p|im|chave|cnpj|link-p|cv"},
      {TpcnTipoAmbiente::taHomologacao, "H:nome-h:cv|42|nome-h|im|chave|cnpj|link-h|cv"},
  };
  for (const Caso& caso : casos) {
    auto c = TVornNFSe::Criar();
    TConfiguracoesNFSe& conf = c->Configuracoes();
    conf.WebServices().SetAmbiente(caso.ambiente);
    conf.Geral().SetPathIniCidades(pasta);
    conf.Geral().SetPathIniProvedor(pasta);
    conf.Geral().SetCodigoMunicipio(1234567);
    conf.Geral().Emitente().InscMun = "im";
    conf.Geral().Emitente().CNPJ = "cnpj";
    EXPECT_EQ(c->LinkNFSe(42, "cv", "chave"), caso.esperado);
  }

  // With the fixture definitions, a link needs only the number and verification code.
  auto belford = ComFixture(9999902, TpcnTipoAmbiente::taProducao);
  EXPECT_EQ(belford->LinkNFSe(7, "AB12"), "https://127.0.0.1:8443/nfse2/nota/7/AB12");
}

TEST(VornNFSe, IntegrityDigestMatchesOpenssl) {
  // The OpenSSL libraries are registered before any component selects cryOpenSSL as its crypt lib.
  RegistrarBibliotecasOpenSSL();
  struct Caso {
    const char* nome;
    const char* xml;
    const char* chave;
    const char* filtrado;  // Windows-1252 bytes that openssl digests
  };
  // Traced: " <a>\r\n\tb c</a> " loses its spaces, CR, LF and tab to give "<a>bc</a>", then the
  // key is appended. Accented letters are dropped from the XML, but the access key keeps its é as
  // one Windows-1252 byte.
  const Caso casos[] = {
      {"BlanksAndBreaks", " <a>\r\n\tb c</a> ", "CHAVE", "<a>bc</a>CHAVE"},
      {"AccentedLettersDropped", "<a>ação</a>", "", "<a>ao</a>"},
      {"AccentedAccessKey", "<x/>", "chavé", "<x/>chav\xe9"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto c = TVornNFSe::Criar();
    c->Configuracoes().Geral().SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    c->Configuracoes().Geral().Emitente().WebChaveAcesso = caso.chave;
    // Writes the filtered bytes the component is expected to digest, so openssl hashes exactly
    // those bytes.
    const std::string arquivo = std::string(VORN_TEST_TMP) + "/integridade.txt";
    Escrever(arquivo, caso.filtrado);
    // With -r, openssl prints the hex digest, a space, then the file name. Cutting at the first
    // space leaves only the digest.
    std::string esperado = testing::RunCommand("openssl dgst -sha512 -r '" + arquivo + "'");
    esperado = esperado.substr(0, esperado.find(' '));
    EXPECT_EQ(c->GerarIntegridade(caso.xml), esperado);
  }
}

TEST(VornNFSe, SchemaKindsAndStatusCodes) {
  auto c = TVornNFSe::Criar();
  struct CasoSchema {
    const char* xml;
    TSchemaNFSe esperado;
  };
  // infCanc alone marks a cancellation. infNFSe wins even when it follows infCanc, and anything
  // else falls back to the plain NFSe schema.
  const CasoSchema schemas[] = {
      {"<infNFSe Id=\"1\">", TSchemaNFSe::schNFSe},
      {"<infCanc>", TSchemaNFSe::schCancNFSe},
      {"<infCanc><infNFSe>", TSchemaNFSe::schNFSe},
      {"<outro/>", TSchemaNFSe::schNFSe},
  };
  for (const CasoSchema& s : schemas) EXPECT_EQ(c->IdentificaSchema(s.xml), s.esperado) << s.xml;

  struct CasoCStat {
    int valor;
    bool confirmada;
    bool processado;
  };
  // 100 and 150 are both confirmed and processed. 110, 301 and 302 are processed only. 101, 0 and
  // 303 are neither.
  const CasoCStat cstats[] = {{100, true, true},  {150, true, true},  {110, false, true},
                              {301, false, true}, {302, false, true}, {101, false, false},
                              {0, false, false},  {303, false, false}};
  for (const CasoCStat& s : cstats) {
    EXPECT_EQ(TVornNFSe::cStatConfirmada(s.valor), s.confirmada) << s.valor;
    EXPECT_EQ(TVornNFSe::cStatProcessado(s.valor), s.processado) << s.valor;
  }

  EXPECT_EQ(c->NomeServicoParaNomeSchema("NfseRecepcaoLote"), "NFSe");
  EXPECT_EQ(c->NomeServicoParaNomeSchema("NfseCancelaNfse"), "CancNFSe");
  // Unknown service names map to an empty schema name.
  EXPECT_EQ(c->NomeServicoParaNomeSchema("Outro"), "");

  const std::string pasta = testing::PastaNova("schemas");
  // Only the cancellation schema exists in the folder. Asking for it at version 1.5 still returns
  // the existing v1.00 file, and the reception lot, with no file, gives an empty name.
  Escrever(pasta + "CancNFSe_v1.00.xsd", "<x/>");
  c->Configuracoes().Arquivos().SetPathSchemas(pasta);
  EXPECT_EQ(c->GerarNomeArqSchema(TLayOutNFSe::LayNfseCancelaNfse, 1.5),
            pasta + "CancNFSe_v1.00.xsd");
  EXPECT_EQ(c->GerarNomeArqSchema(TLayOutNFSe::LayNfseRecepcaoLote, 1.0), "");
}

TEST(VornNFSe, MailingReturnsToIdleWhenSendingFails) {
  auto c = TVornNFSe::Criar();
  std::vector<TStatusVornNFSe> vistos;
  // Records the status at each event, so the sequence of statuses the mailing passes through can
  // be compared.
  c->OnStatusChange = [&](TVornDFe&) { vistos.push_back(c->Status()); };
  // Mensagem returns the text of the exception thrown. Sending fails without a mail component, yet
  // the status goes to Email and back to Idle.
  EXPECT_EQ(Mensagem([&] { c->EnviarEmail("a@b.c", "assunto"); }),
            "Componente VornMail não associado");
  EXPECT_EQ(vistos, (std::vector<TStatusVornNFSe>{TStatusVornNFSe::stNFSeEmail,
                                                  TStatusVornNFSe::stNFSeIdle}));
  EXPECT_EQ(c->Status(), TStatusVornNFSe::stNFSeIdle);
}

TEST(VornNFSe, ServiceAddressPerLayoutAndEnvironment) {
  const std::string pasta = testing::PastaNova("enderecos");
  // Builds a provider file with both environment sections. Each key's value is "section/key", so
  // one string shows both which section and which key were read.
  Escrever(pasta + "Cidades.ini", "[1234567]\nProvedor=Ginfes\n");
  std::string ini;
  for (const char* s : {"URL_H", "URL_P"}) {
    ini += std::string("[") + s + "]\n";
    for (const char* k : {"RecepcaoLoteRPS", "ConsultaSitLoteRPS", "ConsultaLoteRPS",
                          "ConsultaNFSeRPS", "ConsultaNFSe", "CancelaNFSe", "GerarNFSe",
                          "RecepcaoSincrono", "SubstituiNFSe", "AbrirSessao", "FecharSessao"})
      ini += std::string(k) + "=" + s + "/" + k + "\n";
  }
  Escrever(pasta + "Ginfes.ini", ini);

  struct Caso {
    TLayOutNFSe layout;
    const char* chave;
  };
  using L = TLayOutNFSe;
  const Caso casos[] = {
      {L::LayNfseRecepcaoLote, "RecepcaoLoteRPS"},
      {L::LayNfseConsultaLote, "ConsultaLoteRPS"},
      {L::LayNfseConsultaNfseRps, "ConsultaNFSeRPS"},
      {L::LayNfseConsultaSitLoteRps, "ConsultaSitLoteRPS"},
      {L::LayNfseConsultaNfse, "ConsultaNFSe"},
      {L::LayNfseCancelaNfse, "CancelaNFSe"},
      {L::LayNfseGerar, "GerarNFSe"},
      {L::LayNfseRecepcaoLoteSincrono, "RecepcaoSincrono"},
      {L::LayNfseSubstituiNfse, "SubstituiNFSe"},
      {L::LayNfseAbrirSessao, "AbrirSessao"},
      {L::LayNfseFecharSessao, "FecharSessao"},
  };
  for (TpcnTipoAmbiente ambiente :
       {TpcnTipoAmbiente::taProducao, TpcnTipoAmbiente::taHomologacao}) {
    auto c = TVornNFSe::Criar();
    c->Configuracoes().WebServices().SetAmbiente(ambiente);
    c->Configuracoes().Geral().SetPathIniCidades(pasta);
    c->Configuracoes().Geral().SetPathIniProvedor(pasta);
    c->Configuracoes().Geral().SetCodigoMunicipio(1234567);
    const std::string secao = ambiente == TpcnTipoAmbiente::taProducao ? "URL_P/" : "URL_H/";
    for (const Caso& caso : casos) {
      // Presetting the version to 3.5 and the URL to "antes" shows the URL is overwritten and the
      // version left untouched.
      double versao = 3.5;
      std::string url = "antes";
      c->LerServicoDeParams(caso.layout, versao, url);
      EXPECT_EQ(url, secao + caso.chave);
      EXPECT_EQ(versao, 3.5);
    }
  }

  // The fixtures give every operation the reception address.
  for (int codigo : {9999901, 9999902}) {
    for (TpcnTipoAmbiente ambiente :
         {TpcnTipoAmbiente::taProducao, TpcnTipoAmbiente::taHomologacao}) {
      auto c = ComFixture(codigo, ambiente);
      // Each fixture municipality gives one address that every operation must use.
      const std::string esperado =
          codigo == 9999901 ? "https://127.0.0.1:8443/nfse1/ws" : "https://127.0.0.1:8443/nfse2/ws";
      for (const Caso& caso : casos) {
        double versao = 0;
        std::string url;
        c->LerServicoDeParams(caso.layout, versao, url);
        EXPECT_EQ(url, esperado) << codigo << " " << caso.chave;
      }
    }
  }
}

TEST(VornNFSe, VersionFromTheBuiltInDefinitionNamesTheMissingService) {
  struct Caso {
    TpcnTipoAmbiente ambiente;
    const char* secao;
  };
  // With PR and no definition folders, the built-in definition has no address for the lot
  // reception. The message names the service, the environment's section and the resource file.
  const Caso casos[] = {{TpcnTipoAmbiente::taHomologacao, "NFSe_SVAN_H"},
                        {TpcnTipoAmbiente::taProducao, "NFSe_SVAN_P"}};
  for (const Caso& caso : casos) {
    auto c = TVornNFSe::Criar();
    c->Configuracoes().WebServices().SetUF("PR");
    c->Configuracoes().WebServices().SetAmbiente(caso.ambiente);
    EXPECT_EQ(Mensagem([&] { c->LerVersaoDeParams(TLayOutNFSe::LayNfseRecepcaoLote); }),
              std::string("URL para o serviço \"NfseRecepcaoLote\" não encontrada na sessão \"") +
                  caso.secao + "\" no arquivo \"VornNFSeServicos\"");
  }
}

}  // namespace
}  // namespace vorn
