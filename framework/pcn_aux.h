#ifndef VORN_FRAMEWORK_PCN_AUX_H_
#define VORN_FRAMEWORK_PCN_AUX_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/pcn_time_zone.h"

namespace vorn {

// Small text helpers shared by the XML writer, the reader and the models.

// Two-letter state (UF) of an IBGE state code ("SP" for 35; "DF" also for
// the special codes 90 and 91); empty for any other code.
std::string SiglaUFPorCodigo(int codigo);
bool CodigoUFValido(int codigo);

// The filter every XML field value passes through: optional accent folding,
// the Windows-1252 pass ("?" for what it cannot hold), a blank for each
// control XML cannot carry (all below U+0020 but TAB, LF and CR), escaping
// of & < > " and ', optional collapse of blank runs, optional replacement of
// line breaks (CR LF, CR, LF) by `quebra_de_linha`, then trimming.
std::string FiltrarTextoXml(bool retirar_espacos, std::string_view texto,
                            bool retirar_acentos = true, bool substituir_quebras_linha = false,
                            std::string_view quebra_de_linha = ";");

// Escapes & < > " and ' (the last as "&#39;") for element text and
// attribute values alike.
std::string EscaparXml(std::string_view texto);

// Undoes the five XML escapes (so "&amp;lt;" also ends as "<"), decodes
// hexadecimal character references ("&#xE9;" gives "é") and trims. A
// reference that is no valid code point keeps its digits.
std::string DesfazerEntidadesXml(std::string_view texto);

template <class T>
T ValorCondicional(bool condicao, const T& se_verdadeiro, const T& se_falso) {
  return condicao ? se_verdadeiro : se_falso;
}

// The last `largura` characters of `largura` zeros followed by `numero`
// (5 with width 3 gives "005"; a longer number keeps its last digits).
std::string NumeroComZerosEsquerda(int64_t numero, int largura);

// Exactly 14 (CNPJ) or 11 (CPF) digits with both modulo-11 check digits; a
// CNPJ of fourteen zeros and a CPF of one repeated digit are invalid.
bool CNPJValido(std::string_view texto);
bool CPFValido(std::string_view texto);

// Not empty and only "0".."9".
bool EhSomenteDigitos(std::string_view texto);

// `lista` is "|item|item|...|": true when the tag begins with one of the
// items (case-sensitive); empty items and text after the last "|" never match.
bool TagNaLista(std::string_view tag, std::string_view lista);

// 1-based position, counted in characters, of the first `sub` at or after
// `inicio` in `texto`; 0 when absent or when `sub` is empty.
size_t PosicaoAPartirDe(std::string_view sub, std::string_view texto, size_t inicio);

// "dddd.ddddddddddd": the trimmed number zero-filled (or cut) to 15 digits.
std::string FormatarNumeroNFSe(std::string_view numero);

// True when the lower-cased XML holds "<signature" (a prefixed signature
// element is not seen).
bool XmlContemAssinatura(std::string_view xml);

// The first element named `nome` in `texto`, the name compared without
// regard to ASCII case and accepted under any namespace prefix ("<ns2:Nome"
// for "Nome"), with or without attributes. ConteudoElementoXml gives what
// stands between its tags, ElementoXmlCompleto the element with its tags;
// both are empty when there is none or it is not closed. The element ends
// at the first closing tag of the same name, case again ignored.
std::string ConteudoElementoXml(std::string_view texto, std::string_view nome);
std::string ElementoXmlCompleto(std::string_view texto, std::string_view nome);
// ElementoXmlCompleto as a view into `texto`: no copy of a large answer.
std::string_view VistaElementoXmlCompleto(std::string_view texto, std::string_view nome);
// The first element named exactly `nome` (case ignored), whole; when there
// is none, the first one under a namespace prefix ("ns2:Nome"); else empty.
std::string ExtrairElemento(std::string_view texto, std::string_view nome);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_PCN_AUX_H_
