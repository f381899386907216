/*
 * Pins the exact XML bodies TNFSeG emits for cancellation, substitution, direct generation and EL
 * session requests, and the provider sets that choose each body variant. Most tests pass a table
 * of CasoCorpo entries to VerificarCorpos along with a pointer to the generator method. Each entry
 * holds a name, a setup lambda and the expected body, and some also hold the namespace prefixes
 * that body carries. The local Provedor helper fills the same cancellation inputs for every case,
 * so goldens differ only by provider, layout version and per-case overrides. The last test ties
 * the provedores_g constants to the provider lists written here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gerador_teste.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/pnfs_nfse_g_provedores.h"
#include "platform/base/currency.h"
#include "platform/base/datetime.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;
using enum TVersaoNFSe;

// Identification block with the CNPJ as a bare child, embedded by providers that do not group the
// document. The CNPJ, municipal registration and municipality code are not set by the Provedor
// helper below, so they come from the default setup applied outside it.
const std::string kIdentificacao100 =
    "<IdentificacaoNfse><Numero>99</Numero><Cnpj>11222333000181</Cnpj><InscricaoMunicipal>12345"
    "</InscricaoMunicipal><CodigoMunicipio>3509502</CodigoMunicipio></IdentificacaoNfse>"
    "<CodigoCancelamento>1</CodigoCancelamento>";
// Same block with the CNPJ wrapped in CpfCnpj, expected for 4R and for Tecnos at ve200, while
// ISSNET keeps kIdentificacao100.
const std::string kIdentificacaoAgrupada =
    "<IdentificacaoNfse><Numero>99</Numero><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj>"
    "<InscricaoMunicipal>12345</InscricaoMunicipal><CodigoMunicipio>3509502</CodigoMunicipio>"
    "</IdentificacaoNfse><CodigoCancelamento>1</CodigoCancelamento>";

// IdCanc "C1" becomes the Id attribute, NumeroNFSe "99" the Numero, CodigoCanc "1" the
// cancellation code and MotivoCanc "Erro" the reason. NumeroRps and SerieRps only surface in the
// CONAM and NFSeBrasil bodies, and ChaveAcessoPrefeitura only in Agili and eGoverneISS. The
// default ve100 selects the ungrouped layout for ABRASF-style providers.
void Provedor(TNFSeG& g, TnfseProvedor p, TVersaoNFSe v = ve100) {
  g.Provedor = p;
  g.VersaoNFSe = v;
  g.IdCanc = "C1";
  g.NumeroNFSe = "99";
  g.CodigoCanc = "1";
  g.MotivoCanc = "Erro";
  g.NumeroRps = "10";
  g.SerieRps = "A";
  g.ChaveAcessoPrefeitura = "chave";
}

// Shared by the cancellation and substitution tests, so every expected body here must also be what
// Gera_DadosMsgSubstituirNFSe returns.
std::vector<CasoCorpo> CasosCancelamento() {
  return {
      {"abrasf ve100", [](TNFSeG& g) { Provedor(g, proDigifred); },
       "<Pedido><InfPedidoCancelamento Id=\"C1\">" + kIdentificacao100 +
           "</InfPedidoCancelamento></Pedido>"},
      {"abrasf sem identificador",
       [](TNFSeG& g) {
         Provedor(g, proDigifred);
         // Clearing Identificador drops the Id attribute, so the same IdCanc yields a bare
         // InfPedidoCancelamento.
         g.Identificador = "";
       },
       "<Pedido><InfPedidoCancelamento>" + kIdentificacao100 + "</InfPedidoCancelamento></Pedido>"},
      {"abrasf ve200 com prefixos",
       [](TNFSeG& g) {
         // At ve200 the CNPJ is grouped in CpfCnpj, Prefixo3 goes on Pedido only and Prefixo4 on
         // every inner element.
         Provedor(g, proDigifred, ve200);
         g.Prefixo3 = "nfse:";
         g.Prefixo4 = "tc:";
       },
       "<nfse:Pedido><tc:InfPedidoCancelamento Id=\"C1\"><tc:IdentificacaoNfse><tc:Numero>99"
       "</tc:Numero><tc:CpfCnpj><tc:Cnpj>11222333000181</tc:Cnpj></tc:CpfCnpj>"
       "<tc:InscricaoMunicipal>12345</tc:InscricaoMunicipal><tc:CodigoMunicipio>3509502"
       "</tc:CodigoMunicipio></tc:IdentificacaoNfse><tc:CodigoCancelamento>1"
       "</tc:CodigoCancelamento></tc:InfPedidoCancelamento></nfse:Pedido>",
       {"nfse", "tc"}},
      {"ISSNET: Cnpj sem grupo", [](TNFSeG& g) { Provedor(g, proISSNET); },
       "<Pedido><InfPedidoCancelamento Id=\"C1\">" + kIdentificacao100 +
           "</InfPedidoCancelamento></Pedido>"},
      {"4R: grupo CpfCnpj", [](TNFSeG& g) { Provedor(g, pro4R); },
       "<Pedido><InfPedidoCancelamento Id=\"C1\">" + kIdentificacaoAgrupada +
           "</InfPedidoCancelamento></Pedido>"},
      {"Recife: namespace no pedido",
       [](TNFSeG& g) {
         Provedor(g, proRecife);
         // NameSpaceDad is written verbatim, leading space included, into the Pedido opening tag.
         g.NameSpaceDad = " xmlns=\"urn:r\"";
       },
       "<Pedido xmlns=\"urn:r\"><InfPedidoCancelamento Id=\"C1\">" + kIdentificacao100 +
           "</InfPedidoCancelamento></Pedido>"},
      {"Tecnos: namespace ABRASF e motivo", [](TNFSeG& g) { Provedor(g, ProTecnos, ve200); },
       "<Pedido><InfPedidoCancelamento  Id=\"C1\" xmlns=\"http://www.abrasf.org.br/nfse.xsd\">" +
           kIdentificacaoAgrupada +
           "<MotivoCancelamento>Erro</MotivoCancelamento></InfPedidoCancelamento></Pedido>"},
      {"Agili v1", [](TNFSeG& g) { Provedor(g, proAgili); },
       "<PedidoCancelamento><IdentificacaoNfse><Numero>99</Numero><IdentificacaoPrestador>"
       "<ChaveDigital>chave</ChaveDigital><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj>"
       "<InscricaoMunicipal>12345</InscricaoMunicipal></IdentificacaoPrestador>"
       "</IdentificacaoNfse><CodigoCancelamento>1</CodigoCancelamento>"
       "<JustificativaCancelamento>Erro</JustificativaCancelamento><Versao>1.00</Versao>"
       "</PedidoCancelamento>"},
      {"GINFES: sem envoltorio",
       [](TNFSeG& g) {
         // No Pedido envelope: only Prestador and NumeroNfse, with Prefixo4 on the Prestador
         // children but not on Prestador or NumeroNfse themselves.
         Provedor(g, proGINFES);
         g.Prefixo4 = "tipos:";
       },
       "<Prestador><tipos:Cnpj>11222333000181</tipos:Cnpj><tipos:InscricaoMunicipal>12345"
       "</tipos:InscricaoMunicipal></Prestador><NumeroNfse>99</NumeroNfse>",
       {"tipos"}},
      {"SP com assinatura",
       [](TNFSeG& g) {
         // VersaoDados fills the Cabecalho Versao attribute and AssinaturaCan is copied as given
         // into AssinaturaCancelamento.
         Provedor(g, proSP);
         g.VersaoDados = "1";
         g.AssinaturaCan = "QUJD";
       },
       "<Cabecalho Versao=\"1\" xmlns=\"\"><CPFCNPJRemetente><CNPJ>11222333000181</CNPJ>"
       "</CPFCNPJRemetente><transacao>false</transacao></Cabecalho><Detalhe xmlns=\"\"><ChaveNFe>"
       "<InscricaoPrestador>12345</InscricaoPrestador><NumeroNFe>99</NumeroNFe></ChaveNFe>"
       "<AssinaturaCancelamento>QUJD</AssinaturaCancelamento></Detalhe>"},
      {"EL", [](TNFSeG& g) { Provedor(g, proEL); },
       "<identificacaoPrestador>11222333000181</identificacaoPrestador><numeroNfse>99"
       "</numeroNfse>"},
      {"CONAM",
       [](TNFSeG& g) {
         // UserWeb and SenhaWeb land in CodigoUsuario and CodigoContribuinte, and SerieNFSe and
         // SerieRps fill separate elements; raw value 1005000 prints as 100.5.
         Provedor(g, proCONAM);
         g.UserWeb = "usuario";
         g.SenhaWeb = "senha";
         g.SerieNFSe = "E";
         g.ValorNota = Currency::FromRaw(1005000);
       },
       "<Sdt_cancelanfe xmlns=\"NFe\"><Login><CodigoUsuario>usuario</CodigoUsuario>"
       "<CodigoContribuinte>senha</CodigoContribuinte></Login><Nota><SerieNota>E</SerieNota>"
       "<NumeroNota>99</NumeroNota><SerieRPS>A</SerieRPS><NumeroRps>10</NumeroRps><ValorNota>"
       "100.5</ValorNota><MotivoCancelamento>Erro</MotivoCancelamento><PodeCancelarGuia>S"
       "</PodeCancelarGuia></Nota></Sdt_cancelanfe>"},
      {"IPM: conteudo padrao sem envoltorio", [](TNFSeG& g) { Provedor(g, proIPM); },
       kIdentificacao100},
      {"NFSeBrasil: numero do RPS envolvido", [](TNFSeG& g) { Provedor(g, proNFSeBrasil); },
       "<Pedido><InfPedidoCancelamento Id=\"C1\">10</InfPedidoCancelamento></Pedido>"},
      {"IssCuritiba", [](TNFSeG& g) { Provedor(g, proIssCuritiba); },
       "<Pedido><InfPedidoCancelamento><IdentificacaoNfse><Cnpj>11222333000181</Cnpj>"
       "<InscricaoMunicipal>12345</InscricaoMunicipal><Numero>99</Numero></IdentificacaoNfse>"
       "</InfPedidoCancelamento></Pedido>"},
      {"eGoverneISS",
       [](TNFSeG& g) {
         // Transacao true is what appears as the Homologacao text in this body.
         Provedor(g, proEgoverneISS);
         g.Transacao = true;
       },
       "<rgm:ChaveAutenticacao>chave</rgm:ChaveAutenticacao><rgm:Homologacao>true"
       "</rgm:Homologacao><rgm:NumeroNota>99</rgm:NumeroNota>",
       {"rgm"}},
      {"Equiplano",
       [](TNFSeG& g) {
         // With this municipality code the Equiplano goldens expect idEntidade 23.
         Provedor(g, proEquiplano);
         g.CodMunicipio = 4102307;
       },
       "<prestador><nrInscricaoMunicipal>12345</nrInscricaoMunicipal><cnpj>11222333000181"
       "</cnpj><idEntidade>23</idEntidade></prestador><nrNfse>99</nrNfse><dsMotivoCancelamento>"
       "Erro</dsMotivoCancelamento>"},
      {"Giap", [](TNFSeG& g) { Provedor(g, proGiap); },
       "<cancelaNota><numeroNota>99</numeroNota><codigoMotivo>1</codigoMotivo></cancelaNota>"},
  };
}

// Each CasosCancelamento entry must match Gera_DadosMsgCancelarNFSe exactly.
TEST(GeradorCancelamento, GoldenBodies) {
  VerificarCorpos(&TNFSeG::Gera_DadosMsgCancelarNFSe, CasosCancelamento());
}

// Substitution must return the cancellation body, so the same table is checked against the
// substitution generator.
TEST(GeradorCancelamento, SubstitutionIsTheCancellationBody) {
  VerificarCorpos(&TNFSeG::Gera_DadosMsgSubstituirNFSe, CasosCancelamento());
  // proSiam is not in kSemSubstituicao, yet its substitution body is empty because it has no
  // cancellation body.
  for (TnfseProvedor p : {proNenhum, proSiam}) {
    TNFSeG g;
    PreencherPadrao(g, p);
    // Casting the enum to int labels the failing provider in the assertion output.
    EXPECT_EQ(g.Gera_DadosMsgSubstituirNFSe(), "") << static_cast<int>(p);
    EXPECT_EQ(g.Gera_DadosMsgCancelarNFSe(), "") << static_cast<int>(p);
  }
}

TEST(GeradorCancelamento, SmarapdWritesTheReasonAndTodayExactly) {
  // RelogioFixo pins the clock so datacancelamento is deterministic; at 23:59 any shift into the
  // next day would show as 06/03/2019 and fail.
  RelogioFixo relogio(TDateTime::EncodeDateTime(2019, 3, 5, 23, 59, 0));
  TNFSeG g;
  PreencherPadrao(g, proSMARAPD);
  g.NumeroNFSe = "99";
  // A reason with &, < and > must be escaped in the raw body yet read back unchanged.
  g.MotivoCanc = "Erro & <cia>";
  const std::string corpo = g.Gera_DadosMsgCancelarNFSe();
  EXPECT_EQ(corpo,
            "<nfd><inscricaomunicipalemissor>12345</inscricaomunicipalemissor><numeronf>99"
            "</numeronf><motivocancelamento>Erro &amp; &lt;cia&gt;</motivocancelamento>"
            "<datacancelamento>05/03/2019</datacancelamento></nfd>");
  // An empty ErroNoCorpo result means the body parses, and TextoDoElemento then returns the
  // unescaped element text.
  EXPECT_EQ(ErroNoCorpo(corpo), "");
  EXPECT_EQ(TextoDoElemento(corpo, "motivocancelamento"), "Erro & <cia>");

  // Giap gets the same round-trip check with angle brackets in the invoice number.
  TNFSeG giap;
  PreencherPadrao(giap, proGiap);
  giap.NumeroNFSe = "<x>";
  const std::string cancela = giap.Gera_DadosMsgCancelarNFSe();
  EXPECT_EQ(ErroNoCorpo(cancela), "");
  EXPECT_EQ(TextoDoElemento(cancela, "numeroNota"), "<x>");
}

// The expected body keeps the leading zero of "0123" and "012345", with each value sent as an
// xsd:string element.
TEST(GeradorCancelamento, WebFiscoPasswordIsSentAsWritten) {
  TNFSeG g;
  PreencherPadrao(g, proWebFisco);
  g.UserWeb = "0123";
  g.SenhaWeb = "012345";
  // SetCNPJPrefeitura fills prf, while usr carries the same CNPJ other bodies write for the
  // prestador.
  g.SetCNPJPrefeitura("99888777000166");
  g.NumeroNFSe = "99";
  g.CodigoCanc = "1";
  g.MotivoCanc = "Erro";
  const std::string esperado =
      "<usuario xsi:type=\"xsd:string\">0123</usuario><pass xsi:type=\"xsd:string\">012345"
      "</pass><prf xsi:type=\"xsd:string\">99888777000166</prf><usr xsi:type=\"xsd:string\">"
      "11222333000181</usr><ctr xsi:type=\"xsd:string\">99</ctr><tipo xsi:type=\"xsd:string\">1"
      "</tipo><obs xsi:type=\"xsd:string\">Erro</obs>";
  EXPECT_EQ(g.Gera_DadosMsgCancelarNFSe(), esperado);
  // The golden uses the xsi prefix without declaring it, so the prefix is passed in when checking
  // that the expected string is well formed.
  EXPECT_EQ(ErroNoCorpo(esperado, {"xsi"}), "");
  // Building this body must not raise any alert.
  EXPECT_FALSE(g.PossuiAlertas());
}

// Raw currency has four decimal places: 1005000 is 100.5, 1250 is 0.125, FromInt(100) is 100 and a
// default Currency is 0. The text keeps no trailing zeros or bare decimal point.
TEST(GeradorCancelamento, ConamInvoiceValue) {
  struct Caso {
    Currency valor;
    std::string texto;
  };
  const Caso casos[] = {{Currency::FromRaw(1005000), "100.5"},
                        {Currency::FromInt(100), "100"},
                        {Currency::FromRaw(1250), "0.125"},
                        {Currency(), "0"}};
  for (const Caso& caso : casos) {
    TNFSeG g;
    PreencherPadrao(g, proCONAM);
    g.ValorNota = caso.valor;
    // Only the ValorNota element is searched for, so the rest of the body does not affect this
    // test.
    EXPECT_NE(g.Gera_DadosMsgCancelarNFSe().find("<ValorNota>" + caso.texto + "</ValorNota>"),
              std::string::npos)
        << caso.texto;
  }
}

// Providers without a variant return kNotas, the RPS content unchanged. GINFES and EL return
// empty, and the others prepend a header or wrap the RPS in a lote.
TEST(GeradorCancelamento, DirectGeneration) {
  VerificarCorpos(
      &TNFSeG::Gera_DadosMsgGerarNFSe,
      {
          {"provedor sem variante: o RPS inalterado",
           [](TNFSeG& g) { Provedor(g, proDigifred, ve200); }, kNotas},
          {"GINFES sem geracao", [](TNFSeG& g) { Provedor(g, proGINFES); }, ""},
          {"EL sem corpo", [](TNFSeG& g) { Provedor(g, proEL); }, ""},
          {"Agili",
           [](TNFSeG& g) {
             Provedor(g, proAgili);
             // Agili places the city hall CNPJ in UnidadeGestora ahead of the RPS content.
             g.SetCNPJPrefeitura("99888777000166");
           },
           "<UnidadeGestora>99888777000166</UnidadeGestora>" + std::string(kNotas)},
          {"WebISS: lote",
           [](TNFSeG& g) {
             Provedor(g, proWebISS);
             // This case clears VersaoDados and expects LoteRps without a versao attribute. Its Id
             // joins "Lote", the CNPJ, the municipal registration and lot number 57.
             g.VersaoDados = "";
           },
           "<LoteRps Id=\"Lote1122233300018112345"
           "57\"><NumeroLote>57</NumeroLote><Cnpj>"
           "11222333000181</Cnpj><InscricaoMunicipal>12345</InscricaoMunicipal><QuantidadeRps>2"
           "</QuantidadeRps><ListaRps><Rps>1</Rps><Rps>2</Rps></ListaRps></LoteRps>"},
          {"BHISS: lote com versao", [](TNFSeG& g) { Provedor(g, proBHISS); },
           "<LoteRps Id=\"57\" versao=\"2.01\"><NumeroLote>57</NumeroLote><Cnpj>11222333000181"
           "</Cnpj><InscricaoMunicipal>12345</InscricaoMunicipal><QuantidadeRps>2"
           "</QuantidadeRps><ListaRps><Rps>1</Rps><Rps>2</Rps></ListaRps></LoteRps>"},
          {"SP: cabecalho sem transacao",
           [](TNFSeG& g) {
             // The case is labelled SP but uses proNotaBlu, whose Cabecalho matches the SP one.
             // For generation that header has no transacao element, unlike the SP cancellation
             // header.
             Provedor(g, proNotaBlu);
             g.VersaoDados = "1";
           },
           "<Cabecalho Versao=\"1\" xmlns=\"\"><CPFCNPJRemetente><CNPJ>11222333000181</CNPJ>"
           "</CPFCNPJRemetente></Cabecalho>" +
               std::string(kNotas)},
          {"Sigep: credenciais",
           [](TNFSeG& g) {
             // UserWeb, SenhaWeb and ChaveAcessoPrefeitura go in a credenciais block ahead of the
             // RPS content.
             Provedor(g, proSigep, ve200);
             g.UserWeb = "usr";
             g.SenhaWeb = "123";
             g.ChaveAcessoPrefeitura = "X";
           },
           "<credenciais><usuario>usr</usuario><senha>123</senha><chavePrivada>X</chavePrivada>"
           "</credenciais>" +
               std::string(kNotas)},
      });
}

// Both prefix slots get "el:" so every element of the session bodies carries it; SenhaWeb feeds
// the open body and HashIdent the close body.
TEST(GeradorCancelamento, SessionsOnlyForEL) {
  const auto preparar = [](TNFSeG& g) {
    Provedor(g, proEL);
    g.Prefixo3 = "el:";
    g.Prefixo4 = "el:";
    g.SenhaWeb = "segredo";
    g.HashIdent = "abc123";
  };
  VerificarCorpos(&TNFSeG::Gera_DadosMsgAbrirSessao,
                  {{"abrir EL",
                    preparar,
                    "<el:autenticarContribuinte><el:identificacaoPrestador>11222333000181"
                    "</el:identificacaoPrestador><el:senha>segredo</el:senha>"
                    "</el:autenticarContribuinte>",
                    {"el"}}});
  VerificarCorpos(&TNFSeG::Gera_DadosMsgFecharSessao,
                  {{"fechar EL",
                    preparar,
                    "<el:finalizarSessao><el:hashIdentificador>abc123</el:hashIdentificador>"
                    "</el:finalizarSessao>",
                    {"el"}}});
  // HashIdent is set so an empty result cannot come from a missing hash; proELv2 shows the session
  // bodies belong to EL alone.
  for (TnfseProvedor p : {proNenhum, proGINFES, proELv2, proSP}) {
    TNFSeG g;
    PreencherPadrao(g, p);
    g.HashIdent = "abc123";
    EXPECT_EQ(g.Gera_DadosMsgAbrirSessao(), "") << static_cast<int>(p);
    EXPECT_EQ(g.Gera_DadosMsgFecharSessao(), "") << static_cast<int>(p);
  }
}

// DiferencaDoConjunto returns an empty string when the constant and the list agree, so moving a
// provider between variants means updating both.
TEST(GeradorCancelamento, ProviderSetsOfTheseBodies) {
  using namespace provedores_g;
  EXPECT_EQ(DiferencaDoConjunto(kDocumentoAgrupadoCancelamento, {pro4R, proActcon}), "");
  EXPECT_EQ(DiferencaDoConjunto(kCancComMotivo, {proPublica, ProTecnos, proFriburgo}), "");
  EXPECT_EQ(DiferencaDoConjunto(kCancPedidoComNameSpace, {proRecife, proSimplISS, proRJ}), "");
  EXPECT_EQ(
      DiferencaDoConjunto(kCancSemEnvoltorio,
                          {proGINFES, proIssDSF, proEquiplano, proEL, proEgoverneISS, proInfisc,
                           proCONAM, proGoverna, proSP, proInfiscv11, proCTA, proNotaBlu,
                           proSMARAPD, proIPM, proGiap, proAssessorPublico, proWebFisco}),
      "");
  // Siam appears here but not in kSemSubstituicao, matching the substitution test where it still
  // yields an empty body.
  EXPECT_EQ(DiferencaDoConjunto(kSemCancelamento, {proNenhum, proABRASFv1, proABRASFv2, proSiam}),
            "");
  EXPECT_EQ(DiferencaDoConjunto(kSemSubstituicao, {proNenhum}), "");
  EXPECT_EQ(DiferencaDoConjunto(kGerarComLote, {proWebISS, proBHISS}), "");
  EXPECT_EQ(DiferencaDoConjunto(kGerarSemCorpo,
                                {proIssDSF, proEquiplano, proEL, proInfisc, proInfiscv11}),
            "");
  // GINFES is listed here and EL is not, while EL sits in kGerarSemCorpo; DirectGeneration expects
  // an empty body from both.
  EXPECT_EQ(DiferencaDoConjunto(
                kSemGerar, {proNenhum,    proTiplan,      proISSNET,     proGINFES,    proIssDSF,
                            proProdemge,  proAbaco,       proBetha,      proEquiplano, proISSIntel,
                            proGovBR,     proSimplISS,    proThema,      proRJ,        proBetim,
                            proFISSLEX,   proIssCuritiba, proNatal,      proSpeedGov,  proPronim,
                            proActcon,    proInfisc,      proSalvador,   proDBSeller,  proLexsom,
                            proABRASFv1,  proABRASFv2,    proNFSeBrasil, proTinus,     proSiam,
                            proInfiscv11, proDSFSJC}),
            "");
}

}  // namespace
}  // namespace vorn::teste
