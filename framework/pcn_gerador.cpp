/*
 * Builds a fiscal document's XML text field by field and group by group, and can fill an optional
 * TXT record layout alongside it. wGrupo opens and closes elements, and wCampo converts, checks
 * and writes each value. Problems do not stop generation: they go to ListaDeAlertas through
 * wAlerta. When LayoutArquivoTXT is loaded, gtNivel copies the layout lines of the current level,
 * gtCampo puts each written value into its placeholder, and gtAjustarRegistros must run at the end
 * to drop or clean the records left unfilled. SalvarArquivo writes either text as Windows-1252.
 */
#include "framework/pcn_gerador.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/pcn_aux.h"
#include "framework/vorn_dfe_exception.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {
namespace {

// Alert texts. kNenhumValor is the only one that never gets the offending value appended.
const char kNenhumValor[] = "Nenhum valor informado";
const char kTamanhoMenor[] = "Tamanho menor que o mínimo permitido";
const char kTamanhoMaior[] = "Tamanho maior que o máximo permitido";
const char kConteudoInvalido[] = "Conteúdo inválido";
// U+00A8, the placeholder end of the TXT layout.
const char kTrema[] = "\xC2\xA8";

// Overload set, so that each std::visit below can list one lambda per type the field value can
// hold.
template <class... F>
struct Visitante : F... {
  using F::operator()...;
};
template <class... F>
Visitante(F...) -> Visitante<F...>;

// Zero-fills to two digits, e.g. 7 gives "07". Quatro does the same to four, e.g. 987 gives
// "0987".
std::string Dois(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string Quatro(int n) {
  std::string s = std::to_string(n);
  return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

// Replaces only the first occurrence. An empty `de` leaves the text as it is.
std::string SubstituirPrimeiro(std::string texto, const std::string& de, const std::string& para) {
  size_t p = texto.find(de);
  if (!de.empty() && p != std::string::npos) texto.replace(p, de.size(), para);
  return texto;
}

bool EhDecimal(TpcnTipoCampo tipo) {
  return tipo == TpcnTipoCampo::tcDe2 || tipo == TpcnTipoCampo::tcDe3 ||
         tipo == TpcnTipoCampo::tcDe4 || tipo == TpcnTipoCampo::tcDe6 ||
         tipo == TpcnTipoCampo::tcDe10;
}

// A number given as text: "." or "," as the decimal separator, no thousands
// separators, optional sign.
bool TextoParaDouble(std::string_view texto, double& valor) {
  // Tries "." before ",", so a string that parses either way is read with "." as the decimal
  // separator.
  const std::string t = Trim(texto);
  return TryParseDouble(t, valor, '.') || TryParseDouble(t, valor, ',');
}

// Up to 15 significant digits with the regional decimal separator, as the
// original run-time shows a real.
std::string DoubleComoTexto(double d) {
  // Ordinary finite values fit in 64 bytes. If to_chars fails, the result is the empty string.
  char buf[64];
  auto [fim, erro] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  std::string s(buf, erro == std::errc() ? fim : buf);
  for (char& c : s)
    if (c == '.') c = CurrentRegionalSettings().decimal_separator;
  return s;
}

std::string DataHoraComoTexto(TDateTime d) {
  // A value at midnight shows only its date.
  return d.TimeOnly().IsZero() ? DateToStr(d) : DateTimeToStr(d);
}

std::string CurrencyComoTexto(Currency c) {
  const char separador = CurrentRegionalSettings().decimal_separator;
  // Formats to four places and then strips trailing zeros and a bare separator. With ',' as the
  // separator, 12.5 gives "12,5" and 3 gives "3".
  std::string s = c.Format(4, separador);
  while (s.back() == '0') s.pop_back();
  if (s.back() == separador) s.pop_back();
  return s;
}

// The value as plain text, as an alert shows it and a text field writes it.
std::string ValorComoTexto(const TValorCampo& valor) {
  return std::visit(
      Visitante{[](const std::string& s) { return s; }, [](int64_t i) { return std::to_string(i); },
                [](double d) { return DoubleComoTexto(d); },
                [](Currency c) { return CurrencyComoTexto(c); },
                [](TDateTime d) { return DataHoraComoTexto(d); },
                [](bool b) { return std::string(b ? "True" : "False"); }},
      valor);
}

// False when the value is no integer; reals round to the nearest, ties to
// even, as the original run-time's variant conversion does.
bool ValorComoInteiro(const TValorCampo& valor, int64_t& n) {
  // The bound keeps the cast to int64_t in range, so an infinite or huge real counts as no
  // integer.
  auto de_double = [&n](double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return false;
    n = static_cast<int64_t>(std::nearbyint(d));
    return true;
  };
  return std::visit(Visitante{[&](const std::string& s) {
                                const std::string t = Trim(s);
                                std::string_view v = t;
                                // An exact integer text such as "+42" is read directly. Anything
                                // else, such as "2,5", falls back to a real and is rounded, so
                                // "2,5" gives 2.
                                if (!v.empty() && v[0] == '+') v.remove_prefix(1);
                                auto [fim, erro] =
                                    std::from_chars(v.data(), v.data() + v.size(), n);
                                if (!v.empty() && erro == std::errc() && fim == v.data() + v.size())
                                  return true;
                                double d;
                                return TextoParaDouble(t, d) && de_double(d);
                              },
                              [&](int64_t i) {
                                n = i;
                                return true;
                              },
                              [&](double d) { return de_double(d); },
                              [&](Currency c) { return de_double(c.ToDouble()); },
                              [&](TDateTime d) { return de_double(d.ToDouble()); },
                              [&](bool b) {
                                n = b ? 1 : 0;
                                return true;
                              }},
                    valor);
}

// Text of the value with exactly `casas` decimals; Currency and integers are
// formatted from their exact value. False when the value is no number.
bool ValorComoDecimal(const TValorCampo& valor, int casas, char separador, bool suprimir,
                      std::string& texto, bool& zero) {
  // When suppressing decimals, a whole real is written with no decimals. Otherwise it gets exactly
  // `casas` places.
  auto de_double = [&](double d) {
    zero = d == 0;
    texto =
        (suprimir && d == std::trunc(d)) ? FormatDouble(d, 0) : FormatDouble(d, casas, separador);
    return true;
  };
  return std::visit(Visitante{[&](const std::string& s) {
                                double d;
                                return TextoParaDouble(s, d) && de_double(d);
                              },
                              [&](int64_t i) {
                                zero = i == 0;
                                texto = std::to_string(i);
                                if (!suprimir) texto += separador + std::string(casas, '0');
                                return true;
                              },
                              [&](double d) { return de_double(d); },
                              [&](Currency c) {
                                // Currency holds four places, so wider types are zero-padded. 1.5
                                // with 6 places gives "1.5000" plus "00".
                                zero = c.Raw() == 0;
                                if (suprimir && c.Raw() % Currency::kScale == 0)
                                  texto = std::to_string(c.Raw() / Currency::kScale);
                                else
                                  texto = c.Format(std::min(casas, 4), separador) +
                                          std::string(casas > 4 ? casas - 4 : 0, '0');
                                return true;
                              },
                              [&](TDateTime d) { return de_double(d.ToDouble()); },
                              [&](bool b) { return de_double(b ? 1 : 0); }},
                    valor);
}

// Dates given as text, in the regional form or in the XML form.
TDateTime TextoComoData(const std::string& texto) {
  // Formats are tried in this order, and the first that parses wins. If none parses, EConvertError
  // propagates to the caller of wCampo.
  static const char* const kFormas[] = {"dd/mm/yyyy hh:nn:ss", "dd/mm/yyyy hh:nn",    "dd/mm/yyyy",
                                        "yyyy-mm-ddThh:nn:ss", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd"};
  const std::string t = Trim(texto);
  TDateTime d;
  for (const char* forma : kFormas)
    if (TryParseDateTime(t, forma, d)) return d;
  throw EConvertError("'" + t + "' não é uma data válida");
}

TDateTime ValorComoData(const TValorCampo& valor) {
  // A number counts days from the TDateTime origin. The 3e6 limit keeps the millisecond product
  // well inside the range of llround.
  auto de_dias = [](double dias) {
    if (!std::isfinite(dias) || std::fabs(dias) > 3e6)
      throw EConvertError("Valor não pode ser convertido em data");
    return TDateTime::FromMs(std::llround(dias * TDateTime::kMsPerDay));
  };
  return std::visit(
      Visitante{[](const std::string& s) { return TextoComoData(s); },
                [&](int64_t i) { return de_dias(static_cast<double>(i)); },
                [&](double d) { return de_dias(d); },
                [&](Currency c) { return de_dias(c.ToDouble()); }, [](TDateTime d) { return d; },
                [](bool) -> TDateTime {
                  throw EConvertError("Valor lógico não pode ser convertido em data");
                }},
      valor);
}

bool ValorComoBool(const TValorCampo& valor) {
  // Accepts "true" and "false" in any case, and otherwise any number (nonzero is true). Any other
  // text throws.
  return std::visit(Visitante{[](const std::string& s) {
                                const std::string t = Trim(s);
                                if (SameText(t, "true")) return true;
                                if (SameText(t, "false")) return false;
                                double d;
                                if (TextoParaDouble(t, d)) return d != 0;
                                throw EConvertError("'" + t + "' não é um valor lógico válido");
                              },
                              [](int64_t i) { return i != 0; }, [](double d) { return d != 0; },
                              [](Currency c) { return c.Raw() != 0; },
                              [](TDateTime d) { return !d.IsZero(); }, [](bool b) { return b; }},
                    valor);
}

}  // namespace

std::string TGerador::Identacao() const {
  // A negative level yields no indentation instead of a negative count.
  const int n = Opcoes.TamanhoIdentacao * nivel_identacao_;
  return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

void TGerador::wAlerta(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                       const std::string& Alerta) {
  // A blank alert is not recorded, which is how callers signal that a field passed.
  if (Trim(Alerta).empty()) return;
  std::string texto = Opcoes.FormatoAlerta;
  texto = ReplaceAll(texto, "%TAGNIVEL%", tag_nivel_);
  texto = ReplaceAll(texto, "%TAG%", TAG);
  texto = ReplaceAll(texto, "%ID%", ID);
  texto = ReplaceAll(texto, "%MSG%", Alerta);
  texto = ReplaceAll(texto, "%DESCRICAO%", Trim(Descricao));
  ListaDeAlertas.Add(texto);
}

void TGerador::wTexto(const std::string& Texto) { ArquivoFormatoXML += Texto; }

// Converts `valor` according to `Tipo` and decides whether it counts as empty. It records at most
// one alert, writes the element unless only validating, and passes the content to the TXT layout.
// `ocorrencias` of 1 means the element must appear even when empty; 0 means an empty one is
// omitted.
void TGerador::wCampo(TpcnTipoCampo Tipo, const std::string& ID, const std::string& TAG, int min,
                      int max, int ocorrencias, const TValorCampo& valor,
                      const std::string& Descricao, bool ParseTextoXML, const std::string& Atributo,
                      bool Segredo) {
  const std::string id = Trim(ID);
  const std::string tag = Trim(TAG);
  const std::string atributo = Trim(Atributo);
  // The separator then counts toward the limits. A tcDe2 field declared with max 13 accepts
  // "12345678901.23", which is 14 characters.
  if (EhDecimal(Tipo) && !Opcoes.SuprimirDecimais) {
    ++min;
    ++max;
  }
  const size_t tam_min = min > 0 ? static_cast<size_t>(min) : 0;

  std::string conteudo;
  bool vazio = false;
  std::string alerta;
  // Shared by all date and time types: the value becomes a TDateTime, the type's own emptiness
  // test decides `vazio`, and the zero-padded parts are joined by `formato`.
  auto formatar_data = [&](auto formato, bool (*eh_vazio)(TDateTime)) {
    const TDateTime d = ValorComoData(valor);
    vazio = eh_vazio(d);
    if (vazio) return;
    int a, m, dia, h, n, s, ms;
    d.DecodeDate(a, m, dia);
    d.DecodeTime(h, n, s, ms);
    conteudo = formato(Quatro(a), Dois(m), Dois(dia), Dois(h), Dois(n), Dois(s));
  };
  // A zero date part marks a date field as empty. For time fields, only 00:00:00 counts as empty.
  auto data_zero = [](TDateTime d) { return d.DateOnly().IsZero(); };
  auto hora_zero = [](TDateTime d) {
    int h, n, s, ms;
    d.DecodeTime(h, n, s, ms);
    return h == 0 && n == 0 && s == 0;
  };
  using S = const std::string&;

  switch (Tipo) {
    case TpcnTipoCampo::tcStr:
      conteudo = Trim(ValorComoTexto(valor));
      vazio = conteudo.empty();
      break;
    case TpcnTipoCampo::tcStrOrig:
      conteudo = ValorComoTexto(valor);
      vazio = conteudo.empty();
      break;
    case TpcnTipoCampo::tcNumStr:
      conteudo = Trim(ValorComoTexto(valor));
      vazio = conteudo.empty();
      // Zero-filled to the minimum, e.g. "42" with min 4 gives "0042". An empty value stays empty
      // so that it can be omitted.
      if (!vazio) conteudo = Utf8PadLeft(conteudo, tam_min, '0');
      break;
    case TpcnTipoCampo::tcEsp: {
      const std::string texto = ValorComoTexto(valor);
      conteudo = Trim(texto);
      vazio = texto.empty();
      if (!EhSomenteDigitos(conteudo)) alerta = kConteudoInvalido;
      break;
    }
    case TpcnTipoCampo::tcInt: {
      int64_t n = 0;
      // An unconvertible value is written as 0. The field is then empty only when it is optional.
      if (!ValorComoInteiro(valor, n)) n = 0;
      conteudo = Utf8PadLeft(std::to_string(n), tam_min, '0');
      vazio = n == 0 && ocorrencias == 0;
      break;
    }
    case TpcnTipoCampo::tcDe2:
    case TpcnTipoCampo::tcDe3:
    case TpcnTipoCampo::tcDe4:
    case TpcnTipoCampo::tcDe6:
    case TpcnTipoCampo::tcDe10: {
      bool zero = true;
      if (!ValorComoDecimal(valor, CasasDecimais(Tipo), Opcoes.DecimalChar, Opcoes.SuprimirDecimais,
                            conteudo, zero)) {
        // Uses the fixed fallback text. The alert is raised only for non-blank text; any other
        // value type always converts.
        conteudo = "0.00";
        zero = true;
        // A broken amount must not pass as a well-formed document; an empty
        // text is simply no amount.
        const auto* texto = std::get_if<std::string>(&valor);
        if (texto != nullptr && !Trim(*texto).empty()) alerta = kConteudoInvalido;
      }
      conteudo = Utf8PadLeft(conteudo, tam_min, '0');
      // A zero amount is omitted only for optional fields. A required one still writes its zero.
      vazio = zero && ocorrencias == 0;
      break;
    }
    case TpcnTipoCampo::tcDat:
      formatar_data([](S a, S m, S d, S, S, S) { return a + "-" + m + "-" + d; }, data_zero);
      break;
    case TpcnTipoCampo::tcDatCFe:
      formatar_data([](S a, S m, S d, S, S, S) { return a + m + d; }, data_zero);
      break;
    case TpcnTipoCampo::tcDatVcto:
      formatar_data([](S a, S m, S d, S, S, S) { return d + "/" + m + "/" + a; }, data_zero);
      break;
    case TpcnTipoCampo::tcDatHor:
      formatar_data([](S a, S m, S d, S h, S n,
                       S s) { return a + "-" + m + "-" + d + "T" + h + ":" + n + ":" + s; },
                    data_zero);
      break;
    case TpcnTipoCampo::tcDatHorCFe:
      formatar_data([](S a, S m, S d, S h, S n, S s) { return a + m + d + h + n + s; }, data_zero);
      break;
    case TpcnTipoCampo::tcHor:
      formatar_data([](S, S, S, S h, S n, S s) { return h + ":" + n + ":" + s; }, hora_zero);
      break;
    case TpcnTipoCampo::tcHorCFe:
      formatar_data([](S, S, S, S h, S n, S s) { return h + n + s; }, hora_zero);
      break;
    case TpcnTipoCampo::tcBoolStr:
      conteudo = ValorComoBool(valor) ? "true" : "false";
      vazio = false;
      break;
  }

  const size_t tamanho = Utf8Length(conteudo);
  // Precedence: missing value first, too short only when no other alert was raised, and too long
  // replaces any earlier alert. Lengths are counted in UTF-8 characters, not bytes.
  if (ocorrencias == 1 && vazio && min > 0) alerta = kNenhumValor;
  if (alerta.empty() && !conteudo.empty() && tamanho < tam_min) alerta = kTamanhoMenor;
  if (static_cast<int64_t>(tamanho) > max) alerta = kTamanhoMaior;
  // Appends the value so that the alert can be traced, masked when the field is secret.
  if (!alerta.empty() && alerta != kNenhumValor && !vazio)
    alerta += " [" + (Segredo ? std::string("***") : ValorComoTexto(valor)) + "]";
  wAlerta(id, tag, Descricao, alerta);

  // Validation only: alerts are collected, but neither the XML nor the TXT text changes.
  if (Opcoes.SomenteValidar) return;
  gtCampo(tag, vazio ? std::string() : conteudo);

  const std::string parte_atributo = atributo.empty() ? std::string() : " " + atributo;
  std::string elemento;
  // A required empty field is written as an empty element. An optional empty field produces no
  // output at all.
  if (ocorrencias == 1 && vazio) {
    elemento = Opcoes.TagVaziaNoFormatoResumido ? "<" + tag + parte_atributo + "/>"
                                                : "<" + tag + parte_atributo + "></" + tag + ">";
  } else if (!vazio) {
    // Line breaks in the value become ";" so that the element stays on one line.
    const std::string corpo = ParseTextoXML ? FiltrarTextoXml(Opcoes.RetirarEspacos, conteudo,
                                                              Opcoes.RetirarAcentos, true, ";")
                                            : conteudo;
    elemento = "<" + tag + parte_atributo + ">" + corpo + "</" + tag + ">";
  } else {
    return;
  }
  if (Opcoes.IdentarXML)
    ArquivoFormatoXML += Identacao() + elemento + "\r\n";
  else
    ArquivoFormatoXML += elemento;
}

void TGerador::wCampoNFSe(TpcnTipoCampo Tipo, const std::string& ID, const std::string& TAG,
                          int min, int max, int ocorrencias, const TValorCampo& valor,
                          const std::string& Descricao, bool ParseTextoXML,
                          const std::string& Atributo, bool Segredo) {
  // Only the element name gets the prefix. ID and the alert's tag path use what the caller passed.
  wCampo(Tipo, ID, Prefixo + TAG, min, max, ocorrencias, valor, Descricao, ParseTextoXML, Atributo,
         Segredo);
}

// Writes an opening or closing group tag (a closing one starts with "/"). It keeps tag_nivel_, the
// path shown by %TAGNIVEL% in alerts, and the indentation level in step.
void TGerador::wGrupo(const std::string& TAG, const std::string& ID, bool Identar) {
  if (TAG.empty()) throw EVornDFeException("Tag de grupo não informada");
  gtNivel(ID);
  if (!LayoutArquivoTXT.Empty()) {
    // An attribute of the group tag is a field of the TXT record.
    size_t igual = TAG.find("=\"");
    if (igual == std::string::npos) igual = TAG.find("= \"");
    if (igual != std::string::npos) {
      const size_t branco = TAG.find(' ');
      const size_t sinal = branco == std::string::npos ? std::string::npos : TAG.find('=', branco);
      const size_t aspa = TAG.find('"');
      const size_t aspa_fim = TAG.find('"', aspa + 1);
      if (sinal != std::string::npos && aspa_fim != std::string::npos)
        gtCampo(TAG.substr(branco + 1, sinal - branco - 1),
                TAG.substr(aspa + 1, aspa_fim - aspa - 1));
    }
  }

  const bool fecha = !TAG.empty() && TAG[0] == '/';
  if (!TagNaLista(TAG, FIgnorarTagNivel)) {
    if (!fecha) {
      tag_nivel_ += "<" + TAG + ">";
    } else if (TAG.compare(1, 3, "det") == 0) {
      const size_t p = tag_nivel_.find("<det");
      if (p != std::string::npos) tag_nivel_.resize(p);
    } else {
      tag_nivel_ = SubstituirPrimeiro(tag_nivel_, "<" + TAG.substr(1) + ">", "");
    }
  }

  // Closing tags step back before being written and opening tags step in after, so each pair lines
  // up. Tags in FIgnorarTagIdentacao step back on every call.
  if (Identar && fecha) --nivel_identacao_;
  if (TagNaLista(TAG, FIgnorarTagIdentacao)) --nivel_identacao_;

  if (Opcoes.IdentarXML)
    ArquivoFormatoXML += Identacao() + "<" + TAG + ">\r\n";
  else
    ArquivoFormatoXML += "<" + TAG + ">";

  if (Identar && !fecha) ++nivel_identacao_;
}

void TGerador::wGrupoNFSe(const std::string& TAG, const std::string& ID, bool Identar) {
  // Puts the prefix after the slash, so "/Rps" with the prefix "ns2:" becomes "/ns2:Rps".
  if (!TAG.empty() && TAG[0] == '/')
    wGrupo("/" + Prefixo + TAG.substr(1), ID, Identar);
  else
    wGrupo(Prefixo + TAG, ID, Identar);
}

// One to eleven digits are treated as a CPF; none or twelve or more are treated as a CNPJ. With
// PreencheZeros, "123.456.789-0" has ten digits and becomes "01234567890".
void TGerador::wCampoCNPJCPF(const std::string& ID1, const std::string& ID2,
                             const std::string& CNPJCPF, bool obrigatorio, bool PreencheZeros) {
  std::string numero = SomenteDigitos(Trim(CNPJCPF));
  size_t n = numero.size();
  const int ocorrencias = obrigatorio ? 1 : 0;
  if (n >= 1 && n <= 11) {
    if (PreencheZeros && n != 11) {
      numero = Utf8PadLeft(numero, 11, '0');
      n = 11;
    }
    wCampo(TpcnTipoCampo::tcStr, ID2, "CPF", 0, 11, ocorrencias, numero, "");
    if (!CPFValido(numero)) wAlerta(ID2, "CPF", "CPF", kConteudoInvalido);
  } else {
    // An empty optional CNPJ is not padded, so it remains empty and is omitted.
    if (PreencheZeros && (obrigatorio || n > 0) && n != 14) {
      numero = Utf8PadLeft(numero, 14, '0');
      n = 14;
    }
    wCampo(TpcnTipoCampo::tcStr, ID1, "CNPJ", 0, 14, ocorrencias, numero, "");
    if (n > 0 && !CNPJValido(numero)) wAlerta(ID1, "CNPJ", "CNPJ", kConteudoInvalido);
  }
  // A count of 12 or 13, or of more than 14 digits, gets this combined alert on top of the CNPJ
  // check above.
  if (n != 0 && n != 11 && n != 14)
    wAlerta(ID1 + "-" + ID2, "CNPJ-CPF", "CNPJ/CPF", kConteudoInvalido);
}

void TGerador::wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais,
                          bool obrigatorio) {
  // For any country code other than 1058, an empty required CNPJ element is written: with max 0
  // and empty content, no alert arises.
  if (cPais != 1058) {
    wCampo(TpcnTipoCampo::tcStr, ID, "CNPJ", 0, 0, 1, std::string(), "");
    return;
  }
  const std::string numero = SomenteDigitos(Trim(CNPJ));
  wCampo(TpcnTipoCampo::tcEsp, ID, "CNPJ", 14, 14, obrigatorio ? 1 : 0, numero, "CNPJ(MF)");
  if (!CNPJValido(numero)) wAlerta(ID, "CNPJ", "CNPJ(MF)", kConteudoInvalido);
}

void TGerador::wCampoCPF(const std::string& ID, const std::string& CPF, int cPais,
                         bool obrigatorio) {
  if (cPais != 1058) {
    wCampo(TpcnTipoCampo::tcStr, ID, "CPF", 0, 0, 1, std::string(), "");
    return;
  }
  const std::string numero = SomenteDigitos(Trim(CPF));
  wCampo(TpcnTipoCampo::tcEsp, ID, "CPF", 11, 11, obrigatorio ? 1 : 0, numero, "CPF");
  if (!CPFValido(numero)) wAlerta(ID, "CPF", "CPF", kConteudoInvalido);
}

bool TGerador::SalvarArquivo(const std::string& CaminhoArquivo,
                             TpcnFormatoGravacao FormatoGravacao) {
  const std::string& texto =
      FormatoGravacao == TpcnFormatoGravacao::fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT;
  // Appends a final CRLF before converting to Windows-1252. Returns true once the write call
  // returns.
  WriteFileBytes(CaminhoArquivo, Utf8ToWindows1252(texto + "\r\n"));
  return true;
}

void TGerador::gtNivel(const std::string& ID) {
  // IDNivel is kept even when there is no layout, because gtCampo marks its lines with it.
  IDNivel = UpperCase(ID);
  if (LayoutArquivoTXT.Empty() || ID.empty()) return;
  const std::string marca = "<" + IDNivel + ">";
  // Every layout line marked with the level's ID is appended, each ended by "\r", ready for
  // gtCampo to fill.
  for (const auto& linha : LayoutArquivoTXT.Lines())
    if (UpperCase(linha).find(marca) != std::string::npos) ArquivoFormatoTXT += linha + "\r";
}

void TGerador::gtCampo(const std::string& Tag, const std::string& ConteudoProcessado) {
  if (LayoutArquivoTXT.Empty()) return;
  const std::string marca = "<" + IDNivel + ">";
  // Placeholders have the form "|TAG" followed by U+00A8. Only lines of the current level are
  // searched, and only the first placeholder in each line is replaced.
  const std::string procura = "|" + UpperCase(Tag) + kTrema;
  const std::string troca = "|" + UpperCase(Trim(Tag)) + kTrema;
  TStringList linhas;
  linhas.SetText(ArquivoFormatoTXT);
  for (int i = 0; i < linhas.Count(); ++i) {
    const std::string& linha = linhas.Strings(i);
    if (linha.find(marca) != std::string::npos &&
        UpperCase(linha).find(procura) != std::string::npos)
      linhas.SetStrings(i, SubstituirPrimeiro(linha, troca, "|" + ConteudoProcessado));
  }
  ArquivoFormatoTXT = linhas.Text();
}

// Runs once after generation. It drops records that stayed exactly as in the layout, replaces
// "^ID^" with `ID`, and empties leftover placeholders. It also cuts each line up to its first ">"
// and lower-cases a trailing capital letter of record names with three or more characters, so
// "ABC|x" gives "ABc|x".
void TGerador::gtAjustarRegistros(const std::string& ID) {
  if (LayoutArquivoTXT.Empty()) return;
  const std::vector<std::string>& layout = LayoutArquivoTXT.Lines();
  TStringList saida;
  saida.SetText(ArquivoFormatoTXT);
  std::vector<std::string> linhas;
  for (const auto& linha : saida.Lines()) {
    // A record that received no field.
    const bool sem_campo = linha.find(kTrema) != std::string::npos &&
                           std::find(layout.begin(), layout.end(), linha) != layout.end();
    if (!sem_campo) linhas.push_back(linha);
  }
  std::vector<std::string> marcadores;
  for (const auto& modelo : layout) {
    size_t p = 0;
    // Collects each "|" that begins a placeholder together with its two-byte end. When another "|"
    // comes before the end, the scan restarts from that bar, so a marker never spans two fields.
    while ((p = modelo.find('|', p)) != std::string::npos) {
      const size_t f = modelo.find(kTrema, p + 1);
      if (f == std::string::npos) break;
      const size_t outro = modelo.find('|', p + 1);
      if (outro != std::string::npos && outro < f) {
        p = outro;
        continue;
      }
      marcadores.push_back(modelo.substr(p, f + 2 - p));
      p = f + 2;
    }
  }
  for (auto& linha : linhas) {
    const size_t p = linha.find("^ID^");
    // A "^ID^" at the very start of a line is left in place.
    if (p != std::string::npos && p > 0) linha.replace(p, 4, ID);
    for (const auto& m : marcadores) linha = SubstituirPrimeiro(linha, m, "|");
    const size_t maior = linha.find('>');
    if (maior == std::string::npos) continue;
    linha = Trim(linha.substr(maior + 1));
    const size_t barra = linha.find('|');
    const std::string nome = linha.substr(0, barra);
    // "NOTA FISCAL" and names ending in a digit keep their case.
    if (nome.size() >= 3 && !SameText(nome, "NOTA FISCAL")) {
      const char ultimo = nome.back();
      if (ultimo < '0' || ultimo > '9') {
        const size_t i = nome.size() - 1;
        if (linha[i] >= 'A' && linha[i] <= 'Z') linha[i] = static_cast<char>(linha[i] + 32);
      }
    }
  }
  std::string texto;
  // The lines are rejoined with CRLF, replacing the single "\r" separators that gtNivel used.
  for (const auto& linha : linhas) texto += linha + "\r\n";
  ArquivoFormatoTXT = texto;
}

}  // namespace vorn
