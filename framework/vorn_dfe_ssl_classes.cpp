/*
 * Keeps, per library family, a process-wide table of factory functions indexed by the ordinal of
 * the library choice, and gives the three base library classes their default behaviour.
 * ClasseCrypt, ClasseHttp and ClasseXmlSign read a table under its mutex. When no factory is
 * registered for the choice, they fall back to a factory of the base class. RegistrarClasseCrypt,
 * RegistrarClasseHttp and RegistrarClasseXmlSign write a slot and hand back the factory it held
 * before. The base crypt class keeps certificate data that its Cert getters load on demand, and
 * several base operations raise an EVornDFeException naming ClassName(), so a derived library
 * reports its own name. The XML-sign base also supplies text helpers for use around signing.
 */
#include "framework/vorn_dfe_ssl_classes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <mutex>

#include "framework/signature_template.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "framework/xml_declaracao.h"

namespace vorn {
namespace {

// Both helpers are [[noreturn]], so the non-void base methods that end by calling them need no
// return statement.
[[noreturn]] void NaoSuportado(const char* operacao, const char* classe) {
  throw EVornDFeException(std::string("\"") + operacao + "\" não suportado em: " + classe);
}

// Differs from NaoSuportado only in wording: the message reads as a method not implemented rather
// than an operation not supported.
[[noreturn]] void NaoImplementado(const char* operacao, const char* classe) {
  throw EVornDFeException(std::string("Método \"") + operacao +
                          "\" não implementado em: " + classe);
}

// One table per family, indexed by the ordinal of the library choice.
template <class Enum, class ClassOf>
class Registro {
 public:
  // Returns the replaced factory, or nullptr both when the slot was empty and when the ordinal is
  // past the table, in which case nothing is stored. The bound can be checked before locking
  // because the array size is fixed.
  ClassOf Registrar(Enum lib, ClassOf classe) {
    const size_t i = static_cast<size_t>(Ordinal(lib));
    if (i >= classes_.size()) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    ClassOf& slot = classes_[i];
    ClassOf anterior = slot;
    slot = classe;
    return anterior;
  }
  // Example: TSSLHttpLib has five choices, so the table has five slots; ClasseHttp(httpOpenSSL)
  // reads slot 3 and gets `base` while that slot is null.
  ClassOf Classe(Enum lib, ClassOf base) {
    const size_t i = static_cast<size_t>(Ordinal(lib));
    std::lock_guard<std::mutex> lock(mutex_);
    if (i >= classes_.size() || classes_[i] == nullptr) return base;
    return classes_[i];
  }

 private:
  std::mutex mutex_;
  // Value-initialised, so every slot starts as nullptr; sized by kEnumCount so each ordinal of
  // Enum has exactly one slot.
  std::array<ClassOf, kEnumCount<Enum>> classes_{};
};

// Function-local so that registrations made during static initialisation of
// other files find the tables ready.
Registro<TSSLCryptLib, TDFeSSLCryptClassOf>& RegistroCrypt() {
  static Registro<TSSLCryptLib, TDFeSSLCryptClassOf> r;
  return r;
}
Registro<TSSLHttpLib, TDFeSSLHttpClassOf>& RegistroHttp() {
  static Registro<TSSLHttpLib, TDFeSSLHttpClassOf> r;
  return r;
}
Registro<TSSLXmlSignLib, TDFeSSLXmlSignClassOf>& RegistroXmlSign() {
  static Registro<TSSLXmlSignLib, TDFeSSLXmlSignClassOf> r;
  return r;
}

}  // namespace

// --- TDFeSSLCryptClass --------------------------------------------------------

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL* ADFeSSL) : FpDFeSSL(ADFeSSL) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

const platform::CertContext* TDFeSSLCryptClass::CertContextWinApi() { return nullptr; }

// Without a facade the result is empty bytes.
Bytes TDFeSSLCryptClass::CertPFXData() { return FpDFeSSL ? FpDFeSSL->DadosPFX() : Bytes(); }

// Leaves FCertificadoLido untouched; DescarregarCertificado resets it after calling this.
void TDFeSSLCryptClass::Clear() {
  FDadosCertificado.Clear();
  FListaCertificados.Clear();
}

Bytes TDFeSSLCryptClass::CalcHash(std::istream&, TSSLDgst, bool) {
  NaoSuportado("CalcHash", ClassName());
}

bool TDFeSSLCryptClass::ValidarHash(std::istream&, TSSLDgst, const Bytes&, bool) {
  NaoSuportado("ValidarHash", ClassName());
}

void TDFeSSLCryptClass::CarregarCertificado() { FCertificadoLido = true; }

void TDFeSSLCryptClass::DescarregarCertificado() {
  // Clear is virtual, so a derived library's own clean-up runs before the flag drops, and the next
  // Cert getter loads again.
  Clear();
  FCertificadoLido = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() {
  NaoSuportado("SelecionarCertificado", ClassName());
}

void TDFeSSLCryptClass::LerCertificadosStore() {
  NaoSuportado("LerCertificadosStore", ClassName());
}

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const Bytes&) {
  NaoSuportado("CarregarCertificadoPublico", ClassName());
}

void TDFeSSLCryptClass::GarantirCertificadoCarregado() {
  // Loads at most once per loaded state: repeated calls do nothing until DescarregarCertificado
  // resets the flag.
  if (!CertificadoLido()) CarregarCertificado();
}

void TDFeSSLCryptClass::GarantirDadosCertificado() {
  // An empty serial number counts as missing data. In the base, CarregarCertificado fills nothing,
  // so after the first call marks the certificate as loaded the getters return empty or default
  // values without loading again.
  if (FDadosCertificado.NumeroSerie().empty()) GarantirCertificadoCarregado();
}

std::string TDFeSSLCryptClass::CertNumeroSerie() {
  GarantirDadosCertificado();
  return FDadosCertificado.NumeroSerie();
}
std::string TDFeSSLCryptClass::CertIssuerName() {
  GarantirDadosCertificado();
  return FDadosCertificado.IssuerName();
}
std::string TDFeSSLCryptClass::CertCertificadora() {
  GarantirDadosCertificado();
  return FDadosCertificado.Certificadora();
}
TDateTime TDFeSSLCryptClass::CertDataVenc() {
  GarantirDadosCertificado();
  return FDadosCertificado.DataVenc();
}
std::string TDFeSSLCryptClass::CertSubjectName() {
  GarantirDadosCertificado();
  return FDadosCertificado.SubjectName();
}
std::string TDFeSSLCryptClass::CertRazaoSocial() {
  GarantirDadosCertificado();
  return FDadosCertificado.RazaoSocial();
}
std::string TDFeSSLCryptClass::CertCNPJ() {
  GarantirDadosCertificado();
  return FDadosCertificado.CNPJ();
}
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() {
  GarantirDadosCertificado();
  return FDadosCertificado.Tipo();
}

Bytes TDFeSSLCryptClass::LerStream(std::istream& AStream) {
  // Both clear() calls matter. The first lets seekg work on a stream that an earlier read left at
  // its end. The second leaves the stream usable after this read reaches its end.
  // istreambuf_iterator copies raw bytes, whitespace included, and the extra parentheses keep the
  // declaration from parsing as a function.
  AStream.clear();
  AStream.seekg(0, std::ios::beg);
  Bytes dados((std::istreambuf_iterator<char>(AStream)), std::istreambuf_iterator<char>());
  AStream.clear();
  return dados;
}

// --- TDFeSSLHttpClass ---------------------------------------------------------

std::string TDFeSSLHttpClass::Enviar(const std::string&, const std::string&, const std::string&,
                                     const std::string&) {
  NaoImplementado("Enviar", ClassName());
}

void TDFeSSLHttpClass::ConfigurarHTTP(const std::string&, const std::string&, const std::string&) {
  NaoImplementado("ConfigurarHTTP", ClassName());
}

// --- TDFeSSLXmlSignClass ------------------------------------------------------

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string&) {
  throw EVornDFeException(std::string(ClassName()) + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string& MsgErro) {
  // MsgErro is emptied before the exception, so a caller that catches it does not see a message
  // left from an earlier call.
  MsgErro.clear();
  NaoSuportado("Validar", ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string& MsgErro,
                                              const std::string&, const std::string&,
                                              const std::string&, const std::string&,
                                              const std::string&) {
  MsgErro.clear();
  NaoSuportado("ValidarAssinatura", ClassName());
}

std::string TDFeSSLXmlSignClass::InserirModeloAssinatura(const std::string& ConteudoXML,
                                                         bool ComX509Data,
                                                         const std::string& docElement,
                                                         const std::string& IdSignature,
                                                         const std::string& IdAttr) const {
  const std::string uri = ObterURIReferencia(ConteudoXML, docElement, IdAttr);
  const std::string tag_final = "</" + docElement + ">";
  // Searching from the end picks the last element of that name. Example: for "<a><b/></a>" and
  // docElement "a" the end tag is at 7, so the result is "<a><b/>" + template + "</a>".
  const size_t p = ConteudoXML.rfind(tag_final);
  if (p == std::string::npos) {
    throw EVornDFeException("Não encontrei final do elemento: " + tag_final);
  }
  // Without a facade the template declares SHA-1.
  const TSSLDgst digest = FpDFeSSL ? FpDFeSSL->SSLDgst() : TSSLDgst::dgstSHA1;
  return ConteudoXML.substr(0, p) + MontarModeloAssinatura(uri, ComX509Data, IdSignature, digest) +
         ConteudoXML.substr(p);
}

std::string TDFeSSLXmlSignClass::AjustarXmlAssinado(const std::string& ConteudoXML,
                                                    const std::string& X509DER) {
  // Edits in place: lots are large, and each step touches a small part.
  const std::string declaracao = ObterDeclaracaoXml(ConteudoXML);
  // A declaration is dropped only when it is present and not UTF-8; a UTF-8 declaration, or none,
  // leaves the text as given.
  std::string xml = !declaracao.empty() && !XmlEhUTF8(declaracao)
                        ? RemoverDeclaracaoXml(ConteudoXML)
                        : ConteudoXML;
  // CR and LF are stripped from the whole document, not only from the signature.
  if (xml.find('\n') != std::string::npos || xml.find('\r') != std::string::npos) {
    xml.erase(std::remove_if(xml.begin(), xml.end(), [](char c) { return c == '\n' || c == '\r'; }),
              xml.end());
  }

  // Only the last signature in the text is adjusted; without one, the certificate steps are
  // skipped.
  const size_t s = xml.rfind("<SignatureValue>");
  if (s != std::string::npos) {
    if (X509DER.empty()) {
      const size_t f = xml.find("<X509Certificate>", s);
      // Erases from the first certificate element after the signature value up to the last one in
      // the text, so only the last element survives; with a single element, f equals that position
      // and nothing is erased.
      if (f != std::string::npos) xml.erase(f, xml.rfind("<X509Certificate>") - f);
    } else {
      // Replaces the content of the pair `abre`/`fecha` found after the
      // signature value; false when the pair is not there.
      auto substituir = [&](const std::string& abre, const std::string& fecha,
                            const std::string& conteudo) {
        // Example: for "<X509Data>OLD</X509Data>" at 0, a is 9 (the '>' of the open tag) and b is
        // 13, so replace(10, 3, ...) swaps out OLD. The close tag used is the last one in the
        // whole text.
        const size_t inicio = xml.find(abre, s);
        if (inicio == std::string::npos) return false;
        const size_t a = inicio + abre.size() - 1;
        const size_t b = xml.rfind(fecha);
        if (b == std::string::npos || b < a) return false;
        xml.replace(a + 1, b - a - 1, conteudo);
        return true;
      };
      const std::string certificado = "<X509Certificate>" + X509DER + "</X509Certificate>";
      // When no X509Data follows the signature value, the certificate is wrapped in one and placed
      // inside KeyInfo instead; with neither tag the text is unchanged.
      if (!substituir("<X509Data>", "</X509Data>", certificado)) {
        substituir("<KeyInfo>", "</KeyInfo>", "<X509Data>" + certificado + "</X509Data>");
      }
    }
  }

  // Searched again because the edits above moved the offsets.
  const size_t valor = xml.rfind("<SignatureValue>");
  if (valor != std::string::npos) {
    const size_t fim = xml.find("</KeyInfo>", valor + 1);
    if (fim != std::string::npos) {
      const auto ate = xml.begin() + static_cast<std::ptrdiff_t>(fim);
      // remove shifts the non-blank characters of [valor, fim) forward and erase drops the
      // leftover tail, so </KeyInfo> and everything after it stay intact.
      xml.erase(std::remove(xml.begin() + static_cast<std::ptrdiff_t>(valor), ate, ' '), ate);
    }
  }
  return xml;
}

TSSLDgst TDFeSSLXmlSignClass::DigestDaAssinatura(const std::string& ConteudoXML) {
  // Yields empty when the Algorithm attribute for that namespace is absent or unclosed. The part
  // after '#' is lowercased, so "#RSA-SHA256" gives rsa-sha256 and then dgstSHA256.
  auto algoritmo = [&](const std::string& ns) {
    const std::string inicio = "SignatureMethod Algorithm=\"" + ns + "#";
    const size_t p = ConteudoXML.find(inicio);
    if (p == std::string::npos) return std::string();
    const size_t de = p + inicio.size();
    const size_t ate = ConteudoXML.find('"', de);
    if (ate == std::string::npos) return std::string();
    return LowerCase(ConteudoXML.substr(de, ate - de));
  };
  std::string valor = algoritmo("http://www.w3.org/2000/09/xmldsig");
  // The second namespace is tried only when the first gave nothing.
  if (valor.empty()) valor = algoritmo("http://www.w3.org/2001/04/xmldsig-more");
  if (valor.empty()) {
    throw EVornDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  }
  if (valor == "rsa-sha1") return TSSLDgst::dgstSHA1;
  if (valor == "rsa-sha256") return TSSLDgst::dgstSHA256;
  if (valor == "rsa-sha512") return TSSLDgst::dgstSHA512;
  throw EVornDFeException("Digest Algorithm, \"" + valor + "\" não suportado");
}

// --- registration -------------------------------------------------------------

TDFeSSLCryptClassOf RegistrarClasseCrypt(TSSLCryptLib lib, TDFeSSLCryptClassOf classe) {
  return RegistroCrypt().Registrar(lib, classe);
}
TDFeSSLHttpClassOf RegistrarClasseHttp(TSSLHttpLib lib, TDFeSSLHttpClassOf classe) {
  return RegistroHttp().Registrar(lib, classe);
}
TDFeSSLXmlSignClassOf RegistrarClasseXmlSign(TSSLXmlSignLib lib, TDFeSSLXmlSignClassOf classe) {
  return RegistroXmlSign().Registrar(lib, classe);
}

TDFeSSLCryptClassOf ClasseCrypt(TSSLCryptLib lib) {
  // An unregistered choice yields a factory of the base class, whose operations raise errors
  // naming that class.
  return RegistroCrypt().Classe(lib, &CriarInstancia<TDFeSSLCryptClass, TDFeSSLCryptClass>);
}
TDFeSSLHttpClassOf ClasseHttp(TSSLHttpLib lib) {
  return RegistroHttp().Classe(lib, &CriarInstancia<TDFeSSLHttpClass, TDFeSSLHttpClass>);
}
TDFeSSLXmlSignClassOf ClasseXmlSign(TSSLXmlSignLib lib) {
  return RegistroXmlSign().Classe(lib, &CriarInstancia<TDFeSSLXmlSignClass, TDFeSSLXmlSignClass>);
}

}  // namespace vorn
