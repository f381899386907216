#include "nfse/services/nfse_original.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/character_reference.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

constexpr size_t npos = std::string_view::npos;

// A namespace declaration as written: prefix ("" for the default), the
// value as it stood between its quotes, and the quote.
struct Declaracao {
  std::string prefixo;  // or the xml: attribute's whole name
  std::string valor;
  char aspas = '"';
  bool atributo_xml = false;  // xml:lang, xml:space: inherited, not a declaration
};

struct Aberto {
  std::string nome;
  size_t inicio = 0;        // its "<"
  size_t fim_abertura = 0;  // just past its start tag's ">"
  std::vector<Declaracao> ns;
  bool tem_filhos = false;
  bool so_cdata = true;                       // its content is blanks and CDATA only
  size_t cdata_ini = npos, cdata_fim = npos;  // its one CDATA section
  int cdatas = 0;
};

struct Achado {
  size_t inicio, fim;
  std::vector<Declaracao> em_escopo;  // of its ancestors, nearest last
  std::vector<Declaracao> proprias;
  size_t fim_abertura = 0, inicio_fecho = 0;  // its content lies between
  size_t nome = 0;                            // which of the names it bears
  std::string carga;  // the document its content holds, decoded once; empty if none
};

// A text that may hold a document: an element's content, decoded once.
struct Carga {
  std::string texto;
};

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view NomeLocal(std::string_view q) {
  const size_t p = q.find(':');
  return p == npos ? q : q.substr(p + 1);
}

// XML's five escapes and character references, once: "&amp;lt;" is "&lt;".
std::string DecodificarUmaVez(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    const size_t fim = s.find(';', i);
    if (fim == npos || fim - i > 12) {
      out += s[i++];
      continue;
    }
    const std::string_view nome = s.substr(i + 1, fim - i - 1);
    char32_t cp = 0;
    bool ok = true;
    if (nome == "amp")
      cp = '&';
    else if (nome == "lt")
      cp = '<';
    else if (nome == "gt")
      cp = '>';
    else if (nome == "quot")
      cp = '"';
    else if (nome == "apos")
      cp = '\'';
    else
      ok = NumericCharacterReference(nome, cp);
    if (!ok) {
      out += s[i++];
      continue;
    }
    AppendUtf8(out, cp);
    i = fim + 1;
  }
  return out;
}

// The document an element's content holds, decoded once where escaped, as
// it stood where in CDATA; empty when its content is no document.
std::string CargaDe(std::string_view s, const Aberto& a, size_t fecho) {
  if (a.tem_filhos) return {};
  std::string texto;
  if (a.cdatas == 1 && a.so_cdata)
    texto = std::string(s.substr(a.cdata_ini, a.cdata_fim - a.cdata_ini));
  else if (a.cdatas == 0)
    texto = DecodificarUmaVez(s.substr(a.fim_abertura, fecho - a.fim_abertura));
  const size_t p = texto.find_first_not_of(" \t\r\n");
  if (p == std::string::npos || texto[p] != '<') return {};
  return texto;
}

// A name written with a prefix is that element only (a SOAP body, never an
// element of the data named Body); one without, the element under any prefix.
size_t QualNome(std::string_view qualificado, const std::vector<std::string_view>& nomes) {
  const std::string_view local = NomeLocal(qualificado);
  for (size_t i = 0; i < nomes.size(); ++i) {
    if (nomes[i].find(':') == npos ? local == nomes[i] : SameText(qualificado, nomes[i])) return i;
  }
  return npos;
}

// One walk over a document: the elements bearing one of `nomes` (local
// names), the contents that may be documents themselves, and the elements
// at its top. False when the text is not XML the walk can follow (a
// DOCTYPE, a tag left open, end tags that do not match).
bool Varrer(std::string_view s, const std::vector<std::string_view>& nomes,
            std::vector<Achado>& achados, std::vector<Carga>* cargas,
            std::vector<Achado>* raizes = nullptr) {
  std::vector<Aberto> pilha;
  size_t i = 0;
  while (i < s.size()) {
    const size_t lt = s.find('<', i);
    if (lt == npos) break;
    if (!pilha.empty()) {
      for (size_t k = i; k < lt; ++k)
        if (!Branco(s[k])) pilha.back().so_cdata = false;
    }
    if (s.compare(lt, 4, "<!--") == 0) {
      const size_t f = s.find("-->", lt + 4);
      if (f == npos) return false;
      i = f + 3;
      continue;
    }
    if (s.compare(lt, 9, "<![CDATA[") == 0) {
      const size_t f = s.find("]]>", lt + 9);
      if (f == npos || pilha.empty()) return false;
      Aberto& a = pilha.back();
      a.cdata_ini = lt + 9;
      a.cdata_fim = f;
      ++a.cdatas;
      i = f + 3;
      continue;
    }
    if (s.compare(lt, 2, "<?") == 0) {
      const size_t f = s.find("?>", lt + 2);
      if (f == npos) return false;
      i = f + 2;
      continue;
    }
    if (s.compare(lt, 2, "<!") == 0) return false;  // a DOCTYPE: never followed
    if (s.compare(lt, 2, "</") == 0) {
      const size_t f = s.find('>', lt);
      if (f == npos || pilha.empty()) return false;
      std::string_view q = s.substr(lt + 2, f - lt - 2);
      while (!q.empty() && Branco(q.back())) q.remove_suffix(1);
      Aberto a = std::move(pilha.back());
      pilha.pop_back();
      if (q != a.nome) return false;
      if (!pilha.empty()) pilha.back().tem_filhos = true;
      const size_t fim = f + 1;
      if (raizes != nullptr && pilha.empty())
        raizes->push_back({a.inicio, fim, {}, a.ns, a.fim_abertura, lt, 0, {}});
      if (const size_t qual = QualNome(a.nome, nomes); qual != npos) {
        Achado ach{a.inicio, fim, {}, std::move(a.ns), a.fim_abertura, lt, qual, {}};
        ach.carga = CargaDe(s, a, lt);
        for (const Aberto& anc : pilha)
          for (const Declaracao& d : anc.ns) ach.em_escopo.push_back(d);
        achados.push_back(std::move(ach));
      } else if (cargas != nullptr) {
        if (std::string texto = CargaDe(s, a, lt); !texto.empty())
          cargas->push_back({std::move(texto)});
      }
      i = fim;
      continue;
    }
    // A start tag: its name, then attributes whose quoted values may hold ">".
    size_t k = lt + 1;
    while (k < s.size() && !Branco(s[k]) && s[k] != '>' && s[k] != '/') ++k;
    Aberto a;
    a.nome = std::string(s.substr(lt + 1, k - lt - 1));
    a.inicio = lt;
    if (a.nome.empty()) return false;
    bool vazio = false;
    for (;;) {
      while (k < s.size() && Branco(s[k])) ++k;
      if (k >= s.size()) return false;
      if (s[k] == '>') {
        ++k;
        break;
      }
      if (s[k] == '/') {
        if (k + 1 >= s.size() || s[k + 1] != '>') return false;
        vazio = true;
        k += 2;
        break;
      }
      const size_t ini_nome = k;
      while (k < s.size() && !Branco(s[k]) && s[k] != '=' && s[k] != '>') ++k;
      const std::string_view atributo = s.substr(ini_nome, k - ini_nome);
      while (k < s.size() && Branco(s[k])) ++k;
      if (k >= s.size() || s[k] != '=') return false;
      ++k;
      while (k < s.size() && Branco(s[k])) ++k;
      if (k >= s.size() || (s[k] != '"' && s[k] != '\'')) return false;
      const char aspas = s[k];
      const size_t f = s.find(aspas, k + 1);
      if (f == npos) return false;
      if (atributo == "xmlns" || atributo.starts_with("xmlns:"))
        a.ns.push_back({std::string(atributo.size() > 5 ? atributo.substr(6) : ""),
                        std::string(s.substr(k + 1, f - k - 1)), aspas});
      else if (atributo.starts_with("xml:"))
        a.ns.push_back(
            {std::string(atributo), std::string(s.substr(k + 1, f - k - 1)), aspas, true});
      k = f + 1;
    }
    a.fim_abertura = k;
    if (!pilha.empty()) {
      pilha.back().tem_filhos = true;
      pilha.back().so_cdata = false;
    }
    if (vazio) {
      if (raizes != nullptr && pilha.empty())
        raizes->push_back({a.inicio, k, {}, a.ns, k, k, 0, {}});
      if (const size_t qual = QualNome(a.nome, nomes); qual != npos) {
        Achado ach{a.inicio, k, {}, std::move(a.ns), k, k, qual, {}};
        for (const Aberto& anc : pilha)
          for (const Declaracao& d : anc.ns) ach.em_escopo.push_back(d);
        achados.push_back(std::move(ach));
      }
    } else {
      pilha.push_back(std::move(a));
    }
    i = k;
  }
  return pilha.empty();
}

// Whether the element's signatures all canonicalise exclusively, so that a
// declaration it does not use takes no part in what they sign.
bool SoC14nExclusiva(std::string_view elemento) {
  return elemento.find("xml-exc-c14n") != npos && elemento.find("REC-xml-c14n-20010315") == npos &&
         elemento.find("xml-c14n11") == npos;
}

// Whether a prefix names an element or attribute of the text.
bool UsaPrefixo(std::string_view texto, const std::string& prefixo) {
  if (prefixo.empty()) return true;
  for (const char* antes : {"<", "</", " ", "\t", "\n", "\r"})
    if (texto.find(antes + prefixo + ":") != npos) return true;
  return false;
}

// What an element takes onto its start tag from outside: the nearest
// declaration of each prefix, and the nearest of each inherited xml:
// attribute (inclusive canonical forms take those in), it does not make
// itself; under exclusive ones only the declarations it uses.
std::string ALevar(const std::vector<Declaracao>& em_escopo,
                   const std::vector<Declaracao>& proprias, std::string_view elemento,
                   bool exclusiva) {
  std::vector<const Declaracao*> levar;
  for (size_t i = em_escopo.size(); i-- > 0;) {
    const Declaracao& d = em_escopo[i];
    bool visto = false;
    for (const Declaracao& p : proprias) visto = visto || p.prefixo == d.prefixo;
    for (const Declaracao* p : levar) visto = visto || p->prefixo == d.prefixo;
    // Kept even when it is xmlns="": it hides an outer default.
    if (!visto) levar.push_back(&d);
  }
  std::string texto;
  for (auto it = levar.rbegin(); it != levar.rend(); ++it) {
    const Declaracao& d = **it;
    if (d.atributo_xml) {
      if (!exclusiva) texto += " " + d.prefixo + "=" + d.aspas + d.valor + d.aspas;
      continue;
    }
    if (d.prefixo.empty() && d.valor.empty()) continue;  // nothing in scope to carry
    if (exclusiva && !UsaPrefixo(elemento, d.prefixo)) continue;
    texto +=
        " xmlns" + (d.prefixo.empty() ? "" : ":" + d.prefixo) + "=" + d.aspas + d.valor + d.aspas;
  }
  return texto;
}

// Just past the name of the start tag at `inicio`.
size_t FimDoNome(std::string_view s, size_t inicio) {
  size_t i = inicio + 1;
  while (i < s.size() && !Branco(s[i]) && s[i] != '>' && s[i] != '/') ++i;
  return i;
}

std::vector<Declaracao> EmEscopo(const Achado& a) {
  std::vector<Declaracao> todas = a.em_escopo;
  todas.insert(todas.end(), a.proprias.begin(), a.proprias.end());
  return todas;
}

// The first element bearing the first of `quantos` names that any bears.
const Achado* Primeiro(const std::vector<Achado>& achados, size_t quantos) {
  for (size_t q = 0; q < quantos; ++q) {
    const Achado* primeiro = nullptr;
    for (const Achado& a : achados)
      if (a.nome == q && (primeiro == nullptr || a.inicio < primeiro->inicio)) primeiro = &a;
    if (primeiro != nullptr) return primeiro;
  }
  return nullptr;
}

std::string Documento(std::string_view s, const Achado& a) {
  std::string elemento(s.substr(a.inicio, a.fim - a.inicio));
  const size_t fim_nome = FimDoNome(elemento, 0);
  elemento.insert(fim_nome, ALevar(a.em_escopo, a.proprias, elemento, SoC14nExclusiva(elemento)));
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + elemento;
}

// A content cut from its document, each element at its top taking what is
// in scope there: what it holds reads, and proves, as it did in place.
std::string ComEscopo(std::string_view texto, const std::vector<Declaracao>& escopo) {
  std::vector<Achado> nenhum, raizes;
  if (escopo.empty() || !Varrer(texto, {}, nenhum, nullptr, &raizes)) return std::string(texto);
  std::string saida;
  size_t de = 0;
  for (const Achado& r : raizes) {
    const size_t fim_nome = FimDoNome(texto, r.inicio);
    saida.append(texto.substr(de, fim_nome - de));
    saida += ALevar(escopo, r.proprias, {}, false);
    de = fim_nome;
  }
  saida.append(texto.substr(de));
  return saida;
}

}  // namespace

std::vector<std::string> NFSeOriginais(std::string_view resposta, std::string_view nome) {
  std::vector<std::string> documentos;
  if (nome.empty()) return documentos;
  std::vector<Achado> achados;
  std::vector<Carga> cargas;
  const std::vector<std::string_view> nomes{nome};
  if (!Varrer(resposta, nomes, achados, &cargas)) return documentos;
  if (!achados.empty()) {
    for (const Achado& a : achados) documentos.push_back(Documento(resposta, a));
    return documentos;
  }
  // The answer carries its data as a string: the document it holds, once.
  for (const Carga& c : cargas) {
    achados.clear();
    if (!Varrer(c.texto, nomes, achados, nullptr) || achados.empty()) continue;
    for (const Achado& a : achados) documentos.push_back(Documento(c.texto, a));
    return documentos;
  }
  return documentos;
}

std::string RespostaOriginal(std::string_view resposta, const std::vector<std::string_view>& grupos,
                             std::string_view grupo_msg) {
  const std::vector<std::string_view>& nomes = grupos;
  std::vector<Achado> achados;
  if (!Varrer(resposta, nomes, achados, nullptr)) return {};
  // The part taken, within the answer or a document decoded from it, and
  // what is in scope there.
  std::string carga_grupo, carga_msg;
  std::string_view texto = resposta;
  std::vector<Declaracao> escopo;
  if (const Achado* g = Primeiro(achados, nomes.size()); g != nullptr) {
    if (!g->carga.empty()) {
      carga_grupo = g->carga;
      texto = carga_grupo;
    } else {
      texto = resposta.substr(g->fim_abertura, g->inicio_fecho - g->fim_abertura);
      escopo = EmEscopo(*g);
    }
  }
  if (!grupo_msg.empty()) {
    const std::vector<std::string_view> nome{NomeLocal(grupo_msg)};
    std::vector<Achado> msgs;
    std::vector<Carga> cargas;
    if (Varrer(texto, nome, msgs, &cargas)) {
      std::vector<Declaracao> fora = escopo;
      for (size_t i = 0; msgs.empty() && i < cargas.size(); ++i) {
        if (Varrer(cargas[i].texto, nome, msgs, nullptr) && !msgs.empty()) {
          carga_msg = std::move(cargas[i].texto);
          fora.clear();
        } else {
          msgs.clear();
        }
      }
      if (const Achado* m = Primeiro(msgs, 1); m != nullptr) {
        const std::string_view onde = carga_msg.empty() ? texto : std::string_view(carga_msg);
        texto = onde.substr(m->fim_abertura, m->inicio_fecho - m->fim_abertura);
        escopo = std::move(fora);
        const std::vector<Declaracao> dela = EmEscopo(*m);
        escopo.insert(escopo.end(), dela.begin(), dela.end());
      }
    }
  }
  return ComEscopo(texto, escopo);
}

}  // namespace vorn
