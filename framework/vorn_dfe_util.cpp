/*
 * Text helpers for XML and version values. One pair of functions puts a UTF-8 declaration in front
 * of a document; others strip markup, convert version numbers to and from text, and cut a version
 * out of a schema file name. GarantirXmlUTF8 builds its result from the two views that
 * PartesXmlUTF8 returns.
 */
#include "framework/vorn_dfe_util.h"

#include <algorithm>
#include <cmath>

#include "framework/xml_declaracao.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {

// Both views point into the caller's text or a constant, so the caller must keep xml alive while
// using them.
std::pair<std::string_view, std::string_view> PartesXmlUTF8(std::string_view xml) {
  if (XmlEhUTF8(xml)) return {std::string_view(), xml};
  size_t inicio = xml.find_first_not_of(" \t\r\n");
  // Requiring a blank after "<?xml" keeps "<?xml-stylesheet" from being taken as the declaration.
  // An unclosed declaration is left in the text.
  if (inicio != std::string_view::npos && xml.substr(inicio, 5) == "<?xml" &&
      inicio + 5 < xml.size() &&
      std::string_view(" \t\r\n").find(xml[inicio + 5]) != std::string_view::npos) {
    size_t fim = xml.find("?>", inicio);
    if (fim != std::string_view::npos) xml = xml.substr(fim + 2);
  }
  return {kDeclaracaoUTF8, xml};
}

std::string GarantirXmlUTF8(std::string_view xml) {
  const auto [declaracao, texto] = PartesXmlUTF8(xml);
  // Built once: the text may be a whole answer.
  std::string out;
  out.reserve(declaracao.size() + texto.size());
  out += declaracao;
  out += texto;
  return out;
}

std::string RemoverTags(std::string_view texto) {
  std::string out;
  out.reserve(texto.size());
  size_t i = 0;
  while (i < texto.size()) {
    if (texto[i] == '<') {
      size_t fim = texto.find('>', i);
      // An unclosed '<' and everything after it are kept: "a<b>c" gives "ac", while "a<b" stays
      // "a<b".
      if (fim == std::string_view::npos) {
        out.append(texto.substr(i));
        break;
      }
      i = fim + 1;
      continue;
    }
    out += texto[i++];
  }
  return out;
}

std::string NumeroVersaoParaTexto(double versao) {
  // The negated comparison also sends NaN to the empty result, along with zero and negatives.
  if (!(versao > 0)) return "";
  return FormatDouble(versao, 2, '.');
}

double TextoParaNumeroVersao(std::string_view texto) {
  std::string s = Trim(texto);
  // Commas are accepted as decimal marks, so " 4,00 " parses as 4.00; unparsable or infinite text
  // gives 0.
  std::replace(s.begin(), s.end(), ',', '.');
  double v = 0;
  if (s.empty() || !TryParseDouble(s, v, '.') || !std::isfinite(v)) return 0;
  return v;
}

std::string ExtrairVersaoNomeSchema(std::string_view nome_arquivo, std::string_view separador) {
  if (separador.empty()) return "";
  size_t p = nome_arquivo.find(separador);
  if (p == std::string_view::npos) return "";
  size_t inicio = p + separador.size();
  // Example: "nfe_v4.00.xsd" with "_v" gives "4.00"; without ".xsd", the rest of the name is
  // returned.
  size_t fim = nome_arquivo.find(".xsd", inicio);
  if (fim == std::string_view::npos) fim = nome_arquivo.size();
  return std::string(nome_arquivo.substr(inicio, fim - inicio));
}

}  // namespace vorn
