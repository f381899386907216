/*
 * Signs XML with enveloped XML-DSig signatures, validates documents against an XML Schema, and
 * verifies signatures, using libxml2 to parse and canonicalise while FpDFeSSL computes digests and
 * RSA values. Assinar first asks AssinarNoTexto to splice a filled signature template straight
 * into the original text. When that declines, Assinar removes any earlier signature from the tree,
 * inserts the template, fills DigestValue, then SignatureValue, then X509Certificate, and
 * serialises the tree. VerificarAssinatura recomputes the reference digest and then tries each
 * embedded certificate against SignatureValue, with DescarregarAoSair unloading the certificate on
 * every exit.
 */
#include "framework/security/dfe_ssl_xml_sign_libxml2.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <climits>

#include "framework/security/dfe_ssl_xml_sign_xmlsec.h"
#include "framework/security/emenda_assinatura.h"
#include "framework/security/libxml2_nodes.h"
#include "framework/security/xml_sign_common.h"
#include "framework/signature_template.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "framework/xml_declaracao.h"
#include "platform/base/files.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {

namespace {

// Keeps the last error libxml2 reports to a schema context, instead of
// letting it go to stderr.
struct UltimoErro {
  // Set on the first reported error and never cleared by Guardar; codigo and mensagem are
  // overwritten by each later report, so only the last one survives.
  bool houve = false;
  int codigo = 0;
  std::string mensagem;

  // A null error report is ignored, and a null message is stored as an empty string.
  static void Guardar(void* user_data, xmlErrorPtr erro) {
    auto* self = static_cast<UltimoErro*>(user_data);
    if (erro == nullptr) return;
    self->houve = true;
    self->codigo = erro->code;
    self->mensagem = erro->message != nullptr ? erro->message : "";
  }
  // For example, code 1871 with message "x" gives "1871 - x".
  std::string Texto() const { return std::to_string(codigo) + " - " + mensagem; }
};

// Takes the first node with this name below the signature and throws if there is none. Clearing
// the content and then adding the value makes it a literal text node, so its characters are not
// parsed as entity references.
void DefinirConteudo(xmlNodePtr assinatura, const char* nome, const std::string& valor) {
  xmlNodePtr no = BuscarNo(assinatura, nome, "");
  if (no == nullptr) throw EVornDFeException(std::string("Node ") + nome + " não encontrado");
  xmlNodeSetContent(no, nullptr);
  xmlNodeAddContent(no, reinterpret_cast<const xmlChar*>(valor.c_str()));
}

// Puts `valor` into the empty "<tag></tag>" of a signature template.
bool Preencher(std::string& modelo, const std::string& tag, const std::string& valor) {
  // Only the first empty pair is filled; a tag that is already filled or self-closed yields false.
  const std::string vazio = "<" + tag + "></" + tag + ">";
  const size_t p = modelo.find(vazio);
  if (p == std::string::npos) return false;
  // The offset lands just past the opening tag. For "DigestValue" (11 characters) it is p + 13,
  // right after the 13-character "<DigestValue>".
  modelo.insert(p + tag.size() + 2, valor);
  return true;
}

// Unloads the public certificate a verification loaded, however it ends.
class DescarregarAoSair {
 public:
  explicit DescarregarAoSair(TDFeSSL* ssl) : ssl_(ssl) {}
  // Exceptions are swallowed because a destructor that throws during stack unwinding would end the
  // program.
  ~DescarregarAoSair() {
    try {
      if (ssl_ != nullptr) ssl_->DescarregarCertificado();
    } catch (...) {
    }
  }
  // Not copyable, so the certificate is unloaded only once.
  DescarregarAoSair(const DescarregarAoSair&) = delete;
  DescarregarAoSair& operator=(const DescarregarAoSair&) = delete;

 private:
  TDFeSSL* ssl_;
};

}  // namespace

void TDFeSSLXmlSignLibXml2::AjustarNoAssinatura(std::string& SignatureNode,
                                                std::string& SelectionNamespaces) {
  // Both inputs are replaced whatever the caller passed; subclasses may override this.
  SignatureNode = "Signature";
  SelectionNamespaces = kNamespaceXmlDsig;
}

xmlNodePtr TDFeSSLXmlSignLibXml2::BuscarNoAssinatura(xmlDocPtr doc,
                                                     const std::string& SignatureNode,
                                                     const std::string& SelectionNamespaces,
                                                     const std::string& infElement) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (raiz == nullptr) return nullptr;
  std::string nome = SignatureNode;
  std::string ns = SelectionNamespaces;
  AjustarNoAssinatura(nome, ns);

  const std::string local = ParteLocal(infElement);
  // An empty local name skips the search, and the code falls back to the document element's last
  // child.
  xmlNodePtr assinado = local.empty() ? nullptr : BuscarNo(raiz, local, "");
  if (assinado != nullptr) {
    xmlNodePtr pai = assinado->parent;
    // When the signed element has an element parent, the scan runs backwards from the parent's
    // last child and stops on reaching the signed element, so a signature placed before it is
    // never returned.
    if (pai != nullptr && pai->type == XML_ELEMENT_NODE) {
      // The last matching sibling after the signed element.
      for (xmlNodePtr n = pai->last; n != nullptr && n != assinado; n = n->prev) {
        if (ConfereNo(n, nome, ns)) return n;
      }
      return nullptr;
    }
    // The signed element is the root here, so its following siblings are scanned forwards instead.
    for (xmlNodePtr n = assinado->next; n != nullptr; n = n->next) {
      if (ConfereNo(n, nome, ns)) return n;
    }
    return nullptr;
  }
  return ConfereNo(raiz->last, nome, ns) ? raiz->last : nullptr;
}

std::string TDFeSSLXmlSignLibXml2::Assinar(
    const std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& SignatureNode, const std::string& SelectionNamespaces,
    const std::string& IdSignature, const std::string& IdAttr) {
  InicializarLibXml();
  // Non-UTF-8 input has its declaration replaced with kDeclaracaoUtf8; UTF-8 input keeps its text
  // as it is.
  const bool utf8 = XmlEhUTF8(ConteudoXML);
  // Line breaks go before anything is digested, so that what leaves is what
  // was signed.
  std::string texto;
  if (utf8) {
    texto = RetirarQuebrasDeLinha(ConteudoXML);
  } else {
    texto = kDeclaracaoUtf8;
    texto += RemoverDeclaracaoXml(RetirarQuebrasDeLinha(ConteudoXML));
  }
  // The reference URI is taken from the text before parsing.
  const std::string uri = ObterURIReferencia(texto, docElement, IdAttr);

  XmlDocPtr doc = LerXml(texto);
  if (!doc) throw EVornDFeException(kMsgFalhaInterpretarXml);
  if (xmlDocGetRootElement(doc.get()) == nullptr) {
    throw EVornDFeException("Erro: Falha ao localizar o nó Raiz");
  }
  std::string emendado;
  // Fast path: on success the spliced text is returned and the tree is never serialised.
  if (AssinarNoTexto(doc.get(), texto, utf8, uri, docElement, infElement, SignatureNode,
                     SelectionNamespaces, IdSignature, emendado)) {
    return emendado;
  }
  // Line breaks written as character references survive the earlier text clean-up and appear only
  // after parsing, so they are removed from the tree's content here.
  if (PodeTerQuebraAposLeitura(texto)) RetirarQuebrasDeLinhaDoConteudo(doc.get());

  if (xmlNodePtr antiga =
          BuscarNoAssinatura(doc.get(), SignatureNode, SelectionNamespaces, infElement)) {
    // The old signature is unlinked before canonicalisation so that the new digest never covers
    // it.
    xmlUnlinkNode(antiga);
    XmlNodeOwner descartada(antiga);
  }
  // An empty URI means the reference covers the whole document, so no element name is passed.
  const std::string canonico = CanonicalizarElemento(doc.get(), uri.empty() ? "" : infElement);

  const TSSLDgst digest = DigestDoModelo(FpDFeSSL->SSLDgst());
  xmlNodePtr assinatura = InserirFragmentoXml(
      doc.get(), MontarModeloAssinatura(uri, true, IdSignature, digest), docElement);

  // DigestValue must be set before SignedInfo is canonicalised, because SignedInfo contains it and
  // SignatureValue is computed over that form.
  DefinirConteudo(assinatura, "DigestValue",
                  FpDFeSSL->CalcHash(canonico, digest, TSSLHashOutput::outBase64, false));
  xmlNodePtr signed_info = BuscarNo(assinatura, "SignedInfo", "");
  // The match must be a node inside the signature, not the signature node itself.
  if (signed_info == nullptr || signed_info == assinatura) {
    throw EVornDFeException("Node SignedInfo não encontrado");
  }
  DefinirConteudo(assinatura, "SignatureValue",
                  FpDFeSSL->CalcHash(CanonicalizarNo(doc.get(), signed_info), digest,
                                     TSSLHashOutput::outBase64, true));
  DefinirConteudo(assinatura, "X509Certificate", FpDFeSSL->DadosCertificado().DERBase64());

  // The tree holds no line break any more; only the ones libxml2 writes
  // between top-level nodes remain, and nothing signed sits there.
  return RetirarQuebrasDeLinha(SalvarXml(doc.get(), utf8));
}

bool TDFeSSLXmlSignLibXml2::AssinarNoTexto(xmlDocPtr doc, const std::string& texto, bool utf8,
                                           const std::string& uri, const std::string& docElement,
                                           const std::string& infElement,
                                           const std::string& SignatureNode,
                                           const std::string& SelectionNamespaces,
                                           const std::string& IdSignature, std::string& saida) {
  size_t corpo = 0, posicao = 0, ordem = 0;
  // corpo is where the kept text starts, posicao is where the signature goes, and ordem is the
  // document-order index of the receiving element.
  if (!LocalizarEmenda(texto, utf8, docElement, corpo, posicao, ordem)) return false;
  // Values that go into the text without escaping must pass TextoNeutro; otherwise the tree path
  // is used.
  if (!TextoNeutro(uri) || !AtributosSimples(IdSignature)) return false;
  // A signature made earlier leaves the tree; the serialiser takes it out of
  // the text.
  if (BuscarNoAssinatura(doc, SignatureNode, SelectionNamespaces, infElement) != nullptr) {
    return false;
  }
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  const std::string local = ParteLocal(docElement);
  xmlNodePtr alvo = local.empty() ? raiz : BuscarNo(raiz, local, "");
  // The element found in the tree must be the one the text scan located, compared by document
  // order.
  if (alvo == nullptr || OrdemNoDocumento(raiz, alvo) != ordem) return false;
  std::string herdados;
  // herdados receives the namespace declarations in scope at the target, which are added to
  // SignedInfo's start tag below.
  if (!NamespacesHerdados(alvo, herdados)) return false;

  const std::string canonico = CanonicalizarElemento(doc, uri.empty() ? "" : infElement);
  const TSSLDgst digest = DigestDoModelo(FpDFeSSL->SSLDgst());
  std::string assinatura =
      ComTagsDeFechamento(MontarModeloAssinatura(uri, true, IdSignature, digest));
  const std::string valor_digest =
      FpDFeSSL->CalcHash(canonico, digest, TSSLHashOutput::outBase64, false);
  if (!TextoNeutro(valor_digest) || !Preencher(assinatura, "DigestValue", valor_digest)) {
    return false;
  }
  // SignedInfo as canonical XML writes it under the element that receives
  // the signature: the template's text, which holds no blanks, comments or
  // empty-element tags any more, with the namespaces in scope there.
  const size_t de = assinatura.find("<SignedInfo>");
  const size_t ate = assinatura.find("</SignedInfo>");
  if (de == std::string::npos || ate == std::string::npos) return false;
  // de + 11 points at the ">" of "<SignedInfo>" and the span ends after "</SignedInfo>" (13
  // characters). With de=0 and ate=100, the span is 102 characters from index 11, giving
  // "<SignedInfo xmlns=..." + herdados + ">...</SignedInfo>".
  const std::string signed_info = std::string("<SignedInfo xmlns=\"") + kNamespaceXmlDsig + "\"" +
                                  herdados + assinatura.substr(de + 11, ate + 13 - de - 11);
  const std::string valor =
      FpDFeSSL->CalcHash(signed_info, digest, TSSLHashOutput::outBase64, true);
  const std::string& certificado = FpDFeSSL->DadosCertificado().DERBase64();
  if (!TextoNeutro(valor) || !TextoNeutro(certificado) ||
      !Preencher(assinatura, "SignatureValue", valor) ||
      !Preencher(assinatura, "X509Certificate", certificado)) {
    return false;
  }
  saida.clear();
  // Result: an optional declaration, then the text from corpo up to posicao, then the signature,
  // then the rest of the text; the 64 extra bytes are slack.
  saida.reserve(texto.size() - corpo + assinatura.size() + 64);
  if (utf8) saida += kDeclaracaoUtf8;
  saida.append(texto, corpo, posicao - corpo);
  saida += assinatura;
  saida.append(texto, posicao, std::string::npos);
  return true;
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
                                    std::string& MsgErro) {
  MsgErro.clear();
  InicializarLibXml();
  XmlDocPtr doc = LerXml(ConteudoXML);
  if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
    MsgErro = kMsgFalhaInterpretarXml;
    return false;
  }
  UltimoErro erro;
  // The schema file read through the walk; named as its base, so that its
  // local includes load (those the library opens itself, by path).
  Bytes esquema;
  // An unreadable file leaves esquema empty, and that is reported as an invalid schema.
  try {
    esquema = ReadFileBytes(ArqSchema);
  } catch (const EFileError&) {
  }
  // The size limit exists because xmlReadMemory takes an int length. ArqSchema is passed as the
  // base URL so that relative includes resolve, and NOENT substitutes entities.
  XmlDocPtr schema_doc(
      esquema.empty() || esquema.size() > static_cast<size_t>(INT_MAX)
          ? nullptr
          : xmlReadMemory(esquema.data(), static_cast<int>(esquema.size()), ArqSchema.c_str(),
                          nullptr, XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!schema_doc) {
    MsgErro = "Erro: Schema inválido";
    return false;
  }
  XmlSchemaParserCtxtOwner parser(xmlSchemaNewDocParserCtxt(schema_doc.get()));
  if (!parser) {
    MsgErro = "Error: não foi possivel criar um contexto de validação para o Schema";
    return false;
  }
  xmlSchemaSetParserStructuredErrors(parser.get(), UltimoErro::Guardar, &erro);
  XmlSchemaOwner schema(xmlSchemaParse(parser.get()));
  if (!schema) {
    MsgErro = "Erro: Schema inválido";
    return false;
  }
  XmlSchemaValidCtxtOwner validacao(xmlSchemaNewValidCtxt(schema.get()));
  if (!validacao) {
    MsgErro = "Erro: Não foi possivel criar um contexto para o Schema";
    return false;
  }
  // Reset so that a warning from schema parsing cannot become the validation message.
  erro = UltimoErro();
  xmlSchemaSetValidStructuredErrors(validacao.get(), UltimoErro::Guardar, &erro);
  int ret;
  {
    // The block limits BloqueioDeEntidadesExternas to the validation call alone.
    BloqueioDeEntidadesExternas bloqueio;
    ret = xmlSchemaValidateDoc(validacao.get(), doc.get());
  }
  // xmlSchemaValidateDoc returns 0 for a valid document, a positive code for an invalid one, and a
  // negative code for an internal error; both non-zero cases fail.
  const bool valido = ret == 0;
  if (!valido) {
    MsgErro = erro.houve ? erro.Texto() : "Erro indefinido, ao validar o Documento com o Schema";
  }
  return valido;
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const std::string& ConteudoXML,
                                                std::string& MsgErro, const std::string& infElement,
                                                const std::string& SignatureNode,
                                                const std::string& SelectionNamespaces,
                                                const std::string& /*IdSignature*/,
                                                const std::string& /*IdAttr*/) {
  MsgErro.clear();
  InicializarLibXml();
  // Declared before the first return, so every exit, including exceptions, unloads the
  // certificate.
  DescarregarAoSair descarregar(FpDFeSSL);
  XmlDocPtr doc = LerXml(ConteudoXML);
  if (!doc) {
    MsgErro = kMsgFalhaInterpretarXml;
    return false;
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) {
    MsgErro = "Erro: Falha ao localizar o nó Raiz";
    return false;
  }
  xmlNodePtr assinatura =
      BuscarNoAssinatura(doc.get(), SignatureNode, SelectionNamespaces, infElement);
  if (assinatura == nullptr) {
    MsgErro = "Erro: Falha ao localizar o nó de Assinatura";
    return false;
  }
  // URI, expected digest and algorithm are read from the serialised signature text, not from the
  // tree.
  const std::string s = SalvarNo(assinatura);
  const std::string uri = TextoEntre(s, "<Reference URI=\"", "\">");
  const Bytes digest_esperado = DecodificarBase64DoXml(ConteudoDoElemento(s, "DigestValue"));
  const TSSLDgst digest = DigestDaAssinatura(s);

  xmlNodePtr assinado = nullptr;
  const std::string local = ParteLocal(infElement);
  // With both a URI and an element name, the signed element must exist; otherwise assinado stays
  // null and the digest covers the whole document.
  if (!uri.empty() && !local.empty()) {
    assinado = BuscarNo(xmlDocGetRootElement(doc.get()), local, "");
    if (assinado == nullptr) throw EVornDFeException("Erro: Falha ao localizar o nó de Assinatura");
  }
  // The signature itself is never part of what it signs (enveloped
  // signature), wherever it sits.
  const std::string canonico = CanonicalizarNo(doc.get(), assinado, assinatura);
  // An empty or undecodable expected digest counts as a mismatch.
  if (digest_esperado.empty() || !FpDFeSSL->ValidarHash(canonico, digest, digest_esperado, false)) {
    MsgErro = "DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado";
    return false;
  }

  xmlNodePtr signed_info = BuscarNo(assinatura, "SignedInfo", "");
  if (signed_info == nullptr || signed_info == assinatura) {
    throw EVornDFeException("Erro: Falha ao localizar o nó de Assinatura");
  }
  const Bytes valor = DecodificarBase64DoXml(ConteudoDoElemento(s, "SignatureValue"));
  // An empty SignatureValue fails without setting MsgErro.
  if (valor.empty()) return false;
  const std::string signed_info_canonico = CanonicalizarNo(doc.get(), signed_info);
  // The certificates the document carries check the signature: this proves
  // the content is intact and was signed with the key of one of them, not
  // that the certificate is trusted. A signature may carry its chain, in any
  // order, so each is tried.
  for (const Bytes& certificado : CertificadosDaAssinatura(assinatura)) {
    // A certificate that fails to load is skipped. If none verifies, false is returned with
    // MsgErro left empty.
    if (!FpDFeSSL->CarregarCertificadoPublico(EncodeBase64(certificado))) continue;
    if (FpDFeSSL->ValidarHash(signed_info_canonico, digest, valor, true)) return true;
  }
  return false;
}

void RegistrarAssinadoresXml() {
  // Registers this class for xsLibXml2 and the xmlsec class for xsXmlSec.
  RegistrarClasseXmlSign(TSSLXmlSignLib::xsLibXml2,
                         &CriarInstancia<TDFeSSLXmlSignClass, TDFeSSLXmlSignLibXml2>);
  RegistrarClasseXmlSign(TSSLXmlSignLib::xsXmlSec,
                         &CriarInstancia<TDFeSSLXmlSignClass, TDFeSSLXmlSignXmlSec>);
}

}  // namespace vorn
