/*
 * Finds an element's text or counts a snippet by plain string search, without parsing the XML.
 */
#include "trechos_xml.h"

namespace vorn::teste {

std::string Conteudo(const std::string& xml, const std::string& tag) {
  const std::string abre = "<" + tag + ">";
  const size_t i = xml.find(abre);
  if (i == std::string::npos) return "(ausente)";
  const size_t f = xml.find("</" + tag + ">", i);
  // A missing closing tag leaves f at npos, and substr then takes the rest of the text.
  return xml.substr(i + abre.size(), f - i - abre.size());
}

size_t Ocorrencias(const std::string& xml, const std::string& trecho) {
  size_t n = 0;
  for (size_t p = xml.find(trecho); p != std::string::npos; p = xml.find(trecho, p + 1)) ++n;
  return n;
}

}  // namespace vorn::teste
