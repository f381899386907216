/*
 * Tests schema validation through the facade for both backends. Results must agree with xmllint,
 * failures must carry each library's own message, and neither an external entity nor a
 * schemaLocation in a document may cause a file to be opened. Dados resolves test data under
 * VORN_TEST_DATA, and Facade gives each case a fresh TDFeSSL set to the chosen backend.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/support/cert_kit.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

// Reads a whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string Ler(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Dados(const std::string& nome) { return std::string(VORN_TEST_DATA) + "/" + nome; }

struct Biblioteca {
  const char* name;
  TSSLXmlSignLib lib;
};
const Biblioteca kBibliotecas[] = {
    {"libxml2", TSSLXmlSignLib::xsLibXml2},
    {"xmlsec", TSSLXmlSignLib::xsXmlSec},
};

// Registers the XML signers on every call, before the facade is built and its backend is chosen.
std::unique_ptr<TDFeSSL> Facade(TSSLXmlSignLib lib) {
  RegistrarAssinadoresXml();
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->SetSSLXmlSignLib(lib);
  return ssl;
}

TEST(Validar, AgreesWithXmllint) {
  const std::string schema = Dados("lote_teste.xsd");
  const char* documentos[] = {"rps_valido.xml", "rps_invalido.xml", "rps_fora_de_ordem.xml"};
  for (const Biblioteca& b : kBibliotecas) {
    auto ssl = Facade(b.lib);
    for (const char* nome : documentos) {
      SCOPED_TRACE(std::string(b.name) + " " + nome);
      // Exit status 0 means valid. --nonet keeps xmllint off the network, and its messages are
      // discarded because only the status is compared.
      const bool xmllint = system(("xmllint --noout --nonet --schema '" + schema + "' '" +
                                   Dados(nome) + "' 2>/dev/null")
                                      .c_str()) == 0;
      std::string msg;
      const bool nosso = ssl->Validar(Ler(Dados(nome)), schema, msg);
      // Our result must equal xmllint's, and the message must be empty exactly when validation
      // passed.
      EXPECT_EQ(nosso, xmllint);
      EXPECT_EQ(msg.empty(), nosso) << msg;
    }
  }
}

TEST(Validar, ReportsWhatTheLibraryFound) {
  struct Case {
    const char* name;
    TSSLXmlSignLib lib;
    std::string xml;
    std::string schema;
    std::string expected_prefix;
  };
  const std::string schema = Dados("lote_teste.xsd");
  // Another user's link to the schema: never followed.
  const std::string alheio = std::string(VORN_TEST_TMP) + "/alheio-validar.xsd";
  ::unlink(alheio.c_str());
  // The link points at the valid schema, so any rejection comes from the link's owner and not from
  // the schema's content.
  test::TrocarPorLigacao(alheio, schema, test::kOutroUsuario);
  const Case cases[] = {
      {"libxml2, pattern facet", TSSLXmlSignLib::xsLibXml2, Ler(Dados("rps_invalido.xml")), schema,
       "1839 - Element '{urn:vorn:teste}Numero': [facet 'pattern']"},
      {"xmlsec, pattern facet", TSSLXmlSignLib::xsXmlSec, Ler(Dados("rps_invalido.xml")), schema,
       "1839 - Element '{urn:vorn:teste}Numero': [facet 'pattern']"},
      {"libxml2, not XML", TSSLXmlSignLib::xsLibXml2, "isto não é XML", schema,
       "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
      {"xmlsec, not XML", TSSLXmlSignLib::xsXmlSec, "isto não é XML", schema,
       "Erro: unable to parse"},
      {"libxml2, schema not a schema", TSSLXmlSignLib::xsLibXml2, Ler(Dados("rps_valido.xml")),
       Dados("rps_valido.xml"), "Erro: Schema inválido"},
      {"xmlsec, schema not a schema", TSSLXmlSignLib::xsXmlSec, Ler(Dados("rps_valido.xml")),
       Dados("rps_valido.xml"), "Error: the schema itself is not valid"},
      {"xmlsec, schema missing", TSSLXmlSignLib::xsXmlSec, Ler(Dados("rps_valido.xml")),
       Dados("nao_existe.xsd"), "Erro: Schema não pode ser carregado ou está corrompido"},
      {"libxml2, schema another user's link", TSSLXmlSignLib::xsLibXml2,
       Ler(Dados("rps_valido.xml")), alheio, "Erro: Schema inválido"},
      {"xmlsec, schema another user's link", TSSLXmlSignLib::xsXmlSec, Ler(Dados("rps_valido.xml")),
       alheio, "Erro: Schema não pode ser carregado ou está corrompido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ssl = Facade(c.lib);
    // msg starts with filler so the prefix check also proves that Validar overwrites the message
    // instead of appending to it. The rest of the library's text after the prefix is ignored.
    std::string msg = "lixo";
    // Goes straight to the backend object instead of the facade's Validar.
    EXPECT_FALSE(ssl->SSLXmlSignClass()->Validar(c.xml, c.schema, msg));
    EXPECT_EQ(msg.substr(0, c.expected_prefix.size()), c.expected_prefix) << msg;
  }
}

TEST(Validar, DocumentsNeverOpenFiles) {
  const std::string secreto = std::string(VORN_TEST_TMP) + "/segredo_validar.txt";
  std::ofstream(secreto) << "SEGREDO";
  // Both the external entity and the schemaLocation point at the secret file, and the entity is
  // used inside Discriminacao.
  const std::string doc =
      "<!DOCTYPE Rps [<!ENTITY e SYSTEM \"file://" + secreto +
      "\">]><Rps xmlns=\"urn:vorn:teste\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"urn:vorn:teste file://" +
      secreto +
      "\"><InfRps Id=\"a\"><Numero>1</Numero><Discriminacao>&e;</Discriminacao></InfRps></Rps>";
  for (const Biblioteca& b : kBibliotecas) {
    SCOPED_TRACE(b.name);
    auto ssl = Facade(b.lib);
    // inotify reports every IN_OPEN on the secret file. The descriptor is nonblocking, so read
    // returns -1 at once when no event is queued.
    int fd = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(fd, secreto.c_str(), IN_OPEN);
    std::string msg;
    EXPECT_FALSE(ssl->Validar(doc, Dados("lote_teste.xsd"), msg));
    char buf[4096];
    // A positive read means an open event was queued, so the file was opened during validation.
    EXPECT_LE(read(fd, buf, sizeof buf), 0) << "the entity's file was opened";
    close(fd);
  }
}

}  // namespace
}  // namespace vorn
