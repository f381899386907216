#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gerador_teste.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/pnfs_nfse_g_provedores.h"
#include "platform/base/currency.h"
#include "platform/base/datetime.h"
#include "tests/nfse/writers/golden_rps.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;
using enum TVersaoNFSe;

// Two RPS entries, matching the QuantidadeRps of 2 that the expected bodies carry; several golden
// strings splice this in whole, while prefixed cases spell the list out with the prefixed ListaRps
// tags.
const std::string kLista = "<ListaRps><Rps>1</Rps><Rps>2</Rps></ListaRps>";

// Sets provider and layout version together; most providers in the golden table use the ve100
// default and only the cases that need the 2.x layout pass ve200.
void Provedor(TNFSeG& g, TnfseProvedor p, TVersaoNFSe v = ve100) {
  g.Provedor = p;
  g.VersaoNFSe = v;
}

// March 2019, first to last day; the expected bodies show it as 2019-03-01/2019-03-31, or
// 01/03/2019 and 31/03/2019 for CONAM.
void Periodo(TNFSeG& g) {
  g.DataInicial = TDateTime::EncodeDate(2019, 3, 1);
  g.DataFinal = TDateTime::EncodeDate(2019, 3, 31);
}

// Shared CONAM setup, reused by the golden table and by the password and taxation-code tests so
// their bodies differ only in the field each test changes.
void DadosCONAM(TNFSeG& g) {
  Provedor(g, proCONAM);
  Periodo(g);
  g.UserWeb = "usuario";
  // Holds markup characters so the golden body proves they are escaped, here as a&amp;b&lt;c.
  g.SenhaWeb = "a&b<c";
  g.Notas = "<Reg20Item>1</Reg20Item>";
  // Raw currency carries four implied decimals: 15005000 renders as 1500,50 and 300100 as 30,01 in
  // CONAM's comma format.
  g.ValorTotalServicos = Currency::FromRaw(15005000);
  g.ValorIss = Currency::FromRaw(300100);
}

// Built fresh on each call, so the golden test and the locale test each run the same cases against
// new lambdas.
std::vector<CasoCorpo> CasosLote() {
  return {
      {"abrasf ve100 sem prefixos", [](TNFSeG& g) { Provedor(g, proDigifred); },
       "<LoteRps Id=\"57\" versao=\"2.01\"><NumeroLote>57</NumeroLote><Cnpj>11222333000181</Cnpj>"
       "<InscricaoMunicipal>12345</InscricaoMunicipal><QuantidadeRps>2</QuantidadeRps>" +
           kLista + "</LoteRps>"},
      {"abrasf ve200 com prefixos",
       [](TNFSeG& g) {
         // With ve200 the CNPJ is wrapped in CpfCnpj; Prefixo3 goes on the outer LoteRps only and
         // Prefixo4 on every inner element, while the spliced RPS stay unprefixed.
         Provedor(g, proDigifred, ve200);
         g.Prefixo3 = "nfse:";
         g.Prefixo4 = "tc:";
       },
       "<nfse:LoteRps Id=\"57\" versao=\"2.01\"><tc:NumeroLote>57</tc:NumeroLote><tc:CpfCnpj>"
       "<tc:Cnpj>11222333000181</tc:Cnpj></tc:CpfCnpj><tc:InscricaoMunicipal>12345"
       "</tc:InscricaoMunicipal><tc:QuantidadeRps>2</tc:QuantidadeRps><tc:ListaRps><Rps>1</Rps>"
       "<Rps>2</Rps></tc:ListaRps></nfse:LoteRps>",
       {"nfse", "tc"}},
      {"abrasf ve200 sem identificador nem versao",
       [](TNFSeG& g) {
         Provedor(g, proDigifred, ve200);
         // Emptying both removes the Id and versao attributes altogether rather than writing them
         // with empty values.
         g.Identificador = "";
         g.VersaoDados = "";
       },
       "<LoteRps><NumeroLote>57</NumeroLote><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj>"
       "<InscricaoMunicipal>12345</InscricaoMunicipal><QuantidadeRps>2</QuantidadeRps>" +
           kLista + "</LoteRps>"},
      {"SIAPNet: versao antes do identificador", [](TNFSeG& g) { Provedor(g, proSIAPNet, ve200); },
       "<LoteRps versao=\"2.01\" Id=\"lote57\"><NumeroLote>57</NumeroLote><CpfCnpj><Cnpj>"
       "11222333000181</Cnpj></CpfCnpj><InscricaoMunicipal>12345</InscricaoMunicipal>"
       "<QuantidadeRps>2</QuantidadeRps>" +
           kLista + "</LoteRps>"},
      {"Sigep: credenciais antes do lote",
       [](TNFSeG& g) {
         // Sigep writes a credenciais block before LoteRps, using Prefixo4 for it; the root
         // LoteRps stays unprefixed because Prefixo3 is not set here.
         Provedor(g, proSigep, ve200);
         g.Prefixo4 = "tc:";
         g.UserWeb = "usr";
         g.SenhaWeb = "12345";
         g.ChaveAcessoPrefeitura = "X";
       },
       "<tc:credenciais><tc:usuario>usr</tc:usuario><tc:senha>12345</tc:senha><tc:chavePrivada>X"
       "</tc:chavePrivada></tc:credenciais><LoteRps Id=\"57\" versao=\"2.01\"><tc:NumeroLote>57"
       "</tc:NumeroLote><tc:CpfCnpj><tc:Cnpj>11222333000181</tc:Cnpj></tc:CpfCnpj>"
       "<tc:InscricaoMunicipal>12345</tc:InscricaoMunicipal><tc:QuantidadeRps>2"
       "</tc:QuantidadeRps><tc:ListaRps><Rps>1</Rps><Rps>2</Rps></tc:ListaRps></LoteRps>",
       {"tc"}},
      {"ISSNET: documento agrupado em ve100",
       [](TNFSeG& g) {
         // ISSNET wraps the CNPJ in CpfCnpj even in ve100, and its root carries only Id, with no
         // versao attribute.
         Provedor(g, proISSNET);
         g.Prefixo4 = "tc:";
       },
       "<LoteRps Id=\"57\"><tc:NumeroLote>57</tc:NumeroLote><tc:CpfCnpj><tc:Cnpj>11222333000181"
       "</tc:Cnpj></tc:CpfCnpj><tc:InscricaoMunicipal>12345</tc:InscricaoMunicipal>"
       "<tc:QuantidadeRps>2</tc:QuantidadeRps><tc:ListaRps><Rps>1</Rps><Rps>2</Rps></tc:ListaRps>"
       "</LoteRps>",
       {"tc"}},
      {"Betha com IM",
       [](TNFSeG& g) {
         // Betha drops Prefixo3 from the root (the expected body starts with a bare LoteRps) while
         // Prefixo4 still marks the inner elements.
         Provedor(g, proBetha);
         g.Prefixo3 = "ns3:";
         g.Prefixo4 = "ns4:";
       },
       "<LoteRps Id=\"57\"><ns4:NumeroLote>57</ns4:NumeroLote><ns4:Cnpj>11222333000181</ns4:Cnpj>"
       "<ns4:InscricaoMunicipal>12345</ns4:InscricaoMunicipal><ns4:QuantidadeRps>2"
       "</ns4:QuantidadeRps><ns4:ListaRps><Rps>1</Rps><Rps>2</Rps></ns4:ListaRps></LoteRps>",
       {"ns4"}},
      {"Betha sem IM",
       [](TNFSeG& g) {
         Provedor(g, proBetha);
         g.Prefixo3 = "ns3:";
         g.Prefixo4 = "ns4:";
         // An empty IM removes the InscricaoMunicipal element instead of writing it empty.
         g.IM = "";
       },
       "<LoteRps Id=\"57\"><ns4:NumeroLote>57</ns4:NumeroLote><ns4:Cnpj>11222333000181</ns4:Cnpj>"
       "<ns4:QuantidadeRps>2</ns4:QuantidadeRps><ns4:ListaRps><Rps>1</Rps><Rps>2</Rps>"
       "</ns4:ListaRps></LoteRps>",
       {"ns4"}},
      {"EL",
       [](TNFSeG& g) {
         Provedor(g, proEL);
         // NameSpaceDad is written as given right after the tag name, which is why the expected
         // root has two spaces; the Id element shows the RPS number's digits followed by the
         // series, zero-padded to 15.
         g.NumeroRps = "A12";
         g.SerieRps = "1";
         g.NameSpaceDad = " xmlns=\"urn:el\"";
       },
       "<LoteRps  xmlns=\"urn:el\"><Id>000000000000121</Id><NumeroLote>57</NumeroLote>"
       "<QuantidadeRps>2</QuantidadeRps><IdentificacaoPrestador><CpfCnpj>11222333000181</CpfCnpj>"
       "<IndicacaoCpfCnpj>2</IndicacaoCpfCnpj><InscricaoMunicipal>12345</InscricaoMunicipal>"
       "</IdentificacaoPrestador>" +
           kLista + "</LoteRps>"},
      {"Equiplano",
       [](TNFSeG& g) {
         Provedor(g, proEquiplano);
         // Equiplano's idEntidade comes from the municipality code; 4104501 maps to 50 in the
         // EquiplanoEntities table.
         g.CodMunicipio = 4104501;
         g.VersaoXML = "1";
       },
       "<lote><nrLote>57</nrLote><qtRps>2</qtRps><nrVersaoXml>1</nrVersaoXml><prestador><nrCnpj>"
       "11222333000181</nrCnpj><nrInscricaoMunicipal>12345</nrInscricaoMunicipal>"
       "<isOptanteSimplesNacional>2</isOptanteSimplesNacional><idEntidade>50</idEntidade>"
       "</prestador><listaRps><Rps>1</Rps><Rps>2</Rps></listaRps></lote>"},
      {"IssDSF: codigo SIAFI",
       [](TNFSeG& g) {
         Provedor(g, proIssDSF);
         Periodo(g);
         g.VersaoXML = "1";
         // Transacao true is written as the literal true, and 15005000 raw units come out as
         // 1500.50 with a dot; deductions that were never set come out as 0.00.
         g.Transacao = true;
         g.ValorTotalServicos = Currency::FromRaw(15005000);
       },
       "<Cabecalho><CodCidade>6291</CodCidade><CPFCNPJRemetente>11222333000181</CPFCNPJRemetente>"
       "<RazaoSocialRemetente>Empresa</RazaoSocialRemetente><transacao>true</transacao>"
       "<dtInicio>2019-03-01</dtInicio><dtFim>2019-03-31</dtFim><QtdRPS>2</QtdRPS>"
       "<ValorTotalServicos>1500.50</ValorTotalServicos><ValorTotalDeducoes>0.00"
       "</ValorTotalDeducoes><Versao>1</Versao><MetodoEnvio>WS</MetodoEnvio></Cabecalho>"
       "<Lote Id=\"lote57\"><Rps>1</Rps><Rps>2</Rps></Lote>"},
      {"CTA: token e codigo SIAFI",
       [](TNFSeG& g) {
         Provedor(g, proCTA);
         Periodo(g);
         g.VersaoXML = "1";
         // Unlike IssDSF, CTA starts the header with TokenEnvio and its Lote Id is the bare lot
         // number 57 rather than lote57.
         g.ChaveAcessoPrefeitura = "0123456789abcdef0123456789abcdef";
         g.CodMunicipio = 4205407;
       },
       "<Cabecalho><TokenEnvio>0123456789abcdef0123456789abcdef</TokenEnvio><CodCidade>8105"
       "</CodCidade><CPFCNPJRemetente>11222333000181</CPFCNPJRemetente><RazaoSocialRemetente>"
       "Empresa</RazaoSocialRemetente><transacao>false</transacao><dtInicio>2019-03-01</dtInicio>"
       "<dtFim>2019-03-31</dtFim><QtdRPS>2</QtdRPS><ValorTotalServicos>0.00</ValorTotalServicos>"
       "<ValorTotalDeducoes>0.00</ValorTotalDeducoes><Versao>1</Versao><MetodoEnvio>WS"
       "</MetodoEnvio></Cabecalho><Lote Id=\"57\"><Rps>1</Rps><Rps>2</Rps></Lote>"},
      {"SP: decimais suprimidos",
       [](TNFSeG& g) {
         Provedor(g, proSP);
         Periodo(g);
         g.VersaoDados = "1";
         // SP suppresses decimals in its header: a whole 1500 is written without a fraction, while
         // 125000 raw still shows as 12.50.
         g.ValorTotalServicos = Currency::FromInt(1500);
         g.ValorTotalDeducoes = Currency::FromRaw(125000);
       },
       "<Cabecalho Versao=\"1\" xmlns=\"\"><CPFCNPJRemetente><CNPJ>11222333000181</CNPJ>"
       "</CPFCNPJRemetente><transacao>false</transacao><dtInicio>2019-03-01</dtInicio><dtFim>"
       "2019-03-31</dtFim><QtdRPS>2</QtdRPS><ValorTotalServicos>1500</ValorTotalServicos>"
       "<ValorTotalDeducoes>12.50</ValorTotalDeducoes></Cabecalho><Rps>1</Rps><Rps>2</Rps>"},
      {"CONAM: virgula e TipoTrib", DadosCONAM,
       "<Sdt_processarpsin xmlns=\"NFe\"><Login><CodigoUsuario>usuario</CodigoUsuario>"
       "<CodigoContribuinte>a&amp;b&lt;c</CodigoContribuinte></Login><SDTRPS><Ano>2019</Ano>"
       "<Mes>03</Mes><CPFCNPJ>11222333000181</CPFCNPJ><DTIni>01/03/2019</DTIni><DTFin>31/03/2019"
       "</DTFin><TipoTrib>1</TipoTrib><Versao>2.00</Versao><Reg20><Reg20Item>1</Reg20Item>"
       "</Reg20><Reg90><QtdRegNormal>2</QtdRegNormal><ValorNFS>1500,50</ValorNFS><ValorISS>30,01"
       "</ValorISS><ValorDed>0,00</ValorDed><ValorIssRetTom>0,00</ValorIssRetTom><ValorTributos>"
       "0,00</ValorTributos><QtdReg30>0</QtdReg30></Reg90></SDTRPS></Sdt_processarpsin>"},
      {"Governa 3104007: prefixos trocados",
       [](TNFSeG& g) {
         Provedor(g, proGoverna);
         // Only for this municipality the prefixes swap roles (Prefixo4 on the root, Prefixo3
         // inside) and VrsArq is 4; another municipality gets VrsArq 1, as ProviderEdgeCases
         // checks.
         g.CodMunicipio = 3104007;
         g.Prefixo3 = "a:";
         g.Prefixo4 = "b:";
         g.ChaveAcessoPrefeitura = "123456789012345678901234567890";
       },
       "<b:LoteRps><a:CodCadBic>12345</a:CodCadBic><a:VrsArq>4</a:VrsArq><a:ChvAcs>"
       "123456789012345678901234567890</a:ChvAcs><Rps>1</Rps><Rps>2</Rps></b:LoteRps>",
       {"a", "b"}},
      {"Agili v1",
       [](TNFSeG& g) {
         Provedor(g, proAgili);
         // The formatted CNPJ is reduced to its digits in UnidadeGestora, which precedes the lot,
         // and Versao 1.00 follows it.
         g.SetCNPJPrefeitura("99.888.777/0001-66");
         g.ChaveAcessoPrefeitura = "chave";
       },
       "<UnidadeGestora>99888777000166</UnidadeGestora><LoteRps><NumeroLote>57</NumeroLote>"
       "<IdentificacaoPrestador><ChaveDigital>chave</ChaveDigital><CpfCnpj><Cnpj>11222333000181"
       "</Cnpj></CpfCnpj><InscricaoMunicipal>12345</InscricaoMunicipal></IdentificacaoPrestador>"
       "<QuantidadeRps>2</QuantidadeRps>" +
           kLista + "</LoteRps><Versao>1.00</Versao>"},
      {"Agili v2",
       [](TNFSeG& g) {
         Provedor(g, proAgiliv2, ve200);
         // Agili v2 keeps Prefixo3 on the root, unlike Betha, and writes no versao or Id
         // attribute.
         g.Prefixo3 = "p3:";
         g.Prefixo4 = "p4:";
       },
       "<p3:LoteRps><p4:NumeroLote>57</p4:NumeroLote><p4:CpfCnpj><p4:Cnpj>11222333000181"
       "</p4:Cnpj></p4:CpfCnpj><p4:InscricaoMunicipal>12345</p4:InscricaoMunicipal>"
       "<p4:QuantidadeRps>2</p4:QuantidadeRps><p4:ListaRps><Rps>1</Rps><Rps>2</Rps></p4:ListaRps>"
       "</p3:LoteRps>",
       {"p3", "p4"}},
      {"NFSeBrasil", [](TNFSeG& g) { Provedor(g, proNFSeBrasil); },
       "<LoteRps codMunicipio=\"3509502\" versao=\"2.01\" Id=\"57\"><NumeroLote>57</NumeroLote>"
       "<Cnpj>11222333000181</Cnpj><InscricaoMunicipal>12345</InscricaoMunicipal><QuantidadeRps>"
       "2</QuantidadeRps>" +
           kLista + "</LoteRps>"},
      {"Giss: Prestador", [](TNFSeG& g) { Provedor(g, proGiss, ve200); },
       "<LoteRps Id=\"lote57\" versao=\"2.01\"><NumeroLote>57</NumeroLote><Prestador><CpfCnpj>"
       "<Cnpj>11222333000181</Cnpj></CpfCnpj><InscricaoMunicipal>12345</InscricaoMunicipal>"
       "</Prestador><QuantidadeRps>2</QuantidadeRps>" +
           kLista + "</LoteRps>"},
      {"ISSJoinville", [](TNFSeG& g) { Provedor(g, proISSJoinville, ve200); },
       "<LoteRps versao=\"2.01\" Id=\"57\"><NumeroLote>57</NumeroLote><Prestador><CpfCnpj><Cnpj>"
       "11222333000181</Cnpj></CpfCnpj></Prestador><QuantidadeRps>2</QuantidadeRps>" +
           kLista + "</LoteRps>"},
      {"SMARAPD: somente as notas", [](TNFSeG& g) { Provedor(g, proSMARAPD); }, kNotas},
      {"AssessorPublico: notas como texto",
       [](TNFSeG& g) {
         // The RPS list is escaped into the Webxml text, so the angle brackets travel as &lt; and
         // &gt; inside one element.
         Provedor(g, proAssessorPublico);
         g.UserWeb = "u";
         g.SenhaWeb = "s";
       },
       "<Nfse.Execute xmlns=\"nfse\"><Operacao>1</Operacao><Usuario>u</Usuario><Senha>s</Senha>"
       "<Webxml>&lt;Rps&gt;1&lt;/Rps&gt;&lt;Rps&gt;2&lt;/Rps&gt;</Webxml></Nfse.Execute>",
       {},
       true},
  };
}

// Runs every golden case against the lot generator; each case prepares its own object, so no state
// carries between cases.
TEST(GeradorLote, GoldenBodies) { VerificarCorpos(&TNFSeG::Gera_DadosMsgEnviarLote, CasosLote()); }

TEST(GeradorLote, InfiscTransmissionTimeHasMinutes) {
  // Pins the clock so dhTrans is predictable; the expected value keeps minutes (07) distinct from
  // seconds (09) in the format yyyy-mm-dd hh:mm:ss.
  RelogioFixo relogio(TDateTime::EncodeDateTime(2019, 3, 5, 14, 7, 9));
  VerificarCorpos(&TNFSeG::Gera_DadosMsgEnviarLote,
                  {{"Infisc", [](TNFSeG& g) { Provedor(g, proInfisc); },
                    "<envioLote versao=\"1.0\"><CNPJ>11222333000181</CNPJ><dhTrans>"
                    "2019-03-05 14:07:09</dhTrans><Rps>1</Rps><Rps>2</Rps></envioLote>"}});
}

TEST(GeradorLote, BodiesUnchangedUnderACommaDecimalLocale) {
  // The same golden bodies must come out when the process locale uses a comma decimal separator;
  // without a pt_BR locale the test is skipped, and no locale is then left to restore.
  if (!AtivarLocaleComVirgula()) GTEST_SKIP() << "no pt_BR locale could be built";
  VerificarCorpos(&TNFSeG::Gera_DadosMsgEnviarLote, CasosLote());
  DesativarLocaleComVirgula();
}

TEST(GeradorLote, SpSuppressesDecimalsOnlyWhileItsBodyIsWritten) {
  // SP turns decimal suppression on only while its body is written; the flag must be back off
  // afterwards, or later bodies built with this generator would lose their decimals.
  TNFSeG g;
  PreencherPadrao(g, proSP);
  g.Gera_DadosMsgEnviarLote();
  EXPECT_FALSE(g.Gerador.Opcoes.SuprimirDecimais);
}

TEST(GeradorLote, ConamPasswordTravelsExactly) {
  struct Caso {
    std::string nome;
    std::string senha;
  };
  // One password mixes every XML markup character, the other accents and doubled blanks, to show
  // that escaping and whitespace survive a round trip.
  const Caso casos[] = {
      {"caracteres de marcacao", "a&b<c>\"d'"},
      {"acentos e brancos duplos", "sénha  com  brancos"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFSeG g;
    PreencherPadrao(g, proNenhum);
    DadosCONAM(g);
    g.SenhaWeb = caso.senha;
    const std::string corpo = g.Gera_DadosMsgEnviarLote();
    // An empty error string means the body parsed as XML; the parsed text must then equal the
    // password byte for byte.
    EXPECT_EQ(ErroNoCorpo(corpo), "");
    EXPECT_EQ(TextoDoElemento(corpo, "CodigoContribuinte"), caso.senha);
    // Confirms the Notas fragment is still parsed as markup rather than escaped along with the
    // password.
    EXPECT_EQ(TextoDoElemento(corpo, "Reg20Item"), "1");
  }
}

TEST(GeradorLote, ConamTaxationCode) {
  struct Caso {
    std::string nome;
    TnfseSimNao optante;
    TnfseExigibilidadeISS exigibilidade;
    std::string trecho;
  };
  using enum TnfseExigibilidadeISS;
  // Non-optants map exigibility to TipoTrib 1, 2, 3 or 5; ISS fixo writes no TipoTrib at all, so
  // DTFin runs straight into Versao; an optant gets 4 plus its adhesion date and rate, whatever
  // the exigibility.
  const Caso casos[] = {
      {"exigivel", TnfseSimNao::snNao, exiExigivel, "<TipoTrib>1</TipoTrib><Versao>"},
      {"nao incidencia", TnfseSimNao::snNao, exiNaoIncidencia, "<TipoTrib>2</TipoTrib><Versao>"},
      {"isencao", TnfseSimNao::snNao, exiIsencao, "<TipoTrib>2</TipoTrib><Versao>"},
      {"imunidade", TnfseSimNao::snNao, exiImunidade, "<TipoTrib>2</TipoTrib><Versao>"},
      {"suspensa judicial", TnfseSimNao::snNao, exiSuspensaDecisaoJudicial,
       "<TipoTrib>3</TipoTrib><Versao>"},
      {"suspensa administrativa", TnfseSimNao::snNao, exiSuspensaProcessoAdministrativo,
       "<TipoTrib>3</TipoTrib><Versao>"},
      {"exportacao", TnfseSimNao::snNao, exiExportacao, "<TipoTrib>5</TipoTrib><Versao>"},
      {"ISS fixo", TnfseSimNao::snNao, exiISSFixo, "</DTFin><Versao>"},
      {"optante", TnfseSimNao::snSim, exiISSFixo,
       "<TipoTrib>4</TipoTrib><DtAdeSN>02/01/2018</DtAdeSN><AlqIssSN_IP>2,50</AlqIssSN_IP>"
       "<Versao>"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFSeG g;
    PreencherPadrao(g, proNenhum);
    DadosCONAM(g);
    g.OptanteSimples = caso.optante;
    g.ExigibilidadeISS = caso.exigibilidade;
    g.DataOptanteSimples = TDateTime::EncodeDate(2018, 1, 2);
    // 25000 raw units appear as 2,50 in AlqIssSN_IP.
    g.AliquotaSN = Currency::FromRaw(25000);
    EXPECT_NE(g.Gera_DadosMsgEnviarLote().find(caso.trecho), std::string::npos);
  }
}

TEST(GeradorLote, ProviderEdgeCases) {
  struct Caso {
    std::string nome;
    std::function<void(TNFSeG&)> preparar;
    std::string trecho;
    bool alertas;
  };
  // Each case names a fragment the body must contain and whether generation leaves alerts; only
  // the Equiplano municipality outside the table raises one, writing an empty idEntidade.
  const Caso casos[] = {
      {"ISSNET com CPF",
       [](TNFSeG& g) {
         g.Provedor = proISSNET;
         // A formatted CPF is reduced to digits and written in a Cpf element inside CpfCnpj.
         g.SetCNPJ("123.456.789-09");
       },
       "<CpfCnpj><Cpf>12345678909</Cpf></CpfCnpj>", false},
      {"outro ve100 sem grupo", [](TNFSeG& g) { g.Provedor = proGINFES; },
       "</NumeroLote><Cnpj>11222333000181</Cnpj><InscricaoMunicipal>", false},
      {"Equiplano fora da tabela",
       [](TNFSeG& g) {
         g.Provedor = proEquiplano;
         g.VersaoXML = "1";
         g.CodMunicipio = 4106902;
       },
       "<idEntidade/></prestador>", true},
      {"Governa outro municipio",
       [](TNFSeG& g) {
         g.Provedor = proGoverna;
         g.ChaveAcessoPrefeitura = "123456789012345678901234567890";
       },
       "<VrsArq>1</VrsArq>", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFSeG g;
    PreencherPadrao(g, proNenhum);
    caso.preparar(g);
    EXPECT_NE(g.Gera_DadosMsgEnviarLote().find(caso.trecho), std::string::npos)
        << g.Gerador.ArquivoFormatoXML;
    EXPECT_EQ(g.PossuiAlertas(), caso.alertas);
  }
}

TEST(GeradorLote, SecretsStayOutOfAlerts) {
  TNFSeG g;
  // Sigep writes the user, password and key into the body; the two alerts it raises must not echo
  // the password or the key.
  PreencherPadrao(g, proSigep, ve200);
  g.UserWeb = "usr";
  g.SenhaWeb = "segredo99";
  g.ChaveAcessoPrefeitura = "chave-longa";
  const std::string corpo = g.Gera_DadosMsgEnviarLote();
  // No Prefixo4 is set here, so the senha element appears unprefixed.
  EXPECT_NE(corpo.find("<senha>segredo99</senha>"), std::string::npos);
  EXPECT_EQ(g.Gerador.ListaDeAlertas.Count(), 2);
  EXPECT_EQ(g.Gerador.ListaDeAlertas.Text().find("segredo99"), std::string::npos);
  EXPECT_EQ(g.Gerador.ListaDeAlertas.Text().find("chave-longa"), std::string::npos);
}

TEST(GeradorLote, BethaLosesItsOuterPrefixForGood) {
  // Both Betha providers clear Prefixo3 on the object itself, so the change persists after the
  // call; rfind with position 0 tests that the body starts with an unprefixed LoteRps.
  for (TnfseProvedor p : {proBetha, proBethav2}) {
    TNFSeG g;
    PreencherPadrao(g, p);
    g.Prefixo3 = "ns3:";
    g.Gera_DadosMsgEnviarLote();
    EXPECT_EQ(g.Prefixo3, "");
    EXPECT_EQ(g.Gerador.ArquivoFormatoXML.rfind("<LoteRps", 0), 0u);
  }
  // A provider outside that set keeps its Prefixo3 untouched.
  TNFSeG outro;
  PreencherPadrao(outro, proGINFES);
  outro.Prefixo3 = "ns3:";
  outro.Gera_DadosMsgEnviarLote();
  EXPECT_EQ(outro.Prefixo3, "ns3:");
}

TEST(GeradorLote, SynchronousBody) {
  struct Caso {
    std::string nome;
    TnfseProvedor provedor;
    bool vazio;
  };
  // The synchronous body is empty for providers without a synchronous lot, and identical to the
  // lot body for SP and Tecnos; among these four, only proNenhum has an empty lot body.
  const Caso casos[] = {
      {"nenhum", proNenhum, true},
      {"GINFES", proGINFES, true},
      {"SP igual ao lote", proSP, false},
      {"Tecnos igual ao lote", ProTecnos, false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFSeG lote;
    PreencherPadrao(lote, caso.provedor);
    TNFSeG sincrono;
    PreencherPadrao(sincrono, caso.provedor);
    const std::string corpo_lote = lote.Gera_DadosMsgEnviarLote();
    const std::string corpo = sincrono.Gera_DadosMsgEnviarSincrono();
    EXPECT_EQ(corpo, caso.vazio ? "" : corpo_lote);
    EXPECT_EQ(corpo_lote.empty(), caso.provedor == proNenhum);
  }
}

TEST(GeradorLote, VersionAttributeByProvider) {
  const std::initializer_list<TnfseProvedor> sem_versao = {
      proTiplan,        proISSNET,      proWebISS,   proGINFES,   proAbaco,  proBetha,
      proGovBR,         proRecife,      proSimplISS, proThema,    proRJ,     proFISSLEX,
      proGoiania,       proIssCuritiba, proNatal,    proSpeedGov, proPronim, proSystemPro,
      proSalvador,      proDBSeller,    proLexsom,   proTinus,    proSJP,    proAgiliv2,
      proMetropolisWeb, progeNFe};
  EXPECT_EQ(DiferencaDoConjunto(provedores_g::kSemAtributoVersao, sem_versao), "");
  EXPECT_EQ(DiferencaDoConjunto(provedores_g::kVersaoMaiuscula, {profintelISS, proSP, proNotaBlu}),
            "");
  // Walks every provider: with no VersaoDados no provider writes a version attribute; with 2.01
  // the default is lowercase versao, three providers capitalize it and the listed ones omit it.
  for (int i = 0; i < kEnumCount<TnfseProvedor>; ++i) {
    const auto p = static_cast<TnfseProvedor>(i);
    SCOPED_TRACE(i);
    TNFSeG g;
    g.Provedor = p;
    g.PrepararAtributos();
    EXPECT_EQ(g.FaVersao(), "");
    g.VersaoDados = "2.01";
    g.PrepararAtributos();
    std::string esperado = " versao=\"2.01\"";
    if (p == profintelISS || p == proSP || p == proNotaBlu) esperado = " Versao=\"2.01\"";
    for (TnfseProvedor s : sem_versao)
      if (s == p) esperado = "";
    EXPECT_EQ(g.FaVersao(), esperado);
  }
}

TEST(GeradorLote, IdentifierAttributes) {
  struct Caso {
    std::string nome;
    TnfseProvedor provedor;
    std::string identificador;
    std::string lote;
    std::string canc;
    std::string name_space;
  };
  // GovBR and Pronim omit the lot Id but keep the cancellation Id; an empty attribute name removes
  // both; the namespace is returned only for the providers in kComNameSpace, with an extra leading
  // space.
  const Caso casos[] = {
      {"GINFES", proGINFES, "Id", " Id=\"57\"", " Id=\"C1\"", ""},
      {"GovBR", proGovBR, "Id", "", " Id=\"C1\"", ""},
      {"Pronim", proPronim, "Id", "", " Id=\"C1\"", ""},
      {"sem nome de atributo", proGINFES, "", "", "", ""},
      {"SimplISS com namespace", proSimplISS, "Id", " Id=\"57\"", " Id=\"C1\"",
       "  xmlns=\"urn:s\""},
      {"SimplISSv2", proSimplISSv2, "Id", " Id=\"lote57\"", " Id=\"C1\"", "  xmlns=\"urn:s\""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFSeG g;
    PreencherPadrao(g, caso.provedor);
    g.Identificador = caso.identificador;
    g.IdCanc = "C1";
    g.NameSpaceDad = " xmlns=\"urn:s\"";
    g.PrepararAtributos();
    EXPECT_EQ(g.FaIdentificador(), caso.lote);
    EXPECT_EQ(g.FaIdentificadorCanc(), caso.canc);
    EXPECT_EQ(g.FaNameSpace(), caso.name_space);
  }
  EXPECT_EQ(DiferencaDoConjunto(provedores_g::kComNameSpace, {proSimplISS, proEL, proSimplISSv2}),
            "");
  EXPECT_EQ(DiferencaDoConjunto(provedores_g::kSemIdentificadorLote, {proGovBR, proPronim}), "");
}

TEST(GeradorLote, LotIdentifier) {
  RelogioFixo relogio(TDateTime::EncodeDateTime(2019, 7, 4, 9, 5, 3));
  struct Caso {
    std::string nome;
    TnfseProvedor provedor;
    std::function<void(TNFSeG&)> preparar;
    std::string esperado;
  };
  auto nada = [](TNFSeG&) {};
  // The expected ids are the provider-specific formats: WebISS joins Lote, CNPJ, IM and lot;
  // Tecnos joins 1, the clock's year, the CNPJ and the lot padded to 16 digits, falling back to 1
  // when the lot is not an integer; Siam adds the fixed date as ddmmyyyy and time as hhmmss.
  const Caso casos[] = {
      {"demais", proGINFES, nada, "57"},
      {"WebISS", proWebISS, nada,
       "Lote1122233300018112345"
       "57"},
      {"WebISSv2", proWebISSv2, nada,
       "Lote1122233300018112345"
       "57"},
      {"Abaco 1302603", proAbaco, [](TNFSeG& g) { g.CodMunicipio = 1302603; }, "L57"},
      {"Abaco outro municipio", proAbaco, nada, "57"},
      {"Saatri", proSaatri, nada, "Lote_57_11222333000181"},
      {"Tecnos lote 57", ProTecnos, nada,
       "1201911222333000181"
       "0000000000000057"},
      {"Tecnos lote nao inteiro", ProTecnos, [](TNFSeG& g) { g.NumeroLote = "5A"; },
       "1201911222333000181"
       "0000000000000001"},
      {"EL A12 serie 1", proEL,
       [](TNFSeG& g) {
         g.NumeroRps = "A12";
         g.SerieRps = "1";
       },
       "000000000000121"},
      {"EL longo", proEL,
       [](TNFSeG& g) {
         // A 17-digit number plus series keeps only the rightmost 15 digits: 12345678901234569
         // becomes 345678901234569.
         g.NumeroRps = "1234567890123456";
         g.SerieRps = "9";
       },
       "345678901234569"},
      {"Siam", proSiam, nada, "Lote_57_04072019_090503"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFSeG g;
    PreencherPadrao(g, caso.provedor);
    caso.preparar(g);
    g.PrepararAtributos();
    EXPECT_EQ(g.IdLote(), caso.esperado);
  }
  // These providers prefix the lot with lowercase lote, giving lote57 for the shared lot number.
  for (TnfseProvedor p : {proIssDSF, proActcon, proSalvador, proTinus, proBethav2, proSIAPNet,
                          proGiss, proRLZ, proSimplISSv2}) {
    TNFSeG g;
    PreencherPadrao(g, p);
    g.PrepararAtributos();
    EXPECT_EQ(g.IdLote(), "lote57") << static_cast<int>(p);
  }
  EXPECT_EQ(DiferencaDoConjunto(provedores_g::kIdLoteMinusculo,
                                {proIssDSF, proActcon, proSalvador, proTinus, proBethav2,
                                 proSIAPNet, proGiss, proRLZ, proSimplISSv2}),
            "");
  // Tecnos' id is 35 characters for lot 57.
  TNFSeG tecnos;
  // 1 + 4 year digits + 14 CNPJ digits + 16 padded lot digits = 35 characters.
  PreencherPadrao(tecnos, ProTecnos);
  tecnos.PrepararAtributos();
  EXPECT_EQ(tecnos.IdLote().size(), 35u);
}

TEST(GeradorLote, EquiplanoEntities) {
  struct Caso {
    int codigo;
    std::string id;
  };
  // The table maps municipality codes to entity ids; a code not in it, such as 4106902, and zero
  // both yield an empty string.
  const Caso casos[] = {{4102307, "23"},  {4104501, "50"}, {4104659, "141"}, {4107207, "68"},
                        {4107736, "140"}, {4108403, "35"}, {4109807, "332"}, {4113304, "53"},
                        {4119608, "104"}, {4120606, "28"}, {4122008, "19"},  {4123501, "54"},
                        {4125209, "163"}, {4126306, "61"}, {4127106, "260"}, {4127700, "136"},
                        {4106902, ""},    {0, ""}};
  for (const Caso& caso : casos)
    EXPECT_EQ(TNFSeG::IdEntidadeEquiplano(caso.codigo), caso.id) << caso.codigo;
}

// Pins each provider set so that adding or removing a provider fails here and prompts an update of
// the golden cases that depend on it.
TEST(GeradorLote, ProviderSetsOfTheLotBody) {
  using namespace provedores_g;
  EXPECT_EQ(DiferencaDoConjunto(kSemLote, {proNenhum}), "");
  EXPECT_EQ(DiferencaDoConjunto(kSemPrefixo3, {proBetha, proBethav2}), "");
  EXPECT_EQ(DiferencaDoConjunto(kIdLoteWebISS, {proWebISS, proWebISSv2}), "");
  EXPECT_EQ(DiferencaDoConjunto(kDocumentoAgrupado, {proISSNET, proActcon}), "");
  EXPECT_EQ(DiferencaDoConjunto(kVersaoAntesDoIdentificador, {proCoplan, proSIAPNet}), "");
  EXPECT_EQ(
      DiferencaDoConjunto(kLoteComPrestador, {proSmarAPDABRASF, proELv2, proGiss, proTcheInfov2}),
      "");
  EXPECT_EQ(DiferencaDoConjunto(kLoteSomenteNotas, {proSMARAPD, proIPM, proGiap}), "");
  EXPECT_EQ(DiferencaDoConjunto(kAgili, {proAgili, proAgiliv2}), "");
  EXPECT_EQ(DiferencaDoConjunto(kInfisc, {proInfisc, proInfiscv11}), "");
  EXPECT_EQ(DiferencaDoConjunto(kIssDSFCTA, {proIssDSF, proCTA}), "");
  EXPECT_EQ(DiferencaDoConjunto(kSPNotaBlu, {proSP, proNotaBlu}), "");
  EXPECT_EQ(DiferencaDoConjunto(
                kSemLoteSincrono,
                {proNenhum,   proTiplan,   proISSNET,      proWebISS,     proGINFES,    proProdemge,
                 proAbaco,    proBetha,    proEquiplano,   proISSIntel,   proGovBR,     proRecife,
                 proSimplISS, proThema,    proRJ,          proPublica,    profintelISS, proBetim,
                 proFISSLEX,  proGoiania,  proIssCuritiba, proBHISS,      proNatal,     proProdata,
                 proAgili,    proFreire,   proSpeedGov,    proPronim,     proSalvador,  proDBSeller,
                 proLexsom,   proABRASFv1, proABRASFv2,    proNFSeBrasil, proTinus}),
            "");
}

}  // namespace
}  // namespace vorn::teste
