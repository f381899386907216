/*
 * Finds, reads and removes the first "<?" .. "?>" block of an XML text, and checks the text's
 * start for a UTF-8 encoding declaration. One locating helper serves the read and both removals,
 * so they always agree on the block. That block is the first processing instruction, whatever its
 * target.
 */
#include "framework/xml_declaracao.h"

#include "platform/base/text.h"

namespace vorn {
namespace {

// [inicio, fim) of the first "<?" .. "?>" block; false when there is none.
bool LocalizarDeclaracao(std::string_view xml, size_t& inicio, size_t& fim) {
  inicio = xml.find("<?");
  if (inicio == std::string_view::npos) return false;
  // The search for "?>" starts after "<?", so "<?>" does not count as a closed block.
  const size_t fecha = xml.find("?>", inicio + 2);
  if (fecha == std::string_view::npos) return false;
  fim = fecha + 2;
  return true;
}

}  // namespace

bool XmlEhUTF8(std::string_view xml) {
  const std::string inicio = LowerCase(Utf8Left(xml, 50));
  const size_t encoding = inicio.find("encoding");
  if (encoding == std::string::npos) return false;
  const size_t utf8 = inicio.find("utf-8");
  // "utf-8" must come after "encoding"; "utf8" without the hyphen does not match.
  return utf8 != std::string::npos && utf8 > encoding;
}

std::string ObterDeclaracaoXml(std::string_view xml) {
  size_t inicio = 0, fim = 0;
  if (!LocalizarDeclaracao(xml, inicio, fim)) return "";
  return std::string(xml.substr(inicio, fim - inicio));
}

std::string RemoverDeclaracaoXml(std::string_view xml) {
  size_t inicio = 0, fim = 0;
  std::string s(xml);
  if (LocalizarDeclaracao(xml, inicio, fim)) s.erase(inicio, fim - inicio);
  return s;
}

void RemoverDeclaracaoXmlNoLugar(std::string& xml) {
  size_t inicio = 0, fim = 0;
  if (LocalizarDeclaracao(xml, inicio, fim)) xml.erase(inicio, fim - inicio);
}

}  // namespace vorn
