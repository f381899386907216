/*
 * Signs, schema-validates and verifies XML with xmlsec over OpenSSL. Assinar normalises the text,
 * parses it with libxml2 and declares the Id attribute. AssinarDocumento then makes a signing
 * context whose signKey is the per-certificate key held in FChave, finds or inserts the Signature
 * template, and signs it under the limits RestringirContexto sets on reference URIs and
 * transforms. The context only borrows that key, so every teardown clears signKey before
 * destroying the context. VerificarAssinatura loads the certificates carried in the signature into
 * a fresh keys manager and tries each one's public key; Validar compiles the schema file and
 * collects errors through a callback.
 */
#include "framework/security/dfe_ssl_xml_sign_xmlsec.h"

// xmlsec.h first: the other xmlsec headers rely on its types.
#include <xmlsec/xmlsec.h>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/errors.h>
#include <xmlsec/keys.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/strings.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>

#include <climits>
#include <vector>

#include "framework/security/libxml2_nodes.h"
#include "framework/security/xml_sign_common.h"
#include "framework/signature_template.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "framework/xml_declaracao.h"
#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "platform/certstore/cert_store.h"
#include "platform/openssl/pkcs12_abertura.h"
#include "platform/xml/libxml2_runtime.h"
#include "platform/xml/xmlsec_handles.h"
#include "platform/xml/xmlsec_runtime.h"

namespace vorn {

namespace {

// IdAttr is returned as given unless Trim leaves it empty; e.g. "  " gives "Id" and "ID" stays
// "ID".
std::string NomeAtributoId(const std::string& IdAttr) {
  return Trim(IdAttr).empty() ? std::string("Id") : IdAttr;
}

// Guards the narrowing casts of a byte length, such as the one to xmlSecSize for embedded
// certificates; the data must fit both int and unsigned int, whichever is narrower.
bool TamanhoCabe(const Bytes& dados) {
  return dados.size() <= static_cast<size_t>(INT_MAX) && dados.size() <= UINT_MAX;
}

// A document from outside only ever points into itself, and only through
// the transforms an XML-DSig enveloped signature uses: no file, no network,
// no XSLT or XPath programs.
bool RestringirContexto(xmlSecDSigCtxPtr ctx) {
  // Only the empty URI (the whole document) and same-document "#id" references are followed, and
  // KeyInfo RetrievalMethod gets the same limit.
  ctx->enabledReferenceUris = static_cast<xmlSecTransformUriType>(
      xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument);
  ctx->keyInfoReadCtx.retrievalMethodCtx.enabledUris = ctx->enabledReferenceUris;
  // The allow-list holds the enveloped-signature transform, inclusive C14N 1.0 and 1.1 and
  // exclusive C14N, each with and without comments, and the SHA-1, SHA-256 and SHA-512 digests;
  // enabling it limits a Reference to these transforms.
  const xmlSecTransformId permitidos[] = {
      xmlSecTransformEnvelopedId,
      xmlSecTransformInclC14NId,
      xmlSecTransformInclC14NWithCommentsId,
      xmlSecTransformInclC14N11Id,
      xmlSecTransformInclC14N11WithCommentsId,
      xmlSecTransformExclC14NId,
      xmlSecTransformExclC14NWithCommentsId,
      xmlSecOpenSSLTransformSha1Id,
      xmlSecOpenSSLTransformSha256Id,
      xmlSecOpenSSLTransformSha512Id,
  };
  for (xmlSecTransformId id : permitidos) {
    // Stops at the first transform xmlsec refuses to enable; both callers then treat the context
    // as unusable and raise or report an error.
    if (xmlSecDSigCtxEnableReferenceTransform(ctx, id) < 0) return false;
  }
  return true;
}

// An xmlsec key of the opening's key and certificates, each taken by
// reference: nothing is derived again. Null when any step fails.
xmlSecKeyPtr ChaveDaAbertura(const platform::AberturaPkcs12& aberta) {
  // The deleter makes every early return destroy the partly built key, together with any value
  // already set on it.
  struct Destruir {
    void operator()(xmlSecKeyPtr k) const { xmlSecKeyDestroy(k); }
  };
  std::unique_ptr<xmlSecKey, Destruir> chave(xmlSecKeyCreate());
  EVP_PKEY* pkey = aberta.chave.get();
  // The EVP_PKEY still belongs to the opening; the extra reference taken here is the one xmlsec
  // adopts, so the opening and the key each release their own.
  if (!chave || pkey == nullptr || EVP_PKEY_up_ref(pkey) != 1) return nullptr;
  xmlSecKeyDataPtr valor = xmlSecOpenSSLEvpKeyAdopt(pkey);
  if (valor == nullptr) {
    // The adoption failed, so the reference taken above is still ours to drop.
    EVP_PKEY_free(pkey);
    return nullptr;
  }
  if (xmlSecKeySetValue(chave.get(), valor) < 0) {
    // The value did not attach to the key, so it is destroyed here; the guard then destroys the
    // empty key.
    xmlSecKeyDataDestroy(valor);
    return nullptr;
  }
  // The certificate of the key, then it and the others of the file, as the
  // library's own PKCS#12 load lists them.
  std::vector<X509*> certificados;
  if (aberta.certificado) certificados.push_back(aberta.certificado.get());
  for (int i = 0; aberta.outros && i < sk_X509_num(aberta.outros.get()); ++i)
    certificados.push_back(sk_X509_value(aberta.outros.get(), i));
  // With no certificate in the opening, the key carries only its private key value.
  if (certificados.empty()) return chave.release();
  // Creates, or returns if already present, the key's X509 data, into which the certificates are
  // adopted.
  xmlSecKeyDataPtr x509 = xmlSecKeyEnsureData(chave.get(), xmlSecOpenSSLKeyDataX509Id);
  if (x509 == nullptr) return nullptr;
  // Adds a reference before each adoption so that the opening keeps its own; on failure that
  // reference is released again. da_chave selects the key-certificate adoption.
  const auto adotar = [x509](X509* x, bool da_chave) {
    if (X509_up_ref(x) != 1) return false;
    if ((da_chave ? xmlSecOpenSSLKeyDataX509AdoptKeyCert(x509, x)
                  : xmlSecOpenSSLKeyDataX509AdoptCert(x509, x)) >= 0)
      return true;
    X509_free(x);
    return false;
  };
  if (aberta.certificado && !adotar(aberta.certificado.get(), true)) return nullptr;
  for (X509* x : certificados)
    if (!adotar(x, false)) return nullptr;
  // Released from the guard only after every step succeeded; the caller owns the returned key.
  return chave.release();
}

}  // namespace

TDFeSSLXmlSignXmlSec::TDFeSSLXmlSignXmlSec(TDFeSSL* ADFeSSL) : TDFeSSLXmlSignLibXml2(ADFeSSL) {}

// FChave owns the key that signKey points to, so it is detached before the context is destroyed.
TDFeSSLXmlSignXmlSec::~TDFeSSLXmlSignXmlSec() {
  if (FdsigCtx != nullptr) {
    FdsigCtx->signKey = nullptr;
    xmlSecDSigCtxDestroy(FdsigCtx);
  }
}

// Defined here so that the header needs only the forward declaration of _xmlSecKey.
void TDFeSSLXmlSignXmlSec::DestruirChave::operator()(_xmlSecKey* chave) const {
  xmlSecKeyDestroy(chave);
}

void TDFeSSLXmlSignXmlSec::CertificadoDescarregado() { FChave.Liberar(); }

// Starts the openssl engine only when no xmlsec engine is active yet (MotorLibXmlSec empty), and
// rethrows a runtime failure as the framework exception with the same message.
void TDFeSSLXmlSignXmlSec::InicializarXmlSec() {
  if (!MotorLibXmlSec().empty()) return;
  try {
    InicializarLibXmlSec("openssl");
  } catch (const EXmlSecRuntime& e) {
    throw EVornDFeException(e.Message());
  }
}

void TDFeSSLXmlSignXmlSec::AjustarNoAssinatura(std::string& SignatureNode,
                                               std::string& SelectionNamespaces) {
  // Example: SignatureNode "ds:Signature" becomes "Signature"; a first quoted namespace value that
  // is not XML-DSig yields the XML-DSig URI, a space, then that value.
  const std::string dsig = reinterpret_cast<const char*>(xmlSecDSigNs);
  SignatureNode = SignatureNode.empty()
                      ? std::string(reinterpret_cast<const char*>(xmlSecNodeSignature))
                      : ParteLocal(SignatureNode);
  if (SelectionNamespaces.empty()) {
    SelectionNamespaces = dsig;
    return;
  }
  const std::string entre_aspas = TextoEntre(SelectionNamespaces, "\"", "\"");
  // rfind(dsig, 0) == 0 tests that the quoted value starts with the XML-DSig URI. When no quoted
  // value is found, Trim drops the trailing space and leaves only dsig.
  if (entre_aspas.rfind(dsig, 0) == 0) {
    SelectionNamespaces = entre_aspas;
  } else {
    SelectionNamespaces = Trim(dsig + " " + entre_aspas);
  }
}

void TDFeSSLXmlSignXmlSec::DestruirContexto() {
  if (FdsigCtx == nullptr) return;
  // xmlsec is initialised before its destroy call runs.
  InicializarXmlSec();
  // The key is the signer's, lent to the context.
  FdsigCtx->signKey = nullptr;
  xmlSecDSigCtxDestroy(FdsigCtx);
  FdsigCtx = nullptr;
}

void TDFeSSLXmlSignXmlSec::CriarContexto() {
  InicializarXmlSec();
  // A context left from an earlier call is destroyed first, so this signer holds at most one
  // context at a time.
  DestruirContexto();
  // The certificate must be loaded before its DER is read as the key to FChave.
  FpDFeSSL->CarregarCertificadoSeNecessario();
  // The key is the one the load opened (its opening kept, so nothing is
  // derived again; were it no longer kept, the opening runs where a stop
  // ends it), lent to each document's context; the same key object also
  // keeps OpenSSL's RSA caches. The library's own PKCS#12 load is never
  // used: no stop reaches it.
  const std::string der = FpDFeSSL->DadosCertificado().DERBase64();
  // The factory opens CertPFXData with the password and raises for the kTrabalho and kSemMac
  // states, using the texts PfxTrabalhoExcessivo and kPfxSemMac provide. It yields an xmlsec key
  // only in state kAberta; any other state yields null.
  const auto& chave = FChave.Obter(der, [&] {
    const Bytes pfx = FpDFeSSL->SSLCryptClass()->CertPFXData();
    if (pfx.empty() || !TamanhoCabe(pfx)) throw EVornDFeException("Erro: Falha ao ler DadosPFX");
    const auto aberta = platform::AbrirPkcs12(pfx, FpDFeSSL->Senha());
    if (aberta->estado == platform::AberturaPkcs12::Estado::kTrabalho)
      throw EVornDFeException("Erro: o certificado em DadosPFX " +
                              platform::PfxTrabalhoExcessivo(aberta->pedido));
    if (aberta->estado == platform::AberturaPkcs12::Estado::kSemMac)
      throw EVornDFeException(std::string("Erro: o certificado em DadosPFX ") +
                              platform::kPfxSemMac);
    return std::unique_ptr<_xmlSecKey, DestruirChave>(
        aberta->estado == platform::AberturaPkcs12::Estado::kAberta ? ChaveDaAbertura(*aberta)
                                                                    : nullptr);
  });
  // A null key from any other opening state, or from a failed ChaveDaAbertura, ends the signing
  // here.
  if (!chave) throw EVornDFeException("Erro: Falha ao ler a Chave Privada de DadosPFX");
  FdsigCtx = xmlSecDSigCtxCreate(nullptr);
  if (FdsigCtx == nullptr)
    throw EVornDFeException("Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\"");
  // The key is lent, not given: DestruirContexto and the destructor clear signKey before
  // xmlSecDSigCtxDestroy, which destroys a signKey still set, so FChave's key survives for the
  // next document.
  FdsigCtx->signKey = chave.get();
}

std::string TDFeSSLXmlSignXmlSec::AssinarDocumento(xmlDocPtr doc, const std::string& SignatureNode,
                                                   const std::string& SelectionNamespaces,
                                                   const std::string& InfElement,
                                                   const std::string& URI,
                                                   const std::string& IdSignature,
                                                   const std::string& docElement) {
  CriarContexto();
  // The guard destroys the context on every exit, throws included, so no context outlives one
  // document.
  ScopeGuard destruir([this] { DestruirContexto(); });

  // A signature node found by BuscarNoAssinatura is signed in place; when there is none, a
  // template for URI, IdSignature and the configured digest is inserted at docElement and signed.
  xmlNodePtr assinatura = BuscarNoAssinatura(doc, SignatureNode, SelectionNamespaces, InfElement);
  if (assinatura == nullptr) {
    assinatura = InserirFragmentoXml(
        doc, MontarModeloAssinatura(URI, true, IdSignature, FpDFeSSL->SSLDgst()), docElement);
  }
  // Each context is created fresh, so the URI and transform limits are applied to every one before
  // signing.
  if (!RestringirContexto(FdsigCtx)) {
    throw EVornDFeException("Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\"");
  }
  int ret;
  {
    // External entities stay blocked for the life of this scope object, which covers
    // canonicalising and digesting.
    BloqueioDeEntidadesExternas bloqueio;
    ret = xmlSecDSigCtxSign(FdsigCtx, assinatura);
  }
  // ret is xmlsec's negative status, and it is put in the message together with the library's
  // error text when there is one.
  if (ret < 0) {
    const char* texto = xmlSecErrorsGetMsg(2);
    throw EVornDFeException("Erro " + std::to_string(ret) + ": Falha ao assinar o Documento\r\n" +
                            (texto != nullptr ? texto : ""));
  }
  return SalvarXml(doc, true);
}

std::string TDFeSSLXmlSignXmlSec::Assinar(
    const std::string& ConteudoXML, const std::string& docElement, const std::string& InfElement,
    const std::string& SignatureNode, const std::string& SelectionNamespaces,
    const std::string& IdSignature, const std::string& IdAttr) {
  InicializarXmlSec();
  const std::string atributo = NomeAtributoId(IdAttr);
  // The encoding is judged on the original text. Text that is not UTF-8 is signed with the UTF-8
  // declaration instead of its own, and that declaration is removed from the result again.
  const bool utf8 = XmlEhUTF8(ConteudoXML);
  // Line breaks go before signing, so that what leaves is what was signed.
  std::string texto = RetirarQuebrasDeLinha(ConteudoXML);
  if (!utf8) texto = kDeclaracaoUtf8 + RemoverDeclaracaoXml(texto);
  // The reference URI is read from the normalised text, so it matches what is parsed and signed.
  const std::string uri = ObterURIReferencia(texto, docElement, atributo);

  XmlDocPtr doc = LerXml(texto);
  if (!doc) throw EVornDFeException(kMsgFalhaInterpretarXml);
  // When PodeTerQuebraAposLeitura says parsing may have brought line breaks back, they are removed
  // from the tree too.
  if (PodeTerQuebraAposLeitura(texto)) RetirarQuebrasDeLinhaDoConteudo(doc.get());
  // Declared in code, so "#value" resolves without a DOCTYPE in the text.
  if (!InfElement.empty()) DeclararAtributoId(doc.get(), ParteLocal(InfElement), atributo);

  std::string resultado = AssinarDocumento(doc.get(), SignatureNode, SelectionNamespaces,
                                           InfElement, uri, IdSignature, docElement);
  // The tree is freed before the clean-up, which works only on the serialised text.
  doc.reset();
  if (!utf8) resultado = RemoverDeclaracaoXml(resultado);
  // The tree holds no line break any more: the clean-up only touches what
  // libxml2 writes between top-level nodes and the unsigned certificate data.
  return AjustarXmlAssinado(resultado, FpDFeSSL->DadosCertificado().DERBase64());
}

bool TDFeSSLXmlSignXmlSec::Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
                                   std::string& MsgErro) {
  // On success MsgErro is empty. A document that fails validation with no error reported also
  // returns false with an empty MsgErro.
  MsgErro.clear();
  InicializarXmlSec();
  XmlDocPtr doc = LerXml(ConteudoXML);
  // A document without a root element counts as unparseable.
  if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
    MsgErro = "Erro: unable to parse";
    return false;
  }
  // Our own schema file, read through the walk; named as its base, so that
  // its local includes and imports load (those the library opens itself, by
  // path), the network never.
  Bytes esquema;
  // A missing or unreadable file leaves esquema empty and is reported as a schema that cannot be
  // loaded.
  try {
    esquema = ReadFileBytes(ArqSchema);
  } catch (const EFileError&) {
  }
  // Empty data, or data above INT_MAX bytes, gives no document; xmlReadMemory takes an int length.
  XmlDocPtr schema_doc(esquema.empty() || esquema.size() > static_cast<size_t>(INT_MAX)
                           ? nullptr
                           : xmlReadMemory(esquema.data(), static_cast<int>(esquema.size()),
                                           ArqSchema.c_str(), nullptr,
                                           XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                               XML_PARSE_NOWARNING));
  if (!schema_doc) {
    MsgErro = "Erro: Schema não pode ser carregado ou está corrompido";
    return false;
  }
  // Each callback overwrites texto, so only the last error reaches MsgErro, as "code - message".
  struct Erro {
    bool houve = false;
    std::string texto;
    static void Guardar(void* user_data, xmlErrorPtr e) {
      auto* self = static_cast<Erro*>(user_data);
      if (e == nullptr) return;
      self->houve = true;
      self->texto = std::to_string(e->code) + " - " + (e->message != nullptr ? e->message : "");
    }
  } erro;
  XmlSchemaParserCtxtOwner parser(xmlSchemaNewDocParserCtxt(schema_doc.get()));
  if (!parser) {
    MsgErro = "Erro: unable to create a parser context for the schema";
    return false;
  }
  xmlSchemaSetParserStructuredErrors(parser.get(), Erro::Guardar, &erro);
  XmlSchemaOwner schema(xmlSchemaParse(parser.get()));
  if (!schema) {
    MsgErro = "Error: the schema itself is not valid";
    return false;
  }
  XmlSchemaValidCtxtOwner validacao(xmlSchemaNewValidCtxt(schema.get()));
  if (!validacao) {
    MsgErro = "Error: unable to create a validation context for the schema";
    return false;
  }
  // Reset so that errors recorded while parsing the schema are not reported as validation errors.
  erro = Erro();
  xmlSchemaSetValidStructuredErrors(validacao.get(), Erro::Guardar, &erro);
  int ret;
  {
    BloqueioDeEntidadesExternas bloqueio;
    ret = xmlSchemaValidateDoc(validacao.get(), doc.get());
  }
  // xmlSchemaValidateDoc gives 0 for valid, a positive code for invalid and a negative one for an
  // internal error; every non-zero result counts as invalid.
  const bool valido = ret == 0;
  if (!valido && erro.houve) MsgErro = erro.texto;
  return valido;
}

bool TDFeSSLXmlSignXmlSec::VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                               const std::string& InfElement,
                                               const std::string& SignatureNode,
                                               const std::string& SelectionNamespaces,
                                               const std::string& /*IdSignature*/,
                                               const std::string& IdAttr) {
  MsgErro.clear();
  InicializarXmlSec();
  std::string nome = SignatureNode;
  std::string ns = SelectionNamespaces;
  // Copies are adjusted so that the caller's arguments stay as given; empty values become
  // "Signature" and the XML-DSig namespace.
  AjustarNoAssinatura(nome, ns);

  XmlDocPtr doc = LerXml(ConteudoXML);
  if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
    MsgErro = kMsgFalhaInterpretarXml;
    return false;
  }
  // The Id attribute is declared, as in signing, so that "#value" references resolve during
  // verification.
  if (!InfElement.empty())
    DeclararAtributoId(doc.get(), ParteLocal(InfElement), NomeAtributoId(IdAttr));
  xmlNodePtr assinatura = BuscarNoAssinatura(doc.get(), nome, ns, InfElement);
  if (assinatura == nullptr) {
    MsgErro = "Erro: Falha ao localizar o nó de Assinatura";
    return false;
  }

  XmlSecKeysMngrOwner gerenciador(xmlSecKeysMngrCreate());
  if (!gerenciador) {
    MsgErro = "Erro: Falha ao criar Gerenciador de Chaves \"xmlSecKeysMngrCreate\"";
    return false;
  }
  if (xmlSecOpenSSLAppDefaultKeysMngrInit(gerenciador.get()) < 0) {
    MsgErro =
        "Erro: Falha ao inicializar o Gerenciador de Chaves \"xmlSecCryptoAppDefaultKeysMngrInit\"";
    return false;
  }
  // The signature is checked against the certificates the signature itself
  // carries: this proves integrity and the signer's key, not trust in the
  // certificate (no chain or revocation check). A signature may carry its
  // chain, in any order, so each certificate's key is tried.
  std::vector<Bytes> certificados;
  // Certificates whose length fits and that xmlsec loads as trusted are kept in the signature's
  // order; the others are skipped.
  for (Bytes& der : CertificadosDaAssinatura(assinatura)) {
    if (!TamanhoCabe(der)) continue;
    if (xmlSecOpenSSLAppKeysMngrCertLoadMemory(
            gerenciador.get(), reinterpret_cast<const xmlSecByte*>(der.data()),
            static_cast<xmlSecSize>(der.size()), xmlSecKeyDataFormatCertDer,
            xmlSecKeyDataTypeTrusted) >= 0) {
      certificados.push_back(std::move(der));
    }
  }
  if (certificados.empty()) {
    MsgErro = "Erro: Falha ao ler informação do Certificado no Gerenciador de Chaves";
    return false;
  }

  // Each kept certificate gets a fresh, restricted context with its public key as signKey. The
  // first check that ends with status succeeded returns true; otherwise MsgErro holds the last
  // failure.
  for (const Bytes& der : certificados) {
    XmlSecDSigCtxOwner ctx(xmlSecDSigCtxCreate(gerenciador.get()));
    if (!ctx || !RestringirContexto(ctx.get())) {
      MsgErro = "Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\"";
      return false;
    }
    // Loaded from the certificate's DER with no password, which gives only its public key.
    ctx->signKey = xmlSecOpenSSLAppKeyLoadMemory(
        reinterpret_cast<const xmlSecByte*>(der.data()), static_cast<xmlSecSize>(der.size()),
        xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
    if (ctx->signKey == nullptr) {
      MsgErro = "Erro: Falha ao ler a Chave Publica do Certificado";
      // A certificate without a usable key moves the loop to the next one; its message remains
      // only if no later certificate succeeds.
      continue;
    }
    int ret;
    {
      BloqueioDeEntidadesExternas bloqueio;
      ret = xmlSecDSigCtxVerify(ctx.get(), assinatura);
    }
    // A negative ret means xmlsec could not run the check; a status other than succeeded means the
    // digest or the signature did not match.
    if (ret < 0) {
      MsgErro = "Erro: Falha na verificação da Assinatura";
    } else if (ctx->status != xmlSecDSigStatusSucceeded) {
      MsgErro = "Erro: Assinatura é inválida";
    } else {
      MsgErro.clear();
      return true;
    }
  }
  return false;
}

}  // namespace vorn
