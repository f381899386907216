#include "framework/pcn_leitor.h"

#include <atomic>
#include <cstdint>
#include <functional>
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

// A group at least this long has its searches remembered: readers that go
// back to the whole answer for every item must not rescan it every time.
constexpr size_t kGrupoGrande = 64 * 1024;

// First occurrence of `agulha` in `texto` at or after `de`; with `sem_caixa`,
// ASCII letters compared without case (no upper-casing of whole groups per
// field read). Horspool: tags are short and their "<" is everywhere, so
// looking at the window's last byte skips most of the text.
size_t Buscar(std::string_view texto, std::string_view agulha, bool sem_caixa, size_t de = 0) {
  const size_t m = agulha.size();
  if (m == 0 || de > texto.size() || m > texto.size() - de) return npos;
  if (!sem_caixa && m == 1) {
    const void* p = std::memchr(texto.data() + de, agulha[0], texto.size() - de);
    return p == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(p) - texto.data());
  }
  auto dobra = [sem_caixa](char c) { return sem_caixa ? AsciiUpper(c) : c; };
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  uint8_t salto[256];
  const uint8_t maximo = static_cast<uint8_t>(m < 255 ? m : 255);
  std::memset(salto, maximo, sizeof salto);
  for (size_t i = 0; i + 1 < m; ++i) {
    const size_t d = m - 1 - i;
    const uint8_t s = static_cast<uint8_t>(d < 255 ? d : 255);
    const char c = dobra(agulha[i]);
    salto[static_cast<unsigned char>(c)] = s;
    if (sem_caixa) salto[static_cast<unsigned char>(lower(c))] = s;
  }
  const char ultimo = dobra(agulha[m - 1]);
  const char* t = texto.data();
  const size_t fim = texto.size() - m;
  for (size_t i = de; i <= fim;) {
    const char c = t[i + m - 1];
    if (dobra(c) == ultimo) {
      size_t k = 0;
      if (sem_caixa) {
        while (k + 1 < m && AsciiUpper(t[i + k]) == AsciiUpper(agulha[k])) ++k;
      } else {
        while (k + 1 < m && t[i + k] == agulha[k]) ++k;
      }
      if (k + 1 == m) return i;
    }
    i += salto[static_cast<unsigned char>(c)];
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

TLeitor::Trecho TLeitor::NovoTexto(std::string texto) {
  static std::atomic<uint64_t> proximo_id{1};
  Trecho t;
  t.tamanho = texto.size();
  t.base = std::make_shared<const std::string>(std::move(texto));
  t.id = proximo_id.fetch_add(1, std::memory_order_relaxed);
  return t;
}

TLeitor::TLeitor() : arquivo_(NovoTexto(std::string())) {}

void TLeitor::SetArquivo(std::string texto) { arquivo_ = NovoTexto(std::move(texto)); }

void TLeitor::SetGrupo(std::string_view texto) {
  // Within a text already held: a view of it, not a copy.
  for (const Trecho* t : {&arquivo_, &grupo_}) {
    if (!t->base) continue;
    const std::less_equal<const char*> antes;
    const char* ini = t->base->data();
    if (antes(ini, texto.data()) && antes(texto.data() + texto.size(), ini + t->base->size())) {
      Trecho v = *t;
      v.inicio = static_cast<size_t>(texto.data() - ini);
      v.tamanho = texto.size();
      grupo_ = std::move(v);
      return;
    }
  }
  grupo_ = NovoTexto(std::string(texto));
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

TLeitor::Salto& TLeitor::SaltoDe(int nivel_fonte, const std::string& tag_fim) {
  std::vector<Salto>& saltos = saltos_[nivel_fonte];
  const Trecho& fonte = nivel_fonte == 0 ? arquivo_ : niveis_[nivel_fonte];
  for (Salto& s : saltos)
    if (s.tag_fim == tag_fim) {
      if (!s.fonte.MesmoTexto(fonte)) s = Salto{};
      s.fonte.id = fonte.id;
      s.fonte.inicio = fonte.inicio;
      s.fonte.tamanho = fonte.tamanho;
      s.tag_fim = tag_fim;
      return s;
    }
  // A reader walks a handful of names per level; past that, start over.
  if (saltos.size() >= 8) saltos.clear();
  Salto& s = saltos.emplace_back();
  s.fonte.id = fonte.id;
  s.fonte.inicio = fonte.inicio;
  s.fonte.tamanho = fonte.tamanho;
  s.tag_fim = tag_fim;
  return s;
}

std::string_view TLeitor::rExtrai(int nivel, const std::string& TagInicio,
                                  const std::string& TagFim, int item) {
  grupo_ = Trecho{};
  if (nivel < 1 || nivel >= kNiveis) return std::string_view();
  const std::string inicio = Trim(TagInicio);
  std::string fim = Trim(TagFim);
  if (fim.empty()) fim = inicio;
  if (inicio.empty()) return std::string_view();
  if (item < 1) item = 1;

  const Trecho& fonte = nivel == 1 ? arquivo_ : niveis_[nivel - 1];
  const std::string_view texto = fonte.Texto();
  const std::string fecha = "</" + fim + ">";
  const std::string fecha_prefixo = "</" + fim + ":";

  // Skip the earlier items, resuming from where the last walk over this very
  // text stopped when it did not go past the item asked for.
  Salto& salto = SaltoDe(nivel - 1, fim);
  if (salto.itens > item - 1) {
    salto.itens = 0;
    salto.posicao = 0;
    salto.esgotado = false;
  }
  while (salto.itens < item - 1) {
    // Fewer closed items than asked for: nothing to return.
    if (salto.esgotado) return std::string_view();
    const size_t p = Buscar(texto, fecha, false, salto.posicao);
    if (p == npos) {
      salto.esgotado = true;
      return std::string_view();
    }
    salto.posicao = p + fecha.size();
    ++salto.itens;
  }
  const size_t de = salto.posicao;

  // The remaining text ends right after the first closing tag.
  size_t p_fim = salto.esgotado ? npos : Buscar(texto, fecha, false, de);
  size_t tam_fim = fecha.size();
  if (p_fim == npos) {
    salto.esgotado = true;
    p_fim = Buscar(texto, fecha_prefixo, false, de);
    tam_fim = fecha_prefixo.size();
  }
  // An unclosed group gives nothing rather than a broken fragment.
  if (p_fim == npos) return std::string_view();
  const std::string_view resto = texto.substr(de, p_fim + tam_fim - de);

  size_t p_ini = Buscar(resto, "<" + inicio + ">", false);
  if (p_ini == npos) p_ini = Buscar(resto, "<" + inicio + " ", false);
  if (p_ini == npos) p_ini = Buscar(resto, "<" + inicio + ":", false);
  if (p_ini == npos) return std::string_view();

  size_t p_ate = Buscar(resto, fecha, false, p_ini);
  size_t tam_ate = fecha.size();
  if (p_ate == npos) {
    p_ate = Buscar(resto, fecha_prefixo, false, p_ini);
    tam_ate = fecha_prefixo.size();
  }
  if (p_ate == npos) return std::string_view();
  const std::string_view grupo = TrimRightView(resto.substr(p_ini, p_ate + tam_ate - p_ini));

  Trecho t = fonte;
  t.inicio = fonte.inicio + de + p_ini;
  t.tamanho = grupo.size();
  niveis_[nivel] = t;
  grupo_ = std::move(t);
  return grupo;
}

size_t TLeitor::BuscarNoGrupo(std::string_view agulha, bool sem_caixa, size_t de,
                              size_t ate) const {
  const std::string_view grupo = grupo_.Texto();
  const std::string_view parte = grupo.substr(0, ate);
  if (grupo.size() < kGrupoGrande || de != 0 || ate != npos) return Buscar(parte, agulha, sem_caixa, de);

  // The first occurrence from an offset is also the first from any offset up
  // to it: a later view of the same text that starts there is answered here.
  const size_t a = grupo_.inicio, z = grupo_.inicio + grupo_.tamanho;
  for (const Busca& b : buscas_) {
    if (b.id != grupo_.id || b.sem_caixa != sem_caixa || b.agulha != agulha || b.desde > a)
      continue;
    if (b.achado == npos) {
      if (z <= b.ate) return npos;
    } else if (a <= b.achado) {
      return b.achado + agulha.size() <= z ? b.achado - a : npos;
    }
  }
  const size_t p = Buscar(grupo, agulha, sem_caixa);
  if (buscas_.size() >= 64) buscas_.clear();
  buscas_.push_back(Busca{std::string(agulha), sem_caixa, grupo_.id, a, z, p == npos ? npos : a + p});
  return p;
}

std::string_view TLeitor::TextoDoCampo(const std::string& TAG, const std::string& TAGparada) const {
  const std::string tag = Trim(TAG);
  const std::string abre = "<" + tag + ">";
  const std::string_view grupo = grupo_.Texto();
  const size_t b = BuscarNoGrupo(abre, true);
  if (b == npos) return std::string_view();
  const std::string parada = Trim(TAGparada);
  if (!parada.empty()) {
    const size_t c = BuscarNoGrupo("<" + parada + ">", true);
    if (c != npos && c < b) return std::string_view();
  }
  // The first closing tag of the whole group; one before the opening tag
  // leaves the field empty.
  const size_t e = BuscarNoGrupo("</" + tag + ">", true);
  const size_t conteudo = b + abre.size();
  if (e == npos || e < conteudo) return std::string_view();
  return TrimView(grupo.substr(conteudo, e - conteudo));
}

TValorCampo TLeitor::rCampo(TpcnTipoCampo Tipo, const std::string& TAG,
                            const std::string& TAGparada) const {
  const std::string_view t = TextoDoCampo(TAG, TAGparada);
  switch (Tipo) {
    case TpcnTipoCampo::tcStr:
      return DesfazerEntidadesXml(t);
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
  return DesfazerEntidadesXml(TextoDoCampo(TAG, TAGparada));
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
  const std::string_view grupo = grupo_.Texto();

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
