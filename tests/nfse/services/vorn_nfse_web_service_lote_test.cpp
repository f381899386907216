/*
 * Table-driven tests that drive a probe, Sonda, over one NFS-e web service operation built from a
 * component that testing::ComponenteCom configures in a folder named per case. They check how the
 * probe opens and closes the message group per layout and provider, when a lot keeps only its last
 * note, how signed or original RPS texts are joined into vNotas, and how the lot signature's
 * selection data is derived. Each test sets the probe's public fields first and only then calls
 * the method under test, since those methods read the fields rather than take them as arguments.
 * The last test signs two RPS and their lot end to end and checks the result with an external
 * verifier.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_util.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "nfse/services/vorn_nfse_web_service.h"
#include "platform/base/datetime.h"
#include "platform/base/text.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/nfse/services/sonda_web_service.h"
#include "tests/nfse/services/verificacao.h"
#include "tests/support/cert_kit.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using testing::ComponenteCom;
using testing::Escrever;
using testing::Ler;
using testing::PastaNova;
using testing::Sonda;
using P = TnfseProvedor;
using L = TLayOutNFSe;
using V = TVersaoNFSe;

// Schema-instance namespace declaration that several providers put on the group's opening tag,
// reused so the expected tags stay readable.
const std::string kXsi = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

// MontarTagsGrupo must fill TagI and TagF from Layout, Provedor, TagGrupo, NameSpaceDad and
// Prefixo3. For cancellation it must also rewrite NameSpaceCan. An empty expected tag means that
// provider gets no wrapper on that side.
TEST(NFSeTagsGrupo, OpeningAndClosingTagsByLayoutAndProvider) {
  struct Caso {
    const char* nome;
    L layout;
    P provedor;
    std::string tag_i;
    std::string tag_f;
    // Checked only for the cancellation layout. The empty default is what a cancellation case
    // without a sixth value expects, so CancelBetha requires the preset value to be cleared.
    std::string namespace_can = "";
    // Defaults to the shared test municipality. LotAbaco1302603 overrides it to show that the same
    // provider gets a bare "<G>" there but the namespaced tag elsewhere.
    int municipio = testing::kMunicipioTeste;
  };
  // Given to the probe as NameSpaceDad, so padrao is the group tag with that namespace, which most
  // providers are expected to produce.
  const std::string N = " xmlns=\"n\"";
  const std::string padrao = "<G" + N + ">";
  // The digits are the CNPJ that the loop sets with punctuation, "12.345.678/0001-99", with the
  // dots, slash and dash removed. The Agili cases expect this element right after the opening tag.
  const std::string unidade = "<UnidadeGestora>12345678000199</UnidadeGestora>";
  const std::string barra = "\"http:/www.abrasf.org.br/nfse.xsd\"";
  const std::string equiplano = " xmlns:es=\"http://www.equiplano.com.br/esnfs\" " + kXsi +
                                " xsi:schemaLocation=\"http://www.equiplano.com.br/enfs ";
  const std::string issnet =
      " xmlns:p1=\"http://www.issnetonline.com.br/webserviceabrasf/vsd/"
      "servico_cancelar_nfse_envio.xsd\" xmlns:tc=\"http://www.issnetonline.com.br/"
      "webserviceabrasf/vsd/tipos_complexos.xsd\" xmlns:ts=\"http://www.issnetonline.com.br/"
      "webserviceabrasf/vsd/tipos_simples.xsd\"";
  const std::string ginfes =
      " xmlns=\"http://www.ginfes.com.br/servico_cancelar_nfse_envio\" "
      "xmlns:ns4=\"http://www.ginfes.com.br/tipos\"";
  // Cases use the layout that each provider's special handling applies to. Several cases pin the
  // bare "<G>" or empty tags where a provider drops the namespace or the whole wrapper, and the
  // Prefixo3 value "p:" appears only in the synchronous and substitution layouts.
  const Caso casos[] = {
      {"LotDefault", L::LayNfseRecepcaoLote, P::proBetha, padrao, "</G>"},
      {"LotAbacoElsewhere", L::LayNfseRecepcaoLote, P::proAbaco, padrao, "</G>"},
      {"LotAbaco1302603", L::LayNfseRecepcaoLote, P::proAbaco, "<G>", "</G>", "", 1302603},
      {"LotEquiplano", L::LayNfseRecepcaoLote, P::proEquiplano,
       "<G" + equiplano + "esRecepcionarLoteRpsEnvio_v01.xsd\">", "</G>"},
      {"LotSimplISS", L::LayNfseRecepcaoLote, P::proSimplISS, "<G>", "</G>"},
      {"LotGiapPlain", L::LayNfseRecepcaoLote, P::proGiap, "<G>", "</G>"},
      {"LotSaatri", L::LayNfseRecepcaoLote, P::proSaatri,
       "<G" + N + " " + kXsi + " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">", "</G>"},
      {"LotABase", L::LayNfseRecepcaoLote, P::proABase, "<G" + N + " " + kXsi + ">", "</G>"},
      {"LotCTA", L::LayNfseRecepcaoLote, P::proCTA,
       "<G xmlns:ns1=\"http://localhost:8080/WsNFe2/lote\" "
       "xmlns:tipos=\"http://localhost:8080/WsNFe2/tp\" " +
           kXsi +
           " xsi:schemaLocation=\"http://localhost:8080/WsNFe2/lote "
           "http://localhost:8080/WsNFe2/xsd/ReqEnvioLoteRPS.xsd\">",
       "</G>"},
      {"LotInfiscEmpty", L::LayNfseRecepcaoLote, P::proInfisc, "", ""},
      {"LotIPMEmpty", L::LayNfseRecepcaoLote, P::proIPM, "", ""},
      {"QueryLotAgili", L::LayNfseConsultaLote, P::proAgili, padrao + unidade, "</G>"},
      {"QueryLotSP", L::LayNfseConsultaLote, P::proSP,
       "<G xmlns=\"http://www.prefeitura.sp.gov.br/nfe\">", "</G>"},
      {"QueryLotNotaBlu", L::LayNfseConsultaLote, P::proNotaBlu,
       "<G xmlns=\"http://nfse.blumenau.sc.gov.br\" " + kXsi + ">", "</G>"},
      {"QueryLotFISSLEX", L::LayNfseConsultaLote, P::proFISSLEX, "", ""},
      {"QueryRpsDBSeller", L::LayNfseConsultaNfseRps, P::proDBSeller,
       "<ConsultarNfsePorRps>" + padrao, "</G></ConsultarNfsePorRps>"},
      {"QueryRpsGoverna", L::LayNfseConsultaNfseRps, P::proGoverna, "", ""},
      {"QueryRpsEquiplano", L::LayNfseConsultaNfseRps, P::proEquiplano,
       "<G" + equiplano + "esConsultarNfsePorRpsEnvio_v01.xsd\">", "</G>"},
      {"QuerySituationInfisc", L::LayNfseConsultaSitLoteRps, P::proInfisc, "<G>", "</G>"},
      {"QueryInvoiceSP", L::LayNfseConsultaNfse, P::proSP, "<G>", "</G>"},
      {"CancelDefault", L::LayNfseCancelaNfse, P::proBelford, padrao, "</G>", N},
      {"CancelISSNET", L::LayNfseCancelaNfse, P::proISSNET, "<p1:G" + issnet + ">", "</p1:G>",
       issnet},
      {"CancelGINFES", L::LayNfseCancelaNfse, P::proGINFES, "<G" + ginfes + ">", "</G>", ginfes},
      {"CancelDSFSJC", L::LayNfseCancelaNfse, P::proDSFSJC,
       "<G xmlns=" + barra + " xmlns:ns3=" + barra + " xmlns:ns4=" + barra + ">", "</G>",
       " xmlns=" + barra + " xmlns:ns3=" + barra + " xmlns:ns4=" + barra},
      {"CancelDBSeller", L::LayNfseCancelaNfse, P::proDBSeller, "<CancelarNfse>" + padrao,
       "</G></CancelarNfse>", N},
      {"CancelBetha", L::LayNfseCancelaNfse, P::proBetha, "", ""},
      {"CancelAgili", L::LayNfseCancelaNfse, P::proAgili, padrao + unidade, "</G>"},
      {"CancelPronimv2", L::LayNfseCancelaNfse, P::proPronimv2, "<G>", "</G>"},
      {"GenerateTinus", L::LayNfseGerar, P::proTinus, "<G>", "</G>"},
      {"GenerateLencoisClosingOnly", L::LayNfseGerar, P::proLencois, "", "</G>"},
      {"GenerateWebFisco", L::LayNfseGerar, P::proWebFisco, "", ""},
      {"Synchronous", L::LayNfseRecepcaoLoteSincrono, P::proBetha,
       "<p:EnviarLoteRpsSincronoEnvio" + N + ">", "</p:EnviarLoteRpsSincronoEnvio>"},
      {"SynchronousAssessorPublico", L::LayNfseRecepcaoLoteSincrono, P::proAssessorPublico, "", ""},
      {"SubstituteDefault", L::LayNfseSubstituiNfse, P::proBetha,
       "<p:SubstituirNfseEnvio" + N + "><p:SubstituicaoNfse>",
       "</p:SubstituicaoNfse></p:SubstituirNfseEnvio>"},
      {"SubstituteAgili", L::LayNfseSubstituiNfse, P::proAgili,
       "<p:SubstituirNfseEnvio" + N + ">" + unidade, "</p:SubstituirNfseEnvio>"},
      {"SubstituteAgiliv2", L::LayNfseSubstituiNfse, P::proAgiliv2,
       "<p:SubstituirNfseEnvio" + N + ">", "</p:SubstituirNfseEnvio>"},
      {"SubstituteIPM", L::LayNfseSubstituiNfse, P::proIPM, "", ""},
      {"OpenSession", L::LayNfseAbrirSessao, P::proEL, "", ""},
      {"CloseSession", L::LayNfseFecharSessao, P::proEL, "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("tags_") + c.nome);
    // The component is always configured as "Betha" in production. The provider under test is set
    // on the probe afterwards, so only the municipality varies the configuration between cases.
    auto comp = ComponenteCom(pasta, "Betha", "", TpcnTipoAmbiente::taProducao, c.municipio);
    // Source of the UnidadeGestora value expected in the Agili cases.
    comp->Configuracoes().Geral().SetCNPJPrefeitura("12.345.678/0001-99");
    auto op = Sonda::Criar(comp.get());
    op->Provedor = c.provedor;
    op->Layout = c.layout;
    op->TagGrupo = "G";
    op->NameSpaceDad = N;
    op->Prefixo3 = "p:";
    // Preset so the cancellation cases prove that MontarTagsGrupo overwrites it, including
    // clearing it to empty for CancelBetha and CancelAgili.
    op->NameSpaceCan = "antigo";
    op->MontarTagsGrupo();
    EXPECT_EQ(op->TagI, c.tag_i);
    EXPECT_EQ(op->TagF, c.tag_f);
    if (c.layout == L::LayNfseCancelaNfse) {
      EXPECT_EQ(op->NameSpaceCan, c.namespace_can);
    }
  }
}

// LoteGuardaSoUltimaNota decides from provider, version and whether the notes are signed. In the
// rows, signed SMARAPD, IPM and Giap at 1.00 keep only the last note. Unsigned SMARAPD, IPM (also
// at 1.10), WebFisco, Lencois and AssessorPublico keep only the last note. Giap unsigned, every
// listed 2.00 row and Betha keep all notes.
TEST(NFSeJuntarRps, OnlyLastNoteKeptPredicate) {
  struct Caso {
    P provedor;
    V versao;
    bool assinado;
    bool esperado;
  };
  const Caso casos[] = {
      {P::proSMARAPD, V::ve100, true, true},
      {P::proIPM, V::ve100, true, true},
      {P::proGiap, V::ve100, true, true},
      {P::proWebFisco, V::ve100, true, false},
      {P::proLencois, V::ve100, true, false},
      {P::proAssessorPublico, V::ve100, true, false},
      {P::proSMARAPD, V::ve100, false, true},
      {P::proIPM, V::ve110, false, true},
      {P::proWebFisco, V::ve100, false, true},
      {P::proLencois, V::ve100, false, true},
      {P::proAssessorPublico, V::ve100, false, true},
      {P::proGiap, V::ve100, false, false},
      {P::proIPM, V::ve200, true, false},
      {P::proGiap, V::ve200, false, false},
      {P::proSMARAPD, V::ve200, false, false},
      {P::proBetha, V::ve100, true, false},
      {P::proBetha, V::ve100, false, false},
  };
  for (const Caso& c : casos) {
    // The failure message prints provider, version and the signed flag as numbers, since the loop
    // has no case name to trace.
    EXPECT_EQ(LoteGuardaSoUltimaNota(c.provedor, c.versao, c.assinado), c.esperado)
        << static_cast<int>(c.provedor) << "/" << static_cast<int>(c.versao) << "/" << c.assinado;
  }
}

// The note texts as a writer of the layout writes them, generated by the
// note collection of a component for `provedor` with `definicao`.
std::string RpsGerado(const std::string& pasta, const std::string& provedor,
                      const std::string& definicao) {
  auto comp = ComponenteCom(pasta, provedor, definicao);
  TNotasFiscais notas(*comp);
  teste::NotaTeste().Preencher(notas.Add().NFSe());
  notas.GerarNFSe();
  // Only the first note is added, so index 0 is the text GerarNFSe just produced.
  return notas[0].XMLOriginal();
}

// Uses text produced by the real layout writer rather than a hand-written note, once with no
// Prefixo4 and once with "tc:", to show that the join rebuilds the root with the prefix the writer
// left off.
TEST(NFSeJuntarRps, Abrasf1UnsignedFromTheWriterWithAndWithoutPrefix) {
  const std::string ciga = Ler(testing::Dados() + "CIGA.ini");
  for (const std::string p4 : {"", "tc:"}) {
    SCOPED_TRACE(p4);
    // substr(0, 2) yields "" or "tc", so the two passes write to different folders.
    const std::string pasta = PastaNova("juntar_abrasf1_" + p4.substr(0, 2));
    // Inserts the prefix as the first key of the [Geral] section of the CIGA definition, so it
    // reaches the probe only through configuration.
    const std::string def = ReplaceAll(ciga, "[Geral]\n", "[Geral]\nPrefixo4=" + p4 + "\n");
    const std::string x = RpsGerado(pasta, "CIGA", def);
    // The writer's root carries no prefix, InfRps does.
    ASSERT_NE(x.find("<Rps xmlns"), std::string::npos) << x;
    ASSERT_NE(x.find("><" + p4 + "InfRps Id="), std::string::npos) << x;
    auto comp = ComponenteCom(pasta, "CIGA", def);
    auto op = Sonda::Criar(comp.get());
    op->Provedor = P::proCIGA;
    // Reads Prefixo4 from the configuration; the next check proves that before any join depends on
    // it.
    op->PrepararNameSpaces(false);
    EXPECT_EQ(op->Prefixo4, p4);
    op->JuntarRpsOriginais(x);
    // Joined twice to show that vNotas appends each note rather than replacing it.
    op->JuntarRpsOriginais(x);
    const size_t ini = x.find("<" + p4 + "InfRps");
    // The expected body runs from the InfRps start to just before the writer's unprefixed
    // "</Rps>", that is, the whole InfRps element without the root or its namespace attributes.
    const std::string inf = x.substr(ini, x.find("</Rps>") - ini);
    ASSERT_TRUE(EndsText("</" + p4 + "InfRps>", inf));
    // The join must wrap that body in a root carrying Prefixo4 and no attributes, for example
    // "<tc:Rps>...</tc:Rps>" in the prefixed pass.
    const std::string rps = "<" + p4 + "Rps>" + inf + "</" + p4 + "Rps>";
    EXPECT_EQ(op->vNotas, rps + rps);
  }
}

TEST(NFSeJuntarRps, SignedAndOriginalJoins) {
  // Minimal signature element, enough for the join to find where the signed part ends.
  const std::string S = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SV/></Signature>";
  const std::string D(kDeclaracaoUTF8);
  struct Caso {
    const char* nome;
    P provedor;
    V versao;
    bool assinado;
    const char* prefixo4;
    // Added in order. For signed cases through JuntarRpsAssinados, otherwise through
    // JuntarRpsOriginais.
    std::vector<std::string> notas;
    std::string esperado;
  };
  // Signed joins cut everything after the signature, as <Depois/>, <X/> and <B/> show. Friburgo
  // copies Numero 77 into an Id. Agili renames InfDeclaracaoPrestacaoServico to
  // DeclaracaoPrestacaoServico and drops the Rps root. Sigep keeps from credenciais on, closing
  // tag included. SP and CTA reset the default namespace with xmlns="". NFSeBrasil drops the
  // InfRps opening tag. IPM signed and Lencois keep only their last note, while Giap at 2.00 and
  // WebFisco signed keep all three.
  const Caso casos[] = {
      {"Abrasf1SignedDropsAfterSignature",
       P::proCIGA,
       V::ve100,
       true,
       "",
       {D + "<Rps xmlns=\"n\"><InfRps Id=\"r1\"><Numero>1</Numero></InfRps>" + S +
        "<Depois/></Rps>"},
       "<Rps><InfRps Id=\"r1\"><Numero>1</Numero></InfRps>" + S + "</Rps>"},
      {"Abrasf1SignedPrefixed",
       P::proCIGA,
       V::ve100,
       true,
       "tc:",
       {"<tc:Rps><tc:InfRps Id=\"r1\"/>" + S + "</tc:Rps>"},
       "<tc:Rps><tc:InfRps Id=\"r1\"/>" + S + "</tc:Rps>"},
      {"MissingDelimiterEmptyMiddle",
       P::proCIGA,
       V::ve100,
       true,
       "",
       {"<Rps><Outro/></Rps>"},
       "<Rps><InfRps</Signature></Rps>"},
      {"Ve200SignedDefault",
       P::proBelford,
       V::ve200,
       true,
       "",
       {"<Rps><InfDeclaracaoPrestacaoServico Id=\"d1\"><A/></InfDeclaracaoPrestacaoServico>" + S +
        "<X/></Rps>"},
       "<Rps><InfDeclaracaoPrestacaoServico Id=\"d1\"><A/></InfDeclaracaoPrestacaoServico>" + S +
           "</Rps>"},
      {"Ve200SignedTecnos",
       P::ProTecnos,
       V::ve200,
       true,
       "",
       {"<Rps><tcDeclaracaoPrestacaoServico Id=\"t\"><A/></tcDeclaracaoPrestacaoServico>" + S +
        "</Rps>"},
       "<Rps><tcDeclaracaoPrestacaoServico Id=\"t\"><A/></tcDeclaracaoPrestacaoServico>" + S +
           "</Rps>"},
      {"Ve200SignedFriburgoIdFromNumber",
       P::proFriburgo,
       V::ve200,
       true,
       "",
       {"<Rps><InfDeclaracaoPrestacaoServico><Numero>77</Numero></InfDeclaracaoPrestacaoServico>" +
        S + "</Rps>"},
       "<Rps><InfDeclaracaoPrestacaoServico Id=\"77\"><Numero>77</Numero>"
       "</InfDeclaracaoPrestacaoServico>" +
           S + "</Rps>"},
      {"Ve200SignedSimplISSv2KeepsRootAttributes",
       P::proSimplISSv2,
       V::ve200,
       true,
       "",
       {"<Rps a=\"1\"><InfDeclaracaoPrestacaoServico/>" + S + "</Rps>"},
       "<Rps a=\"1\"><InfDeclaracaoPrestacaoServico/>" + S + "</Rps>"},
      {"EgoverneSigned",
       P::proEgoverneISS,
       V::ve100,
       true,
       "",
       {"<rgm:NotaFiscal x=\"1\"><A/>" + S + "<B/></rgm:NotaFiscal>"},
       "<rgm:NotaFiscal x=\"1\"><A/>" + S + "</rgm:NotaFiscal>"},
      {"IpmSignedKeepsThird",
       P::proIPM,
       V::ve100,
       true,
       "",
       {"<nfse>1</nfse>", "<nfse>2</nfse>", "<nfse>3</nfse>"},
       "<nfse>3</nfse>"},
      {"WebFiscoSignedKeepsAll",
       P::proWebFisco,
       V::ve100,
       true,
       "",
       {"<Rps><InfRps>1</InfRps>" + S + "</Rps>", "<Rps><InfRps>2</InfRps>" + S + "</Rps>",
        "<Rps><InfRps>3</InfRps>" + S + "</Rps>"},
       "<Rps><InfRps>1</InfRps>" + S + "</Rps><Rps><InfRps>2</InfRps>" + S +
           "</Rps><Rps><InfRps>3</InfRps>" + S + "</Rps>"},
      {"Ve200OriginalDefaultPrefixed",
       P::proBelford,
       V::ve200,
       false,
       "tc:",
       {D + "<tc:Rps x=\"1\"><tc:InfDeclaracaoPrestacaoServico Id=\"d\"><A/>"
            "</tc:InfDeclaracaoPrestacaoServico></tc:Rps>"},
       "<tc:Rps><tc:InfDeclaracaoPrestacaoServico Id=\"d\"><A/>"
       "</tc:InfDeclaracaoPrestacaoServico></tc:Rps>"},
      {"Ve200OriginalTecnos",
       P::ProTecnos,
       V::ve200,
       false,
       "",
       {"<Rps><tcDeclaracaoPrestacaoServico><A/></tcDeclaracaoPrestacaoServico></Rps>"},
       "<Rps><tcDeclaracaoPrestacaoServico><A/></tcDeclaracaoPrestacaoServico></Rps>"},
      {"Ve200OriginalGiapKeepsAll",
       P::proGiap,
       V::ve200,
       false,
       "",
       {"<n>1</n>", "<n>2</n>", "<n>3</n>"},
       "<n>1</n><n>2</n><n>3</n>"},
      {"Ve200OriginalAgiliv2",
       P::proAgiliv2,
       V::ve200,
       false,
       "",
       {"<Rps><InfDeclaracaoPrestacaoServico Id=\"a\"><A/></InfDeclaracaoPrestacaoServico></Rps>"},
       "<DeclaracaoPrestacaoServico Id=\"a\"><A/></DeclaracaoPrestacaoServico>"},
      {"Ve200OriginalSigepCredentials",
       P::proSigep,
       V::ve200,
       false,
       "",
       {"<Rps><credenciais><u>x</u></credenciais><InfDeclaracaoPrestacaoServico><A/>"
        "</InfDeclaracaoPrestacaoServico></Rps>"},
       "<credenciais><u>x</u></credenciais><InfDeclaracaoPrestacaoServico><A/>"
       "</InfDeclaracaoPrestacaoServico></Rps>"},
      {"IssDSFWithoutAnyDeclaration",
       P::proIssDSF,
       V::ve100,
       false,
       "",
       {D + "<RPS><A>" + D + "</A></RPS>", D + "<RPS/>"},
       "<RPS><A></A></RPS><RPS/>"},
      {"EquiplanoWithoutDeclaration",
       P::proEquiplano,
       V::ve100,
       false,
       "",
       {D + "<rps/>"},
       "<rps/>"},
      {"AgiliV1",
       P::proAgili,
       V::ve100,
       false,
       "",
       {"<InfDeclaracaoPrestacaoServico><A/></InfDeclaracaoPrestacaoServico>"},
       "<DeclaracaoPrestacaoServico><A/></DeclaracaoPrestacaoServico>"},
      // Without their declarations, which only a document may start with.
      {"ELAsIs", P::proEL, V::ve100, false, "", {D + "<Rps/>", "<Rps/>"}, "<Rps/><Rps/>"},
      {"EgoverneOriginal",
       P::proEgoverneISS,
       V::ve100,
       false,
       "",
       {"<x><rgm:NotaFiscal><A/></rgm:NotaFiscal></x>"},
       "<rgm:NotaFiscal><A/></rgm:NotaFiscal>"},
      {"Infisc",
       P::proInfisc,
       V::ve100,
       false,
       "",
       {D + "<NFS-e a=\"1\"><A/></NFS-e>"},
       "<NFS-e a=\"1\"><A/></NFS-e>"},
      {"NFSeBrasil",
       P::proNFSeBrasil,
       V::ve100,
       false,
       "",
       {"<Rps><InfRps><A/></Rps>"},
       "<Rps><A/></Rps>"},
      {"NFSeBrasilWithoutDeclarations",
       P::proNFSeBrasil,
       V::ve100,
       false,
       "",
       {D + "<Rps><InfRps><A/></Rps>", D + "<Rps><InfRps><B/></Rps>"},
       "<Rps><A/></Rps><Rps><B/></Rps>"},
      {"SpEmptyDefaultNamespace",
       P::proSP,
       V::ve100,
       false,
       "",
       {"<PedidoEnvioRPS><RPS><A/></RPS>"},
       "<RPS xmlns=\"\"><A/></RPS>"},
      {"CTA", P::proCTA, V::ve100, false, "", {"<RPS><A/></RPS>"}, "<RPS xmlns=\"\"><A/></RPS>"},
      {"LencoisKeepsLast", P::proLencois, V::ve100, false, "", {"<a/>", "<b/>"}, "<b/>"},
      {"Abrasf1OriginalPrefixedRootPlain",
       P::proCIGA,
       V::ve100,
       false,
       "tc:",
       {"<Rps><tc:InfRps Id=\"r\"><A/></tc:InfRps></Rps>"},
       "<tc:Rps><tc:InfRps Id=\"r\"><A/></tc:InfRps></tc:Rps>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("juntar_") + c.nome);
    // Every case shares the Betha configuration and skips PrepararNameSpaces, so the prefix comes
    // only from the case's prefixo4 field.
    auto comp = ComponenteCom(pasta, "Betha", "");
    auto op = Sonda::Criar(comp.get());
    op->Provedor = c.provedor;
    op->VersaoNFSe = c.versao;
    op->Prefixo4 = c.prefixo4;
    for (const std::string& x : c.notas) {
      if (c.assinado)
        op->JuntarRpsAssinados(x);
      else
        op->JuntarRpsOriginais(x);
    }
    EXPECT_EQ(op->vNotas, c.esperado);
  }
}

// The AssessorPublico join wraps notes in an IDENTIFICACAO header. The header is built from the
// clock, the municipal registration and the configured XML version.
TEST(NFSeJuntarRps, AssessorPublicoHeaderTakesTheClock) {
  const std::string pasta = PastaNova("juntar_assessor");
  auto comp = ComponenteCom(pasta, "AssessorPublico", "[XML]\nVersaoXML=1.00\n");
  comp->Configuracoes().Geral().Emitente().InscMun = "555";
  // Fixed at 7 March 2019, so the header reads MESCOMP 03 and ANOCOMP 2019. INSCRICAO comes from
  // InscMun "555" and VERSAO from VersaoXML=1.00.
  testing::FixedClock relogio(TDateTime::EncodeDateTime(2019, 3, 7, 10));
  auto op = Sonda::Criar(comp.get());
  op->Provedor = P::proAssessorPublico;
  op->PrepararNameSpaces(false);
  op->JuntarRpsOriginais("<NOTA>1</NOTA>");
  // Because unsigned AssessorPublico keeps only the last note, the expected NOTAS holds only note
  // 2, with its UTF-8 declaration stripped.
  op->JuntarRpsOriginais(std::string(kDeclaracaoUTF8) + "<NOTA>2</NOTA>");
  EXPECT_EQ(op->vNotas,
            "<NFSE><IDENTIFICACAO><MESCOMP>03</MESCOMP><ANOCOMP>2019</ANOCOMP>"
            "<INSCRICAO>555</INSCRICAO><VERSAO>1.00</VERSAO></IDENTIFICACAO>"
            "<NOTAS><NOTA>2</NOTA></NOTAS></NFSE>");
}

// CalcularDadosAssinatura sets the signature node's XPath, the namespace declaration for its
// prefix and the Id attribute text. It derives them from provider, layout, URI, Prefixo3 and the
// message set by SetDados. With a URI such as "L1" and RPS signing active, the default path
// selects the signature whose Id is "AssLote_L1". With an empty URI it selects the signature under
// the group element through the ds1 prefix, or through Prefixo3 when one is set.
TEST(NFSeDadosAssinatura, SelectionDataOfTheLotSignature) {
  struct Caso {
    const char* nome;
    P provedor;
    L layout;
    const char* assinar;
    const char* uri;
    const char* prefixo3;
    const char* grupo;
    const char* dados;
    const char* no;
    const char* ns;
    const char* id;
  };
  // The group's default namespace here becomes the value bound to ds1 when no URI is given, as in
  // EmptyUriNoPrefix.
  const char* kDados = "<EnviarLoteRpsEnvio xmlns=\"http://n\"><LoteRps Id=\"1\">";
  const char* kDadosP3 = "<ns1:EnviarLoteRpsEnvio xmlns:ns1=\"http://n\"><x/>";
  // Betha, disabled RPS signing and non-lot layouts give three empty values. IssDSF ignores the
  // message's namespace and binds ds1 to the probe's NameSpace trimmed of spaces. NoClosingQuote
  // and GroupAbsent show that when no double-quoted namespace is found on the group element, the
  // declaration ends right after the equals sign.
  const Caso casos[] = {
      {"BethaWithUri", P::proBetha, L::LayNfseRecepcaoLote, "RPS=1", "L1", "", "G", kDados, "", "",
       ""},
      {"DefaultWithUri", P::proBelford, L::LayNfseRecepcaoLote, "RPS=1", "L1", "", "G", kDados,
       ".//ds:Signature[@Id=\"AssLote_L1\"]", "", " Id=\"AssLote_L1"},
      {"GenerationSignsRps", P::proBelford, L::LayNfseGerar, "RpsGerar=1", "L1", "", "G", kDados,
       ".//ds:Signature[@Id=\"AssLote_L1\"]", "", " Id=\"AssLote_L1"},
      {"NoRpsSigning", P::proBelford, L::LayNfseRecepcaoLote, "Lote=1", "L1", "", "G", kDados, "",
       "", ""},
      {"OtherLayout", P::proBelford, L::LayNfseConsultaLote, "RPS=1", "L1", "", "G", kDados, "", "",
       ""},
      {"EmptyUriNoPrefix", P::proBelford, L::LayNfseRecepcaoLote, "RPS=1", "", "",
       "EnviarLoteRpsEnvio", kDados, ".//ds1:EnviarLoteRpsEnvio/ds:Signature",
       "xmlns:ds1=\"http://n\"", ""},
      {"EmptyUriPrefix", P::proBelford, L::LayNfseRecepcaoLote, "RPS=1", "",
       "ns1:", "ns1:EnviarLoteRpsEnvio", kDadosP3, ".//ns1:EnviarLoteRpsEnvio/ds:Signature",
       "xmlns:ns1=\"http://n\"", ""},
      {"Infisc", P::proInfisc, L::LayNfseRecepcaoLote, "RPS=1", "", "", "EnviarLoteRpsEnvio",
       kDados, ".//ds:Signature", "xmlns:ds1=http://n\"", ""},
      {"IssDSF", P::proIssDSF, L::LayNfseRecepcaoLote, "RPS=1", "", "", "EnviarLoteRpsEnvio",
       kDados, ".//ds1:EnviarLoteRpsEnvio/ds:Signature", "xmlns:ds1=\"http://ns\"", ""},
      {"Sigep", P::proSigep, L::LayNfseRecepcaoLote, "RPS=1", "", "", "EnviarLoteRpsEnvio", kDados,
       ".//ds1:EnviarLoteRpsEnvio/ds:Signature", "xmlns:ds=", ""},
      {"NoClosingQuote", P::proBelford, L::LayNfseRecepcaoLote, "RPS=1", "", "",
       "EnviarLoteRpsEnvio", "<EnviarLoteRpsEnvio xmlns='x'>",
       ".//ds1:EnviarLoteRpsEnvio/ds:Signature", "xmlns:ds1=", ""},
      {"GroupAbsent", P::proBelford, L::LayNfseRecepcaoLote, "RPS=1", "", "", "Outro", kDados,
       ".//ds1:Outro/ds:Signature", "xmlns:ds1=", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("dados_ass_") + c.nome);
    auto comp = ComponenteCom(pasta, "Betha",
                              std::string("[Geral]\nIdentificador=Id\n[Assinar]\n") + c.assinar);
    auto op = Sonda::Criar(comp.get());
    op->Provedor = c.provedor;
    op->Layout = c.layout;
    op->URI = c.uri;
    op->Prefixo3 = c.prefixo3;
    // Spaces around the value test the trimming that the IssDSF case expects.
    op->NameSpace = " http://ns ";
    op->SetDados(c.dados);
    // Preset so every case, the empty ones included, proves the value is recomputed rather than
    // left over.
    op->xDSIGNSLote = "antigo";
    op->CalcularDadosAssinatura(c.grupo);
    EXPECT_EQ(op->xSignatureNode, c.no);
    EXPECT_EQ(op->xDSIGNSLote, c.ns);
    EXPECT_EQ(op->xIdSignature, c.id);
  }
}

TEST(NFSeJuntarRps, SignedBelfordLotVerifies) {
  // OpenSSL and the XML signers are registered before any signature is made, otherwise the
  // certificate and signing settings below would have no implementation to use.
  RegistrarBibliotecasOpenSSL();
  RegistrarAssinadoresXml();
  const std::string pasta = PastaNova("juntar_belford_assinado");
  auto comp = testing::ComponenteFixture(pasta, "Belford");
  TConfiguracoesNFSe& conf = comp->Configuracoes();
  conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  conf.Certificados().SetArquivoPFX(testing::TestCertKit().Path("cnpj.pfx"));
  conf.Certificados().SetSenha(testing::CertKit::kPassword);
  TNotasFiscais notas(*comp);
  // Two notes with RPS numbers "1" and "2", so the lot has two signed declarations to join.
  for (int i = 1; i <= 2; ++i) {
    teste::NotaTeste().Rps(std::to_string(i)).Preencher(notas.Add().NFSe());
  }
  notas.Assinar(true);

  auto op = Sonda::Criar(comp.get());
  op->Provedor = P::proBelford;
  // Set before PrepararNameSpaces, which takes the service schema into the namespaces that later
  // appear in the ds1 declaration.
  op->xsdServico = "nfse.xsd";
  op->PrepararNameSpaces(false);
  // Each signed text is joined with its signature kept, so the lot carries both RPS signatures.
  for (int i = 0; i < notas.Count(); ++i) op->JuntarRpsAssinados(notas[i].XMLAssinado());
  // Uses the Prefixo3 that PrepararNameSpaces chose, so the group tag and the selection path
  // agree.
  op->TagGrupo = op->Prefixo3 + "EnviarLoteRpsEnvio";
  op->MontarTagsGrupo();
  // Builds the lot message around the joined notes, with the group tags from MontarTagsGrupo on
  // both ends, so the selection data is computed from the exact text that will be signed.
  op->SetDados(op->TagI +
               "<LoteRps Id=\"L1\" versao=\"2.01\"><NumeroLote>1</NumeroLote><QuantidadeRps>2"
               "</QuantidadeRps><ListaRps>" +
               op->vNotas + "</ListaRps></LoteRps>" + op->TagF);
  op->CalcularDadosAssinatura(op->TagGrupo);
  // No URI is set, so the path falls back to the group element through ds1.
  EXPECT_EQ(op->xSignatureNode, ".//ds1:EnviarLoteRpsEnvio/ds:Signature");
  EXPECT_EQ(op->xDSIGNSLote, "xmlns:ds1=\"http://www.abrasf.org.br/nfse.xsd\"");
  const std::string assinado =
      notas.AssinarLote(op->DadosMsg(), "EnviarLoteRpsEnvio", "LoteRps", true, op->xSignatureNode,
                        op->xDSIGNSLote, op->xIdSignature);
  // Three signatures means two kept from the RPS plus the new one on the lot.
  EXPECT_EQ(testing::Contar(assinado, "</Signature>"), 3u);
  const std::string ns = "http://www.abrasf.org.br/nfse.xsd:";
  // The verifier is told which Id attributes to resolve, on LoteRps and on
  // InfDeclaracaoPrestacaoServico in the service namespace, so both the lot signature and the RPS
  // signatures can be checked.
  EXPECT_TRUE(testing::Xmlsec1Verifica(
      assinado, pasta + "lote.xml",
      "--id-attr:Id " + ns + "LoteRps --id-attr:Id " + ns + "InfDeclaracaoPrestacaoServico"))
      << assinado;
}

}  // namespace
}  // namespace vorn
