/*
 * Tests the report base that links a DANFSe report to an NFSe component. They cover the default
 * settings, base print calls that throw with their own name, and the two-way link between report
 * and component. They check how that link clears when either side is destroyed, and the month or
 * CNPJ separator applied to the PDF path. Each test builds its own component and report, so no
 * state is shared between tests. The separator test also pins the clock, so the month used for
 * "today" is fixed.
 */
#include "report/vorn_nfse_danfse_class.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "danfse_fixture.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/datetime.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using teste::Mensagem;

// Returns an emptied folder under the test temp root, ending in "/" so callers can append names
// directly; anything left by an earlier run is removed first so path comparisons start from
// nothing.
std::string PastaNova(const std::string& nome) {
  std::filesystem::path p = std::filesystem::path(VORN_TEST_TMP) / nome;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string() + "/";
}

TEST(VornNFSeDANFSeClass, Defaults) {
  TVornNFSeDANFSeClass r;
  EXPECT_EQ(r.VornNFSe(), nullptr);
  EXPECT_EQ(r.NotasFiscais(), nullptr);
  EXPECT_EQ(r.Provedor(), TnfseProvedor::proNenhum);
  EXPECT_EQ(r.TipoDANFSE, TTipoDANFSE::tpPadrao);
  EXPECT_EQ(r.TamanhoFonte, 6);
  EXPECT_TRUE(r.FormatarNumeroDocumentoNFSe);
  EXPECT_FALSE(r.ImprimeCanhoto);
  EXPECT_FALSE(r.Cancelada);
  EXPECT_EQ(r.OutrasInformacaoesImp, "");
  // Still the base's settings.
  EXPECT_EQ(r.NumCopias(), 1);
  EXPECT_EQ(r.Sistema, kSistemaPadrao);
}

TEST(VornNFSeDANFSeClass, BaseOperationsRaiseTheirNames) {
  TVornNFSeDANFSeClass r;
  TNFSe nota;
  // Mensagem runs the call and returns the message it throws; the base versions are expected to
  // throw with just the operation's name.
  EXPECT_EQ(Mensagem([&] { r.VisualizarDANFSe(); }), "VisualizarDANFSe");
  EXPECT_EQ(Mensagem([&] { r.ImprimirDANFSe(&nota); }), "ImprimirDANFSe");
  EXPECT_EQ(Mensagem([&] { r.ImprimirDANFSePDF(); }), "ImprimirDANFSePDF");
  // The component sees the report only through its interface.
  IVornNFSeDANFSe& seam = r;
  // A call through the interface reaches the same throwing operation, and a provider set through
  // it is read back from the concrete object.
  EXPECT_EQ(Mensagem([&] { seam.ImprimirDANFSePDF(&nota); }), "ImprimirDANFSePDF");
  seam.SetProvedor(TnfseProvedor::proEL);
  EXPECT_EQ(r.Provedor(), TnfseProvedor::proEL);
}

TEST(VornNFSeDANFSeClass, LinkFollowsTheComponentsLife) {
  auto a = TVornNFSe::Criar();
  auto b = TVornNFSe::Criar();
  auto r = std::make_unique<TVornNFSeDANFSeClass>();

  r->SetVornNFSe(a.get());
  r->SetVornNFSe(a.get());  // the same again changes nothing
  EXPECT_EQ(r->VornNFSe(), a.get());
  r->SetVornNFSe(nullptr);
  EXPECT_EQ(r->VornNFSe(), nullptr);

  // Relinked from A to B: destroying A, now unrelated, keeps the link.
  r->SetVornNFSe(a.get());
  r->SetVornNFSe(b.get());
  // SetVornNFSe(b) already detached r from a, so destroying a must leave r's link to b untouched.
  a.reset();
  EXPECT_EQ(r->VornNFSe(), b.get());

  // Destroying the linked component clears the link and the notes with it.
  TNotasFiscais notas(*b);
  r->SetNotasFiscais(&notas);
  EXPECT_EQ(r->NotasFiscais(), &notas);
  // Destroying b is expected to clear both pointers; notes are only reported while their own
  // component is linked.
  b.reset();
  EXPECT_EQ(r->VornNFSe(), nullptr);
  EXPECT_EQ(r->NotasFiscais(), nullptr);
}

TEST(VornNFSeDANFSeClass, LinkingEitherSideLinksBoth) {
  auto a = TVornNFSe::Criar();
  auto b = TVornNFSe::Criar();
  TVornNFSeDANFSeClass r;
  r.SetVornNFSe(a.get());
  EXPECT_EQ(a->DANFSE(), &r);
  // Relinking from the report side also drops the back link held by the previous component.
  r.SetVornNFSe(b.get());
  EXPECT_EQ(a->DANFSE(), nullptr);
  EXPECT_EQ(b->DANFSE(), &r);
  // Linking from the component side works too, and moves r off b.
  a->SetDANFSE(&r);
  EXPECT_EQ(r.VornNFSe(), a.get());
  EXPECT_EQ(b->DANFSE(), nullptr);
  r.SetVornNFSe(nullptr);
  EXPECT_EQ(a->DANFSE(), nullptr);
}

TEST(VornNFSeDANFSeClass, ReportDestroyedFirstLeavesNoDanglingLink) {
  auto a = TVornNFSe::Criar();
  auto r = std::make_unique<TVornNFSeDANFSeClass>();
  r->SetVornNFSe(a.get());
  // With the link set from both ends, r's destruction must clear a's back pointer so that a's own
  // end finds no report.
  a->SetDANFSE(r.get());
  r.reset();
  EXPECT_EQ(a->DANFSE(), nullptr);
  a.reset();  // and the component's end reaches no report
}

TEST(VornNFSeDANFSeClass, NotesOfAnotherComponentAreNotUsed) {
  auto a = TVornNFSe::Criar();
  auto b = TVornNFSe::Criar();
  TNotasFiscais deB(*b);
  TVornNFSeDANFSeClass r;
  // Notes are kept only when they belong to the linked component; with no component at all the
  // setter keeps nothing.
  r.SetNotasFiscais(&deB);
  EXPECT_EQ(r.NotasFiscais(), nullptr);  // no link
  r.SetVornNFSe(a.get());
  // Linking a makes the report use a's own collection, not the foreign one set before.
  EXPECT_EQ(r.NotasFiscais(), &a->NotasFiscais());
  r.SetVornNFSe(nullptr);
}

TEST(VornNFSeDANFSeClass, SeparatorFollowsTheFirstNote) {
  const std::string base = PastaNova("separador");
  // Pins "today" to 9 March 2026, so the cases not using the issue date expect folder 202603.
  testing::FixedClock relogio(TDateTime::EncodeDateTime(2026, 3, 9, 10, 0));
  auto c = TVornNFSe::Criar();
  TArquivosConfNFSe& arq = c->Configuracoes().Arquivos();
  arq.SetSepararPorMes(true);
  TNotasFiscais notas(*c);
  TVornNFSeDANFSeClass r;

  // No link, then a link without notes: unchanged.
  EXPECT_EQ(r.AplicarSeparadorPathPDF(base + "pdf"), base + "pdf");
  r.SetVornNFSe(c.get());
  EXPECT_EQ(r.AplicarSeparadorPathPDF(base + "pdf"), base + "pdf");
  r.SetNotasFiscais(&notas);
  EXPECT_EQ(r.AplicarSeparadorPathPDF(base + "pdf"), base + "pdf");

  // Only the first note drives separation: its date 2025-11-20 gives 202511 and its CNPJ
  // 12.345.678/0001-95 gives 12345678000195 once punctuation is dropped; the second note's 2024
  // date appears in no expectation.
  TNFSe& primeira = notas.Add().NFSe();
  primeira.DataEmissao = TDateTime::EncodeDate(2025, 11, 20);
  primeira.Prestador.Cnpj = "12.345.678/0001-95";
  notas.Add().NFSe().DataEmissao = TDateTime::EncodeDate(2024, 1, 1);

  struct Caso {
    const char* nome;
    bool porEmissao;
    bool literal;
    bool porCnpj;
    std::string esperado;
  };
  const Caso casos[] = {
      {"today", false, false, false, base + "pdf/202603"},
      {"by issue date", true, false, false, base + "pdf/202511"},
      {"with the literal", true, true, false, base + "pdf/202511/NFSe"},
      {"cnpj as digits", false, false, true, base + "pdf/12345678000195/202603"},
  };
  for (const Caso& caso : casos) {
    arq.SetEmissaoPathNFSe(caso.porEmissao);
    arq.SetAdicionarLiteral(caso.literal);
    arq.SetSepararPorCNPJ(caso.porCnpj);
    // Emptied each round so the ordering left by the previous case does not carry into the next
    // one.
    arq.OrdenacaoPath().Clear();
    std::string p = r.AplicarSeparadorPathPDF(base + "pdf");
    // The separated path may end in "/", so it is dropped before comparing with expectations
    // written without it.
    if (!p.empty() && p.back() == '/') p.pop_back();
    EXPECT_EQ(p, caso.esperado) << caso.nome;
  }

  // PathPDF with the separator on ends with "/".
  arq.SetEmissaoPathNFSe(true);
  arq.SetAdicionarLiteral(false);
  arq.SetSepararPorCNPJ(false);
  arq.OrdenacaoPath().Clear();
  r.UsaSeparadorPathPDF = true;
  // With UsaSeparadorPathPDF on, the stored path gets the separator, here the first note's 202511.
  r.SetPathPDF(base + "pdf");
  EXPECT_EQ(r.PathPDF(), base + "pdf/202511/");
  r.SetVornNFSe(nullptr);
}

}  // namespace
}  // namespace vorn
