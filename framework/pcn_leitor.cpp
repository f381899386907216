/*
 * Reads an XML text through nested slices of one shared buffer. rExtrai cuts the group at a level
 * from the level above (level 1 from the whole file), stores it in niveis_ and makes it the
 * current group; the rCampo* and rAtributo readers then search only that group. Every search goes
 * through Procurar, which scans with Buscar or, for a text of at least kIndexar bytes, uses an
 * index of its tags built at the first search. Salto records how far a walk over the items of one
 * closing tag has gone in one source slice, so reading items 1, 2, 3 in turn does not rescan the
 * earlier ones.
 */
#include "framework/pcn_leitor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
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

// A text at least this long gets an index of its tags at its first search;
// below it, scanning is as cheap as building one.
constexpr size_t kIndexar = 512;

// The bytes that may end a tag name: ">" for a bare tag, " " before attributes, ":" for a name
// that goes on after a colon.
bool FimDeNome(char c) { return c == '>' || c == ' ' || c == ':'; }

// First occurrence of `agulha` in `texto` at or after `de`; with `sem_caixa`,
// ASCII letters compared without case (no upper-casing of whole groups per
// field read). Horspool: tags are short and their "<" is everywhere, so
// looking at the window's last byte skips most of the text.
size_t Buscar(std::string_view texto, std::string_view agulha, bool sem_caixa, size_t de = 0) {
  const size_t m = agulha.size();
  // An empty needle, a start past the end or a needle longer than what is left finds nothing,
  // which also keeps fim below from wrapping around.
  if (m == 0 || de > texto.size() || m > texto.size() - de) return npos;
  // A single case-sensitive byte needs no table, so memchr does the whole search.
  if (!sem_caixa && m == 1) {
    const void* p = std::memchr(texto.data() + de, agulha[0], texto.size() - de);
    return p == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(p) - texto.data());
  }
  auto dobra = [sem_caixa](char c) { return sem_caixa ? AsciiUpper(c) : c; };
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  uint8_t salto[256];
  // Shifts are stored in bytes, so a needle longer than 255 shifts by at most 255; that is a
  // smaller step, never a missed match.
  const uint8_t maximo = static_cast<uint8_t>(m < 255 ? m : 255);
  std::memset(salto, maximo, sizeof salto);
  // The last needle byte gets no entry, so a window that already ends with it never shifts by 0.
  // Example for "<ab>": "<" shifts 3, "a" 2, "b" 1, every other byte 4.
  for (size_t i = 0; i + 1 < m; ++i) {
    const size_t d = m - 1 - i;
    const uint8_t s = static_cast<uint8_t>(d < 255 ? d : 255);
    const char c = dobra(agulha[i]);
    salto[static_cast<unsigned char>(c)] = s;
    // The shift is looked up with the raw text byte, so without case both the upper and the lower
    // form of a letter need the same entry.
    if (sem_caixa) salto[static_cast<unsigned char>(lower(c))] = s;
  }
  const char ultimo = dobra(agulha[m - 1]);
  const char* t = texto.data();
  const size_t fim = texto.size() - m;
  for (size_t i = de; i <= fim;) {
    // Only the window's last byte is compared first; the rest is checked only when it matches.
    const char c = t[i + m - 1];
    if (dobra(c) == ultimo) {
      size_t k = 0;
      if (sem_caixa) {
        while (k + 1 < m && AsciiUpper(t[i + k]) == AsciiUpper(agulha[k])) ++k;
      } else {
        while (k + 1 < m && t[i + k] == agulha[k]) ++k;
      }
      // The last byte already matched, so k + 1 == m means all m bytes did.
      if (k + 1 == m) return i;
    }
    // The skip is taken from the text byte at the window's end, matched or not.
    i += salto[static_cast<unsigned char>(c)];
  }
  return npos;
}

// Every byte up to 0x20 counts as blank, control bytes included.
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
  // inicio is a 1-based code point position, so p(6, 2) below reads code points 6 and 7.
  const std::string parte = Utf8Substr(texto, inicio - 1, tamanho);
  int64_t valor = 0;
  if (!TryStrToInt(parte, valor) || valor < INT32_MIN || valor > INT32_MAX)
    throw EConvertError("'" + parte + "' não é um valor inteiro válido");
  return static_cast<int>(valor);
}

TDateTime LerData(TpcnTipoCampo tipo, std::string_view t) {
  // An empty field gives a default TDateTime instead of a conversion error.
  if (t.empty()) return TDateTime();
  auto p = [&](size_t inicio, size_t tamanho) { return ParteInteira(t, inicio, tamanho); };
  switch (tipo) {
    case TpcnTipoCampo::tcDat:
      // Layout YYYY-MM-DD; tcDatVcto below is DD/MM/YYYY, tcDatCFe YYYYMMDD, tcHor hh:mm:ss and
      // tcHorCFe hhmmss.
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
      // The time parts are read at code points 12, 15 and 18, as in "YYYY-MM-DDThh:mm:ss" or
      // "DD/MM/YYYY hh:mm:ss".
      auto h = [&](size_t inicio) { return so_data ? 0 : p(inicio, 2); };
      // A "/" anywhere picks the day-first layout; otherwise the year comes first.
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
    // Checked after each digit, so an overflowing run gives 0 rather than a truncated value.
    // Example: "-1.234" gives 1234, "9999999999" gives 0.
    if (valor > std::numeric_limits<int32_t>::max()) return 0;
  }
  return algum ? valor : 0;
}

double LerDecimal(std::string_view t) {
  double valor = 0;
  // "." is tried as the decimal separator first, then ","; text that neither parse accepts reads
  // as 0.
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

// The tags of one text: for every "<" followed by a name and then ">", " " or
// ":", the position of that "<", by name (ASCII letters without case) and by
// that ending. A search for such a tag text is then a binary search.
class IndiceDeTags {
 public:
  static constexpr size_t kNomeMaximo = 128;

  explicit IndiceDeTags(std::string_view texto) : texto_(texto) {
    // The table starts at 256 slots and only doubles, so its size stays a power of two and "&
    // (size - 1)" works as the modulo.
    tabela_.assign(256, 0);
    // First the entry of every "<" (none when no name follows), then the
    // positions grouped by entry: 8 bytes per tag at the most.
    constexpr uint32_t kNenhuma = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> entrada_de;
    entrada_de.reserve(static_cast<size_t>(std::count(texto.begin(), texto.end(), '<')));
    const char* t = texto.data();
    const size_t n = texto.size();
    auto proximo_menor = [&](size_t de) {
      const void* achado = de < n ? std::memchr(t + de, '<', n - de) : nullptr;
      return achado == nullptr ? n : static_cast<size_t>(static_cast<const char*>(achado) - t);
    };
    // First pass: every "<" gets one slot in entrada_de, in text order, so the second pass can
    // pair positions with entries by counting.
    for (size_t p = proximo_menor(0); p < n; p = proximo_menor(p + 1)) {
      // A name may be at most kNomeMaximo bytes: j can reach p + 1 + kNomeMaximo for the ending
      // byte, and reaching limite means no ending was seen.
      const size_t limite = std::min(n, p + 2 + kNomeMaximo);
      size_t j = p + 1;
      uint64_t h = kBaseHash;
      for (; j < limite; ++j) {
        const char c = t[j];
        if (FimDeNome(c) || c == '<') break;
        h = Misturar(h, c);
      }
      // Running into the text's end, the length limit or another "<" before an ending byte leaves
      // that "<" out of the index.
      if (j == limite || t[j] == '<') {
        entrada_de.push_back(kNenhuma);
        continue;
      }
      const std::string_view nome(t + p + 1, j - p - 1);
      // The hash built while scanning folds case the same way as Hash, so Posicoes finds this
      // entry from the name alone.
      entrada_de.push_back(Entrada(nome, t[j], Fechar(h, t[j])));
    }
    // Prefix sums of the counts: each entry gets a contiguous run of posicoes_ starting at
    // primeira.
    std::vector<uint32_t> proxima(entradas_.size());
    uint32_t soma = 0;
    for (size_t e = 0; e < entradas_.size(); ++e) {
      proxima[e] = soma;
      entradas_[e].primeira = soma;
      soma += entradas_[e].contagem;
    }
    posicoes_.resize(soma);
    size_t k = 0;
    // Second pass over the same "<" in the same order; filling each run front to back keeps its
    // positions ascending for lower_bound.
    for (size_t p = proximo_menor(0); p < n; p = proximo_menor(p + 1)) {
      const uint32_t e = entrada_de[k++];
      if (e != kNenhuma) posicoes_[proxima[e]++] = static_cast<uint32_t>(p);
    }
  }

  // Ascending positions of "<" + a name equal to `nome` without case + fim.
  std::pair<const uint32_t*, const uint32_t*> Posicoes(std::string_view nome, char fim) const {
    // Linear probing ends because Entrada keeps at least half the slots free.
    for (size_t i = Hash(nome, fim) & (tabela_.size() - 1);; i = (i + 1) & (tabela_.size() - 1)) {
      if (tabela_[i] == 0) return {nullptr, nullptr};
      const Registro& r = entradas_[tabela_[i] - 1];
      if (r.fim == fim && Igual(NomeDe(r), nome)) {
        const uint32_t* ini = posicoes_.data() + r.primeira;
        return {ini, ini + r.contagem};
      }
    }
  }

 private:
  struct Registro {
    // An offset into texto_, not a copy, so the entry is valid only while the indexed text lives.
    uint32_t inicio_nome;  // the name as it stands in the text
    uint32_t tamanho;
    char fim;
    uint32_t contagem = 0;
    uint32_t primeira = 0;  // where its positions start in posicoes_
  };

  static constexpr uint64_t kBaseHash = 1469598103934665603ull;
  // An xor-then-multiply hash over upper-cased bytes, so names differing only in ASCII case hash
  // alike.
  static uint64_t Misturar(uint64_t h, char c) {
    return (h ^ static_cast<unsigned char>(AsciiUpper(c))) * 1099511628211ull;
  }
  // The ending byte is mixed in last, then high bits are folded into the low bits that the table
  // mask keeps.
  static size_t Fechar(uint64_t h, char fim) {
    h = Misturar(h, fim);
    return static_cast<size_t>(h ^ (h >> 29));
  }
  static size_t Hash(std::string_view nome, char fim) {
    uint64_t h = kBaseHash;
    for (char c : nome) h = Misturar(h, c);
    return Fechar(h, fim);
  }
  static bool Igual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
  }
  std::string_view NomeDe(const Registro& r) const {
    return texto_.substr(r.inicio_nome, r.tamanho);
  }

  // The entry of (nome, fim), added when new, its count raised by one.
  uint32_t Entrada(std::string_view nome, char fim, size_t hash) {
    // tabela_ holds entry + 1, so 0 marks a free slot and probing stops there.
    size_t i = hash & (tabela_.size() - 1);
    for (; tabela_[i] != 0; i = (i + 1) & (tabela_.size() - 1)) {
      Registro& r = entradas_[tabela_[i] - 1];
      if (r.fim == fim && Igual(NomeDe(r), nome)) {
        ++r.contagem;
        return tabela_[i] - 1;
      }
    }
    entradas_.push_back(Registro{static_cast<uint32_t>(nome.data() - texto_.data()),
                                 static_cast<uint32_t>(nome.size()), fim, 1, 0});
    const uint32_t e = static_cast<uint32_t>(entradas_.size() - 1);
    tabela_[i] = e + 1;
    // Growing once entries pass half the slots keeps probes short and a free slot always present.
    if (entradas_.size() * 2 > tabela_.size()) Crescer();
    return e;
  }

  // Every entry is placed again, since its slot depends on the table size.
  void Crescer() {
    std::vector<uint32_t> nova(tabela_.size() * 2, 0);
    for (uint32_t e = 0; e < entradas_.size(); ++e) {
      size_t i = Hash(NomeDe(entradas_[e]), entradas_[e].fim) & (nova.size() - 1);
      while (nova[i] != 0) i = (i + 1) & (nova.size() - 1);
      nova[i] = e + 1;
    }
    tabela_.swap(nova);
  }

  std::string_view texto_;
  std::vector<Registro> entradas_;
  std::vector<uint32_t> tabela_;  // entry + 1; 0 is a free slot
  std::vector<uint32_t> posicoes_;
};

}  // namespace

// Owns the text that every Trecho slice views; its index lives and dies with it, and SetArquivo
// replaces the whole Base, index included.
struct TLeitor::Base {
  std::string texto;
  mutable std::unique_ptr<IndiceDeTags> indice;

  // Null for a text too short to be worth an index, or too long for one.
  const IndiceDeTags* Indice() const {
    // Positions are stored as uint32_t, so a text of that size or more is never indexed.
    if (texto.size() < kIndexar || texto.size() >= std::numeric_limits<uint32_t>::max())
      return nullptr;
    // Built at the first search only; mutable lets const readers such as TextoDoCampo trigger it.
    if (!indice) indice = std::make_unique<IndiceDeTags>(texto);
    return indice.get();
  }
};

// A Trecho without a base, as left by rExtrai after a failed cut, reads as empty.
std::string_view TLeitor::Trecho::Texto() const {
  return base ? std::string_view(base->texto).substr(inicio, tamanho) : std::string_view();
}

const std::string& TLeitor::Arquivo() const { return arquivo_.base->texto; }

TLeitor::~TLeitor() = default;

size_t TLeitor::Procurar(const Trecho& t, std::string_view agulha, bool sem_caixa, size_t de,
                         size_t ate) {
  // ate cuts the slice, so neither search path can return a match that ends past it.
  const std::string_view texto = t.Texto().substr(0, ate);
  const size_t m = agulha.size();
  // Only a needle of "<", a name and one ending byte matches how the index groups tags; anything
  // else, such as "</x>" whose name holds "/", is still indexed as a name, while "<a b>" or a name
  // longer than kNomeMaximo goes to Buscar.
  if (m < 2 || agulha[0] != '<' || !FimDeNome(agulha.back()) || m - 2 > IndiceDeTags::kNomeMaximo)
    return Buscar(texto, agulha, sem_caixa, de);
  const std::string_view nome = agulha.substr(1, m - 2);
  for (char c : nome)
    if (FimDeNome(c) || c == '<') return Buscar(texto, agulha, sem_caixa, de);
  const IndiceDeTags* indice = t.base ? t.base->Indice() : nullptr;
  // No index for a short or huge text, and none for a Trecho without a base.
  if (indice == nullptr) return Buscar(texto, agulha, sem_caixa, de);

  if (de > texto.size()) return npos;
  const size_t fim = t.inicio + texto.size();
  const auto [primeira, ultima] = indice->Posicoes(nome, agulha.back());
  const char* base = t.base->texto.data();
  // Index positions are absolute in the base text, so the slice's start is added before the binary
  // search and taken off the result.
  for (const uint32_t* p = std::lower_bound(primeira, ultima, t.inicio + de); p != ultima; ++p) {
    // Positions ascend, so the first tag that would end past the slice ends the search.
    if (*p + m > fim) return npos;
    // The index groups names without case; for a case-sensitive search the name bytes are compared
    // exactly ("<" and the ending byte already match).
    if (sem_caixa || std::memcmp(base + *p + 1, nome.data(), nome.size()) == 0)
      return *p - t.inicio;
  }
  return npos;
}

TLeitor::Trecho TLeitor::NovoTexto(std::string texto) {
  // Each text gets a distinct id, which SaltoDe compares to tell whether a recorded walk belongs
  // to the same text; relaxed ordering is enough for a counter that only has to hand out distinct
  // values.
  static std::atomic<uint64_t> proximo_id{1};
  Trecho t;
  t.tamanho = texto.size();
  auto base = std::make_shared<Base>();
  base->texto = std::move(texto);
  t.base = std::move(base);
  t.id = proximo_id.fetch_add(1, std::memory_order_relaxed);
  return t;
}

// arquivo_ always has a base, so Arquivo() can dereference it before any file is loaded.
TLeitor::TLeitor() : arquivo_(NovoTexto(std::string())) {}

void TLeitor::SetArquivo(std::string texto) { arquivo_ = NovoTexto(std::move(texto)); }

void TLeitor::SetGrupo(std::string_view texto) {
  // Within a text already held: a view of it, not a copy.
  for (const Trecho* t : {&arquivo_, &grupo_}) {
    if (!t->base) continue;
    // std::less_equal gives a total order on pointers, so comparing with a buffer the view does
    // not belong to is well defined.
    const std::less_equal<const char*> antes;
    const char* ini = t->base->texto.data();
    if (antes(ini, texto.data()) &&
        antes(texto.data() + texto.size(), ini + t->base->texto.size())) {
      Trecho v = *t;
      v.inicio = static_cast<size_t>(texto.data() - ini);
      v.tamanho = texto.size();
      grupo_ = std::move(v);
      return;
    }
  }
  // A view outside both buffers is copied into a new text with its own id.
  grupo_ = NovoTexto(std::string(texto));
}

bool TLeitor::CarregarArquivo(const std::string& caminho) {
  TStringList linhas;
  // The text is rebuilt from the list's lines by Text(), so line endings follow TStringList, not
  // the file as stored.
  linhas.LoadFromFile(caminho);
  SetArquivo(linhas.Text());
  return true;
}

bool TLeitor::CarregarArquivo(std::istream& stream) {
  std::ostringstream conteudo;
  // The stream is read to its end into one string before the reader takes it.
  conteudo << stream.rdbuf();
  SetArquivo(conteudo.str());
  return true;
}

// Walks are kept per source level and per closing tag, so items of different tags in the same
// level advance independently.
TLeitor::Salto& TLeitor::SaltoDe(int nivel_fonte, const std::string& tag_fim) {
  std::vector<Salto>& saltos = saltos_[nivel_fonte];
  const Trecho& fonte = nivel_fonte == 0 ? arquivo_ : niveis_[nivel_fonte];
  Salto* salto = nullptr;
  // References into saltos stay valid only until the next call that adds a walk, which may clear
  // the vector.
  for (Salto& s : saltos)
    if (s.tag_fim == tag_fim) salto = &s;
  if (salto == nullptr) {
    // A reader walks a handful of names per level; past that, start over.
    if (saltos.size() >= 8) saltos.clear();
    salto = &saltos.emplace_back();
    salto->tag_fim = tag_fim;
  }
  // A walk is reused only over the very same slice: same text id, start and size; anything else
  // starts it over from 0.
  if (salto->id != fonte.id || salto->inicio != fonte.inicio || salto->tamanho != fonte.tamanho) {
    *salto = Salto{fonte.id, fonte.inicio, fonte.tamanho, tag_fim};
  }
  return *salto;
}

std::string_view TLeitor::rExtrai(int nivel, const std::string& TagInicio,
                                  const std::string& TagFim, int item) {
  // Cleared first, so every early return leaves no current group and the field readers return
  // empty.
  grupo_ = Trecho{};
  if (nivel < 1 || nivel >= kNiveis) return std::string_view();
  const std::string inicio = Trim(TagInicio);
  std::string fim = Trim(TagFim);
  // An empty TagFim closes with the same name as TagInicio.
  if (fim.empty()) fim = inicio;
  if (inicio.empty()) return std::string_view();
  if (item < 1) item = 1;

  // Level 1 cuts from the whole file; level n cuts from the group last stored at level n - 1, so
  // levels must be extracted from the top down.
  const Trecho& fonte = nivel == 1 ? arquivo_ : niveis_[nivel - 1];
  const std::string_view texto = fonte.Texto();
  const std::string fecha = "</" + fim + ">";
  const std::string fecha_prefixo = "</" + fim + ":";

  // Skip the earlier items, resuming from where the last walk over this very
  // text stopped when it did not go past the item asked for.
  Salto& salto = SaltoDe(nivel - 1, fim);
  // Asking for an earlier item than the walk has passed restarts it from the slice's start.
  if (salto.itens > item - 1) {
    salto.itens = 0;
    salto.posicao = 0;
    salto.esgotado = false;
  }
  // Items are counted by closing tags: item 3 needs two "</fim>" skipped. After reading item 2,
  // the walk has itens 1 and needs only one more search.
  while (salto.itens < item - 1) {
    // Fewer closed items than asked for: nothing to return.
    if (salto.esgotado) return std::string_view();
    const size_t p = Procurar(fonte, fecha, false, salto.posicao);
    if (p == npos) {
      salto.esgotado = true;
      return std::string_view();
    }
    salto.posicao = p + fecha.size();
    ++salto.itens;
  }
  const size_t de = salto.posicao;

  // The remaining text ends right after the first closing tag.
  size_t p_fim = salto.esgotado ? npos : Procurar(fonte, fecha, false, de);
  size_t tam_fim = fecha.size();
  if (p_fim == npos) {
    // No plain closing tag from here means no item after this one, so later calls for higher items
    // stop at once.
    salto.esgotado = true;
    p_fim = Procurar(fonte, fecha_prefixo, false, de);
    tam_fim = fecha_prefixo.size();
  }
  // An unclosed group gives nothing rather than a broken fragment.
  if (p_fim == npos) return std::string_view();
  // Example: in "<a><b>1</b><b>2</b></a>" with item 2 of "b", the skip ends at 11, the closing tag
  // is at 15 and resto is "<b>2</b>".
  const std::string_view resto = texto.substr(de, p_fim + tam_fim - de);

  // Searched in the level between `de` and the end of `resto`.
  const size_t ate = p_fim + tam_fim;
  auto relativo = [de](size_t p) { return p == npos ? npos : p - de; };
  // The three forms are tried in this order over the whole range, so a "<inicio>" anywhere in it
  // is taken before an earlier "<inicio " or "<inicio:".
  size_t p_ini = relativo(Procurar(fonte, "<" + inicio + ">", false, de, ate));
  if (p_ini == npos) p_ini = relativo(Procurar(fonte, "<" + inicio + " ", false, de, ate));
  if (p_ini == npos) p_ini = relativo(Procurar(fonte, "<" + inicio + ":", false, de, ate));
  if (p_ini == npos) return std::string_view();

  // The closing tag is searched from the opening tag, not from de, so a closing tag of a skipped
  // part before it is not used.
  size_t p_ate = relativo(Procurar(fonte, fecha, false, de + p_ini, ate));
  size_t tam_ate = fecha.size();
  if (p_ate == npos) {
    p_ate = relativo(Procurar(fonte, fecha_prefixo, false, de + p_ini, ate));
    tam_ate = fecha_prefixo.size();
  }
  if (p_ate == npos) return std::string_view();
  const std::string_view grupo = TrimRightView(resto.substr(p_ini, p_ate + tam_ate - p_ini));

  // The new slice shares the source's base and id, so its Salto and index lookups work on the same
  // buffer.
  Trecho t = fonte;
  t.inicio = fonte.inicio + de + p_ini;
  t.tamanho = grupo.size();
  niveis_[nivel] = t;
  grupo_ = std::move(t);
  return grupo;
}

// Only the exact "<TAG>" form opens a field, matched without case; a field tag carrying attributes
// is not found.
std::string_view TLeitor::TextoDoCampo(const std::string& TAG, const std::string& TAGparada) const {
  const std::string tag = Trim(TAG);
  const std::string abre = "<" + tag + ">";
  const std::string_view grupo = grupo_.Texto();
  const size_t b = Procurar(grupo_, abre, true);
  if (b == npos) return std::string_view();
  const std::string parada = Trim(TAGparada);
  if (!parada.empty()) {
    // A stop tag before the field means the field belongs to a later part of the group, so nothing
    // is read. Example: with TAGparada "det", a "<det>" before "<qtd>" gives empty.
    const size_t c = Procurar(grupo_, "<" + parada + ">", true);
    if (c != npos && c < b) return std::string_view();
  }
  // The first closing tag of the whole group; one before the opening tag
  // leaves the field empty.
  const size_t e = Procurar(grupo_, "</" + tag + ">", true);
  const size_t conteudo = b + abre.size();
  if (e == npos || e < conteudo) return std::string_view();
  return TrimView(grupo.substr(conteudo, e - conteudo));
}

// Example: a group "<x><qtd> 5 </qtd></x>" read as tcInt gives 5, as tcStr gives "5".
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
      // These three types always raise here, whatever the text.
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
  // The message carries the field text, so a wrong type is reported with its content.
  if (!EhData(Tipo))
    throw Exception("Tag <" + UpperCase(Trim(TAG)) + "> com conteúdo inválido. " +
                    std::string(TextoDoCampo(TAG, TAGparada)));
  return LerData(Tipo, TextoDoCampo(TAG, TAGparada));
}

std::string TLeitor::rCampoCNPJCPF(const std::string& TAGparada) const {
  std::string cnpj = rCampoStr("CNPJ", TAGparada);
  // A CNPJ that is only blanks counts as absent, and the CPF is read instead.
  if (!Trim(cnpj).empty()) return cnpj;
  return rCampoStr("CPF", TAGparada);
}

// Searches the current group's raw text with case, not through Procurar, so an attribute name
// inside element content can match too.
std::string TLeitor::rAtributo(const std::string& Atributo, const std::string& Tag) const {
  const std::string atributo = Trim(Atributo);
  if (atributo.empty()) return std::string();
  const std::string tag = Trim(Tag);
  const std::string_view grupo = grupo_.Texto();

  auto busca = [&](size_t de) {
    // A name given with its "=" is searched as is; otherwise "name=" is tried before "name ".
    if (!atributo.empty() && atributo.back() == '=') return grupo.find(atributo, de);
    size_t p = grupo.find(atributo + "=", de);
    if (p == npos) p = grupo.find(atributo + " ", de);
    return p;
  };
  size_t a = busca(0);
  // Tag is found as plain text, without "<"; the attribute is then searched again from that point
  // when the first one lies before it or none was found.
  const size_t t = tag.empty() ? npos : grupo.find(tag);
  // The attribute of that tag wins over one earlier in the group.
  if (t != npos && (a == npos || a < t)) a = busca(t);
  if (a == npos) return std::string();

  // The value starts after the name, so resto still begins with "=" or blanks before the quote.
  // Example: Id="X1" with Atributo "Id" gives X1.
  std::string_view resto = TrimView(grupo.substr(a + atributo.size()));
  const size_t aspas = resto.find('"');
  const size_t apostrofo = resto.find('\'');
  char delimitador = '"';
  // Whichever quote comes first delimits the value, and the same quote must close it.
  if (apostrofo != npos && (aspas == npos || apostrofo < aspas)) delimitador = '\'';
  const size_t abre = resto.find(delimitador);
  if (abre == npos) return std::string();
  resto.remove_prefix(abre + 1);
  while (!resto.empty() && static_cast<unsigned char>(resto[0]) <= 0x20) resto.remove_prefix(1);
  const size_t fecha = resto.find(delimitador);
  // A value left empty after its leading blanks gives an empty string.
  if (fecha == npos || fecha == 0) return std::string();
  return DesfazerEntidadesXml(std::string(resto.substr(0, fecha)));
}

// Returns a 1-based code point position, 0 when SubStr is empty or absent. Example: "b" in "abcb"
// is found at byte 3, giving 4.
size_t TLeitor::PosLast(std::string_view SubStr, std::string_view S) {
  if (SubStr.empty()) return 0;
  const size_t p = S.rfind(SubStr);
  return p == npos ? 0 : Utf8Length(S.substr(0, p)) + 1;
}

}  // namespace vorn
