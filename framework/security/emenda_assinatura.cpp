/*
 * Decides, on serialised text, whether a document can be spliced at an element. LocalizarEmenda
 * walks the text and accepts it only when every tag, attribute and text run is written the way the
 * serialiser writes it. It returns the body offset, the offset of the target's closing tag and the
 * target's order among start tags. ElementosEntre, TrechoDoElemento and OrdemNoDocumento turn that
 * order into text spans or tree positions, counting start tags in document order.
 * ComTagsDeFechamento expands empty-element tags, and NamespacesHerdados, TextoNeutro and
 * AtributosSimples check namespaces and attribute text for canonical writing.
 */
#include "framework/security/emenda_assinatura.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// Only these two exact declarations are skipped. They differ only in the case of the encoding and
// have the same length, which the skip relies on.
constexpr std::string_view kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kDeclaracaoMinuscula = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Characters that end an element or attribute name during the scan.
bool FimDeNome(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '>':
    case '<':
    case '/':
    case '=':
    case '"':
    case '\'':
    case '&':
      return true;
    default:
      return false;
  }
}

// Characters that end a run of text the serialiser writes back as it is.
struct FimDeTexto {
  // A lookup table indexed by the unsigned byte and built at compile time.
  bool fim[256] = {};
  constexpr FimDeTexto() {
    for (unsigned char c : {'<', '>', '&', '\r', '\n'}) fim[c] = true;
  }
};
constexpr FimDeTexto kFimDeTexto;

// Returns the first index at or after i that holds one of those characters, or t.size() when there
// is none.
size_t ProximoFimDeTexto(std::string_view t, size_t i) {
  while (i < t.size() && !kFimDeTexto.fim[static_cast<unsigned char>(t[i])]) ++i;
  return i;
}

// The part after the first colon: "ds:Signature" gives "Signature", and "Signature" stays as it
// is.
std::string_view Local(std::string_view nome) {
  const size_t p = nome.find(':');
  return p == std::string_view::npos ? nome : nome.substr(p + 1);
}

// A name the parser keeps as written: at most one ":", not at either end.
bool NomeSimples(std::string_view nome) {
  if (nome.empty()) return false;
  const size_t p = nome.find(':');
  if (p == std::string_view::npos) return true;
  return p != 0 && p + 1 < nome.size() && nome.find(':', p + 1) == std::string_view::npos;
}

// The entity references the serialiser writes itself; advances past one.
bool Entidade(std::string_view t, size_t& i, bool em_atributo) {
  static constexpr std::string_view kEntidades[] = {"&amp;", "&lt;", "&gt;", "&quot;"};
  for (std::string_view e : kEntidades) {
    if (!em_atributo && e == "&quot;") continue;
    if (t.substr(i, e.size()) == e) {
      i += e.size();
      return true;
    }
  }
  return false;
}

// Reads the attributes of a start tag from `j` (just after its name) up to
// its ">"; false when any is not written as the serialiser writes it.
bool AtributosComoSerializados(std::string_view t, size_t& j) {
  const size_t n = t.size();
  bool comum = false;
  while (j < n && t[j] != '>') {
    // Each attribute must follow exactly one space and be written as name="value" with double
    // quotes.
    if (t[j] != ' ') return false;
    const size_t inicio = ++j;
    while (j < n && !FimDeNome(t[j])) ++j;
    if (j + 1 >= n || j == inicio || t[j] != '=' || t[j + 1] != '"') return false;
    const std::string_view nome = t.substr(inicio, j - inicio);
    if (!NomeSimples(nome)) return false;
    // The serialiser writes namespace declarations before the attributes.
    const bool declaracao = nome == "xmlns" || nome.substr(0, 6) == "xmlns:";
    if (declaracao && comum) return false;
    // Once any ordinary attribute has been seen, a later namespace declaration rejects the tag.
    comum = comum || !declaracao;
    j += 2;
    while (j < n && t[j] != '"') {
      const unsigned char c = static_cast<unsigned char>(t[j]);
      if (c == '&') {
        // Namespace names are written without escaping.
        if (declaracao || !Entidade(t, j, true)) return false;
        continue;
      }
      // Above 127: written as a character reference when the document
      // declares no encoding; controls: normalised by the parser.
      if (c < 0x20 || c >= 0x80 || c == '<' || c == '>') return false;
      ++j;
    }
    if (j >= n) return false;
    ++j;
  }
  // False when the text ends before the tag's ">"; otherwise j is left on that ">".
  return j < n;
}

// Canonical attribute escaping: &, < and " become entities, and tab, LF and CR become hex
// character references; > is kept as written, so a>b stays a>b.
void EscaparAtributoCanonico(std::string_view valor, std::string& saida) {
  for (char c : valor) {
    switch (c) {
      case '&':
        saida += "&amp;";
        break;
      case '<':
        saida += "&lt;";
        break;
      case '"':
        saida += "&quot;";
        break;
      case '\t':
        saida += "&#x9;";
        break;
      case '\n':
        saida += "&#xA;";
        break;
      case '\r':
        saida += "&#xD;";
        break;
      default:
        saida += c;
    }
  }
}

std::string Texto(const xmlChar* s) {
  return s != nullptr ? reinterpret_cast<const char*>(s) : std::string();
}

}  // namespace

// corpo is the offset after the declaration (0 without one). posicao is the "</" closing the first
// element whose local name matches elemento's (the document element when elemento is empty), and
// ordem is its zero-based start-tag count. com_declaracao demands a declaration.
bool LocalizarEmenda(std::string_view texto, bool com_declaracao, std::string_view elemento,
                     size_t& corpo, size_t& posicao, size_t& ordem) {
  const size_t n = texto.size();
  size_t i = 0;
  if (texto.substr(0, kDeclaracao.size()) == kDeclaracao ||
      texto.substr(0, kDeclaracaoMinuscula.size()) == kDeclaracaoMinuscula) {
    i = kDeclaracao.size();
  } else if (com_declaracao) {
    return false;
  }
  corpo = i;
  const std::string_view alvo = Local(elemento);
  std::vector<std::string_view> abertos;
  size_t elementos = 0;
  size_t nivel_alvo = 0;  // 0: not met yet
  posicao = std::string_view::npos;
  while (i < n) {
    if (texto[i] != '<') {
      // Text: only inside the document element, and only what the
      // serialiser writes back as it is.
      if (abertos.empty()) return false;
      i = ProximoFimDeTexto(texto, i);
      if (i >= n) return false;
      if (texto[i] == '<') continue;
      if (texto[i] != '&' || !Entidade(texto, i, false)) return false;
      continue;
    }
    if (i + 1 >= n) return false;
    if (texto[i + 1] == '/') {
      const size_t fim = texto.find('>', i + 2);
      if (fim == std::string_view::npos || abertos.empty() ||
          texto.substr(i + 2, fim - i - 2) != abertos.back()) {
        return false;
      }
      // When the stack is as deep as the target's level, this closing tag is the target's own,
      // because deeper tags have already been popped; only the first such tag is kept.
      if (abertos.size() == nivel_alvo && posicao == std::string_view::npos) posicao = i;
      abertos.pop_back();
      i = fim + 1;
      // The document element has closed, so the text must end exactly here and the target must
      // have been found.
      if (abertos.empty()) return i == n && posicao != std::string_view::npos;
      continue;
    }
    // Comments, CDATA, processing instructions and document types are left
    // to the serialiser.
    if (texto[i + 1] == '!' || texto[i + 1] == '?') return false;
    // A second top-level element is refused.
    if (abertos.empty() && elementos > 0) return false;
    size_t j = i + 1;
    while (j < n && !FimDeNome(texto[j])) ++j;
    const std::string_view nome = texto.substr(i + 1, j - i - 1);
    if (!NomeSimples(nome) || !AtributosComoSerializados(texto, j)) return false;
    abertos.push_back(nome);
    // Example: for elemento "ns:inf", the first start tag whose local name is "inf" sets the
    // level; ordem 3 means three start tags came before it.
    if (nivel_alvo == 0 && (alvo.empty() ? abertos.size() == 1 : Local(nome) == alvo)) {
      nivel_alvo = abertos.size();
      ordem = elementos;
    }
    ++elementos;
    i = j + 1;
  }
  return false;
}

// Counts the start tags (a '<' not followed by '/') that begin in [de, ate); ate is clamped to the
// text length.
size_t ElementosEntre(std::string_view texto, size_t de, size_t ate) {
  size_t n = 0;
  ate = std::min(ate, texto.size());
  for (size_t i = texto.find('<', de); i < ate; i = texto.find('<', i + 1)) {
    if (i + 1 < texto.size() && texto[i + 1] != '/') ++n;
  }
  return n;
}

// Finds the ordem-th start tag at or after corpo, using the same count as LocalizarEmenda, and
// returns the span up to just past its matching end tag. Every '<' not followed by '/' opens a
// level, so the text must hold no empty-element tags.
bool TrechoDoElemento(std::string_view texto, size_t corpo, size_t ordem, size_t& inicio,
                      size_t& fim) {
  size_t i = texto.find('<', corpo);
  for (size_t n = 0; i != std::string_view::npos; i = texto.find('<', i + 1)) {
    if (i + 1 >= texto.size()) return false;
    if (texto[i + 1] != '/' && n++ == ordem) break;
  }
  if (i == std::string_view::npos) return false;
  inicio = i;
  size_t profundidade = 0;
  for (; i != std::string_view::npos; i = texto.find('<', i + 1)) {
    const size_t fecha = texto.find('>', i);
    if (fecha == std::string_view::npos || i + 1 >= texto.size()) return false;
    if (texto[i + 1] != '/') {
      ++profundidade;
    } else if (--profundidade == 0) {
      fim = fecha + 1;
      return true;
    }
    // Jumps to the tag's '>' so that the next search starts after it.
    i = fecha;
  }
  return false;
}

// Example: a raiz with children A (holding B) and C gives raiz 0, A 1, B 2 and C 3. The walk
// enters only the children of elements, and a node not reached gives size_t(-1).
size_t OrdemNoDocumento(xmlNodePtr raiz, xmlNodePtr node) {
  size_t ordem = 0;
  xmlNodePtr n = raiz;
  while (n != nullptr && n != node) {
    if (n->type == XML_ELEMENT_NODE) ++ordem;
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n != raiz && n->next == nullptr) n = n->parent;
    if (n == nullptr || n == raiz) break;
    n = n->next;
  }
  return n == node ? ordem : static_cast<size_t>(-1);
}

// Example: `<a x="1" />` becomes `<a x="1"></a>`. Spaces before "/>" are dropped, and the name is
// repeated up to its first FimDeNome character.
std::string ComTagsDeFechamento(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size() + 256);
  size_t de = 0;
  for (size_t fim = texto.find("/>"); fim != std::string_view::npos; fim = texto.find("/>", de)) {
    const size_t abre = texto.rfind('<', fim);
    size_t nome_fim = abre + 1;
    while (nome_fim < fim && !FimDeNome(texto[nome_fim])) ++nome_fim;
    size_t antes = fim;
    while (antes > abre && texto[antes - 1] == ' ') --antes;
    saida.append(texto.substr(de, antes - de));
    saida += "></";
    saida.append(texto.substr(abre + 1, nome_fim - abre - 1));
    saida += '>';
    de = fim + 2;
  }
  saida.append(texto.substr(de));
  return saida;
}

// Collects the prefixed declarations from node and its element ancestors, keeping the innermost
// binding of each prefix, and writes them as ` xmlns:p="uri"`. False when any of these elements
// has an xml:* attribute.
bool NamespacesHerdados(xmlNodePtr node, std::string& declaracoes) {
  std::vector<std::pair<std::string, std::string>> lista;  // prefix, URI; innermost first
  for (xmlNodePtr n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
    // Canonical XML carries xml:* attributes of unrendered ancestors down.
    for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
      if (a->ns != nullptr && Texto(a->ns->prefix) == "xml") return false;
    }
    for (xmlNsPtr ns = n->nsDef; ns != nullptr; ns = ns->next) {
      if (ns->prefix == nullptr) continue;  // the signature's own replaces it
      const std::string prefixo = Texto(ns->prefix);
      if (prefixo == "xml") continue;
      const bool ja = std::any_of(lista.begin(), lista.end(),
                                  [&](const auto& par) { return par.first == prefixo; });
      if (!ja) lista.emplace_back(prefixo, Texto(ns->href));
    }
  }
  // Canonical XML writes namespace declarations in prefix order, and each prefix appears only once
  // here.
  std::sort(lista.begin(), lista.end());
  declaracoes.clear();
  for (const auto& [prefixo, uri] : lista) {
    // Relative or empty namespace names: the canonicaliser refuses them.
    if (uri.find(':') == std::string::npos) return false;
    declaracoes += " xmlns:" + prefixo + "=\"";
    EscaparAtributoCanonico(uri, declaracoes);
    declaracoes += '"';
  }
  return true;
}

// Accepts only printable ASCII that needs no escaping in text or in attribute values, quotes
// excluded.
bool TextoNeutro(std::string_view valor) {
  for (char ch : valor) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'') {
      return false;
    }
  }
  return true;
}

// Accepts a run such as ` Id="a1" x="2"`: one space before each attribute, a simple name not
// starting with "xml" or "XML", and a double-quoted value that TextoNeutro accepts. Empty input
// passes.
bool AtributosSimples(std::string_view id) {
  size_t j = 0;
  while (j < id.size()) {
    if (id[j] != ' ') return false;
    const size_t inicio = ++j;
    while (j < id.size() && !FimDeNome(id[j])) ++j;
    const std::string_view nome = id.substr(inicio, j - inicio);
    if (!NomeSimples(nome) || nome.substr(0, 3) == "xml" || nome.substr(0, 3) == "XML") {
      return false;
    }
    if (j + 1 >= id.size() || id[j] != '=' || id[j + 1] != '"') return false;
    const size_t fecha = id.find('"', j + 2);
    if (fecha == std::string_view::npos || !TextoNeutro(id.substr(j + 2, fecha - j - 2))) {
      return false;
    }
    j = fecha + 1;
  }
  return true;
}

}  // namespace vorn
