/*
 * Builds the XML-DSig Signature template as one string and finds the Id value its Reference should
 * point at. MontarModeloAssinatura concatenates fixed element text, taking the signature and
 * digest method identifiers from MetodosDoDigest, and leaves DigestValue, SignatureValue and, when
 * asked, X509Certificate empty for the signer to fill. ObterURIReferencia works on the raw text
 * with plain string searches, not a parser.
 */
#include "framework/signature_template.h"

#include "framework/vorn_dfe_exception.h"

namespace vorn {
namespace {

constexpr char kDSigNs[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kC14N[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr char kEnveloped[] = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// The pair of Algorithm identifiers for SignatureMethod and DigestMethod, always chosen together
// so the declared RSA method and digest agree.
struct Metodos {
  const char* assinatura;
  const char* digest;
};

Metodos MetodosDoDigest(TSSLDgst digest) {
  switch (digest) {
    case TSSLDgst::dgstSHA256:
      return {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
              "http://www.w3.org/2001/04/xmlenc#sha256"};
    case TSSLDgst::dgstSHA512:
      return {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
              "http://www.w3.org/2001/04/xmlenc#sha512"};
    // Every digest other than SHA-256 and SHA-512 lands here, matching the SHA-1 fallback of
    // DigestDoModelo.
    default:
      return {"http://www.w3.org/2000/09/xmldsig#rsa-sha1",
              "http://www.w3.org/2000/09/xmldsig#sha1"};
  }
}

// A self-closing element with a single Algorithm attribute, e.g. Metodo("Transform", x) gives
// <Transform Algorithm="x" />.
std::string Metodo(const char* elemento, const char* algoritmo) {
  return std::string("<") + elemento + " Algorithm=\"" + algoritmo + "\" />";
}

}  // namespace

std::string MontarModeloAssinatura(const std::string& URI, bool ComX509Data,
                                   const std::string& IdSignature, TSSLDgst Digest) {
  const Metodos m = MetodosDoDigest(Digest);
  std::string s;
  s += std::string("<Signature xmlns=\"") + kDSigNs + "\"";
  // Appended verbatim, so the caller supplies the leading space and quoting, e.g. ` Id="sig1"`; an
  // empty string adds nothing.
  s += IdSignature;
  s += ">";
  s += "<SignedInfo>";
  s += Metodo("CanonicalizationMethod", kC14N);
  s += Metodo("SignatureMethod", m.assinatura);
  // URI "NFe1" gives URI="#NFe1"; an empty one gives URI="", a reference to the whole document.
  s += "<Reference URI=\"" + (URI.empty() ? std::string() : "#" + URI) + "\">";
  s += "<Transforms>";
  // The enveloped transform comes first so the Signature is removed before the canonicalization
  // transform runs.
  s += Metodo("Transform", kEnveloped);
  s += Metodo("Transform", kC14N);
  s += "</Transforms>";
  s += Metodo("DigestMethod", m.digest);
  s += "<DigestValue></DigestValue>";
  s += "</Reference>";
  s += "</SignedInfo>";
  s += "<SignatureValue></SignatureValue>";
  s += "<KeyInfo>";
  if (ComX509Data) s += "<X509Data><X509Certificate></X509Certificate></X509Data>";
  s += "</KeyInfo>";
  s += "</Signature>";
  return s;
}

std::string ObterURIReferencia(const std::string& ConteudoXML, const std::string& docElement,
                               const std::string& IdAttr) {
  // The searched text includes the "=", e.g. "Id=" by default, so the attribute name must be
  // followed directly by the equals sign.
  const std::string atributo = (IdAttr.empty() ? std::string("Id") : IdAttr) + "=";
  if (docElement.empty()) return "";
  const size_t inicio = ConteudoXML.find("<" + docElement);
  if (inicio == std::string::npos) return "";
  // The attribute is searched from the element's start onwards, not limited to that start tag.
  const size_t p = ConteudoXML.find(atributo, inicio);
  if (p == std::string::npos) return "";
  // The value runs between the first two double quotes after the attribute name: for `<infNFe
  // Id="NFe1">` and docElement "infNFe" the result is "NFe1".
  const size_t abre = ConteudoXML.find('"', p + 1);
  if (abre == std::string::npos) {
    throw EVornDFeException("Não encontrei inicio do URI: aspas inicial");
  }
  const size_t fecha = ConteudoXML.find('"', abre + 1);
  if (fecha == std::string::npos) {
    throw EVornDFeException("Não encontrei inicio do URI: aspas final");
  }
  return ConteudoXML.substr(abre + 1, fecha - abre - 1);
}

}  // namespace vorn
