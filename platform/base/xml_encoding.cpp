#include "platform/base/xml_encoding.h"

#include <algorithm>
#include <array>

#include "platform/base/charset.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {
namespace {

// Names of UTF-8 itself and of ASCII, which UTF-8 contains.
constexpr std::array<std::string_view, 4> kNomesUtf8 = {"utf-8", "utf8", "us-ascii", "ascii"};
// Latin-1 and the code page that extends it: writers that name the first
// mean the second (HTML reads them alike).
constexpr std::array<std::string_view, 8> kNomesLatin1 = {
    "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "windows-1252", "cp1252", "x-cp1252"};

bool Contem(const auto& nomes, std::string_view nome) {
  return std::find(nomes.begin(), nomes.end(), nome) != nomes.end();
}

// Valid UTF-8 as it is; anything else read as Windows-1252.
std::string Utf8OuWindows1252(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

// The declaration at the text's start ("<?xml" .. "?>"), or an empty view.
std::string_view Declaracao(std::string_view texto) {
  if (!texto.starts_with("<?xml")) return {};
  const size_t fim = texto.find("?>");
  return fim == std::string_view::npos ? std::string_view{} : texto.substr(0, fim + 2);
}

// Where the encoding pseudo-attribute's value lies in `declaracao`, quotes
// excluded; npos when it names none.
struct Valor {
  size_t inicio = std::string_view::npos;
  size_t tamanho = 0;
};
Valor ValorDoEncoding(std::string_view declaracao) {
  const size_t nome = declaracao.find("encoding");
  if (nome == std::string_view::npos) return {};
  size_t i = nome + 8;
  while (i < declaracao.size() && (declaracao[i] == ' ' || declaracao[i] == '\t')) ++i;
  if (i >= declaracao.size() || declaracao[i] != '=') return {};
  ++i;
  while (i < declaracao.size() && (declaracao[i] == ' ' || declaracao[i] == '\t')) ++i;
  if (i >= declaracao.size() || (declaracao[i] != '"' && declaracao[i] != '\'')) return {};
  const size_t fecha = declaracao.find(declaracao[i], i + 1);
  if (fecha == std::string_view::npos) return {};
  return {i + 1, fecha - i - 1};
}

// The text's declaration made to name UTF-8, when it names another.
std::string DeclararUtf8(std::string texto) {
  const std::string_view declaracao = Declaracao(texto);
  const Valor v = ValorDoEncoding(declaracao);
  if (v.inicio != std::string_view::npos &&
      !Contem(kNomesUtf8, LowerCase(Trim(declaracao.substr(v.inicio, v.tamanho)))))
    texto.replace(v.inicio, v.tamanho, "UTF-8");
  return texto;
}

}  // namespace

std::string CharsetOfContentType(std::string_view content_type) {
  const std::string tipo = LowerCase(content_type);
  for (size_t i = tipo.find(';'); i != std::string::npos; i = tipo.find(';', i + 1)) {
    std::string parametro =
        Trim(std::string_view(tipo).substr(i + 1, tipo.find(';', i + 1) - i - 1));
    if (!parametro.starts_with("charset")) continue;
    parametro = Trim(std::string_view(parametro).substr(7));
    if (parametro.empty() || parametro[0] != '=') continue;
    parametro = Trim(std::string_view(parametro).substr(1));
    if (parametro.size() >= 2 && parametro.front() == '"' && parametro.back() == '"')
      parametro = parametro.substr(1, parametro.size() - 2);
    return parametro;
  }
  return {};
}

std::string XmlToUtf8(std::string_view bytes, std::string_view content_type) {
  bytes = WithoutUtf8Bom(bytes);
  // A declaration in two-byte units cannot be read before the decoding:
  // the mark names the encoding.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    std::string texto;
    if (ConvertCharset("UTF-16", "UTF-8", bytes, texto)) return XmlToUtf8(texto);
  }
  const std::string_view declaracao = Declaracao(bytes);
  const Valor v = ValorDoEncoding(declaracao);
  std::string encoding = v.inicio != std::string_view::npos
                             ? LowerCase(Trim(declaracao.substr(v.inicio, v.tamanho)))
                             : CharsetOfContentType(content_type);

  // Latin-1 too: its valid UTF-8 is UTF-8 under an old declaration.
  const bool nosso =
      encoding.empty() || Contem(kNomesUtf8, encoding) || Contem(kNomesLatin1, encoding);
  std::string texto;
  if (nosso || !ConvertCharset(encoding, "UTF-8", bytes, texto)) texto = Utf8OuWindows1252(bytes);
  return DeclararUtf8(std::move(texto));
}

}  // namespace vorn
