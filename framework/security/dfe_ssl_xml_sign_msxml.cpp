#include "framework/security/dfe_ssl_xml_sign_msxml.h"

#include "framework/pcn_aux.h"
#include "framework/security/cryptoapi_helpers.h"
#include "framework/security/emenda_assinatura.h"
#include "framework/security/vorn_dfe_capicom.h"
#include "framework/security/xml_sign_common.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/text.h"
#include "platform/com/com.h"
#include "platform/msxml/msxml.h"
#include "platform/xml/xmlsec_runtime.h"

namespace vorn {

namespace msxml = platform::msxml;

namespace {

constexpr char kXPathPadrao[] = ".//ds:Signature";
constexpr char kDeclaracaoDs[] = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
constexpr char kProvedorRetentativa[] = "Microsoft Enhanced Cryptographic Provider v1.0";

void IniciarCom(const platform::ComInitializacao& com) {
  if (com.Resultado() == platform::E_FAIL) {
    throw EVornDFeException("Erro ao inicializar biblioteca COM");
  }
}

std::shared_ptr<msxml::DOMDocument> NovoDocumento() {
  auto doc = msxml::DOMDocument::Create();
  doc->SetAsync(false);
  doc->SetValidateOnParse(false);
  doc->SetPreserveWhiteSpace(true);
  return doc;
}

// The signature object starts xmlsec; its start-up failures reach the
// caller as the framework's exception, with the same message.
std::shared_ptr<msxml::DigitalSignature> CriarAssinaturaDigital() {
  try {
    return msxml::DigitalSignature::Create();
  } catch (const EXmlSecRuntime& e) {
    throw EVornDFeException(e.Message());
  }
}

bool ComDeclaracao(const std::string& xml) {
  const size_t i = xml.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  return xml.compare(i, 5, "<?xml") == 0;
}

// The signed document without writing all of it out again: `original` (the
// text before the template went in at `insercao`, or npos when the signature
// was signed where it stood) with the signature element, as the serialiser
// writes it, in its place. False when the serialiser would not give
// `original` back unchanged or the signed element is not the one expected.
bool TextoAssinado(const std::string& original, size_t insercao, const msxml::NodePtr& assinatura,
                   std::string& saida) {
  const bool com_declaracao = ComDeclaracao(original);
  size_t corpo = 0, posicao = 0, ordem_raiz = 0;
  if (!LocalizarEmenda(original, com_declaracao, "", corpo, posicao, ordem_raiz)) return false;
  auto* no = static_cast<xmlNodePtr>(assinatura->Handle());
  if (no == nullptr || no->doc == nullptr) return false;
  const size_t ordem = OrdemNoDocumento(xmlDocGetRootElement(no->doc), no);
  size_t de = insercao, ate = insercao;
  if (insercao != std::string::npos) {
    if (insercao < corpo || ElementosEntre(original, corpo, insercao) != ordem) return false;
  } else if (!TrechoDoElemento(original, corpo, ordem, de, ate)) {
    return false;
  }
  // The clean-up after signing takes the line breaks out of the whole text;
  // only the signature element can hold any.
  const std::string elemento = RetirarQuebrasDeLinha(assinatura->Xml());
  saida.clear();
  saida.reserve(original.size() + elemento.size() + 64);
  if (com_declaracao) saida += kDeclaracaoUtf8;
  saida.append(original, corpo, de - corpo);
  saida += elemento;
  saida.append(original, ate, std::string::npos);
  return true;
}

// Whether the text right before the last end tag of `docElement` closes a
// signature: that element has been signed before, and its own signature is
// the one to sign again.
bool TerminaComAssinatura(const std::string& texto, const std::string& docElement) {
  size_t p = texto.rfind("</" + docElement + ">");
  if (p == std::string::npos) return false;
  while (p > 0 && (texto[p - 1] == ' ' || texto[p - 1] == '\t')) --p;
  static const std::string kFim = "</Signature>";
  return p >= kFim.size() && texto.compare(p - kFim.size(), kFim.size(), kFim) == 0;
}

bool TemNome(xmlNodePtr no, const std::string& nome) {
  const char* local = reinterpret_cast<const char*>(no->name);
  if (no->ns == nullptr || no->ns->prefix == nullptr) return nome == local;
  const char* prefixo = reinterpret_cast<const char*>(no->ns->prefix);
  const size_t n = std::char_traits<char>::length(prefixo);
  return nome.size() > n && nome.compare(0, n, prefixo) == 0 && nome[n] == ':' &&
         nome.compare(n + 1, std::string::npos, local) == 0;
}

// The element named `nome` whose end tag comes last: the one the template
// goes into. Visiting each element before its children, last child first,
// meets end tags from the last backwards.
xmlNodePtr UltimoAFechar(xmlNodePtr no, const std::string& nome) {
  if (no->type != XML_ELEMENT_NODE) return nullptr;
  if (TemNome(no, nome)) return no;
  for (xmlNodePtr filho = no->last; filho != nullptr; filho = filho->prev) {
    if (xmlNodePtr achado = UltimoAFechar(filho, nome)) return achado;
  }
  return nullptr;
}

// The signature that belongs to this signing: the last child of the element
// that receives the template. Other signatures in the text (those of the RPS
// of a lot) are not touched. Null when that child is not a signature.
msxml::NodePtr AssinaturaDoReceptor(const msxml::DOMDocument& doc, const std::string& docElement) {
  msxml::NodePtr raiz = doc.DocumentElement();
  if (!raiz) return nullptr;
  xmlNodePtr receptor = UltimoAFechar(static_cast<xmlNodePtr>(raiz->Handle()), docElement);
  if (receptor == nullptr) return nullptr;
  xmlNodePtr no = receptor->last;
  while (no != nullptr && no->type != XML_ELEMENT_NODE) no = no->prev;
  if (no == nullptr || !xmlStrEqual(no->name, BAD_CAST "Signature") || no->ns == nullptr ||
      !xmlStrEqual(no->ns->href, BAD_CAST kNamespaceXmlDsig)) {
    return nullptr;
  }
  return std::make_shared<msxml::Node>(raiz->Document(), no);
}

}  // namespace

void AjustarParametrosAssinatura(std::string& SignatureNode, std::string& SelectionNamespaces) {
  if (SignatureNode.empty()) SignatureNode = kXPathPadrao;
  const std::string ds = kDeclaracaoDs;
  if (SelectionNamespaces.empty()) {
    SelectionNamespaces = ds;
  } else if (SelectionNamespaces.compare(0, ds.size(), ds) != 0) {
    SelectionNamespaces = ds + " " + SelectionNamespaces;
  }
}

std::string TDFeSSLXmlSignMsXml::Assinar(const std::string& ConteudoXML,
                                         const std::string& docElement,
                                         const std::string& /*infElement*/,
                                         const std::string& SignatureNode,
                                         const std::string& SelectionNamespaces,
                                         const std::string& IdSignature,
                                         const std::string& IdAttr) {
  return AssinarCom(Origem::kContexto, ConteudoXML, docElement, SignatureNode, SelectionNamespaces,
                    IdSignature, IdAttr);
}

std::string TDFeSSLXmlSignMsXml::AssinarCom(Origem origem, const std::string& ConteudoXML,
                                            const std::string& docElement,
                                            const std::string& SignatureNode,
                                            const std::string& SelectionNamespaces,
                                            const std::string& IdSignature,
                                            const std::string& IdAttr) {
  TDFeCapicom* capicom = nullptr;
  if (origem == Origem::kCapicom) {
    capicom = dynamic_cast<TDFeCapicom*>(FpDFeSSL->SSLCryptClass());
    if (capicom == nullptr) {
      throw EVornDFeException("Erro de configuração. SSLCryptClass não é TDFeCapicom");
    }
  }
  platform::ComInitializacao com;
  if (origem == Origem::kContexto) IniciarCom(com);
  FpDFeSSL->CarregarCertificadoSeNecessario();

  // The text stays UTF-8 throughout, and loses its line breaks before it is
  // signed: the clean-up after signing removes them, and must not touch
  // anything signed.
  const std::string original = RetirarQuebrasDeLinha(ConteudoXML);
  std::string texto = original;
  std::string xpath = SignatureNode;
  std::string namespaces = SelectionNamespaces;
  AjustarParametrosAssinatura(xpath, namespaces);
  // With the default XPath, the signature signed is the one of the element
  // that receives the template: a new template, or the element's own
  // signature when it was signed before. The first signature of the text
  // may belong to something else (an RPS in a lot).
  const bool padrao = xpath == kXPathPadrao;
  size_t insercao = std::string::npos;
  auto inserir = [&] {
    texto = InserirModeloAssinatura(original, false, docElement, IdSignature, IdAttr);
    insercao = original.rfind("</" + docElement + ">");
  };
  if (!padrao || !XmlContemAssinatura(original) || !TerminaComAssinatura(original, docElement)) {
    inserir();
  }

  auto doc = NovoDocumento();
  auto carregar = [&] {
    if (!doc->LoadXML(texto)) throw EVornDFeException("Não foi possível carregar XML\r\n" + texto);
    // Raw line breaks are gone already; a character reference is the only
    // way one can still be there.
    if (PodeTerQuebraAposLeitura(texto)) doc->RemoveLineBreaks();
    doc->SetProperty("SelectionNamespaces", namespaces);
  };
  carregar();
  msxml::NodePtr no;
  if (padrao) {
    no = AssinaturaDoReceptor(*doc, docElement);
    if (!no && insercao == std::string::npos) {
      // What ended the element was no signature of ours after all.
      inserir();
      carregar();
      no = AssinaturaDoReceptor(*doc, docElement);
    }
  }
  if (!no) no = doc->SelectSingleNode(xpath);

  auto dsig = CriarAssinaturaDigital();
  if (!dsig) throw EVornDFeException("Erro ao criar Elemento para Assinatura");
  dsig->SetSignature(no);
  if (!dsig->GetSignature()) {
    throw EVornDFeException(origem == Origem::kCapicom
                                ? "É preciso carregar o template antes de assinar."
                                : "Erro ao encontrar nó para Assinatura");
  }

  const msxml::DSigKeyPtr& chave =
      FChave.Obter(FpDFeSSL->DadosCertificado().DERBase64(), [&]() -> msxml::DSigKeyPtr {
        if (origem == Origem::kCapicom) {
          auto privada = capicom->Certificado()->GetPrivateKey();
          dsig->SetStore(capicom->Store());
          auto chave = dsig->CreateKeyFromCSP(privada->ProviderType(), privada->ProviderName(),
                                              privada->ContainerName(), 0);
          if (!chave) throw EVornDFeException("Erro ao criar a chave do CSP.");
          return chave;
        }
        uint32_t tipo = 0;
        std::string provedor, container;
        GetProviderInfo(FpDFeSSL->CertContextWinApi(), tipo, provedor, container);
        msxml::DSigKeyPtr chave;
        try {
          chave = dsig->CreateKeyFromCSP(tipo, provedor, container, 0);
        } catch (const std::exception& e) {
          const std::string msg = LowerCase(e.what());
          // The signature object takes keys of the full RSA provider type
          // only; the key's container opens there as well.
          if (msg.find("provider type") != std::string::npos &&
              msg.find("not supported") != std::string::npos) {
            chave = dsig->CreateKeyFromCSP(msxml::kProvRsaFull, kProvedorRetentativa, container, 0);
          }
        }
        if (!chave) {
          throw EVornDFeException("Falha ao obter a Chave Privada do Certificado para Assinatura.");
        }
        return chave;
      });
  if (!dsig->Sign(chave, msxml::kDSigWriteCertificates)) {
    throw EVornDFeException("Assinatura Falhou.");
  }
  std::string assinado;
  if (!TextoAssinado(original, insercao, dsig->GetSignature(), assinado)) assinado = doc->Xml();
  return AjustarXmlAssinado(
      assinado, origem == Origem::kCapicom ? "" : FpDFeSSL->DadosCertificado().DERBase64());
}

std::string TDFeSSLXmlSignMsXmlCapicom::Assinar(const std::string& ConteudoXML,
                                                const std::string& docElement,
                                                const std::string& /*infElement*/,
                                                const std::string& SignatureNode,
                                                const std::string& SelectionNamespaces,
                                                const std::string& IdSignature,
                                                const std::string& IdAttr) {
  return AssinarCom(Origem::kCapicom, ConteudoXML, docElement, SignatureNode, SelectionNamespaces,
                    IdSignature, IdAttr);
}

bool TDFeSSLXmlSignMsXml::Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
                                  std::string& MsgErro) {
  MsgErro.clear();
  platform::ComInitializacao com;
  IniciarCom(com);
  auto doc = msxml::DOMDocument::Create();
  auto schemas = msxml::SchemaCache::Create();
  doc->SetAsync(false);
  doc->SetResolveExternals(false);
  doc->SetValidateOnParse(true);
  if (!doc->LoadXML(ConteudoXML)) {
    const msxml::ParseError& e = doc->GetParseError();
    MsgErro = "Não foi possível carregar o arquivo.\r\nErr: " + std::to_string(e.errorCode) +
              ", Lin: " + std::to_string(e.line) + ", Pos: " + std::to_string(e.linepos) + " - " +
              e.reason;
    return false;
  }
  schemas->Add(FpDFeSSL->NameSpaceURI(), ArqSchema);
  doc->SetSchemas(schemas);
  const msxml::ParseError e = doc->Validate();
  MsgErro = e.reason;
  return e.errorCode == 0;
}

bool TDFeSSLXmlSignMsXml::VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                              const std::string& /*infElement*/,
                                              const std::string& SignatureNode,
                                              const std::string& SelectionNamespaces,
                                              const std::string& /*IdSignature*/,
                                              const std::string& /*IdAttr*/) {
  MsgErro.clear();
  std::string xpath = SignatureNode;
  std::string namespaces = SelectionNamespaces;
  AjustarParametrosAssinatura(xpath, namespaces);
  platform::ComInitializacao com;
  IniciarCom(com);
  auto doc = NovoDocumento();
  auto dsig = CriarAssinaturaDigital();
  if (!doc->LoadXML(ConteudoXML)) {
    MsgErro = "Não foi possível carregar o arquivo.";
    return false;
  }
  doc->SetProperty("SelectionNamespaces", namespaces);
  dsig->SetSignature(doc->SelectSingleNode(xpath));
  if (!dsig->GetSignature()) {
    MsgErro = "Não foi possível ler o nó de Assinatura (" + xpath + ")";
    return false;
  }
  msxml::NodePtr certificado =
      dsig->GetSignature()->SelectSingleNode(".//ds:KeyInfo/ds:X509Data/ds:X509Certificate");
  if (!certificado) {
    MsgErro = "Erro ao ler <X509Data> da Assinatura";
    return false;
  }
  // The certificate the document carries checks the signature: this proves
  // the content is intact and signed by that certificate's key, not that
  // the certificate is trusted.
  msxml::DSigKeyPtr chave = dsig->CreateKeyFromNode(certificado);
  if (!chave) {
    MsgErro = "Erro obter a Chave Publica de <X509Certificate>";
    return false;
  }
  try {
    return dsig->Verify(chave) != nullptr;
  } catch (const std::exception& e) {
    MsgErro = std::string("Erro ao verificar assinatura do arquivo: ") + e.what();
    return false;
  }
}

void TDFeSSLXmlSignMsXml::CertificadoDescarregado() { FChave.Liberar(); }

void RegistrarAssinadoresMsXml() {
  RegistrarClasseXmlSign(TSSLXmlSignLib::xsMsXml,
                         &CriarInstancia<TDFeSSLXmlSignClass, TDFeSSLXmlSignMsXml>);
  RegistrarClasseXmlSign(TSSLXmlSignLib::xsMsXmlCapicom,
                         &CriarInstancia<TDFeSSLXmlSignClass, TDFeSSLXmlSignMsXmlCapicom>);
}

}  // namespace vorn
