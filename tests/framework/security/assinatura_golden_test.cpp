// What each signer writes, byte for byte, kept as files beside the inputs:
// data/assinatura/<input>.xml is signed with each library and compared with
// data/assinatura/<case>.<library>.xml. The test key is made anew with each
// certificate kit, so the values that depend on it are written there as
// @VALOR@ and @CERTIFICADO@; the signature is then checked against the key.
// RSA PKCS#1 v1.5 gives one signature for a key and a text, so a signature
// that verifies over the golden SignedInfo is the very one the golden output
// held.
//
// VORN_GRAVAR_ASSINATURAS=1 writes the golden files from the current code
// instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/dfe_ssl_xml_sign_msxml.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/framework/security/facade_do_kit.h"
#include "tests/support/cert_kit.h"

namespace vorn {
namespace {

const std::string kPasta = std::string(VORN_TEST_DATA) + "/assinatura/";

std::string LerArquivo(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Gravando() {
  const char* v = std::getenv("VORN_GRAVAR_ASSINATURAS");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// Replaces the content of every `<tag>..</tag>` of `saida` that `entrada`
// does not hold by `marca`: what this signing wrote, not what came in.
std::string MarcarNovos(std::string saida, const std::string& entrada, const std::string& tag,
                        const std::string& marca) {
  const std::string abre = "<" + tag + ">", fecha = "</" + tag + ">";
  for (size_t p = saida.find(abre); p != std::string::npos; p = saida.find(abre, p + 1)) {
    const size_t de = p + abre.size();
    const size_t ate = saida.find(fecha, de);
    if (ate == std::string::npos) break;
    const std::string valor = saida.substr(de, ate - de);
    if (valor.empty() || entrada.find(valor) != std::string::npos) continue;
    saida.replace(de, ate - de, marca);
  }
  return saida;
}

struct Biblioteca {
  const char* name;
  TSSLXmlSignLib lib;
};
const Biblioteca kBibliotecas[] = {
    {"libxml2", TSSLXmlSignLib::xsLibXml2},
    {"msxml", TSSLXmlSignLib::xsMsXml},
    {"xmlsec", TSSLXmlSignLib::xsXmlSec},
};

struct Case {
  const char* name;   // golden file: <name>.<library>.xml
  const char* input;  // data/assinatura/<input>.xml
  const char* doc_element;
  const char* inf_element;
  const char* id_signature;
  TSSLDgst dgst;
  // The element the verifier is given to find the new signature; null: the
  // signed element; "-": where the verifier cannot find it (inside the signed
  // element), not verified here.
  const char* verify_as = nullptr;
};
constexpr TSSLDgst kSha1 = TSSLDgst::dgstSHA1;
const Case kCases[] = {
    {"simples", "simples", "Rps", "InfRps", "", kSha1},
    {"simples_sha256", "simples", "Rps", "InfRps", "", TSSLDgst::dgstSHA256},
    {"simples_sha512", "simples", "Rps", "InfRps", "", TSSLDgst::dgstSHA512},
    {"id_assinatura", "simples", "Rps", "InfRps", " Id=\"Ass_rps1\"", kSha1},
    {"documento_inteiro", "simples", "", "", "", kSha1},
    {"assinatura_em_elemento_interno", "simples", "InfRps", "InfRps", "", kSha1, "-"},
    {"declaracao_utf8", "declaracao_utf8", "Rps", "InfRps", "", kSha1},
    {"declaracao_latin1", "declaracao_latin1", "Rps", "InfRps", "", TSSLDgst::dgstSHA256},
    {"quebras", "quebras", "Rps", "InfRps", "", kSha1},
    {"vazio", "vazio", "Rps", "InfRps", "", kSha1},
    {"aspas", "aspas", "Rps", "InfRps", "", kSha1},
    {"aspas_simples", "aspas_simples", "Rps", "InfRps", "", kSha1},
    {"referencias", "referencias", "Rps", "InfRps", "", kSha1},
    {"namespaces", "namespaces", "EnviarLoteRpsEnvio", "LoteRps", "", kSha1},
    {"namespaces_rps", "namespaces", "Rps", "InfRps", "", kSha1},
    {"formas_diversas", "formas_diversas", "Rps", "InfRps", "", kSha1},
    {"reassinar", "reassinar", "Rps", "InfRps", "", kSha1},
    {"escritor_issdsf", "escritor_issdsf", "RPS", "RPS", "", kSha1, ""},
    {"escritor_equiplano", "escritor_equiplano", "rps", "", "", kSha1},
    {"escritor_webiss", "escritor_webiss", "Rps", "InfDeclaracaoPrestacaoServico", "", kSha1},
    {"escritor_webiss_apostrofo", "escritor_webiss_apostrofo", "Rps",
     "InfDeclaracaoPrestacaoServico", "", kSha1},
    {"escritor_ns4", "escritor_ns4", "Rps", "ns4:Rps", "", TSSLDgst::dgstSHA256, "-"},
    {"escritor_lote", "escritor_lote", "EnviarLoteRpsEnvio", "LoteRps", "", kSha1},
};

// The new signature verifies with the current key. Not checked here: a
// signature the verifier does not find where it looks (inside the signed
// element, or the root named for an inner element of the same local name).
void Verificar(const std::string& xml, const Case& c) {
  const std::string como = c.verify_as != nullptr ? c.verify_as : c.inf_element;
  if (como == "-") return;
  static auto verificador = testing::FacadeDoKit(TSSLXmlSignLib::xsLibXml2, kSha1);
  std::string msg;
  EXPECT_TRUE(verificador->VerificarAssinatura(xml, msg, como)) << msg;
}

// Today's output of every signer, for inputs in the forms that the signers
// must carry through unchanged (or change exactly as before): empty
// elements, quotes and apostrophes, character references, namespaces
// declared above the signed element, writer output.
TEST(AssinaturaGolden, EachSignerWritesWhatItWroteBefore) {
  for (const Biblioteca& b : kBibliotecas) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " " + b.name);
      const std::string entrada = LerArquivo(kPasta + c.input + ".xml");
      ASSERT_FALSE(entrada.empty()) << c.input;
      auto ssl = testing::FacadeDoKit(b.lib, c.dgst);
      std::string obtido;
      bool assinou = false;
      try {
        obtido = ssl->Assinar(entrada, c.doc_element, c.inf_element, "", "", c.id_signature, "");
        assinou = true;
      } catch (const EVornDFeException& e) {
        obtido = std::string("!") + e.what();
      }
      if (assinou && !Gravando()) Verificar(obtido, c);
      if (assinou) {
        obtido = MarcarNovos(obtido, entrada, "SignatureValue", "@VALOR@");
        const std::string& der = ssl->DadosCertificado().DERBase64();
        for (size_t p = obtido.find(der); !der.empty() && p != std::string::npos;
             p = obtido.find(der, p)) {
          obtido.replace(p, der.size(), "@CERTIFICADO@");
        }
      }
      const std::string golden = kPasta + c.name + "." + b.name + ".xml";
      if (Gravando()) {
        std::ofstream(golden, std::ios::binary) << obtido;
        continue;
      }
      EXPECT_EQ(obtido, LerArquivo(golden));
    }
  }
}

}  // namespace
}  // namespace vorn
