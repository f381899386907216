/*
 * Renders an extension's value as text for EncodedData::Format. A subject alternative name that
 * decodes becomes one line per name, an other name taking two lines. Any other value, or one that
 * fails to decode, becomes a single line of its bytes. Lines end in CR LF each, or are joined with
 * ", " between them.
 */
#include <cstdio>

#include "platform/capicom/capicom.h"

namespace vorn::platform::capicom {

namespace {

constexpr char kSubjectAltName[] = "2.5.29.17";

std::string ParesHexa(const Bytes& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char b : bytes) {
    // Blank-separated lower-case pairs: bytes 0A FF give "0a ff".
    if (!s.empty()) s += ' ';
    std::snprintf(buf, sizeof buf, "%02x", b);
    s += buf;
  }
  return s;
}

std::vector<std::string> LinhasDosNomes(const std::vector<AltName>& nomes) {
  std::vector<std::string> linhas;
  for (const AltName& n : nomes) {
    switch (n.kind) {
      case 1:
        linhas.push_back("Other Name:");
        linhas.push_back("     " + n.oid + "=" + ParesHexa(n.value));
        break;
      case 2:
        linhas.push_back("RFC822 Name=" + n.text);
        break;
      case 3:
        linhas.push_back("DNS Name=" + n.text);
        break;
      case 7:
        linhas.push_back("IP Address=" + n.text);
        break;
      default:
        // A kind without its own line shows its number and its value bytes in hexadecimal.
        linhas.push_back("Unknown(" + std::to_string(n.kind) + ")=" + ParesHexa(n.value));
        break;
    }
  }
  return linhas;
}

}  // namespace

std::string EncodedData::Format(bool multiline) const {
  std::vector<std::string> linhas;
  std::vector<AltName> nomes;
  if (oid_ == kSubjectAltName && DecodeAltNames(value_, &nomes)) {
    linhas = LinhasDosNomes(nomes);
  } else {
    linhas.push_back(ParesHexa(value_));
  }
  std::string texto;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (multiline) {
      texto += linhas[i] + "\r\n";
    } else {
      if (i > 0) texto += ", ";
      texto += linhas[i];
    }
  }
  return texto;
}

}  // namespace vorn::platform::capicom
