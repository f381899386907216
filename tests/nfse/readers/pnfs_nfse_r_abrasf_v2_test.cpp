/*
 * Tests the reader of ABRASF version 2 invoices and RPS, where the RPS data sits either inside
 * DeclaracaoPrestacaoServico and InfDeclaracaoPrestacaoServico or straight in InfNfse. Nota builds
 * a minimal invoice around given Valores content, service tail and declaration tail, so a table
 * row varies only the part under test. Leitura then reads that text under one provider at
 * construction. The provider-dependent rules checked here cover retained ISS, the competence
 * format, RPS date parsing, a provider identified by CPF, taker address fallbacks and a ten-line
 * cap on service lines.
 */
#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "tables/item_servico.h"
#include "tables/nome_municipio.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;

// One invoice around a service group; `valores` goes inside "Valores",
// `servico` after it, `declaracao` after the service.
std::string Nota(const std::string& valores,
                 const std::string& servico = "<IssRetido>1</IssRetido>",
                 const std::string& declaracao = "") {
  // The fixed parts give invoice number 1 with Id "n1", and an RPS numbered 9 with series S, type
  // 1 and status 1. An empty valores still leaves an empty Valores group. An empty servico drops
  // the default IssRetido of 1.
  return "<CompNfse><Nfse><InfNfse Id=\"n1\"><Numero>1</Numero>"
         "<DataEmissao>2024-03-06T10:00:00</"
         "DataEmissao><DeclaracaoPrestacaoServico><InfDeclaracaoPrestacaoServico>"
         "<Rps><IdentificacaoRps><Numero>9</Numero><Serie>S</Serie><Tipo>1</Tipo>"
         "</IdentificacaoRps><DataEmissao>2024-03-05</DataEmissao><Status>1</Status></Rps>"
         "<Servico><Valores>" +
         valores + "</Valores>" + servico + "</Servico>" + declaracao +
         "</InfDeclaracaoPrestacaoServico></DeclaracaoPrestacaoServico></InfNfse></Nfse></"
         "CompNfse>";
}

// The keys by which returned invoices are later merged into their notes.
TEST(LerNotaABRASFv2, KeysOfBothShapes) {
  // proSystemPro takes its id from the declaration ("dec123A1") rather than from InfNfse.
  // proSigCorp leaves the type at trRPS although Tipo is 3. proABase finds IdentificacaoRps
  // straight in the declaration, with no Rps group.
  const CasoChaves cases[] = {
      {"declaration_wrapper", P::proABRASFv2, Fixture("nota_abrasf2_declaracao.xml"), "55", "AB12",
       "123", "A1", TnfseTipoRPS::trRPS, "nf55"},
      {"rps_straight_in_infnfse", P::proABRASFv2, Fixture("nota_abrasf2_sem_declaracao.xml"), "56",
       "CD34", "124", "B", TnfseTipoRPS::trNFConjugada, "nf56"},
      {"systempro_id_from_declaration", P::proSystemPro, Fixture("nota_abrasf2_declaracao.xml"),
       "55", "AB12", "123", "A1", TnfseTipoRPS::trRPS, "dec123A1"},
      {"sigcorp_type_not_read", P::proSigCorp,
       "<CompNfse><Nfse><InfNfse><Numero>2</Numero><Rps><IdentificacaoRps><Numero>R-8</Numero>"
       "<Serie>X</Serie><Tipo>3</Tipo></IdentificacaoRps></Rps></InfNfse></Nfse></CompNfse>",
       "2", "", "R-8", "X", TnfseTipoRPS::trRPS, "8X"},
      {"abase_without_rps_group", P::proABase,
       "<CompNfse><Nfse><InfNfse><Numero>3</Numero><DataEmissao>2024-03-06T10:00:00</DataEmissao>"
       "<DeclaracaoPrestacaoServico>"
       "<InfDeclaracaoPrestacaoServico><DataEmissao>2024-03-05</DataEmissao>"
       "<IdentificacaoRps><Numero>31</Numero><Serie>Z</Serie><Tipo>3</Tipo></IdentificacaoRps>"
       "</InfDeclaracaoPrestacaoServico></DeclaracaoPrestacaoServico></InfNfse></Nfse></CompNfse>",
       "3", "", "31", "Z", TnfseTipoRPS::trCupom, "31Z"},
  };
  for (const CasoChaves& c : cases) VerificarChaves(c);
}

TEST(LerNotaABRASFv2, InvoiceWithDeclarationWrapper) {
  Leitura l(P::proABRASFv2, Fixture("nota_abrasf2_declaracao.xml"));
  const TNFSe& n = l.nfse;
  EXPECT_EQ(n.CodigoVerificacao, "AB12");
  EXPECT_EQ(n.DataEmissao, Data(2024, 3, 6, 10));
  EXPECT_EQ(n.DataEmissaoRps, Data(2024, 3, 5));
  // Competence stays text under proABRASFv2, exactly as written.
  EXPECT_EQ(n.Competencia, "2024-03-01");
  EXPECT_EQ(n.RegimeEspecialTributacao, TnfseRegimeEspecialTributacao::retMicroempresaMunicipal);
  EXPECT_EQ(n.IncentivadorCultural, TnfseSimNao::snSim);
  EXPECT_EQ(n.RpsSubstituido.Numero, "122");
  // The invoice-level net keeps the 1330 read from the text, while the service net below is
  // derived on its own.
  EXPECT_EQ(n.ValoresNfse.ValorLiquidoNfse, C(1330));
  EXPECT_EQ(n.OrgaoGerador.CodigoMunicipio, "3550308");
  EXPECT_EQ(n.ConstrucaoCivil.CodigoObra, "OB-77");

  const TDadosPrestador& p = n.PrestadorServico;
  EXPECT_EQ(p.RazaoSocial, "Vorn Sistemas Ltda");
  EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(p.Endereco.Endereco, "Rua Augusta");
  EXPECT_EQ(p.Endereco.xMunicipio, "Sao Paulo/SP");
  EXPECT_EQ(p.Contato.Email, "nf@vorn.com.br");
  EXPECT_EQ(n.Prestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "12345");

  const TDadosServico& s = n.Servico;
  EXPECT_EQ(s.ItemListaServico, "01.07");
  EXPECT_EQ(s.xItemListaServico, DescricaoItemServico("0107"));
  EXPECT_EQ(s.CodigoCnae, "6201501");
  EXPECT_EQ(s.Discriminacao, "Manutencao de sistemas");
  EXPECT_EQ(s.MunicipioIncidencia, 3550308);  // from CodigoMunicipio
  EXPECT_EQ(s.Valores.ValorServicos, C(1500));
  EXPECT_EQ(s.Valores.ValorIss, C(70));
  EXPECT_EQ(s.Valores.Aliquota, C(5));
  // Derived: no net value and no base in the service values.
  EXPECT_EQ(s.Valores.ValorLiquidoNfse, C(1500));
  // The base of 1400 agrees with an ISS of 70 at rate 5.
  EXPECT_EQ(s.Valores.BaseCalculo, C(1400));

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "12345678909");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "998");
  EXPECT_EQ(t.Endereco.Endereco, "Avenida Brasil");
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "3300455");
  EXPECT_EQ(t.Endereco.xMunicipio, NomeMunicipioPorCodigo(3300455));
  EXPECT_EQ(t.Contato.Telefone, "2122223333");
}

// A provider who is a person has a "Cpf" where a company has its "Cnpj";
// what the provider groups give is never replaced by an empty number.
TEST(LerNotaABRASFv2, ProviderIdentifiedByCpf) {
  const std::string cpf = Fixture("nota_abrasf2_prestador_cpf.xml");
  std::string sem_documento = cpf;
  const std::string prestador = "<Prestador><CpfCnpj><Cpf>52998224725</Cpf></CpfCnpj>";
  // The variant is made by replacing this exact Prestador opening, so the fixture must contain it
  // verbatim.
  sem_documento.replace(sem_documento.find(prestador), prestador.size(), "<Prestador>");
  struct Case {
    const char* name;
    P provedor;
    std::string texto;
    const char* prestador_cnpj;
    const char* servico_cnpj;
  } const cases[] = {
      {"cpf in both groups", P::proABRASFv2, cpf, "52998224725", "52998224725"},
      {"no document in Prestador", P::proABRASFv2, sem_documento, "", "52998224725"},
      {"provider read by its CpfCnpj group anyway", P::proGoiania, cpf, "52998224725",
       "52998224725"},
      {"company", P::proABRASFv2, Fixture("nota_abrasf2_declaracao.xml"), "11222333000181",
       "11222333000181"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Leitura l(c.provedor, c.texto);
    EXPECT_TRUE(l.resultado);
    // An empty Prestador document is expected when the group has none, while PrestadorServico
    // still gives the CPF, so neither group overwrites the other with an empty number.
    EXPECT_EQ(l.nfse.Prestador.Cnpj, c.prestador_cnpj);
    EXPECT_EQ(l.nfse.PrestadorServico.IdentificacaoPrestador.Cnpj, c.servico_cnpj);
    EXPECT_EQ(l.nfse.Prestador.InscricaoMunicipal, "12345");
    EXPECT_EQ(l.nfse.Tomador.IdentificacaoTomador.CpfCnpj, "12345678909");
  }
}

TEST(LerNotaABRASFv2, InvoiceWithoutDeclarationKeepsItsHeader) {
  Leitura l(P::proABRASFv2, Fixture("nota_abrasf2_sem_declaracao.xml"));
  const TNFSe& n = l.nfse;
  EXPECT_EQ(n.Competencia, "2024-02-01");
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snSim);
  EXPECT_EQ(n.DataEmissaoRps, Data(2024, 3, 6));
  EXPECT_EQ(n.Servico.ItemListaServico, "14.01");
  EXPECT_EQ(n.Servico.Valores.ValorLiquidoNfse, C(784.8));  // 800 - 10 - 5.20
  EXPECT_EQ(n.Servico.Valores.BaseCalculo, C(790));
  EXPECT_EQ(n.Tomador.RazaoSocial, "Oficina & Cia");
  EXPECT_EQ(n.Tomador.Endereco.Endereco, "Rua Um");
  EXPECT_EQ(n.Tomador.Endereco.CodigoMunicipio, "3304557");
  EXPECT_EQ(n.Tomador.Endereco.UF, "RJ");
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
}

// Invoice values standing also for the service values.
TEST(LerNotaABRASFv2, InvoiceValuesFillTheServiceForSomeProviders) {
  // This is the fixture from InvoiceWithDeclarationWrapper. Under proABRASFv2 the service net
  // there was 1500, while here the service takes the invoice's 1330 and base 1400.
  Leitura l(P::proWebISSv2, Fixture("nota_abrasf2_declaracao.xml"));
  const TValores& v = l.nfse.Servico.Valores;
  EXPECT_EQ(v.BaseCalculo, C(1400));
  EXPECT_EQ(v.ValorLiquidoNfse, C(1330));
  EXPECT_EQ(v.ValorIss, C(70));
}

TEST(LerNotaABRASFv2, RetainedIss) {
  struct Case {
    const char* name;
    P provedor;
    std::string valores;
    std::string servico;
    Currency iss_retido;
    Currency iss;
    Currency aliquota;
  };
  // In goiania_computes_it, 250 at rate 8 gives 20 retained. proISSe takes ValorIss as retained
  // when IssRetido is 1, and reports 0 retained when it is 2 even if ValorIssRetido is given.
  // proSystemPro moves ValorIss into the retained value and leaves ValorIss at 0. proActconv202
  // reads an Aliquota of 0.05 as 5.
  const Case cases[] = {
      {"goiania_computes_it", P::proGoiania,
       "<ValorServicos>250.00</ValorServicos><Aliquota>8.00</Aliquota>", "<IssRetido>1</IssRetido>",
       C(20), C(0), C(8)},
      {"outside_the_sets_zero_stays", P::proABRASFv2,
       "<ValorServicos>250.00</ValorServicos><ValorIss>12.50</ValorIss>"
       "<ValorIssRetido>0</ValorIssRetido>",
       "<IssRetido>1</IssRetido>", C(0), C(0), C(0)},
      {"outside_the_sets_given", P::proABRASFv2,
       "<ValorServicos>250.00</ValorServicos><ValorIss>12.50</ValorIss>"
       "<ValorIssRetido>12.50</ValorIssRetido>",
       "<IssRetido>1</IssRetido>", C(12.5), C(12.5), C(0)},
      {"invoice_set_takes_the_iss", P::proISSe,
       "<ValorServicos>250.00</ValorServicos><ValorIss>12.50</ValorIss>",
       "<IssRetido>1</IssRetido>", C(12.5), C(12.5), C(0)},
      {"invoice_set_not_withheld", P::proISSe,
       "<ValorServicos>250.00</ValorServicos><ValorIss>12.50</ValorIss>"
       "<ValorIssRetido>12.50</ValorIssRetido>",
       "<IssRetido>2</IssRetido>", C(0), C(12.5), C(0)},
      {"systempro_from_the_iss", P::proSystemPro,
       "<ValorServicos>250.00</ValorServicos><ValorIss>12.50</ValorIss>",
       "<IssRetido>1</IssRetido>", C(12.5), C(0), C(0)},
      {"actconv202_rate_in_hundredths", P::proActconv202,
       "<ValorServicos>250.00</ValorServicos><Aliquota>0.05</Aliquota>", "<IssRetido>2</IssRetido>",
       C(0), C(0), C(5)},
      {"rate_from_aliquotaservicos", P::proABRASFv2,
       "<ValorServicos>250.00</ValorServicos><AliquotaServicos>3.00</AliquotaServicos>",
       "<IssRetido>2</IssRetido>", C(0), C(0), C(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Leitura l(c.provedor, Nota(c.valores, c.servico));
    const TValores& v = l.nfse.Servico.Valores;
    EXPECT_EQ(v.ValorIssRetido, c.iss_retido);
    EXPECT_EQ(v.ValorIss, c.iss);
    EXPECT_EQ(v.Aliquota, c.aliquota);
    // The net is always 250 less the retained ISS, so rows with nothing withheld expect 250.
    EXPECT_EQ(v.ValorLiquidoNfse, C(250) - c.iss_retido);
  }
}

TEST(LerNotaABRASFv2, CompetenceByProvider) {
  struct Case {
    const char* name;
    P provedor;
    std::string declaracao;
    std::string esperado;
  };
  // proSigCorp writes year, a slash and a two-digit month, padding a one-digit month: "20193"
  // gives "2019/03". ProTecnos turns a date-time into DateTimeToStr text. An absent competence
  // stays empty for both providers.
  const Case cases[] = {
      {"text", P::proABRASFv2, "<Competencia>2024-03-01</Competencia>", "2024-03-01"},
      {"tecnos_date_time", P::ProTecnos, "<Competencia>2024-03-01T00:00:00</Competencia>",
       DateTimeToStr(Data(2024, 3, 1))},
      {"tecnos_absent", P::ProTecnos, "", ""},
      {"sigcorp_two_digit_month", P::proSigCorp, "<Competencia>201903</Competencia>", "2019/03"},
      {"sigcorp_one_digit_month", P::proSigCorp, "<Competencia>20193</Competencia>", "2019/03"},
      {"sigcorp_absent", P::proSigCorp, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty servico leaves out IssRetido, so only the declaration tail varies between rows.
    Leitura l(c.provedor, Nota("", "", c.declaracao));
    EXPECT_EQ(l.nfse.Competencia, c.esperado);
  }
}

TEST(LerNotaABRASFv2, SigCorpRpsDateByItsText) {
  struct Case {
    const char* name;
    std::string data;
    TDateTime esperado;
  };
  // Both a month-first text with AM/PM and a day-first local text give the same day. "2:07:09 PM"
  // becomes hour 14. An absent element leaves the default TDateTime.
  const Case cases[] = {
      {"am_pm_month_first", "3/5/2024 2:07:09 PM", Data(2024, 3, 5, 14, 7, 9)},
      {"iso_date_time", "2024-03-05T10:00:00", Data(2024, 3, 5, 10)},
      {"iso_date", "2024-03-05", Data(2024, 3, 5)},
      {"local_date", "05/03/2024", Data(2024, 3, 5)},
      {"absent", "", TDateTime()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the absent case the DataEmissao element is omitted entirely rather than left empty.
    std::string rps = c.data.empty() ? "" : "<DataEmissao>" + c.data + "</DataEmissao>";
    Leitura l(P::proSigCorp,
              "<CompNfse><Nfse><InfNfse><Numero>2</Numero><Rps>" + rps +
                  "<IdentificacaoRps><Numero>8</Numero></IdentificacaoRps></Rps></InfNfse></Nfse>"
                  "</CompNfse>");
    EXPECT_EQ(l.nfse.DataEmissaoRps, c.esperado);
  }
}

TEST(LerNotaABRASFv2, UnreadableDateRaises) {
  TNFSe nfse;
  TNFSeR leitor(nfse);
  leitor.Provedor = P::proABRASFv2;
  leitor.Leitor().SetArquivo(
      "<CompNfse><Nfse><InfNfse><Numero>2</Numero><DeclaracaoPrestacaoServico><Rps>"
      "<DataEmissao>20x4-03-05</DataEmissao></Rps></DeclaracaoPrestacaoServico></InfNfse></Nfse>"
      "</CompNfse>");
  // The unreadable date raises EConvertError out of LerXml. Numero, read before the RPS group,
  // still holds "2", so the model stays partly filled after the throw.
  EXPECT_THROW(leitor.LerXml(), EConvertError);
  EXPECT_EQ(nfse.Numero, "2");
}

TEST(LerNotaABRASFv2, TakerAddressRules) {
  struct Case {
    const char* name;
    std::string tomador;
    const char* rua;
    const char* codigo;
    const char* uf;
  };
  // With no taker state, the provider's "SP" is used. The six-character code "310620" is completed
  // to "3100620". With no code at all the value is "00000" and no municipality name is set.
  const Case cases[] = {
      {"street_in_address_group", "<Endereco><Endereco>Rua Dois</Endereco><Uf>MG</Uf></Endereco>",
       "Rua Dois", "00000", "MG"},
      {"six_character_code",
       "<Endereco><Endereco>Rua "
       "Tres</Endereco><CodigoMunicipio>310620</CodigoMunicipio></Endereco>",
       "Rua Tres", "3100620", "SP"},
      {"no_code_no_state", "<RazaoSocial>X</RazaoSocial>", "", "00000", "SP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Leitura l(P::proABRASFv2,
              "<CompNfse><Nfse><InfNfse><Numero>4</Numero><PrestadorServico><Endereco><Uf>SP</Uf>"
              "</Endereco></PrestadorServico><Tomador>" +
                  c.tomador + "</Tomador></InfNfse></Nfse></CompNfse>");
    EXPECT_EQ(l.nfse.Tomador.Endereco.Endereco, c.rua);
    EXPECT_EQ(l.nfse.Tomador.Endereco.CodigoMunicipio, c.codigo);
    EXPECT_EQ(l.nfse.Tomador.Endereco.UF, c.uf);
    // The name check applies only to rows without a code, since the others get a name from the
    // table.
    if (std::string(c.codigo) == "00000") {
      EXPECT_EQ(l.nfse.Tomador.Endereco.xMunicipio, "");
    }
  }
}

TEST(LerRpsABRASFv2, ServiceListStopsAtTenLines) {
  Leitura l(P::profintelISS, Fixture("rps_abrasf2_onze_linhas.xml"));
  EXPECT_TRUE(l.resultado);
  const TDadosServico& s = l.nfse.Servico;
  // The fixture has eleven service lines; only the first ten are kept, in text order.
  ASSERT_EQ(s.ItemServico.Count(), 10);
  EXPECT_EQ(s.ItemServico[0].Descricao, "Linha 1");
  EXPECT_EQ(s.ItemServico[9].Descricao, "Linha 10");
  EXPECT_EQ(s.ItemServico[9].ValorServicos, C(100));
  EXPECT_EQ(s.ItemServico[9].ValorIss, C(0.5));
  EXPECT_EQ(s.ItemServico[9].BaseCalculo, C(100));
  EXPECT_EQ(s.ItemListaServico, "07.02");
  EXPECT_EQ(s.ResponsavelRetencao, TnfseResponsavelRetencao::rtPrestador);
  EXPECT_EQ(s.ExigibilidadeISS, TnfseExigibilidadeISS::exiIsencao);
  EXPECT_EQ(s.CodigoPais, 1058);
  EXPECT_EQ(s.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
  // The net is derived from the RPS values with the ISS withheld (stRetencao).
  EXPECT_EQ(s.Valores.ValorLiquidoNfse, C(660));
  EXPECT_EQ(l.nfse.Competencia, "2024-03-01");
  EXPECT_EQ(l.nfse.Prestador.Cnpj, "11222333000181");
}

TEST(LerRpsABRASFv2, WithoutDeclarationReadsNothingMore) {
  Leitura l(P::proABRASFv2, "<Rps><Outro>1</Outro></Rps>");
  // An Rps group with no declaration still counts as a successful read but fills no RPS
  // identification.
  EXPECT_TRUE(l.resultado);
  EXPECT_EQ(l.nfse.IdentificacaoRps.Numero, "");
}

}  // namespace
}  // namespace vorn::teste
