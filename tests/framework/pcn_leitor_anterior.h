/*
 * A reference reader for the differential tests: level 1 searches the loaded text, and each deeper
 * level searches the group that the level above last cut out, kept as its own copy. rExtrai cuts a
 * group and sets Grupo, which rCampoEsp and rAtributo then read. Levels must be cut in ascending
 * order, because level n reads what level n-1 stored. Each stored text gets a fresh version
 * number, and a per-level cache of skipped items is kept only while its source version and closing
 * tag stay the same.
 */
#ifndef VORN_TESTS_FRAMEWORK_PCN_LEITOR_ANTERIOR_H_
#define VORN_TESTS_FRAMEWORK_PCN_LEITOR_ANTERIOR_H_

// The reader's searches as they were when every level and group was a copy
// of its text and every search a scan: the literal reference the reader is
// compared with on random and real texts.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/pcn_aux.h"
#include "platform/base/text.h"

namespace vorn::teste {

class TLeitorAnterior {
 public:
  // Levels 1 to 10 are usable: level n stores into niveis_[n], and index 0 holds only the loaded
  // text's version.
  static constexpr int kNiveis = 11;
  std::string Grupo;

  const std::string& Arquivo() const { return arquivo_; }
  void SetArquivo(std::string texto) {
    arquivo_ = std::move(texto);
    // A new version at index 0 drops the level-1 skip cache; deeper levels keep their stored text
    // until they are cut again.
    versoes_[0] = proxima_versao_++;
  }

  std::string rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim = "",
                      int item = 1) {
    // Grupo is cleared first, so every early return also leaves it empty.
    Grupo.clear();
    if (nivel < 1 || nivel >= kNiveis) return std::string();
    const std::string inicio = Trim(TagInicio);
    std::string fim = Trim(TagFim);
    if (fim.empty()) fim = inicio;
    if (inicio.empty()) return std::string();
    if (item < 1) item = 1;

    const std::string_view texto =
        nivel == 1 ? std::string_view(arquivo_) : std::string_view(niveis_[nivel - 1]);
    const std::string fecha = "</" + fim + ">";
    const std::string fecha_prefixo = "</" + fim + ":";

    Salto& salto = saltos_[nivel - 1];
    // The skip cache is reset when its source text changed, the closing tag differs, or an earlier
    // item is asked for than the ones already skipped. Otherwise a walk over items 1, 2, 3 resumes
    // from the saved position and scans each closing tag once.
    if (salto.versao != versoes_[nivel - 1] || salto.tag_fim != fim || salto.itens > item - 1) {
      salto.versao = versoes_[nivel - 1];
      salto.tag_fim = fim;
      salto.itens = 0;
      salto.posicao = 0;
    }
    // Item n starts after the (n-1)th closing tag: for "<A>1</A><A>2</A>" and item 2, one "</A>"
    // is skipped, to position 8. With fewer closes the result is empty, and the partial skip stays
    // in the cache.
    while (salto.itens < item - 1) {
      size_t p = texto.find(fecha, salto.posicao);
      if (p == npos) return std::string();
      salto.posicao = p + fecha.size();
      ++salto.itens;
    }
    const size_t de = salto.posicao;

    size_t p_fim = texto.find(fecha, de);
    size_t tam_fim = fecha.size();
    // The "</fim:" form is tried only when no plain closing tag follows the start.
    if (p_fim == npos) {
      p_fim = texto.find(fecha_prefixo, de);
      tam_fim = fecha_prefixo.size();
    }
    if (p_fim == npos) return std::string();
    const std::string_view resto = texto.substr(de, p_fim + tam_fim - de);

    // Opening forms are tried in order: plain, with attributes, then with a colon. This search is
    // case-sensitive, unlike rCampoEsp. In the example, resto is "<A>2</A>" and the result is that
    // same text.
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

    // Storing the cut with a fresh version resets the next level's skip cache on its next call.
    niveis_[nivel] = grupo;
    versoes_[nivel] = proxima_versao_++;
    Grupo = grupo;
    return grupo;
  }

  // The field text as rCampo's tcEsp gives it.
  std::string rCampoEsp(const std::string& TAG, const std::string& TAGparada = "") const {
    // The search ignores ASCII case, and a stop tag found before the field's opening gives empty.
    // The closing tag is searched from the group's start, so a close that comes before the opening
    // also gives empty.
    const std::string tag = Trim(TAG);
    const std::string abre = "<" + tag + ">";
    const std::string_view grupo = Grupo;
    const size_t b = BuscaSemCaixa(grupo, abre);
    if (b == npos) return std::string();
    const std::string parada = Trim(TAGparada);
    if (!parada.empty()) {
      const size_t c = BuscaSemCaixa(grupo, "<" + parada + ">");
      if (c != npos && c < b) return std::string();
    }
    const size_t e = BuscaSemCaixa(grupo, "</" + tag + ">");
    const size_t conteudo = b + abre.size();
    if (e == npos || e < conteudo) return std::string();
    return std::string(TrimView(grupo.substr(conteudo, e - conteudo)));
  }

  std::string rAtributo(const std::string& Atributo, const std::string& Tag = "") const {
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
    // A name ending in '=' is searched as given, any other as "name=" or "name ". When a tag is
    // given and found, the search restarts there if the attribute was missing or only came before
    // it.
    size_t a = busca(0);
    const size_t t = tag.empty() ? npos : grupo.find(tag);
    if (t != npos && (a == npos || a < t)) a = busca(t);
    if (a == npos) return std::string();
    std::string_view resto = TrimView(grupo.substr(a + atributo.size()));
    const size_t aspas = resto.find('"');
    const size_t apostrofo = resto.find('\'');
    char delimitador = '"';
    // Whichever quote comes first after the name delimits the value: for <A Id="v1"> and "Id",
    // resto is ="v1"> and the value is v1. Blanks after the opening quote are skipped, an empty
    // value gives empty, and entities are undone.
    if (apostrofo != npos && (aspas == npos || apostrofo < aspas)) delimitador = '\'';
    const size_t abre = resto.find(delimitador);
    if (abre == npos) return std::string();
    resto.remove_prefix(abre + 1);
    while (!resto.empty() && static_cast<unsigned char>(resto[0]) <= 0x20) resto.remove_prefix(1);
    const size_t fecha = resto.find(delimitador);
    if (fecha == npos || fecha == 0) return std::string();
    return DesfazerEntidadesXml(std::string(resto.substr(0, fecha)));
  }

 private:
  static constexpr size_t npos = std::string_view::npos;
  // Where item skipping stopped for one level: the source version, the closing tag, the closes
  // skipped and the position just after the last one.
  struct Salto {
    uint64_t versao = 0;
    std::string tag_fim;
    int itens = 0;
    size_t posicao = 0;
  };

  static char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
  static size_t BuscaSemCaixa(std::string_view texto, std::string_view agulha) {
    // An empty needle, or one longer than the text, is never found.
    if (agulha.empty() || agulha.size() > texto.size()) return npos;
    for (size_t i = 0; i + agulha.size() <= texto.size(); ++i) {
      size_t k = 0;
      while (k < agulha.size() && AsciiUpper(texto[i + k]) == AsciiUpper(agulha[k])) ++k;
      if (k == agulha.size()) return i;
    }
    return npos;
  }
  // Bytes up to 0x20 count as blanks, so control characters are trimmed along with spaces.
  static std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
  }
  static std::string_view TrimRightView(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(0, e);
  }

  std::string arquivo_;
  std::array<std::string, kNiveis> niveis_;
  std::array<uint64_t, kNiveis> versoes_{};
  std::array<Salto, kNiveis> saltos_;
  // Versions start at 1, so a freshly stored text never matches a cache still at its zero default.
  uint64_t proxima_versao_ = 1;
};

}  // namespace vorn::teste

#endif  // VORN_TESTS_FRAMEWORK_PCN_LEITOR_ANTERIOR_H_
