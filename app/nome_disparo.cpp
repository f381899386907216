/*
 * Reads trigger file names as an issue or a cancellation of a numbered invoice, and turns any name
 * into the forms the log and the result files use. NomeVisivel escapes control bytes for display,
 * NomeDoResultado percent-escapes unsafe bytes and adds a hash to overlong names, and
 * NomeNoResultado chooses between these two forms.
 */
#include "app/nome_disparo.h"

#include <charconv>
#include <vector>

#include "platform/base/safe_file_name.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {

namespace {

constexpr std::string_view kPrefixoCancelamento = "canc_";

std::string Hex(const char c) { return BytesToHex(std::string_view(&c, 1)); }

}  // namespace

Disparo InterpretaNomeDisparo(std::string_view nome) {
  Disparo d;
  // A name shorter than four bytes or not ending in ".txt" leaves the default: kInvalido with
  // numero 0.
  if (nome.size() < 4 || !EndsText(".txt", nome)) return d;
  std::string_view base = nome.substr(0, nome.size() - 4);
  Disparo::Tipo tipo = Disparo::Tipo::kEmissao;
  if (base.substr(0, kPrefixoCancelamento.size()) == kPrefixoCancelamento) {
    base.remove_prefix(kPrefixoCancelamento.size());
    tipo = Disparo::Tipo::kCancelamento;
  }
  if (base.empty()) return d;
  // A sign, a space or any other non-digit refuses the name before from_chars runs.
  for (char c : base)
    if (c < '0' || c > '9') return d;
  int32_t numero = 0;
  const auto [fim, erro] = std::from_chars(base.data(), base.data() + base.size(), numero);
  // Digits past the int32_t range, such as "2147483648.txt", give result_out_of_range and are
  // refused.
  if (erro != std::errc() || fim != base.data() + base.size()) return d;
  d.tipo = tipo;
  d.numero = numero;
  return d;
}

std::string NomeVisivel(std::string_view nome) {
  std::string r;
  for (const char c : nome) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\')
      r += "\\\\";
    else if (c == '\n')
      r += "\\n";
    else if (c == '\r')
      r += "\\r";
    else if (c == '\t')
      r += "\\t";
    else if (b < 0x20 || b == 0x7f)
      r += "\\x" + Hex(c);
    else
      r += c;
  }
  return r;
}

std::string NomeDoResultado(std::string_view nome) {
  constexpr size_t kMaximo = 255;
  bool seguro = !nome.empty() && nome != "." && nome != "..";
  for (const char c : nome) seguro = seguro && IsSafeFileNameChar(c);
  if (seguro) return std::string(nome);
  // Names no listing gives, escaped whole all the same.
  if (nome.find_first_not_of('.') == std::string_view::npos) {
    std::string r;
    for (const char c : nome) r += "%" + Hex(c);
    return r.empty() ? "%" : r;
  }
  // The last four bytes, usually ".txt", are kept apart from the pieces, so a cut never removes
  // them.
  const std::string_view extensao = nome.substr(nome.size() >= 4 ? nome.size() - 4 : nome.size());
  // One piece per byte, so that a cut never splits an escape.
  std::vector<std::string> pecas;
  size_t tamanho = extensao.size();
  for (const char c : nome.substr(0, nome.size() - extensao.size())) {
    pecas.push_back(IsSafeFileNameChar(c) ? std::string(1, c) : "%" + Hex(c));
    tamanho += pecas.back().size();
  }
  std::string sufixo;
  // The length counts escaped bytes: 200 unsafe bytes become 600, plus the extension, so the name
  // is cut.
  if (tamanho > kMaximo) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : nome) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::string bytes;
    for (int i = 56; i >= 0; i -= 8) bytes += static_cast<char>(hash >> i);
    // The eight hash bytes, high byte first, give 16 hex digits, so the suffix is 18 bytes.
    sufixo = "%H" + BytesToHex(bytes);
  }
  std::string r;
  for (const std::string& p : pecas) {
    // Pieces stop at the first one that would pass 255 once the suffix and the extension are
    // added.
    if (!sufixo.empty() && r.size() + p.size() + sufixo.size() + extensao.size() > kMaximo) break;
    r += p;
  }
  return r + sufixo + std::string(extensao);
}

std::string NomeNoResultado(std::string_view nome) {
  std::string visivel = NomeVisivel(nome);
  // The round trip changes the text when a character has no Windows-1252 form, and then the
  // escaped result name is used.
  if (Windows1252ToUtf8(Utf8ToWindows1252(visivel)) == visivel) return visivel;
  return NomeDoResultado(nome);
}

}  // namespace vorn
