#include "platform/xml/xmlsec_runtime.h"

// xmlsec.h first: the other xmlsec headers rely on its types.
#include <xmlsec/xmlsec.h>

#include <xmlsec/base64.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>

#include <cstdlib>

#include "platform/openssl/openssl_startup.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {

namespace {

std::string motor_iniciado;
bool finalizacao_registrada = false;

// Values go out on one line: a wrapped DigestValue would sit inside the
// signed SignedInfo. Zero is refused by xmlsec, so "never wrap" is a width
// no value reaches.
constexpr int kSemQuebraDeLinha = 1 << 30;

// xmlsec reports each failure on stderr by default; the signers turn
// failures into their own messages instead.
void ErrosSilenciosos(const char*, int, const char*, const char*, const char*, int, const char*) {}

void FinalizarNaSaida() { FinalizarLibXmlSec(); }

std::string ComMotor(const char* mensagem, const std::string& motor) {
  return std::string(mensagem) + " [" + motor + "]";
}

}  // namespace

void InicializarLibXmlSec(std::string motor) {
  if (!motor_iniciado.empty()) return;
  InicializarLibXml();
  if (motor == "mscrypto") motor = "openssl";
  IniciarOpenSSL();
  // xmlSecInit puts its own entity loader in front of the one libxml2
  // start-up installed and hands on to it, so ours keeps the last word.
  if (xmlSecInit() < 0) throw EXmlSecRuntime("Falha ao inicializar Biblioteca XMLSec.");
  xmlSecErrorsSetCallback(ErrosSilenciosos);
  if (xmlSecCheckVersionExt(1, 2, 20, xmlSecCheckVersionABICompatible) != 1) {
    xmlSecShutdown();
    throw EXmlSecRuntime("Essa versão da Biblioteca XMLSec não é compatível com o Vorn.");
  }
  // Debian builds xmlsec without run-time engine loading: the OpenSSL
  // engine is linked in, so it is the only one that "loads".
  if (motor != "openssl") {
    xmlSecShutdown();
    throw EXmlSecRuntime(ComMotor("Falha ao carregar biblioteca de Criptografia do XMLSec", motor));
  }
  if (xmlSecOpenSSLAppInit(nullptr) < 0) {
    xmlSecShutdown();
    throw EXmlSecRuntime(
        ComMotor("Falha ao inicializar a Biblioteca de Criptografia do XMLSec", motor));
  }
  if (xmlSecOpenSSLInit() < 0) {
    xmlSecOpenSSLAppShutdown();
    xmlSecShutdown();
    throw EXmlSecRuntime(
        ComMotor("Falha ao inicializar a Biblioteca de Criptografia do XMLSec", motor));
  }
  xmlSecBase64SetDefaultLineSize(kSemQuebraDeLinha);
  motor_iniciado = motor;
  if (!finalizacao_registrada) {
    finalizacao_registrada = true;
    // Registered after libxml2's own, so it runs before it.
    std::atexit(FinalizarNaSaida);
  }
}

void FinalizarLibXmlSec() {
  if (motor_iniciado.empty()) return;
  xmlSecOpenSSLShutdown();
  xmlSecOpenSSLAppShutdown();
  xmlSecShutdown();
  FinalizarLibXml();
  motor_iniciado.clear();
}

const std::string& MotorLibXmlSec() { return motor_iniciado; }

}  // namespace vorn
