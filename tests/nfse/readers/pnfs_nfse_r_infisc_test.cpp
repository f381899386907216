/*
 * Checks how the Infisc reader maps version 1.00 and 1.1 invoice XML into a TNFSe. Two fixture
 * invoices, read through Leitura with proInfisc and proInfiscv11, pin nearly every mapped field. A
 * case table then drives single branches with small documents built by Nota and Id, and a second
 * table expects EConvertError wherever a present value does not convert. The last test calls
 * LerNotaInfisc directly with another version. Version and provider always go together: the 1.00
 * documents use proInfisc, and the 1.1 documents pass "1.1" with proInfiscv11.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/exception.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;

// An invoice of either version around the given groups.
std::string Nota(const std::string& corpo, const std::string& versao = "1.00") {
  // Only the version attribute varies in this wrapper. The default "1.00" serves the proInfisc
  // cases.
  return "<NFS-e><infNFSe versao=\"" + versao + "\">" + corpo + "</infNFSe></NFS-e>";
}
std::string Id(const std::string& campos) {
  // The fixed emission date and time come first, so every case built with Id has a readable
  // emission. The caller's fields follow inside the same Id group.
  return "<Id><dEmi>2019-10-01</dEmi><hEmi>14:35</hEmi>" + campos + "</Id>";
}

TEST(LerNotaInfisc, Version100Invoice) {
  Leitura l(P::proInfisc, Fixture("nota_infisc_v10.xml"));
  ASSERT_TRUE(l.resultado);
  const TNFSe& n = l.nfse;
  // The 1.00 version is reported as "1", not as the attribute text "1.00".
  EXPECT_EQ(l.leitor.VersaoXML, "1");
  EXPECT_EQ(l.leitor.VersaoNFSe, TVersaoNFSe::ve100);

  EXPECT_EQ(n.CodigoVerificacao, "ABC-123");
  EXPECT_EQ(n.InfID.ID, "123");
  EXPECT_EQ(n.NaturezaOperacao, TnfseNaturezaOperacao::no2);
  EXPECT_EQ(n.SeriePrestacao, "1");
  EXPECT_EQ(n.Numero, "4567");
  EXPECT_EQ(n.Competencia, "2019-10-01");
  EXPECT_EQ(n.DataEmissao, Data(2019, 10, 1, 14, 35));
  EXPECT_EQ(n.ChaveNFSe, "430510812345678000195550010000045671234567");
  // In 1.00 the anulada flag drives Status while Cancelada stays snNao. The 1.1 test below expects
  // the opposite split.
  EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);

  // The provider's CNPJ and municipal registration are expected in both Prestador and
  // PrestadorServico.IdentificacaoPrestador.
  EXPECT_EQ(n.Prestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(n.PrestadorServico.RazaoSocial, "Vorn Sistemas Ltda");
  EXPECT_EQ(n.PrestadorServico.NomeFantasia, "Vorn");
  const TEndereco& pe = n.PrestadorServico.Endereco;
  // Joining the address fields with "|" keeps one assertion per address while still showing which
  // field differs. An empty field would show as two adjacent bars.
  EXPECT_EQ(pe.Endereco + "|" + pe.Numero + "|" + pe.Complemento + "|" + pe.Bairro + "|" +
                pe.CodigoMunicipio + "|" + pe.xMunicipio + "|" + pe.UF + "|" + pe.CEP,
            "Rua Sinimbu|1500|Sala 3|Centro|4305108|Caxias Do Sul/RS|RS|95020000");
  EXPECT_EQ(n.PrestadorServico.Contato.Telefone, "5432221234");
  EXPECT_EQ(n.PrestadorServico.Contato.Email, "nfse@vorn.com.br");
  // Version 1.00 reads no tax regime.
  EXPECT_EQ(n.RegimeEspecialTributacao, TnfseRegimeEspecialTributacao::retNenhum);

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "12345678909");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "777");
  EXPECT_EQ(t.RazaoSocial, "José da Silva & Filhos");
  EXPECT_EQ(t.Endereco.Endereco + "|" + t.Endereco.CodigoMunicipio + "|" + t.Endereco.xMunicipio,
            "Avenida Brasil|4303905|Campo Bom/RS");
  EXPECT_EQ(t.Contato.Telefone, "5135981234");
  EXPECT_EQ(t.Contato.Email, "jose@exemplo.com");

  // ASSERT stops the test here, so the indexing below never runs past a shorter list.
  ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
  const auto& a = n.Servico.ItemServico[0];
  EXPECT_EQ(a.Codigo, "0107");
  EXPECT_EQ(a.Discriminacao, "0107 - Conserto");
  // The expected item values agree with each other. 2.5 × 40.123 = 100.3075, shown as 100.31 in
  // ValorServicos. Taking off the 0.31 discount gives the base of 100, and 2% of 100 is the ISS of
  // 2.
  EXPECT_EQ(a.Quantidade, C(2.5));
  EXPECT_EQ(a.ValorUnitario, C(40.123));
  EXPECT_EQ(a.ValorServicos, C(100.31));
  EXPECT_EQ(a.DescontoIncondicionado, C(0.31));
  EXPECT_EQ(a.BaseCalculo, C(100));
  EXPECT_EQ(a.Aliquota, C(2));
  EXPECT_EQ(a.ValorIss, C(2));
  EXPECT_EQ(a.ValorIr, C(1.5));
  EXPECT_EQ(a.ValorPis, C(0.65));
  EXPECT_EQ(a.ValorCofins, C(3));
  EXPECT_EQ(a.ValorCsll, C(1));
  EXPECT_EQ(a.ValorInss, C(11));
  const auto& b = n.Servico.ItemServico[1];
  EXPECT_EQ(b.Discriminacao, "0201 - Revisão");
  EXPECT_EQ(b.ValorUnitario, C(50.5));  // comma as decimal separator

  const TValores& v = n.Servico.Valores;
  // 150.81 is 100.31 plus the second item's 50.5, and the base 150.5 is that less the 0.31
  // discount. The net 133.35 is 150.5 less the first item's IR, PIS, COFINS, CSLL and INSS (17.15
  // together); the withheld ISS of 5 is not taken off.
  EXPECT_EQ(v.ValorServicos, C(150.81));
  EXPECT_EQ(v.DescontoIncondicionado, C(0.31));
  EXPECT_EQ(v.ValorLiquidoNfse, C(133.35));
  EXPECT_EQ(v.BaseCalculo, C(150.5));
  EXPECT_EQ(v.ValorIss, C(3.01));
  EXPECT_EQ(v.ValorIssRetido, C(5));
  // Withheld ISS moves the place of incidence to the taker.
  EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stRetencao);
  EXPECT_EQ(n.Servico.CodigoMunicipio, "4305108");
  // 4303905 is the code asserted for the taker's address. Compare the "1.00 no withheld ISS" case
  // below, which keeps cMunFG instead.
  EXPECT_EQ(n.Servico.MunicipioIncidencia, 4303905);
  EXPECT_EQ(n.OutrasInformacoes, "Pedido 42 <urgente>");
  // Version 1.00 reads no instalments, so the list stays empty.
  EXPECT_EQ(n.CondicaoPagamento.Parcelas.Count(), 0);
}

TEST(LerNotaInfisc, Version11Invoice) {
  Leitura l(P::proInfiscv11, Fixture("nota_infisc_v11.xml"));
  ASSERT_TRUE(l.resultado);
  const TNFSe& n = l.nfse;
  // Version 1.1 keeps its attribute text as VersaoXML.
  EXPECT_EQ(l.leitor.VersaoXML, "1.1");

  EXPECT_EQ(n.Servico.CodigoMunicipio, "4305108");
  EXPECT_EQ(n.Numero, "321");
  // The verification code also serves as the note's ID, with its leading zeros kept.
  EXPECT_EQ(n.CodigoVerificacao, "000987654");
  EXPECT_EQ(n.InfID.ID, "000987654");
  EXPECT_EQ(n.SeriePrestacao, "S");
  EXPECT_EQ(n.Competencia, "2020-02-29");
  EXPECT_EQ(n.ModeloNFSe, "98");
  EXPECT_EQ(n.DataEmissao, Data(2020, 2, 29, 8, 5));
  // In 1.1 only cancelada matters: Cancelada becomes snSim, the reason is read, and Status stays
  // srNormal.
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snSim);
  EXPECT_EQ(n.MotivoCancelamento, "Erro na emissao");
  EXPECT_EQ(n.ChaveNFSe, "43200211222333000181980010000003211000987654");
  EXPECT_EQ(n.Producao, TnfseSimNao::snNao);

  EXPECT_EQ(n.Prestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.Prestador.InscricaoEstadual, "0961234567");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoEstadual, "0961234567");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(n.PrestadorServico.NomeFantasia, "Vorn");
  EXPECT_EQ(n.PrestadorServico.Contato.Telefone, "5432221234");
  EXPECT_EQ(n.PrestadorServico.Contato.Email, "nfse@vorn.com.br");
  EXPECT_EQ(n.RegimeEspecialTributacao, TnfseRegimeEspecialTributacao::retLucroReal);
  EXPECT_EQ(n.PrestadorServico.Endereco.CodigoPais, 1058);
  EXPECT_EQ(n.PrestadorServico.Endereco.xPais, "Brasil");
  EXPECT_EQ(n.PrestadorServico.Endereco.xMunicipio, "Caxias Do Sul/RS");

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoEstadual, "ISENTO");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "98765");
  EXPECT_EQ(t.Contato.Email, "contato@souza.com.br");
  EXPECT_EQ(t.Contato.Telefone, "1133334444");
  EXPECT_EQ(t.Endereco.xMunicipio, "Sao Paulo/SP");
  EXPECT_EQ(t.Endereco.CEP, "01001000");

  // The first non-zero place of taxation among the items.
  EXPECT_EQ(n.Servico.MunicipioIncidencia, 4305108);
  ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
  const auto& a = n.Servico.ItemServico[0];
  EXPECT_EQ(a.CodServ, "0107");
  EXPECT_EQ(a.CodLCServ, "1401");
  // In 1.1 the service code goes to CodServ and the list code to CodLCServ, leaving Codigo empty.
  EXPECT_EQ(a.Codigo, "");
  EXPECT_EQ(a.Discriminacao, "0107 - Conserto");
  // The item total keeps three decimals (12.345) while the base is 12.35. 3% of 12.35 is 0.3705,
  // which matches ValorISSST of 0.37.
  EXPECT_EQ(a.ValorTotal, C(12.345));
  EXPECT_EQ(a.ValorServicos, C(12.345));
  EXPECT_EQ(a.BaseCalculo, C(12.35));
  EXPECT_EQ(a.ValorIr, C(1));
  EXPECT_EQ(a.ValorInss, C(1.1));
  EXPECT_EQ(a.AlicotaISSST, C(3));
  EXPECT_EQ(a.ValorISSST, C(0.37));
  // An item without its own ISSST group reads zero, not the previous item's value.
  EXPECT_EQ(n.Servico.ItemServico[1].ValorISSST, C(0));

  ASSERT_EQ(n.Despesa.Count(), 1);  // one group, the first of its children
  EXPECT_EQ(n.Despesa[0].nItemDesp, "1");
  EXPECT_EQ(n.Despesa[0].xDesp, "Pedagio");
  EXPECT_EQ(n.Despesa[0].dDesp, Data(2020, 2, 28));
  EXPECT_EQ(n.Despesa[0].vDesp, C(7.5));

  const TValores& v = n.Servico.Valores;
  // The net 105.6 is 112.35 less IR 1, PIS 0.65, COFINS 3, CSLL 1 and INSS 1.1 (6.75 together).
  // The non-taxable expenses of 19.5 differ from the single 7.5 expense read above.
  EXPECT_EQ(v.ValorServicos, C(112.35));
  EXPECT_EQ(v.ValorLiquidoNfse, C(105.6));
  EXPECT_EQ(v.ValorDespesasNaoTributaveis, C(19.5));
  EXPECT_EQ(v.BaseCalculo, C(112.35));
  EXPECT_EQ(v.ValorIss, C(2.25));
  EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stNormal);
  EXPECT_EQ(v.ValorIr, C(1));
  EXPECT_EQ(v.ValorPis, C(0.65));
  EXPECT_EQ(v.ValorCofins, C(3));
  EXPECT_EQ(v.ValorCsll, C(1));
  EXPECT_EQ(v.ValorInss, C(1.1));

  const TDadosTransportadora& tr = n.Transportadora;
  EXPECT_EQ(tr.xNomeTrans, "Transportes Rapidos");
  EXPECT_EQ(tr.xCpfCnpjTrans, "22333444000190");
  EXPECT_EQ(tr.xPlacaTrans, "ABC1D23");
  EXPECT_EQ(tr.cMunTrans, 4305108);
  EXPECT_EQ(tr.xUFTrans, "RS");
  EXPECT_EQ(tr.cPaisTrans, 1058);
  EXPECT_EQ(tr.vTipoFreteTrans, TnfseFrete::tfTomador);

  // Two instalments are read while QtdParcela stays 0, so the count field is not derived from the
  // list.
  ASSERT_EQ(n.CondicaoPagamento.Parcelas.Count(), 2);
  EXPECT_EQ(n.CondicaoPagamento.Parcelas[1].Parcela, 2);
  EXPECT_EQ(n.CondicaoPagamento.Parcelas[1].DataVencimento, Data(2020, 4, 30));
  EXPECT_EQ(n.CondicaoPagamento.Parcelas[1].Valor, C(52.8));
  EXPECT_EQ(n.CondicaoPagamento.QtdParcela, 0);

  // Each piece trimmed by the read, joined without separator.
  EXPECT_EQ(n.OutrasInformacoes, "Pedido 42;entrega emduas partes");
}

// Each case reads one document through Leitura with its own provider, compares the returned flag,
// then hands the note to its checks.
TEST(LerNotaInfisc, ShapesAndBranches) {
  struct Case {
    const char* name;
    P provedor;
    std::string texto;
    bool resultado;
    // Called whether or not the reading succeeded, so a failing case can check what was left
    // unread.
    std::function<void(const TNFSe&)> verificar;
  };
  const Case cases[] = {
      {"root with a namespace is not read", P::proInfisc,
       "<NFS-e xmlns=\"http://www.exemplo.gov.br\"><infNFSe><Id><nNFS-e>1</nNFS-e></Id>"
       "</infNFSe></NFS-e>",
       false, [](const TNFSe& n) { EXPECT_EQ(n.Numero, ""); }},
      {"1.00 cancelled by anulada only", P::proInfisc, Nota(Id("<anulada>s</anulada>")), true,
       [](const TNFSe& n) {
         // A lower-case "s" in anulada still cancels the status, and Cancelada is left untouched.
         EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
         EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);
       }},
      {"1.1 cancelled by cancelada only", P::proInfiscv11,
       Nota(Id("<anulada>N</anulada><cancelada>S</cancelada>"), "1.1"), true,
       [](const TNFSe& n) {
         // An anulada of N keeps Status normal; in 1.1 only cancelada sets Cancelada.
         EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
         EXPECT_EQ(n.Cancelada, TnfseSimNao::snSim);
       }},
      {"1.1 other cancelled text", P::proInfiscv11, Nota(Id("<cancelada>X</cancelada>"), "1.1"),
       true, [](const TNFSe& n) { EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao); }},
      {"1.00 item code", P::proInfisc,
       Nota("<det><serv><cServ>0107</cServ><xServ>Conserto</xServ></serv></det>"), true,
       [](const TNFSe& n) {
         ASSERT_EQ(n.Servico.ItemServico.Count(), 1);
         // In 1.00 cServ fills Codigo and leaves CodServ empty, the reverse of the 1.1 case that
         // follows.
         EXPECT_EQ(n.Servico.ItemServico[0].Codigo, "0107");
         EXPECT_EQ(n.Servico.ItemServico[0].CodServ, "");
       }},
      {"1.1 item code", P::proInfiscv11,
       Nota("<det><serv><cServ>0107</cServ><xServ>Conserto</xServ></serv></det>", "1.1"), true,
       [](const TNFSe& n) {
         ASSERT_EQ(n.Servico.ItemServico.Count(), 1);
         EXPECT_EQ(n.Servico.ItemServico[0].Codigo, "");
         EXPECT_EQ(n.Servico.ItemServico[0].CodServ, "0107");
         // Discriminacao joins cServ and xServ with " - ", as in the fixtures.
         EXPECT_EQ(n.Servico.ItemServico[0].Discriminacao, "0107 - Conserto");
       }},
      {"1.00 no withheld ISS", P::proInfisc,
       Nota(Id("<cMunFG>4305108</cMunFG>") + "<TomS><ender><cMun>4303905</cMun></ender></TomS>"
                                             "<total><ISS><vSTISS>0</vSTISS></ISS></total>"),
       true,
       [](const TNFSe& n) {
         // A withheld amount of 0 keeps stNormal, and the incidence then comes from cMunFG
         // (4305108) rather than from the taker's 4303905.
         EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stNormal);
         EXPECT_EQ(n.Servico.MunicipioIncidencia, 4305108);
       }},
      {"1.1 withheld ISS", P::proInfiscv11,
       Nota("<total><ISS><vSTISS>2.50</vSTISS></ISS></total>", "1.1"), true,
       [](const TNFSe& n) {
         // A withheld 2.50 marks retention and is stored as ValorIssRetido 2.5.
         EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
         EXPECT_EQ(n.Servico.Valores.ValorIssRetido, C(2.5));
       }},
      {"1.1 Ret read without ISS", P::proInfiscv11,
       Nota("<total><Ret><vRetIR>4.00</vRetIR></Ret></total>", "1.1"), true,
       [](const TNFSe& n) { EXPECT_EQ(n.Servico.Valores.ValorIr, C(4)); }},
      {"1.1 regime 4 leaves the regime", P::proInfiscv11,
       Nota("<prest><regimeTrib>4</regimeTrib></prest>", "1.1"), true,
       [](const TNFSe& n) {
         // Regime code 4 maps to no special regime.
         EXPECT_EQ(n.RegimeEspecialTributacao, TnfseRegimeEspecialTributacao::retNenhum);
       }},
      {"1.1 three pieces of information", P::proInfiscv11,
       Nota("<infAdicLT>1</infAdicLT><infAdic>A</infAdic><infAdic>B</infAdic>"
            "<infAdic>C</infAdic>",
            "1.1"),
       true, [](const TNFSe& n) { EXPECT_EQ(n.OutrasInformacoes, "ABC"); }},
      {"1.1 first place of taxation missing, second given", P::proInfiscv11,
       Nota("<det><serv><xServ>a</xServ></serv></det>"
            "<det><serv><localTributacao>4305108</localTributacao></serv></det>",
            "1.1"),
       true, [](const TNFSe& n) { EXPECT_EQ(n.Servico.MunicipioIncidencia, 4305108); }},
      {"det without serv adds no item and shifts nothing", P::proInfiscv11,
       Nota("<det><nItem>1</nItem><ISSST><vISSST>9.00</vISSST></ISSST></det>"
            "<det><serv><cServ>2</cServ><localTributacao>1</localTributacao></serv>"
            "<ISSST><vISSST>1.00</vISSST></ISSST></det>",
            "1.1"),
       true,
       [](const TNFSe& n) {
         // The first det has no serv group, so it adds no item and its 9.00 ISSST is not carried
         // onto the next one. The single item holds the second det's 1.00.
         ASSERT_EQ(n.Servico.ItemServico.Count(), 1);
         EXPECT_EQ(n.Servico.ItemServico[0].CodServ, "2");
         EXPECT_EQ(n.Servico.ItemServico[0].ValorISSST, C(1));
       }},
      {"freight payer outside the table", P::proInfiscv11,
       Nota("<transportadora><cMunTrans>1</cMunTrans><cPaisTrans>1058</cPaisTrans>"
            "<vTipoFreteTrans>7</vTipoFreteTrans></transportadora>",
            "1.1"),
       true,
       [](const TNFSe& n) {
         // Payer code 7 is expected to read as tfPrestador.
         EXPECT_EQ(n.Transportadora.vTipoFreteTrans, TnfseFrete::tfPrestador);
       }},
      {"carrier codes absent read as zero", P::proInfiscv11,
       Nota("<transportadora><xNomeTrans>T</xNomeTrans></transportadora>", "1.1"), true,
       [](const TNFSe& n) {
         EXPECT_EQ(n.Transportadora.xNomeTrans, "T");
         // An absent cMunTrans reads as 0 rather than raising, unlike the unreadable carrier codes
         // in the next test.
         EXPECT_EQ(n.Transportadora.cMunTrans, 0);
       }},
      {"emission absent gives no date", P::proInfisc, Nota("<Id><nNFS-e>5</nNFS-e></Id>"), true,
       [](const TNFSe& n) {
         EXPECT_EQ(n.Numero, "5");
         // Without dEmi the emission date stays zero while the number is still read.
         EXPECT_TRUE(n.DataEmissao.IsZero());
       }},
      {"emission time absent gives midnight", P::proInfisc,
       Nota("<Id><dEmi>2019-10-01</dEmi></Id>"), true,
       [](const TNFSe& n) { EXPECT_EQ(n.DataEmissao, Data(2019, 10, 1)); }},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE prefixes every failure in the loop body with the case name, since all cases
    // share one test.
    SCOPED_TRACE(c.name);
    Leitura l(c.provedor, c.texto);
    EXPECT_EQ(l.resultado, c.resultado);
    c.verificar(l.nfse);
  }
}

// Present values that do not convert stop the reading with the conversion
// error, whatever was read before them.
TEST(LerNotaInfisc, UnreadableValuesRaise) {
  struct Case {
    const char* name;
    P provedor;
    std::string texto;
  };
  // The cases are a month with letters, 30 February, hour 25, a non-numeric place of taxation, and
  // a carrier municipality with letters or with 11 digits. The last case is a non-numeric
  // instalment number.
  const Case cases[] = {
      {"date with letters", P::proInfisc,
       Nota("<Id><dEmi>2019-1x-01</dEmi><hEmi>10:00</hEmi></Id>")},
      {"impossible date", P::proInfisc, Nota("<Id><dEmi>2019-02-30</dEmi><hEmi>10:00</hEmi></Id>")},
      {"impossible time", P::proInfiscv11,
       Nota("<Id><dEmi>2019-02-01</dEmi><hEmi>25:00</hEmi></Id>", "1.1")},
      {"place of taxation", P::proInfiscv11,
       Nota("<det><serv><localTributacao>Caxias</localTributacao></serv></det>", "1.1")},
      {"carrier municipality", P::proInfiscv11,
       Nota("<transportadora><cMunTrans>RS</cMunTrans></transportadora>", "1.1")},
      {"carrier municipality beyond range", P::proInfiscv11,
       Nota("<transportadora><cMunTrans>99999999999</cMunTrans></transportadora>", "1.1")},
      {"instalment number", P::proInfiscv11,
       Nota("<faturas><fat><nFat>1a</nFat></fat></faturas>", "1.1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader is built by hand rather than through Leitura, so LerXml runs inside EXPECT_THROW.
    TNFSe nfse;
    TNFSeR leitor(nfse);
    leitor.Provedor = c.provedor;
    leitor.Leitor().SetArquivo(c.texto);
    EXPECT_THROW(leitor.LerXml(), EConvertError);
  }
}

// Any version other than 1.1 is read as version 1.00.
TEST(LerNotaInfisc, OtherVersionsReadAsVersion100) {
  TNFSe nfse;
  TNFSeR leitor(nfse);
  // No provider is set, and the Infisc reading is called directly after VersaoNFSe is set to
  // ve200.
  leitor.Leitor().SetArquivo(Nota(Id("<nNFS-e>8</nNFS-e>")));
  leitor.VersaoNFSe = TVersaoNFSe::ve200;
  EXPECT_TRUE(leitor.LerNotaInfisc());
  // VersaoXML "1" and the number read from nNFS-e show that the 1.00 path was taken.
  EXPECT_EQ(leitor.VersaoXML, "1");
  EXPECT_EQ(nfse.Numero, "8");
}

}  // namespace
}  // namespace vorn::teste
