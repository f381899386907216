// The printed DANFSe read back from its PDF: every word stays in the box of
// the object that printed it, no two objects' words meet, and the values
// read as a Brazilian reader expects them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "danfse_fixture.h"
#include "platform/report/report.h"
#include "report/danfse_descricoes.h"

namespace vorn {
namespace {

using teste::Montagem;
using teste::PastaNova;

// Converts the points pdftotext reports to mm. With 72 points and 25.4 mm per inch, 1 point is
// about 0.353 mm, the unit that kFolga and the report boxes use.
constexpr double kMmPorPonto = 25.4 / 72;
constexpr double kFolga = 0.25;  // mm: rounding of glyph boxes against layout boxes

// A word of the PDF as pdftotext places it, in mm from the page's top left.
struct Palavra {
  // Zero-based page index.
  size_t pagina = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string texto;
};

// Undoes the XML escapes pdftotext writes in word text.
std::string SemEntidades(std::string s) {
  const std::pair<const char*, const char*> trocas[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                        {"&quot;", "\""}, {"&apos;", "'"},
                                                        {"&#39;", "'"},   {"&amp;", "&"}};
  // "&amp;" comes last in the table, so an escaped entity such as "&amp;lt;" becomes "&lt;" and
  // not "<". The search resumes after each replacement.
  for (const auto& [de, para] : trocas)
    for (size_t at = s.find(de); at != std::string::npos; at = s.find(de, at + 1))
      s.replace(at, std::string(de).size(), para);
  return s;
}

// pdftotext -bbox writes each word as one <word> element on its own line, with its box in points.
std::vector<Palavra> PalavrasPdf(const std::string& pdf) {
  const std::string html = teste::Shell("pdftotext -bbox '" + pdf + "' -");
  static const std::regex palavra(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">(.*)"
      "</word>");
  std::vector<Palavra> out;
  size_t pagina = 0;
  std::istringstream linhas(html);
  for (std::string linha; std::getline(linhas, linha);) {
    // Each "<page " line advances the count, so pagina - 1 is the zero-based page of the words
    // that follow it.
    if (linha.find("<page ") != std::string::npos) ++pagina;
    std::smatch m;
    if (!std::regex_search(linha, m, palavra)) continue;
    out.push_back({pagina - 1, std::atof(m[1].str().c_str()) * kMmPorPonto,
                   std::atof(m[2].str().c_str()) * kMmPorPonto,
                   std::atof(m[3].str().c_str()) * kMmPorPonto,
                   std::atof(m[4].str().c_str()) * kMmPorPonto, SemEntidades(m[5])});
  }
  return out;
}

// Splits a line into whitespace-separated terms, so a PDF word is matched only against whole words
// of a text line.
std::vector<std::string> Termos(const std::string& linha) {
  std::vector<std::string> termos;
  std::istringstream in(linha);
  for (std::string t; in >> t;) termos.push_back(t);
  return termos;
}

// One printed object on one page: its name, its box and the words found in it.
struct Impresso {
  std::string nome;
  size_t pagina = 0;
  double left = 0, top = 0, right = 0, bottom = 0;
  std::vector<const Palavra*> palavras;
  // Words are joined with single blanks in the order they were matched, which is PDF reading
  // order, so the result can be compared with an expected printed text.
  std::string Texto() const {
    std::string t;
    for (const Palavra* p : palavras) t += (t.empty() ? "" : " ") + p->texto;
    return t;
  }
};

// What the PDF shows of the prepared pages: each word matched with the text
// line that printed it; every fault found is described in `faltas`.
struct Leitura {
  std::vector<Palavra> palavras;
  std::vector<Impresso> objetos;
  std::vector<std::string> faltas;

  // The texts of the objects of that name, in page order.
  std::vector<std::string> Textos(const std::string& nome) const {
    std::vector<std::string> t;
    for (const Impresso& o : objetos)
      if (o.nome == nome) t.push_back(o.Texto());
    return t;
  }
};

// Matches every PDF word to the report text line that printed it. A candidate line must cover the
// word's vertical midpoint and contain the word as a whole term; among candidates, the line
// horizontally nearest the word's midpoint wins, with distance 0 inside the line. A word on a page
// beyond the prepared ones, or matching no line, becomes a fault.
Leitura Ler(const Report& relatorio, const std::string& pdf) {
  Leitura l;
  l.palavras = PalavrasPdf(pdf);
  const std::vector<Page>& paginas = relatorio.Pages();
  // The key is page, object name and box top-left, so one object printed at two places on a page
  // yields two entries.
  std::map<std::tuple<size_t, std::string, double, double>, size_t> indice;
  for (const Palavra& w : l.palavras) {
    if (w.pagina >= paginas.size()) {
      l.faltas.push_back("palavra \"" + w.texto + "\" numa página a mais");
      continue;
    }
    const PageText* dona = nullptr;
    double distancia = 1e9;
    const double meio_y = (w.y0 + w.y1) / 2, meio_x = (w.x0 + w.x1) / 2;
    for (const PageOp& op : paginas[w.pagina].ops) {
      auto t = std::get_if<PageText>(&op);
      if (!t || meio_y < t->top || meio_y > t->top + t->height) continue;
      std::vector<std::string> termos = Termos(t->text);
      if (std::find(termos.begin(), termos.end(), w.texto) == termos.end()) continue;
      double d = std::max({0.0, t->left - meio_x, meio_x - (t->left + t->width)});
      // The strict comparison keeps the first line found when two are equally near.
      if (d < distancia) {
        distancia = d;
        dona = t;
      }
    }
    if (!dona) {
      l.faltas.push_back("palavra \"" + w.texto + "\" da página " + std::to_string(w.pagina + 1) +
                         " fora de qualquer linha do relatório");
      continue;
    }
    auto chave = std::make_tuple(w.pagina, dona->object, dona->box_left, dona->box_top);
    auto [it, nova] = indice.emplace(chave, l.objetos.size());
    if (nova)
      l.objetos.push_back({dona->object,
                           w.pagina,
                           dona->box_left,
                           dona->box_top,
                           dona->box_left + dona->box_width,
                           dona->box_top + dona->box_height,
                           {}});
    Impresso& o = l.objetos[it->second];
    // These pointers into l.palavras stay valid only because that vector is never grown after
    // PalavrasPdf fills it.
    o.palavras.push_back(&w);
    if (w.x0 < o.left - kFolga || w.x1 > o.right + kFolga || w.y0 < o.top - kFolga ||
        w.y1 > o.bottom + kFolga)
      l.faltas.push_back("palavra \"" + w.texto + "\" sai da caixa de " + o.nome + " na página " +
                         std::to_string(w.pagina + 1));
  }
  // Words of different objects never meet.
  for (size_t a = 0; a < l.objetos.size(); ++a)
    for (size_t b = a + 1; b < l.objetos.size(); ++b) {
      if (l.objetos[a].pagina != l.objetos[b].pagina) continue;
      // Every word pair of two objects on the same page is compared. They must overlap by more
      // than kFolga on both axes to count, so rounding contact is not reported.
      for (const Palavra* p : l.objetos[a].palavras)
        for (const Palavra* q : l.objetos[b].palavras)
          if (p->x0 < q->x1 - kFolga && q->x0 < p->x1 - kFolga && p->y0 < q->y1 - kFolga &&
              q->y0 < p->y1 - kFolga)
            l.faltas.push_back("\"" + p->texto + "\" de " + l.objetos[a].nome + " cobre \"" +
                               q->texto + "\" de " + l.objetos[b].nome);
    }
  return l;
}

// One fault per line, for the failure message.
std::string Juntas(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + "\n";
  return s;
}

// Prepares the component's one note, writes its PDF and reads it back.
Leitura Imprimir(Montagem& m, const std::string& pdf) {
  Report* r = m.relatorio->PreparedReport();
  // A null prepared report becomes a single fault, so the test fails with a message instead of
  // exporting.
  if (!r) return {{}, {}, {"nenhuma página preparada"}};
  // Exports with default options.
  r->ExportPdf(pdf, {});
  return Ler(*r, pdf);
}

// Prints three notes with ImprimeCanhoto on and checks that the page layout holds and that chosen
// objects print the expected text.
TEST(DanfsePagina, EveryWordInItsBoxAndValuesAsBraziliansReadThem) {
  struct Caso {
    const char* nome;
    TnfseProvedor provedor;
    void (*preencher)(TNFSe&);
    std::map<std::string, std::string> esperado;  // object name: printed text
    bool com_itens;
  };
  // Built from DescricaoSituacaoTributaria, so the expected text follows any change to that
  // wording.
  const std::string retido =
      "ISS retido: " + DescricaoSituacaoTributaria(TnfseSituacaoTributaria::stRetencao);
  // The first two cases hold the same 5% rate in two scales: raw 500 is 0,05 as a fraction, and
  // raw 50000 is 5,00 as a percentage. Their municipality names and the taker's UF were cleared,
  // so the expected texts require the report to rebuild them from the codes. The competence,
  // whatever its form, must print as "03/2026".
  const Caso casos[] = {
      {"abrasf1_codes_only_rate_as_fraction",
       TnfseProvedor::proISSNET,
       [](TNFSe& n) { teste::PreencherNotaSoCodigos(n, Currency::FromRaw(500)); },
       {{"PrestadorMunicipio", "Sao Paulo - SP"},
        {"TomadorMunicipio", "Rio De Janeiro - RJ"},
        {"Competencia", "Competência: 03/2026"},
        {"DataEmissao", "09/03/2026 14:05:06"},
        {"IssRetidoSim", retido}},
       false},
      {"abrasf2_codes_only_rate_as_percentage",
       TnfseProvedor::proWebISSv2,
       [](TNFSe& n) {
         // Raw 50000 is 5,00, the rate held as a percentage.
         teste::PreencherNotaSoCodigos(n, Currency::FromRaw(50000));
         // A full date must also reduce to month and year.
         n.Competencia = "2026-03-01";
       },
       {{"PrestadorMunicipio", "Sao Paulo - SP"},
        {"TomadorMunicipio", "Rio De Janeiro - RJ"},
        {"Competencia", "Competência: 03/2026"},
        {"IssRetidoSim", retido}},
       false},
      {"every_text_at_its_longest",
       TnfseProvedor::proISSNET,
       [](TNFSe& n) { teste::PreencherNotaLonga(n); },
       {{"Competencia", "Competência: 03/2026"},
        {"IssRetidoNao",
         "ISS retido: " + DescricaoSituacaoTributaria(TnfseSituacaoTributaria::stNormal)}},
       true},
  };
  for (const Caso& c : casos) {
    // Each case writes into its own folder, so a PDF from an earlier case can never be read by
    // mistake.
    const std::string pasta = PastaNova(std::string("pagina-") + c.nome);
    Montagem m(pasta);
    // Add() appends a note to the list the report reads, and the filler writes straight into it.
    TNFSe& nota = m.notas->Add().NFSe();
    c.preencher(nota);
    m.relatorio->SetProvedor(c.provedor);
    m.relatorio->ImprimeCanhoto = true;
    const Leitura l = Imprimir(m, pasta + "nota.pdf");
    EXPECT_TRUE(l.faltas.empty()) << c.nome << "\n" << Juntas(l.faltas);
    // An empty object list stops the case, since every lookup below would come up empty.
    ASSERT_FALSE(l.objetos.empty()) << c.nome;

    // Copied because the long case adds expectations taken from the filled note. The rate check
    // that follows uses rfind at position 0 as a starts-with test, and at(0) throws if no Iss
    // object printed.
    std::map<std::string, std::string> esperado = c.esperado;
    // The rate reads as a percentage in both layouts.
    EXPECT_EQ(l.Textos("Iss").at(0).rfind("Alíquota: 5,00% ", 0), 0u)
        << c.nome << ": " << l.Textos("Iss").at(0);
    if (c.com_itens) {
      // The long names print whole, the city as the note holds it.
      const TEndereco& e = nota.PrestadorServico.Endereco;
      // The expected names come from the note itself, so they must print whole; the last loop also
      // rejects any ellipsis.
      esperado["PrestadorMunicipio"] = e.xMunicipio + " - " + e.UF;
      esperado["TomadorMunicipio"] =
          nota.Tomador.Endereco.xMunicipio + " - " + nota.Tomador.Endereco.UF;
      esperado["PrestadorRazao"] = nota.PrestadorServico.RazaoSocial;
      esperado["TomadorRazao"] = nota.Tomador.RazaoSocial;
    } else {
      // Without items or a carrier, their objects must print no words at all.
      EXPECT_TRUE(l.Textos("ItensDescricao").empty()) << c.nome << ": a grid without items";
      EXPECT_TRUE(l.Textos("TransportadoraEndereco").empty()) << c.nome;
      EXPECT_TRUE(l.Textos("Transportadora").empty()) << c.nome;
    }
    // Only the first object of each name is compared.
    for (const auto& [objeto, texto] : esperado) {
      std::vector<std::string> textos = l.Textos(objeto);
      ASSERT_FALSE(textos.empty()) << c.nome << ": " << objeto << " not printed";
      EXPECT_EQ(textos[0], texto) << c.nome << ": " << objeto;
    }
    // Nothing was cut short.
    for (const Palavra& w : l.palavras)
      EXPECT_EQ(w.texto.find("…"), std::string::npos) << c.nome << ": " << w.texto;
  }
}

// Sixty lines force at least a second page. Every page must repeat the note number and the grid
// header, and every line must appear somewhere.
TEST(DanfsePagina, EveryPageOfALongNoteCarriesItsNumberAndTheItemsHead) {
  const std::string pasta = PastaNova("pagina-60-itens");
  Montagem m(pasta);
  m.relatorio->ImprimeCanhoto = true;
  TNFSe& nota = m.notas->Add().NFSe();
  teste::PreencherNota(nota);
  nota.Servico.ItemServico.Clear();
  for (int i = 1; i <= 60; ++i) {
    TItemServicoCollectionItem& it = nota.Servico.ItemServico.New();
    it.Descricao = "Serviço número " + std::to_string(i);
    it.Quantidade = Currency::FromInt(1);
    it.ValorUnitario = Currency::FromInt(i);
    it.ValorTotal = Currency::FromInt(i);
  }
  const Leitura l = Imprimir(m, pasta + "nota.pdf");
  EXPECT_TRUE(l.faltas.empty()) << Juntas(l.faltas);
  // The -1 from a failed pdfinfo also fails the assertion below.
  const int paginas = teste::PaginasPdf(pasta + "nota.pdf");
  ASSERT_GE(paginas, 2);
  std::vector<std::string> textos(paginas);
  // Words are joined per page in PDF order, so a multiword phrase is found only if its words are
  // adjacent in reading order.
  for (const Palavra& w : l.palavras) textos[w.pagina] += w.texto + " ";
  for (int p = 0; p < paginas; ++p) {
    EXPECT_NE(textos[p].find("0000.00000000042"), std::string::npos) << "page " << p + 1;
    EXPECT_NE(textos[p].find("Descrição Un. Quantidade Valor unitário Alíquota Valor total"),
              std::string::npos)
        << "page " << p + 1 << ": " << textos[p];
  }
  std::string tudo;
  for (const std::string& t : textos) tudo += t;
  // The trailing blank keeps "Serviço número 1 " from matching inside "Serviço número 10".
  for (int i = 1; i <= 60; ++i)
    EXPECT_NE(tudo.find("Serviço número " + std::to_string(i) + " "), std::string::npos) << i;
}

}  // namespace
}  // namespace vorn
