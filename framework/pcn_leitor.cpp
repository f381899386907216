#include "framework/pcn_leitor.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

#include "framework/pcn_aux.h"
#include "framework/vorn_dfe_exception.h"
#include "platform/base/exception.h"
#include "platform/base/number_format.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

constexpr size_t npos = std::string_view::npos;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// First occurrence of `agulha` in `texto` at or after `de`, ASCII letters
// compared without case. Avoids upper-casing whole groups per field read.
size_t BuscaSemCaixa(std::string_view texto, std::string_view agulha, size_t de = 0) {
  if (agulha.empty() || de > texto.size() || agulha.size() > texto.size() - de) return npos;
  const char primeira = agulha[0];
  const bool letra = (primeira >= 'a' && primeira <= 'z') || (primeira >= 'A' && primeira <= 'Z');
  const size_t ultimo = texto.size() - agulha.size();
  for (size_t i = de; i <= ultimo; ++i) {
    if (!letra) {
      const void* p = std::memchr(texto.data() + i, primeira, ultimo - i + 1);
      if (p == nullptr) return npos;
      i = static_cast<size_t>(static_cast<const char*>(p) - texto.data());
    } else if (AsciiUpper(texto[i]) != AsciiUpper(primeira)) {
      continue;
    }
    size_t k = 1;
    while (k < agulha.size() && AsciiUpper(texto[i + k]) == AsciiUpper(agulha[k])) ++k;
    if (k == agulha.size()) return i;
  }
  return npos;
}

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

std::string_view TrimRightView(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(0, e);
}

// A part of a date text read as an integer; anything else (also an empty
// part of a text that is too short) is a conversion error.
int ParteInteira(std::string_view texto, size_t inicio, size_t tamanho) {
  const std::string parte = Utf8Substr(texto, inicio - 1, tamanho);
  int64_t valor = 0;
  if (!TryStrToInt(parte, valor) || valor < INT32_MIN || valor > INT32_MAX)
    throw EConvertError("'" + parte + "' não é um valor inteiro válido");
  return static_cast<int>(valor);
}

TDateTime LerData(TpcnTipoCampo tipo, std::string_view t) {
  if (t.empty()) return TDateTime();
  auto p = [&](size_t inicio, size_t tamanho) { return ParteInteira(t, inicio, tamanho); };
  switch (tipo) {
    case TpcnTipoCampo::tcDat:
      return TDateTime::EncodeDate(p(1, 4), p(6, 2), p(9, 2));
    case TpcnTipoCampo::tcDatVcto:
      return TDateTime::EncodeDate(p(7, 4), p(4, 2), p(1, 2));
    case TpcnTipoCampo::tcDatCFe:
      return TDateTime::EncodeDate(p(1, 4), p(5, 2), p(7, 2));
    case TpcnTipoCampo::tcHor:
      return TDateTime::EncodeTime(p(1, 2), p(4, 2), p(7, 2));
    case TpcnTipoCampo::tcHorCFe:
      return TDateTime::EncodeTime(p(1, 2), p(3, 2), p(5, 2));
    case TpcnTipoCampo::tcDatHor: {
      // Some answers carry a date-time field as a bare date; read it as
      // midnight instead of refusing the whole document.
      const bool so_data = Utf8Length(t) <= 10;
      auto h = [&](size_t inicio) { return so_data ? 0 : p(inicio, 2); };
      if (t.find('/') != npos)
        return TDateTime::EncodeDateTime(p(7, 4), p(4, 2), p(1, 2), h(12), h(15), h(18));
      return TDateTime::EncodeDateTime(p(1, 4), p(6, 2), p(9, 2), h(12), h(15), h(18));
    }
    case TpcnTipoCampo::tcDatHorCFe:
      return TDateTime::EncodeDateTime(p(1, 4), p(5, 2), p(7, 2), p(9, 2), p(11, 2), p(13, 2));
    default:
      throw EVornDFeException("Tipo de campo não é data nem hora");
  }
}

// Digits only, so a sign or separators are dropped; 0 when there are none or
// they do not fit a 32-bit integer.
int64_t LerInteiro(std::string_view t) {
  int64_t valor = 0;
  bool algum = false;
  for (char c : t) {
    if (c < '0' || c > '9') continue;
    algum = true;
    valor = valor * 10 + (c - '0');
    if (valor > std::numeric_limits<int32_t>::max()) return 0;
  }
  return algum ? valor : 0;
}

double LerDecimal(std::string_view t) {
  double valor = 0;
  if (TryParseDouble(t, valor, '.') || TryParseDouble(t, valor, ',')) return valor;
  return 0;
}

bool EhData(TpcnTipoCampo tipo) {
  switch (tipo) {
    case TpcnTipoCampo::tcDat:
    case TpcnTipoCampo::tcDatHor:
    case TpcnTipoCampo::tcHor:
    case TpcnTipoCampo::tcDatCFe:
    case TpcnTipoCampo::tcHorCFe:
    case TpcnTipoCampo::tcDatVcto:
    case TpcnTipoCampo::tcDatHorCFe:
      return true;
    default:
      return false;
  }
}

bool EhDecimal(TpcnTipoCampo tipo) {
  return tipo == TpcnTipoCampo::tcDe2 || tipo == TpcnTipoCampo::tcDe3 ||
         tipo == TpcnTipoCampo::tcDe4 || tipo == TpcnTipoCampo::tcDe6 ||
         tipo == TpcnTipoCampo::tcDe10;
}

}  // namespace

void TLeitor::SetArquivo(std::string texto) {
  arquivo_ = std::move(texto);
  versoes_[0] = proxima_versao_++;
}

bool TLeitor::CarregarArquivo(const std::string& caminho) {
  TStringList linhas;
  linhas.LoadFromFile(caminho);
  SetArquivo(linhas.Text());
  return true;
}

bool TLeitor::CarregarArquivo(std::istream& stream) {
  std::ostringstream conteudo;
  conteudo << stream.rdbuf();
  SetArquivo(conteudo.str());
  return true;
}

std::string_view TLeitor::Nivel(int n) const {
  return n == 0 ? std::string_view(arquivo_) : std::string_view(niveis_[n]);
}

std::string TLeitor::rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim,
                             int item) {
  Grupo.clear();
  if (nivel < 1 || nivel >= kNiveis) return std::string();
  const std::string inicio = Trim(TagInicio);
  std::string fim = Trim(TagFim);
  if (fim.empty()) fim = inicio;
  if (inicio.empty()) return std::string();
  if (item < 1) item = 1;

  const std::string_view texto = Nivel(nivel - 1);
  const std::string fecha = "</" + fim + ">";
  const std::string fecha_prefixo = "</" + fim + ":";

  // Skip the earlier items, resuming from where the last walk over this very
  // text stopped when it did not go past the item asked for.
  Salto& salto = saltos_[nivel - 1];
  if (salto.versao != versoes_[nivel - 1] || salto.tag_fim != fim || salto.itens > item - 1) {
    salto.versao = versoes_[nivel - 1];
    salto.tag_fim = fim;
    salto.itens = 0;
    salto.posicao = 0;
  }
  while (salto.itens < item - 1) {
    size_t p = texto.find(fecha, salto.posicao);
    // Fewer closed items than asked for: nothing to return.
    if (p == npos) return std::string();
    salto.posicao = p + fecha.size();
    ++salto.itens;
  }
  const size_t de = salto.posicao;

  // The remaining text ends right after the first closing tag.
  size_t p_fim = texto.find(fecha, de);
  size_t tam_fim = fecha.size();
  if (p_fim == npos) {
    p_fim = texto.find(fecha_prefixo, de);
    tam_fim = fecha_prefixo.size();
  }
  // An unclosed group gives nothing rather than a broken fragment.
  if (p_fim == npos) return std::string();
  const std::string_view resto = texto.substr(de, p_fim + tam_fim - de);

  size_t p_ini = resto.find("<" + inicio + ">");
  if (p_ini == npos) p_ini = resto.find("<" + inicio + " ");
  if (p_ini == npos) p_ini = resto.find("<" + inicio + ":");
  if (p_ini == npos) return std::string();

  size_t p_ate = resto.find(fecha, p_ini);
  size_t tam_ate = fecha.size();
  if (p_ate == npos) {
    p_ate = resto.find(fecha_prefixo, p_ini);
    tam_ate = fecha_prefixo.size();
  }
  if (p_ate == npos) return std::string();
  std::string grupo(TrimRightView(resto.substr(p_ini, p_ate + tam_ate - p_ini)));

  niveis_[nivel] = grupo;
  versoes_[nivel] = proxima_versao_++;
  Grupo = grupo;
  return grupo;
}

std::string_view TLeitor::TextoDoCampo(const std::string& TAG, const std::string& TAGparada) const {
  const std::string tag = Trim(TAG);
  const std::string abre = "<" + tag + ">";
  const std::string_view grupo = Grupo;
  const size_t b = BuscaSemCaixa(grupo, abre);
  if (b == npos) return std::string_view();
  const std::string parada = Trim(TAGparada);
  if (!parada.empty()) {
    const size_t c = BuscaSemCaixa(grupo, "<" + parada + ">");
    if (c != npos && c < b) return std::string_view();
  }
  // The first closing tag of the whole group; one before the opening tag
  // leaves the field empty.
  const size_t e = BuscaSemCaixa(grupo, "</" + tag + ">");
  const size_t conteudo = b + abre.size();
  if (e == npos || e < conteudo) return std::string_view();
  return TrimView(grupo.substr(conteudo, e - conteudo));
}

TValorCampo TLeitor::rCampo(TpcnTipoCampo Tipo, const std::string& TAG,
                            const std::string& TAGparada) const {
  const std::string_view t = TextoDoCampo(TAG, TAGparada);
  switch (Tipo) {
    case TpcnTipoCampo::tcStr:
      return DesfazerEntidadesXml(std::string(t));
    case TpcnTipoCampo::tcEsp:
      return std::string(t);
    case TpcnTipoCampo::tcInt:
      return LerInteiro(t);
    case TpcnTipoCampo::tcBoolStr:
    case TpcnTipoCampo::tcStrOrig:
    case TpcnTipoCampo::tcNumStr:
      throw Exception("Tag <" + UpperCase(Trim(TAG)) + "> com conteúdo inválido. " +
                      std::string(t));
    default:
      break;
  }
  if (EhDecimal(Tipo)) return LerDecimal(t);
  if (EhData(Tipo)) return LerData(Tipo, t);
  throw Exception("Tag <" + UpperCase(Trim(TAG)) + "> com conteúdo inválido. " + std::string(t));
}

std::string TLeitor::rCampoStr(const std::string& TAG, const std::string& TAGparada) const {
  return DesfazerEntidadesXml(std::string(TextoDoCampo(TAG, TAGparada)));
}

std::string TLeitor::rCampoEsp(const std::string& TAG, const std::string& TAGparada) const {
  return std::string(TextoDoCampo(TAG, TAGparada));
}

int64_t TLeitor::rCampoInt(const std::string& TAG, const std::string& TAGparada) const {
  return LerInteiro(TextoDoCampo(TAG, TAGparada));
}

double TLeitor::rCampoDec(const std::string& TAG, const std::string& TAGparada) const {
  return LerDecimal(TextoDoCampo(TAG, TAGparada));
}

TDateTime TLeitor::rCampoData(TpcnTipoCampo Tipo, const std::string& TAG,
                              const std::string& TAGparada) const {
  if (!EhData(Tipo))
    throw Exception("Tag <" + UpperCase(Trim(TAG)) + "> com conteúdo inválido. " +
                    std::string(TextoDoCampo(TAG, TAGparada)));
  return LerData(Tipo, TextoDoCampo(TAG, TAGparada));
}

std::string TLeitor::rCampoCNPJCPF(const std::string& TAGparada) const {
  std::string cnpj = rCampoStr("CNPJ", TAGparada);
  if (!Trim(cnpj).empty()) return cnpj;
  return rCampoStr("CPF", TAGparada);
}

std::string TLeitor::rAtributo(const std::string& Atributo, const std::string& Tag) const {
  const std::string atributo = Trim(Atributo);
  if (atributo.empty()) return std::string();
  const std::string tag = Trim(Tag);
  const std::string_view grupo = Grupo;

  auto busca = [&](size_t de) {
    if (!atributo.empty() && atributo.back() == '=') return grupo.find(atributo, de);
    size_t p = grupo.find(atributo + "=", de);
    if (p == npos) p = grupo.find(atributo + " ", de);
    return p;
  };
  size_t a = busca(0);
  const size_t t = tag.empty() ? npos : grupo.find(tag);
  // The attribute of that tag wins over one earlier in the group.
  if (t != npos && (a == npos || a < t)) a = busca(t);
  if (a == npos) return std::string();

  std::string_view resto = TrimView(grupo.substr(a + atributo.size()));
  const size_t aspas = resto.find('"');
  const size_t apostrofo = resto.find('\'');
  char delimitador = '"';
  if (apostrofo != npos && (aspas == npos || apostrofo < aspas)) delimitador = '\'';
  const size_t abre = resto.find(delimitador);
  if (abre == npos) return std::string();
  resto.remove_prefix(abre + 1);
  while (!resto.empty() && static_cast<unsigned char>(resto[0]) <= 0x20) resto.remove_prefix(1);
  const size_t fecha = resto.find(delimitador);
  if (fecha == npos || fecha == 0) return std::string();
  return DesfazerEntidadesXml(std::string(resto.substr(0, fecha)));
}

size_t TLeitor::PosLast(std::string_view SubStr, std::string_view S) {
  if (SubStr.empty()) return 0;
  const size_t p = S.rfind(SubStr);
  return p == npos ? 0 : Utf8Length(S.substr(0, p)) + 1;
}

}  // namespace vorn
