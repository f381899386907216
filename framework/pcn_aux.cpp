/*
 * Helpers for building and reading fiscal XML text. They map state codes to abbreviations, filter
 * and escape field text, undo the entities that the escape writes, pad and format numbers, check
 * the check digits of CNPJ and CPF, and find elements by scanning for tags instead of parsing.
 * Every element lookup goes through LocalizarElemento, which gives four offsets, and each caller
 * cuts a different span from them. FiltrarTextoXml runs its passes in a fixed order: accents, code
 * page, control characters, escaping, and finally blanks and line breaks.
 */
#include "framework/pcn_aux.h"

#include <array>
#include <charconv>

#include "platform/base/accent_folding.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {
namespace {

struct UF {
  int codigo;
  const char* sigla;
};

// The 27 states and the two special codes shown as the Federal District.
constexpr std::array<UF, 29> kUFs = {{
    {12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"}, {32, "ES"},
    {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"}, {25, "PB"}, {41, "PR"},
    {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"}, {11, "RO"}, {14, "RR"}, {42, "SC"},
    {35, "SP"}, {28, "SE"}, {17, "TO"}, {90, "DF"}, {91, "DF"},
}};

// The character of a hexadecimal reference's digits, or the digits
// themselves when they name no valid code point (0, a surrogate, above
// U+10FFFF, or not hexadecimal at all).
std::string DecodificarReferencia(std::string_view digitos) {
  uint32_t cp = 0;
  // from_chars must consume every digit: "41g" stops early and "D800" is a surrogate, so both are
  // kept exactly as written.
  auto res = std::from_chars(digitos.data(), digitos.data() + digitos.size(), cp, 16);
  bool valido = !digitos.empty() && res.ec == std::errc() &&
                res.ptr == digitos.data() + digitos.size() && cp != 0 && cp <= 0x10FFFF &&
                !(cp >= 0xD800 && cp <= 0xDFFF);
  if (!valido) return std::string(digitos);
  std::string r;
  AppendUtf8(r, cp);
  return r;
}

bool DigitosVerificadores(std::string_view d, int quantos_antes, const int* pesos1,
                          const int* pesos2) {
  // Mod-11 check digit: each digit is multiplied by its weight and the products are summed. A sum
  // of 100 leaves 1, which gives 0; a sum of 101 leaves 2, which gives 11 - 2 = 9.
  auto digito = [&](int n, const int* pesos) {
    int soma = 0;
    for (int i = 0; i < n; ++i) soma += (d[i] - '0') * pesos[i];
    int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
  };
  // The second sum also covers the first check digit, which is why it takes one more digit and the
  // longer weight table.
  return digito(quantos_antes, pesos1) == d[quantos_antes] - '0' &&
         digito(quantos_antes + 1, pesos2) == d[quantos_antes + 1] - '0';
}

bool FimDoNomeDaTag(char c) {
  // A name ends at any byte up to the space (so tabs and newlines count), or at '>', '/' or '<'.
  return static_cast<unsigned char>(c) <= 0x20 || c == '>' || c == '/' || c == '<';
}

bool MesmoNomeDeElemento(std::string_view escrito, std::string_view nome) {
  if (SameText(escrito, nome)) return true;
  // Under a prefix: "ns2:Nome".
  return escrito.size() > nome.size() + 1 && escrito[escrito.size() - nome.size() - 1] == ':' &&
         SameText(escrito.substr(escrito.size() - nome.size()), nome);
}

// First `agulha` in `texto` from `de`, ASCII case ignored.
size_t BuscarSemCaixa(std::string_view texto, std::string_view agulha, size_t de) {
  const std::string alvo = LowerCase(agulha);
  // Only positions holding '<' are tried, so the needle must start with '<'. Each candidate is
  // lowered only over the needle's length.
  for (size_t i = texto.find('<', de); i != std::string_view::npos; i = texto.find('<', i + 1)) {
    // Stops once fewer bytes remain than the needle has.
    if (texto.size() - i < alvo.size()) break;
    if (LowerCase(texto.substr(i, alvo.size())) == alvo) return i;
  }
  return std::string_view::npos;
}

// Offsets of the element: its start, the end of its start tag, the start of
// its closing tag and its end; false when there is none.
bool LocalizarElemento(std::string_view texto, std::string_view nome, size_t (&pos)[4],
                       bool exato = false) {
  if (nome.empty()) return false;
  for (size_t i = texto.find('<'); i != std::string_view::npos; i = texto.find('<', i + 1)) {
    size_t fim_nome = i + 1;
    while (fim_nome < texto.size() && !FimDoNomeDaTag(texto[fim_nome])) ++fim_nome;
    const std::string_view escrito = texto.substr(i + 1, fim_nome - i - 1);
    // A closing tag reads as an empty name, because its '/' ends the name at once, so it never
    // matches.
    if (exato ? !SameText(escrito, nome) : !MesmoNomeDeElemento(escrito, nome)) continue;
    const size_t fim_abertura = texto.find('>', fim_nome);
    // A start tag with no '>' ends the search with false instead of trying later tags.
    if (fim_abertura == std::string_view::npos) return false;
    // For <Nome/>, both content offsets sit at the element's end, so the content is empty and the
    // whole element is the tag itself.
    if (texto[fim_abertura - 1] == '/') {  // <Nome/>: empty
      pos[0] = i;
      pos[1] = pos[2] = fim_abertura + 1;
      pos[3] = fim_abertura + 1;
      return true;
    }
    // The closing tag is built from the name as written, prefix included, so "<ns2:Nome>" looks
    // for "</ns2:Nome>" with case ignored.
    const std::string fechamento = "</" + std::string(escrito) + ">";
    const size_t f = BuscarSemCaixa(texto, fechamento, fim_abertura + 1);
    // A start tag with no matching closing tag ends the search with false.
    if (f == std::string_view::npos) return false;
    pos[0] = i;
    pos[1] = fim_abertura + 1;
    pos[2] = f;
    pos[3] = f + fechamento.size();
    return true;
  }
  return false;
}

// XML 1.0 carries no C0 control but TAB, LF and CR (a parser refuses the
// whole document); after the code page pass nothing else it lacks is left.
// Each becomes a blank, as accent folding makes of the other controls.
void ControlesForaDoXmlEmBrancos(std::string& texto) {
  for (char& c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  }
}

}  // namespace

std::string SiglaUFPorCodigo(int codigo) {
  // Linear search through the 29 entries; an unknown code gives an empty string, which is what
  // CodigoUFValido tests for.
  for (const UF& uf : kUFs)
    if (uf.codigo == codigo) return uf.sigla;
  return "";
}

bool CodigoUFValido(int codigo) { return !SiglaUFPorCodigo(codigo).empty(); }

std::string FiltrarTextoXml(bool retirar_espacos, std::string_view texto, bool retirar_acentos,
                            bool substituir_quebras_linha, std::string_view quebra_de_linha) {
  std::string r = retirar_acentos ? FoldAccents(texto) : std::string(texto);
  r = PassThroughWindows1252(r);
  ControlesForaDoXmlEmBrancos(r);
  // Escaping runs after the control pass, and the blank pass only removes blanks, so no '&' that
  // it writes is changed again.
  r = EscaparXml(r);
  if (retirar_espacos) {
    while (r.find("  ") != std::string::npos) r = ReplaceAll(r, "  ", " ");
  }
  // Breaks are replaced only when something other than blanks is left. "\r\n" is handled first so
  // a Windows break gives one replacement, not two.
  if (substituir_quebras_linha && !Trim(r).empty()) {
    r = ReplaceAll(r, "\r\n", quebra_de_linha);
    r = ReplaceAll(r, "\r", quebra_de_linha);
    r = ReplaceAll(r, "\n", quebra_de_linha);
  }
  return Trim(r);
}

std::string EscaparXml(std::string_view texto) {
  std::string out;
  out.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        // The apostrophe is written as the numeric reference &#39;, which DesfazerEntidadesXml
        // undoes.
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string DesfazerEntidadesXml(std::string_view texto) {
  // Every entity starts with "&"; most field texts hold none.
  if (texto.find('&') == std::string_view::npos) return Trim(texto);
  std::string r(texto);
  r = ReplaceAll(r, "&amp;", "&");
  r = ReplaceAll(r, "&lt;", "<");
  r = ReplaceAll(r, "&gt;", ">");
  r = ReplaceAll(r, "&quot;", "\"");
  r = ReplaceAll(r, "&#39;", "'");
  // Each pass removes at least one "&#x" and shortens the text, so it ends.
  for (size_t ini; (ini = r.find("&#x")) != std::string::npos;) {
    // A reference runs to the next ';' or, if there is none, to the end of the text; the whole
    // reference, ';' included, is replaced.
    size_t fim = r.find(';', ini);
    std::string ref = fim == std::string::npos ? r.substr(ini) : r.substr(ini, fim - ini + 1);
    std::string_view digitos = std::string_view(ref).substr(3);
    if (!digitos.empty() && digitos.back() == ';') digitos.remove_suffix(1);
    r = ReplaceAll(r, ref, DecodificarReferencia(digitos));
  }
  return Trim(r);
}

std::string NumeroComZerosEsquerda(int64_t numero, int largura) {
  if (largura <= 0) return "";
  // Prepends width zeros and keeps the last width characters. So 42 at width 5 gives "00042",
  // while 123456 at width 3 keeps only "456".
  std::string s = std::string(static_cast<size_t>(largura), '0') + std::to_string(numero);
  return s.substr(s.size() - static_cast<size_t>(largura));
}

bool CNPJValido(std::string_view texto) {
  static constexpr int kPesos1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static constexpr int kPesos2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  if (texto.size() != 14 || !EhSomenteDigitos(texto)) return false;
  // All zeros pass the mod-11 check, since every sum is 0, so that number is refused by name.
  if (texto == "00000000000000") return false;
  return DigitosVerificadores(texto, 12, kPesos1, kPesos2);
}

bool CPFValido(std::string_view texto) {
  static constexpr int kPesos1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
  static constexpr int kPesos2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  if (texto.size() != 11 || !EhSomenteDigitos(texto)) return false;
  // A number of eleven equal digits passes both check sums, so any such repeat is refused before
  // the check.
  if (texto.find_first_not_of(texto[0]) == std::string_view::npos) return false;
  return DigitosVerificadores(texto, 9, kPesos1, kPesos2);
}

bool EhSomenteDigitos(std::string_view texto) {
  if (texto.empty()) return false;
  for (char c : texto)
    if (c < '0' || c > '9') return false;
  return true;
}

bool TagNaLista(std::string_view tag, std::string_view lista) {
  // The list is '|'-separated, with a leading '|', and an item counts only when a '|' closes it:
  // "|A|B|" yields A and then B.
  if (lista.empty()) return false;
  std::string alvo = "|" + std::string(tag);
  size_t ini = 1;  // the leading "|" is skipped
  for (size_t fim; ini <= lista.size() && (fim = lista.find('|', ini)) != std::string_view::npos;
       ini = fim + 1) {
    std::string_view item = lista.substr(ini, fim - ini);
    // An item matches when "|item" appears inside "|tag", so item "Nom" matches tag "Nome" as a
    // prefix.
    if (!item.empty() && alvo.find("|" + std::string(item)) != std::string::npos) return true;
  }
  return false;
}

size_t PosicaoAPartirDe(std::string_view sub, std::string_view texto, size_t inicio) {
  // Returns a 1-based character position, or 0 when sub is empty or absent. For example, "b" in
  // "ab" from position 1 is found at byte 1, which gives 2.
  if (sub.empty()) return 0;
  if (inicio < 1) inicio = 1;
  size_t byte_inicio = Utf8Offset(texto, inicio - 1);
  if (byte_inicio >= texto.size()) return 0;
  size_t achado = texto.find(sub, byte_inicio);
  if (achado == std::string_view::npos) return 0;
  return Utf8Length(texto.substr(0, achado)) + 1;
}

std::string FormatarNumeroNFSe(std::string_view numero) {
  // Pads to 15 characters with leading zeros, keeps the first 15 of a longer text, and puts a dot
  // after the fourth: "123" gives "0000.00000000123".
  std::string n = Utf8PadLeft(Trim(numero), 15, '0');
  n = Utf8Left(n, 15);
  return Utf8Left(n, 4) + "." + Utf8Substr(n, 4, 11);
}

bool XmlContemAssinatura(std::string_view xml) {
  // Compared where each "<" stands: signed lots are large, and a lowered copy
  // of all of it is not needed.
  constexpr std::string_view kNome = "signature";
  for (size_t p = xml.find('<'); p != std::string_view::npos; p = xml.find('<', p + 1)) {
    // Any tag name that starts with "signature" counts, so "<SignatureValue>" is found as well.
    if (LowerCase(xml.substr(p + 1, kNome.size())) == kNome) return true;
  }
  return false;
}

std::string ConteudoElementoXml(std::string_view texto, std::string_view nome) {
  size_t pos[4];
  if (!LocalizarElemento(texto, nome, pos)) return std::string();
  // The inner text between the tags; it is empty both for an absent element and for an empty one.
  return std::string(texto.substr(pos[1], pos[2] - pos[1]));
}

std::string ElementoXmlCompleto(std::string_view texto, std::string_view nome) {
  size_t pos[4];
  if (!LocalizarElemento(texto, nome, pos)) return std::string();
  return std::string(texto.substr(pos[0], pos[3] - pos[0]));
}

std::string_view VistaElementoXmlCompleto(std::string_view texto, std::string_view nome) {
  size_t pos[4];
  if (!LocalizarElemento(texto, nome, pos)) return std::string_view();
  // The view points into texto, so it is valid only while that text lives.
  return texto.substr(pos[0], pos[3] - pos[0]);
}

std::string ExtrairElemento(std::string_view texto, std::string_view nome) {
  size_t pos[4];
  // An exact name match is tried first and a prefixed one only after it, so a bare "<Nome>" later
  // in the text wins over an earlier "<ns2:Nome>".
  if (!LocalizarElemento(texto, nome, pos, true) && !LocalizarElemento(texto, nome, pos))
    return std::string();
  return std::string(texto.substr(pos[0], pos[3] - pos[0]));
}

}  // namespace vorn
