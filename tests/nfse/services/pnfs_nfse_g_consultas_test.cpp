/*
 * Pins the XML bodies TNFSeG builds for four queries, provider by provider: lot situation, lot,
 * invoice by RPS and invoice by number. It also checks which providers produce no body for each
 * query. Golden tables go through VerificarCorpos with a generator method pointer. Other tests
 * call the generators directly after PreencherPadrao and inspect only part of the body. The
 * Provedor, Prefixos and Partes helpers layer the query inputs, so each case overrides only what
 * its provider reads, and the final test ties the provider set constants to the lists given here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gerador_teste.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/pnfs_nfse_g_provedores.h"
#include "platform/base/datetime.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;
using enum TVersaoNFSe;

// Prestador block for the ve100 layouts, with a bare Cnpj and no prefixes.
const std::string kPrestador100 =
    "<Prestador><Cnpj>11222333000181</Cnpj><InscricaoMunicipal>12345</InscricaoMunicipal>"
    "</Prestador>";
// ve200 Prestador block: Prefixo3 goes on the wrapper and Prefixo4 on the grouped CNPJ and the
// registration, as Prefixos sets them.
const std::string kPrestador200 =
    "<nfse:Prestador><tc:CpfCnpj><tc:Cnpj>11222333000181</tc:Cnpj></tc:CpfCnpj>"
    "<tc:InscricaoMunicipal>12345</tc:InscricaoMunicipal></nfse:Prestador>";
// Opening of the SP header, left unclosed so each case appends its own elements and the closing
// tag.
const std::string kCabecalhoSP =
    "<Cabecalho Versao=\"1\" xmlns=\"\"><CPFCNPJRemetente><CNPJ>11222333000181</CNPJ>"
    "</CPFCNPJRemetente>";

// Protocolo feeds the lot and situation queries, and NumeroRps, SerieRps and TipoRps feed the
// query by RPS. ChaveAcessoPrefeitura reaches Agili's ChaveDigital and Governa's ChvAcs, and
// CodVerificacaoRPS reaches Governa's CodVer and Giap's codigoVerificacao.
void Provedor(TNFSeG& g, TnfseProvedor p, TVersaoNFSe v = ve100) {
  g.Provedor = p;
  g.VersaoNFSe = v;
  g.Protocolo = "P123";
  g.NumeroRps = "10";
  g.SerieRps = "A";
  g.TipoRps = "1";
  g.VersaoXML = "1";
  g.ChaveAcessoPrefeitura = "chave";
  g.CodVerificacaoRPS = "V1";
}

// Prefixo3 marks the message-level elements and Prefixo4 the type-level ones, as the ve200 goldens
// show.
void Prefixos(TNFSeG& g) {
  g.Prefixo3 = "nfse:";
  g.Prefixo4 = "tc:";
}

// Fills every optional part of the by-number query. The formatted documents come out as digits
// only, for example 98.765.432/0001-98 becomes 98765432000198. Pagina 3 is written only by
// providers that emit a page.
void Partes(TNFSeG& g) {
  g.NumeroNFSe = "99";
  g.DataInicial = TDateTime::EncodeDate(2019, 3, 1);
  g.DataFinal = TDateTime::EncodeDate(2019, 3, 31);
  g.SetCNPJTomador("98.765.432/0001-98");
  g.IMTomador = "777";
  g.NomeInter = "Inter";
  g.SetCNPJInter("12.345.678/0001-95");
  g.IMInter = "888";
  g.Pagina = 3;
}

// Goldens for Gera_DadosMsgConsSitLote.
TEST(GeradorConsultas, LotSituationGoldens) {
  VerificarCorpos(
      &TNFSeG::Gera_DadosMsgConsSitLote,
      {
          {"abrasf ve100", [](TNFSeG& g) { Provedor(g, proGINFES); },
           kPrestador100 + "<Protocolo>P123</Protocolo>"},
          {"abrasf ve200 com prefixos e namespace",
           [](TNFSeG& g) {
             Provedor(g, proSimplISSv2, ve200);
             Prefixos(g);
             // NameSpaceDad goes into both the Prestador and the Protocolo opening tags, and
             // inside Prestador it follows an extra space.
             g.NameSpaceDad = " xmlns=\"urn:s\"";
           },
           "<nfse:Prestador  xmlns=\"urn:s\"><tc:CpfCnpj><tc:Cnpj>11222333000181</tc:Cnpj>"
           "</tc:CpfCnpj><tc:InscricaoMunicipal>12345</tc:InscricaoMunicipal></nfse:Prestador>"
           "<nfse:Protocolo xmlns=\"urn:s\">P123</nfse:Protocolo>",
           {"nfse", "tc"}},
          {"Publica com identificador", [](TNFSeG& g) { Provedor(g, proPublica); },
           "<Prestador Id=\"Ass_1122233300018112345\"><Cnpj>11222333000181</Cnpj>"
           "<InscricaoMunicipal>12345</InscricaoMunicipal></Prestador><Protocolo>P123</Protocolo>"},
          {"Publica sem identificador",
           [](TNFSeG& g) {
             // Without Identificador the Prestador loses its Id, which otherwise is "Ass_"
             // followed by the CNPJ and the municipal registration.
             Provedor(g, proPublica);
             g.Identificador = "";
           },
           kPrestador100 + "<Protocolo>P123</Protocolo>"},
          {"CONAM",
           [](TNFSeG& g) {
             Provedor(g, proCONAM);
             g.UserWeb = "usuario";
             // SenhaWeb "a&b" must come out escaped as a&amp;b inside CodigoContribuinte.
             g.SenhaWeb = "a&b";
           },
           "<Sdt_consultaprotocoloin xmlns=\"NFe\"><Protocolo>P123</Protocolo><Login>"
           "<CodigoUsuario>usuario</CodigoUsuario><CodigoContribuinte>a&amp;b"
           "</CodigoContribuinte></Login></Sdt_consultaprotocoloin>"},
          {"Equiplano",
           [](TNFSeG& g) {
             Provedor(g, proEquiplano);
             // With this municipality code the Equiplano goldens expect idEntidade 23.
             g.CodMunicipio = 4102307;
           },
           "<prestador><nrInscricaoMunicipal>12345</nrInscricaoMunicipal><cnpj>11222333000181"
           "</cnpj><idEntidade>23</idEntidade></prestador><nrLoteRps>57</nrLoteRps>"},
          {"EL", [](TNFSeG& g) { Provedor(g, proEL); },
           "<identificacaoPrestador>11222333000181</identificacaoPrestador><numeroProtocolo>P123"
           "</numeroProtocolo>"},
          {"Infisc", [](TNFSeG& g) { Provedor(g, proInfiscv11); },
           "<CNPJ>11222333000181</CNPJ><cLote>P123</cLote>"},
          {"NFSeBrasil", [](TNFSeG& g) { Provedor(g, proNFSeBrasil); }, "P123"},
          {"SP",
           [](TNFSeG& g) {
             // This situation query puts NumeroLote 57 and InscricaoPrestador inside Cabecalho and
             // never writes Protocolo P123.
             Provedor(g, proNotaBlu);
             g.VersaoDados = "1";
           },
           "<Cabecalho Versao=\"1\" xmlns=\"\"><CPFCNPJRemetente><CNPJ>11222333000181</CNPJ>"
           "</CPFCNPJRemetente><NumeroLote>57</NumeroLote><InscricaoPrestador>12345"
           "</InscricaoPrestador></Cabecalho>"},
      });
}

// Goldens for Gera_DadosMsgConsLote.
TEST(GeradorConsultas, LotGoldens) {
  VerificarCorpos(
      &TNFSeG::Gera_DadosMsgConsLote,
      {
          {"abrasf ve100", [](TNFSeG& g) { Provedor(g, proGINFES); },
           kPrestador100 + "<Protocolo>P123</Protocolo>"},
          {"abrasf ve200 com prefixos",
           [](TNFSeG& g) {
             Provedor(g, proDigifred, ve200);
             Prefixos(g);
           },
           kPrestador200 + "<nfse:Protocolo>P123</nfse:Protocolo>",
           {"nfse", "tc"}},
          {"Tecnos com razao social", [](TNFSeG& g) { Provedor(g, ProTecnos, ve200); },
           "<Prestador><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj><RazaoSocial>Empresa"
           "</RazaoSocial><InscricaoMunicipal>12345</InscricaoMunicipal></Prestador><Protocolo>"
           "P123</Protocolo>"},
          {"ISSDigital com senha e frase",
           [](TNFSeG& g) {
             // ISSDigital appends SenhaWeb and FraseSecreta as Senha and FraseSecreta inside
             // Prestador.
             Provedor(g, proISSDigital, ve200);
             g.SenhaWeb = "senha12";
             g.FraseSecreta = "frase secreta";
           },
           "<Prestador><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj><InscricaoMunicipal>12345"
           "</InscricaoMunicipal><Senha>senha12</Senha><FraseSecreta>frase secreta</FraseSecreta>"
           "</Prestador><Protocolo>P123</Protocolo>"},
          {"Agili v1", [](TNFSeG& g) { Provedor(g, proAgili); },
           "<IdentificacaoPrestador><ChaveDigital>chave</ChaveDigital><CpfCnpj><Cnpj>"
           "11222333000181</Cnpj></CpfCnpj><InscricaoMunicipal>12345</InscricaoMunicipal>"
           "</IdentificacaoPrestador><Protocolo>P123</Protocolo><Versao>1.00</Versao>"},
          {"CONAM", [](TNFSeG& g) { Provedor(g, proCONAM); },
           "<Sdt_consultanotasprotocoloin xmlns=\"NFe\"><Protocolo>P123</Protocolo><Login>"
           "<CodigoUsuario></CodigoUsuario><CodigoContribuinte></CodigoContribuinte></Login>"
           "</Sdt_consultanotasprotocoloin>"},
          {"IssDSF", [](TNFSeG& g) { Provedor(g, proIssDSF); },
           "<Cabecalho><CodCidade>6291</CodCidade><CPFCNPJRemetente>11222333000181"
           "</CPFCNPJRemetente><Versao>1</Versao><NumeroLote>57</NumeroLote></Cabecalho>"},
          {"CTA envia o protocolo como lote",
           [](TNFSeG& g) {
             // CTA writes ChaveAcessoPrefeitura as TokenEnvio, and NumeroLote carries the
             // Protocolo rather than 57.
             Provedor(g, proCTA);
             g.ChaveAcessoPrefeitura = "0123456789abcdef0123456789abcdef";
           },
           "<Cabecalho><TokenEnvio>0123456789abcdef0123456789abcdef</TokenEnvio><CodCidade>6291"
           "</CodCidade><CPFCNPJRemetente>11222333000181</CPFCNPJRemetente><Versao>1</Versao>"
           "<NumeroLote>P123</NumeroLote></Cabecalho>"},
          {"SP",
           [](TNFSeG& g) {
             // In the lot query the SP header closes right after NumeroLote, with no Detalhe.
             Provedor(g, proSP);
             g.VersaoDados = "1";
           },
           kCabecalhoSP + "<NumeroLote>57</NumeroLote></Cabecalho>"},
          {"SMARAPD",
           [](TNFSeG& g) {
             // The protocol text is escaped, so 12&3 becomes 12&amp;3 in codrecibo.
             Provedor(g, proSMARAPD);
             g.Protocolo = "12&3";
           },
           "<recibo><codrecibo>12&amp;3</codrecibo></recibo>"},
          {"IPM: vazios obrigatorios sem alerta", [](TNFSeG& g) { Provedor(g, proIPM); },
           "<nfse><pesquisa><codigo_autenticidade>P123</codigo_autenticidade><numero/><serie/>"
           "<cadastro/></pesquisa></nfse>"},
          {"AssessorPublico",
           [](TNFSeG& g) {
             // The inner NFSE document is sent as escaped text inside Webxml, while UserWeb and
             // SenhaWeb appear as plain Usuario and Senha.
             Provedor(g, proAssessorPublico);
             g.UserWeb = "u";
             g.SenhaWeb = "s";
           },
           "<Nfse.Execute xmlns=\"nfse\"><Operacao>3</Operacao><Usuario>u</Usuario><Senha>s"
           "</Senha><Webxml>&lt;NFSE&gt;&lt;IDENTIFICACAO&gt;&lt;INSCRICAO&gt;12345&lt;/INSCRICAO"
           "&gt;&lt;LOTE&gt;57&lt;/LOTE&gt;&lt;/IDENTIFICACAO&gt;&lt;/NFSE&gt;</Webxml>"
           "</Nfse.Execute>",
           {},
           true},
      });
}

// Goldens for Gera_DadosMsgConsNFSeRPS; in the ABRASF layouts IdentificacaoRps comes before
// Prestador.
TEST(GeradorConsultas, InvoiceByRpsGoldens) {
  VerificarCorpos(
      &TNFSeG::Gera_DadosMsgConsNFSeRPS,
      {
          {"abrasf ve100", [](TNFSeG& g) { Provedor(g, proGINFES); },
           "<IdentificacaoRps><Numero>10</Numero><Serie>A</Serie><Tipo>1</Tipo>"
           "</IdentificacaoRps>" +
               kPrestador100},
          {"abrasf ve200 com prefixos",
           [](TNFSeG& g) {
             Provedor(g, proDigifred, ve200);
             Prefixos(g);
           },
           "<nfse:IdentificacaoRps><tc:Numero>10</tc:Numero><tc:Serie>A</tc:Serie><tc:Tipo>1"
           "</tc:Tipo></nfse:IdentificacaoRps>" +
               kPrestador200,
           {"nfse", "tc"}},
          {"4R agrupado", [](TNFSeG& g) { Provedor(g, pro4R); },
           "<IdentificacaoRps><Numero>10</Numero><Serie>A</Serie><Tipo>1</Tipo>"
           "</IdentificacaoRps><Prestador><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj>"
           "<InscricaoMunicipal>12345</InscricaoMunicipal></Prestador>"},
          {"Agili v1",
           [](TNFSeG& g) {
             // Agili puts UnidadeGestora first and maps TipoRps "1" to -2, as AgiliRpsTypeCodes
             // also checks.
             Provedor(g, proAgili);
             g.SetCNPJPrefeitura("99888777000166");
           },
           "<UnidadeGestora>99888777000166</UnidadeGestora><IdentificacaoRps><Numero>10</Numero>"
           "<Serie>A</Serie><Tipo>-2</Tipo></IdentificacaoRps><IdentificacaoPrestador>"
           "<ChaveDigital>chave</ChaveDigital><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj>"
           "<InscricaoMunicipal>12345</InscricaoMunicipal></IdentificacaoPrestador><Versao>1.00"
           "</Versao>",
           {},
           true},
          {"Equiplano",
           [](TNFSeG& g) {
             // Same municipality code as the other Equiplano goldens, which expect idEntidade 23.
             Provedor(g, proEquiplano);
             g.CodMunicipio = 4102307;
           },
           "<rps><nrRps>10</nrRps><nrEmissorRps>1</nrEmissorRps></rps><prestador>"
           "<nrInscricaoMunicipal>12345</nrInscricaoMunicipal><cnpj>11222333000181</cnpj>"
           "<idEntidade>23</idEntidade></prestador>"},
          {"EL", [](TNFSeG& g) { Provedor(g, proEL); },
           "<identificacaoPrestador>11222333000181</identificacaoPrestador><identificacaoRps>10"
           "</identificacaoRps>"},
          {"IssDSF com identificador", [](TNFSeG& g) { Provedor(g, proIssDSF); },
           "<Cabecalho><CodCidade>6291</CodCidade><CPFCNPJRemetente>11222333000181"
           "</CPFCNPJRemetente><transacao>false</transacao><Versao>1</Versao></Cabecalho>"
           "<Lote Id=\"lote57\"><Rps>1</Rps><Rps>2</Rps></Lote>"},
          {"IssDSF sem identificador",
           [](TNFSeG& g) {
             // Clearing Identificador removes Id="lote57" from Lote, and the RPS entries are
             // listed either way.
             Provedor(g, proIssDSF);
             g.Identificador = "";
           },
           "<Cabecalho><CodCidade>6291</CodCidade><CPFCNPJRemetente>11222333000181"
           "</CPFCNPJRemetente><transacao>false</transacao><Versao>1</Versao></Cabecalho>"
           "<Lote><Rps>1</Rps><Rps>2</Rps></Lote>"},
          {"Governa 3104007",
           [](TNFSeG& g) {
             // For this municipality Prefixo4 goes on ConsultaRps and InfConsultaRPS and Prefixo3
             // on the leaf fields.
             Provedor(g, proGoverna);
             g.CodMunicipio = 3104007;
             g.Prefixo3 = "a:";
             g.Prefixo4 = "b:";
           },
           "<b:ConsultaRps><a:CodCadBic>12345</a:CodCadBic><a:VrsArq>4</a:VrsArq><a:ChvAcs>chave"
           "</a:ChvAcs><b:InfConsultaRPS><a:NumRPS>10</a:NumRPS><a:CodVer>V1</a:CodVer>"
           "</b:InfConsultaRPS></b:ConsultaRps>",
           {"a", "b"}},
          {"SP",
           [](TNFSeG& g) {
             // In this query the header closes empty and the RPS key goes in a separate Detalhe.
             Provedor(g, proSP);
             g.VersaoDados = "1";
           },
           kCabecalhoSP +
               "</Cabecalho><Detalhe xmlns=\"\"><ChaveRPS><InscricaoPrestador>12345"
               "</InscricaoPrestador><SerieRPS>A</SerieRPS><NumeroRPS>10</NumeroRPS></ChaveRPS>"
               "</Detalhe>"},
          {"Giap", [](TNFSeG& g) { Provedor(g, proGiap); },
           "<consulta><inscricaoMunicipal>12345</inscricaoMunicipal><codigoVerificacao>V1"
           "</codigoVerificacao></consulta>"},
      });
}

// Goldens for Gera_DadosMsgConsNFSe; dates print as yyyy-mm-dd.
TEST(GeradorConsultas, InvoiceByNumberGoldens) {
  VerificarCorpos(
      &TNFSeG::Gera_DadosMsgConsNFSe,
      {
          {"abrasf ve100 com todas as partes",
           [](TNFSeG& g) {
             // This ve100 layout writes no Pagina despite Partes setting 3, and the intermediário
             // keeps a bare Cnpj.
             Provedor(g, proGINFES);
             Partes(g);
           },
           kPrestador100 +
               "<NumeroNfse>99</NumeroNfse><PeriodoEmissao><DataInicial>2019-03-01</DataInicial>"
               "<DataFinal>2019-03-31</DataFinal></PeriodoEmissao><Tomador><CpfCnpj><Cnpj>"
               "98765432000198</Cnpj></CpfCnpj><InscricaoMunicipal>777</InscricaoMunicipal>"
               "</Tomador><IntermediarioServico><RazaoSocial>Inter</RazaoSocial><Cnpj>"
               "12345678000195</Cnpj><InscricaoMunicipal>888</InscricaoMunicipal>"
               "</IntermediarioServico>"},
          {"abrasf ve200 com prefixos e pagina",
           [](TNFSeG& g) {
             // At ve200 the intermediário CNPJ is grouped in CpfCnpj, and Pagina 3 closes the
             // body.
             Provedor(g, proDigifred, ve200);
             Prefixos(g);
             Partes(g);
           },
           kPrestador200 +
               "<nfse:NumeroNfse>99</nfse:NumeroNfse><nfse:PeriodoEmissao><nfse:DataInicial>"
               "2019-03-01</nfse:DataInicial><nfse:DataFinal>2019-03-31</nfse:DataFinal>"
               "</nfse:PeriodoEmissao><nfse:Tomador><tc:CpfCnpj><tc:Cnpj>98765432000198"
               "</tc:Cnpj></tc:CpfCnpj><tc:InscricaoMunicipal>777</tc:InscricaoMunicipal>"
               "</nfse:Tomador><nfse:IntermediarioServico><tc:RazaoSocial>Inter</tc:RazaoSocial>"
               "<tc:CpfCnpj><tc:Cnpj>12345678000195</tc:Cnpj></tc:CpfCnpj><tc:InscricaoMunicipal>"
               "888</tc:InscricaoMunicipal></nfse:IntermediarioServico><nfse:Pagina>3"
               "</nfse:Pagina>",
           {"nfse", "tc"}},
          {"Agili v1",
           [](TNFSeG& g) {
             // A single NumeroNFSe is written as both NumeroNfseInicial and NumeroNfseFinal.
             Provedor(g, proAgili);
             g.SetCNPJPrefeitura("99888777000166");
             g.NumeroNFSe = "99";
           },
           "<UnidadeGestora>99888777000166</UnidadeGestora><IdentificacaoPrestador><ChaveDigital>"
           "chave</ChaveDigital><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj>"
           "<InscricaoMunicipal>12345</InscricaoMunicipal></IdentificacaoPrestador>"
           "<NumeroNfseInicial>99</NumeroNfseInicial><NumeroNfseFinal>99</NumeroNfseFinal>"
           "<Versao>1.00</Versao>"},
          {"EL",
           [](TNFSeG& g) {
             // EL sends only the document numbers of tomador and intermediário, dropping names and
             // registrations; identificacaoItermediarioServico is matched as spelled.
             Provedor(g, proEL);
             Partes(g);
           },
           "<identificacaoPrestador>11222333000181</identificacaoPrestador><numeroNfse>99"
           "</numeroNfse><dataInicial>2019-03-01</dataInicial><dataFinal>2019-03-31</dataFinal>"
           "<identificacaoTomador>98765432000198</identificacaoTomador>"
           "<identificacaoItermediarioServico>12345678000195</identificacaoItermediarioServico>"},
          {"IssDSF",
           [](TNFSeG& g) {
             // IssDSF takes only the initial number and the period from Partes, and places them
             // inside Cabecalho.
             Provedor(g, proIssDSF);
             Partes(g);
           },
           "<Cabecalho><CodCidade>6291</CodCidade><CPFCNPJRemetente>11222333000181"
           "</CPFCNPJRemetente><InscricaoMunicipalPrestador>12345</InscricaoMunicipalPrestador>"
           "<dtInicio>2019-03-01</dtInicio><dtFim>2019-03-31</dtFim><NotaInicial>99</NotaInicial>"
           "<Versao>1</Versao></Cabecalho>"},
          {"Infisc",
           [](TNFSeG& g) {
             // The number is written as both notaInicial and notaFinal, and SerieNFSe is written
             // as serieNotaFiscal.
             Provedor(g, proInfisc);
             Partes(g);
             g.SerieNFSe = "S";
           },
           "<CNPJ>11222333000181</CNPJ><notaInicial>99</notaInicial><notaFinal>99</notaFinal>"
           "<emissaoInicial>2019-03-01</emissaoInicial><emissaoFinal>2019-03-31</emissaoFinal>"
           "<serieNotaFiscal>S</serieNotaFiscal>"},
          {"Governa reusa os argumentos",
           [](TNFSeG& g) {
             // Governa reads other fields for its arguments: IMTomador fills CodCadBic, SerieNFSe
             // fills ChvAcs and NomeInter fills CodVer.
             Provedor(g, proGoverna);
             g.IMTomador = "IMX";
             g.SerieNFSe = "KEY";
             g.NumeroNFSe = "99";
             g.NomeInter = "COD";
           },
           "<CodCadBic>IMX</CodCadBic><ChvAcs>KEY</ChvAcs><NumNot>99</NumNot><CodVer>COD"
           "</CodVer>"},
          {"SP",
           [](TNFSeG& g) {
             // In this query the header closes empty and the invoice key goes in a separate
             // Detalhe.
             Provedor(g, proSP);
             g.VersaoDados = "1";
             g.NumeroNFSe = "99";
           },
           kCabecalhoSP + "</Cabecalho><Detalhe xmlns=\"\"><ChaveNFe><InscricaoPrestador>12345"
                          "</InscricaoPrestador><Numero>99</Numero></ChaveNFe></Detalhe>"},
          {"WebFisco: usuario e senha como texto",
           [](TNFSeG& g) {
             // SenhaWeb " 012345 " comes out trimmed to 012345 with its leading zero kept. No
             // CodigoCanc is set, so tipo is an empty element.
             Provedor(g, proWebFisco);
             g.UserWeb = "0123";
             g.SenhaWeb = " 012345 ";
             g.SetCNPJPrefeitura("99888777000166");
             g.NumeroNFSe = "99";
           },
           "<usuario xsi:type=\"xsd:string\">0123</usuario><pass xsi:type=\"xsd:string\">012345"
           "</pass><prf xsi:type=\"xsd:string\">99888777000166</prf><usr xsi:type=\"xsd:string\">"
           "11222333000181</usr><ctr xsi:type=\"xsd:string\">99</ctr><tipo "
           "xsi:type=\"xsd:string\"/>",
           {"xsi"},
           true},
      });
}

// Only the text after </Prestador> is compared, so each case isolates one optional part of the
// by-number query on top of PreencherPadrao.
TEST(GeradorConsultas, InvoiceByNumberParts) {
  struct Caso {
    std::string nome;
    TnfseProvedor provedor;
    std::function<void(TNFSeG&)> preparar;
    std::string depois_do_prestador;
  };
  // nada leaves every optional part unset.
  auto nada = [](TNFSeG&) {};
  // Edge cases: with nothing set, GINFES writes nothing but Fiorilli still writes Pagina 0, and a
  // zero DataFinal suppresses the period. A tomador with only an IM gets an empty Cpf, and one
  // with only a CPF gets an empty InscricaoMunicipal. An intermediário needs both name and CNPJ,
  // or nothing is written.
  const Caso casos[] = {
      {"nada informado", proGINFES, nada, ""},
      {"nada informado, provedor com pagina", proFiorilli, nada, "<Pagina>0</Pagina>"},
      {"somente o numero", proGINFES, [](TNFSeG& g) { g.NumeroNFSe = "99"; },
       "<NumeroNfse>99</NumeroNfse>"},
      {"numero em faixa", proPublica, [](TNFSeG& g) { g.NumeroNFSe = "99"; },
       "<Faixa><NumeroNfseInicial>99</NumeroNfseInicial><NumeroNfseFinal>99</NumeroNfseFinal>"
       "</Faixa>"},
      {"data final zero", proGINFES,
       [](TNFSeG& g) { g.DataInicial = TDateTime::EncodeDate(2019, 3, 1); }, ""},
      {"PVH nunca escreve o periodo", proPVH,
       [](TNFSeG& g) {
         // PVH gets both dates yet writes no PeriodoEmissao, only Pagina 0.
         g.DataInicial = TDateTime::EncodeDate(2019, 3, 1);
         g.DataFinal = TDateTime::EncodeDate(2019, 3, 31);
       },
       "<Pagina>0</Pagina>"},
      {"tomador somente pela inscricao", proGINFES, [](TNFSeG& g) { g.IMTomador = "777"; },
       "<Tomador><CpfCnpj><Cpf/></CpfCnpj><InscricaoMunicipal>777</InscricaoMunicipal>"
       "</Tomador>"},
      {"tomador com CPF", proGINFES, [](TNFSeG& g) { g.SetCNPJTomador("123.456.789-09"); },
       "<Tomador><CpfCnpj><Cpf>12345678909</Cpf></CpfCnpj><InscricaoMunicipal/></Tomador>"},
      {"intermediario sem CNPJ", proGINFES, [](TNFSeG& g) { g.NomeInter = "Inter"; }, ""},
      {"intermediario sem nome", proGINFES, [](TNFSeG& g) { g.SetCNPJInter("12345678000195"); },
       ""},
      {"ISSNET agrupa o intermediario", proISSNET,
       [](TNFSeG& g) {
         // ISSNET groups the intermediário CNPJ in CpfCnpj and writes an empty InscricaoMunicipal
         // because IMInter is unset.
         g.NomeInter = "Inter";
         g.SetCNPJInter("12345678000195");
       },
       "<IntermediarioServico><RazaoSocial>Inter</RazaoSocial><CpfCnpj><Cnpj>12345678000195"
       "</Cnpj></CpfCnpj><InscricaoMunicipal/></IntermediarioServico>"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFSeG g;
    PreencherPadrao(g, caso.provedor);
    caso.preparar(g);
    const std::string corpo = g.Gera_DadosMsgConsNFSe();
    const std::string prestador_fim = "</Prestador>";
    // The ASSERT ends the case when no Prestador closes, so substr never runs with npos.
    const size_t p = corpo.find(prestador_fim);
    ASSERT_NE(p, std::string::npos) << corpo;
    // The remainder is compared whole, so any extra element fails the case.
    EXPECT_EQ(corpo.substr(p + prestador_fim.size()), caso.depois_do_prestador);
  }
}

TEST(GeradorConsultas, AgiliRpsTypeCodes) {
  struct Caso {
    std::string tipo;
    std::string elemento;
  };
  // Agili maps TipoRps 1, 2 and 3 to -2, -4 and -5, and 0 leaves Tipo empty. Both 9 and an empty
  // string fall back to -2.
  const Caso casos[] = {{"1", "<Tipo>-2</Tipo>"}, {"2", "<Tipo>-4</Tipo>"},
                        {"3", "<Tipo>-5</Tipo>"}, {"0", "<Tipo/>"},
                        {"9", "<Tipo>-2</Tipo>"}, {"", "<Tipo>-2</Tipo>"}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.tipo);
    TNFSeG g;
    PreencherPadrao(g, proAgiliv2, ve200);
    g.SerieRps = "A";
    g.TipoRps = caso.tipo;
    // Searching from </Serie> requires Tipo to follow Serie directly; on failure the generator's
    // XML is printed.
    EXPECT_NE(g.Gera_DadosMsgConsNFSeRPS().find("</Serie>" + caso.elemento), std::string::npos)
        << g.Gerador.ArquivoFormatoXML;
  }
}

// Only whether each provider's body is empty is checked here; Protocolo is set so that an empty
// body cannot come from a missing protocol.
TEST(GeradorConsultas, WhichProvidersHaveEachQuery) {
  struct Caso {
    std::string nome;
    MetodoCorpo metodo;
    TnfseProvedor provedor;
    bool vazio;
  };
  const MetodoCorpo sit = &TNFSeG::Gera_DadosMsgConsSitLote;
  const MetodoCorpo lote = &TNFSeG::Gera_DadosMsgConsLote;
  const MetodoCorpo rps = &TNFSeG::Gera_DadosMsgConsNFSeRPS;
  const MetodoCorpo nfse = &TNFSeG::Gera_DadosMsgConsNFSe;
  const Caso casos[] = {
      {"situacao IssDSF", sit, proIssDSF, true},
      {"lote IssDSF", lote, proIssDSF, false},
      {"rps IssDSF", rps, proIssDSF, false},
      {"nfse IssDSF", nfse, proIssDSF, false},
      {"situacao Infisc", sit, proInfisc, false},
      {"lote Infisc", lote, proInfisc, true},
      {"lote Infiscv11", lote, proInfiscv11, true},
      {"rps Infisc", rps, proInfisc, true},
      {"rps Infiscv11", rps, proInfiscv11, true},
      {"nfse Infisc", nfse, proInfisc, false},
      {"situacao Equiplano", sit, proEquiplano, false},
      {"nfse Equiplano", nfse, proEquiplano, true},
      {"situacao Siam", sit, proSiam, true},
      {"lote Siam", lote, proSiam, false},
      {"rps Siam", rps, proSiam, true},
      {"nfse Siam", nfse, proSiam, true},
      {"situacao 4R", sit, pro4R, true},
      {"lote 4R", lote, pro4R, false},
      {"rps 4R", rps, pro4R, false},
      {"nfse 4R", nfse, pro4R, false},
      {"rps NFSeBrasil", rps, proNFSeBrasil, true},
      {"situacao Tecnos", sit, ProTecnos, true},
      {"lote ABRASFv2", lote, proABRASFv2, true},
      {"situacao nenhum", sit, proNenhum, true},
      {"lote nenhum", lote, proNenhum, true},
      {"rps nenhum", rps, proNenhum, true},
      {"nfse nenhum", nfse, proNenhum, true},
  };
  for (const Caso& caso : casos) {
    TNFSeG g;
    PreencherPadrao(g, caso.provedor);
    g.Protocolo = "P1";
    // Each method pointer is called through .* on a freshly filled generator, so no state carries
    // over between cases.
    EXPECT_EQ((g.*caso.metodo)().empty(), caso.vazio) << caso.nome;
  }
}

// 4R groups the CNPJ in CpfCnpj only in the query by RPS, and the lot and by-number queries keep a
// bare Cnpj; this matches its place in kDocumentoAgrupadoConsultaRps.
TEST(GeradorConsultas, FourRGroupsItsDocumentOnlyInTheQueryByRps) {
  TNFSeG g;
  PreencherPadrao(g, pro4R);
  EXPECT_NE(g.Gera_DadosMsgConsLote().find("<Prestador><Cnpj>"), std::string::npos);
  EXPECT_NE(g.Gera_DadosMsgConsNFSeRPS().find("<Prestador><CpfCnpj><Cnpj>"), std::string::npos);
  EXPECT_NE(g.Gera_DadosMsgConsNFSe().find("<Prestador><Cnpj>"), std::string::npos);
}

// In CONAM's lot query SenhaWeb and Protocolo must be escaped in the body yet read back intact.
TEST(GeradorConsultas, ConamAndSmarapdValuesTravelExactly) {
  TNFSeG conam;
  PreencherPadrao(conam, proCONAM);
  conam.SenhaWeb = "a&b";
  conam.Protocolo = "<p>";
  const std::string corpo = conam.Gera_DadosMsgConsLote();
  EXPECT_EQ(ErroNoCorpo(corpo), "");
  EXPECT_EQ(TextoDoElemento(corpo, "CodigoContribuinte"), "a&b");
  EXPECT_EQ(TextoDoElemento(corpo, "Protocolo"), "<p>");

  TNFSeG smarapd;
  PreencherPadrao(smarapd, proSMARAPD);
  // A SMARAPD protocol containing <, > and & must survive the same round trip.
  smarapd.Protocolo = "1<2>&3";
  const std::string recibo = smarapd.Gera_DadosMsgConsLote();
  EXPECT_EQ(ErroNoCorpo(recibo), "");
  EXPECT_EQ(TextoDoElemento(recibo, "codrecibo"), "1<2>&3");
}

// Each constant must agree with its list here, and several lists match the emptiness table above:
// Siam has a lot body but no body for the other three queries.
TEST(GeradorConsultas, ProviderSetsOfTheQueries) {
  using namespace provedores_g;
  EXPECT_EQ(DiferencaDoConjunto(
                kSemConsSitLote,
                {proNenhum,    profintelISS,  proSaatri,   proGoiania, proISSDigital, proISSe,
                 pro4R,        proGovDigital, proFiorilli, proCoplan,  proProdata,    proAgili,
                 proVirtual,   proPVH,        proFreire,   proVitoria, ProTecnos,     proSisPMJP,
                 proSystemPro, proABRASFv1,   proABRASFv2, proSiam,    proFriburgo}),
            "");
  // Siam is absent here, which is why the lot query for Siam is expected to produce a body.
  EXPECT_EQ(DiferencaDoConjunto(kSemConsLote, {proNenhum, proABRASFv1, proABRASFv2}), "");
  EXPECT_EQ(DiferencaDoConjunto(kSemConsNFSeRPS, {proNenhum, proABRASFv1, proABRASFv2, proSiam}),
            "");
  EXPECT_EQ(DiferencaDoConjunto(kSemConsNFSe, {proNenhum, proABRASFv1, proABRASFv2, proSiam}), "");
  // These providers return an empty body for the query by RPS.
  EXPECT_EQ(DiferencaDoConjunto(kConsRpsSemCorpo, {proInfisc, proInfiscv11, proNFSeBrasil}), "");
  EXPECT_EQ(DiferencaDoConjunto(kDocumentoAgrupadoConsultaRps, {proISSNET, pro4R, proActcon}), "");
  // Providers that write the number as a Faixa range; Publica and PVH also appear in
  // InvoiceByNumberParts.
  EXPECT_EQ(DiferencaDoConjunto(kFaixaNFSe,
                                {proPublica, proPVH, ProTecnos, proSisPMJP, proSystemPro, proRLZ}),
            "");
  // Providers that write Pagina: Fiorilli and PVH write it even as 0, Digifred writes 3 in the
  // ve200 golden, and GINFES, which is not listed, writes none.
  EXPECT_EQ(
      DiferencaDoConjunto(kPaginaNFSe, {profintelISS, proDigifred, proFiorilli, proPVH, ProTecnos,
                                        proSisPMJP, proSystemPro, proPronimv2, proRLZ}),
      "");
}

}  // namespace
}  // namespace vorn::teste
