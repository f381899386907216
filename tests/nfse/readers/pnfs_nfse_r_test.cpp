/*
 * Exercises the TNFSeR steps that sit around the layout readers: root dispatch in LerXml, the
 * provider search through Cidades.ini, item-list normalisation, the invoice header, and the
 * cancellation and substitution blocks. Most tests build a teste::Leitura for a provider and may
 * change reader fields such as PathIniCidades, ProvedorConf or VersaoNFSe. They then call Ler with
 * inline XML and inspect both the TNFSe and reader state such as Provedor and FNivel. The header
 * tests share the kCabecalho template, which Cabecalho fills in. Unreadable values surface as
 * EConvertError, and a missing Cidades.ini surfaces as Exception with a fixed message.
 */
#include "nfse/readers/pnfs_nfse_r.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "leitura_teste.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "tables/item_servico.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

using teste::Data;
using teste::Leitura;

// Which dispatcher a root text reaches. Prodam has no layout, so both
// dispatchers give False; both show themselves by setting the version from
// the provider, LerNota also by resetting the status.
TEST(TNFSeRLerXml, RootDispatchTable) {
  // kDireto: a root read straight by its own reader, which sets the status.
  enum Caminho { kNota, kRps, kNenhum, kDireto };
  struct Case {
    const char* name;
    const char* texto;
    Caminho esperado;
  };
  // Traced rows: Nfse, nfse, NFS-e and NumNot (even without brackets) reach LerNota. CompNfse wins
  // over an inner Rps. Rps, rps and RPS reach the RPS dispatcher. notaFiscal alone reaches
  // nothing, but reaches LerNota when nfs follows it. nfdok is read directly. An empty text
  // matches nothing.
  const Case cases[] = {
      {"nfse", "<Nfse><x/></Nfse>", kNota},
      {"notas", "<Notas>", kNota},
      {"nota", "<Nota>", kNota},
      {"nfs_e", "<NFS-e>", kNota},
      {"nfse_lower", "<nfse>", kNota},
      {"numnot_without_bracket", "xNumNotx", kNota},
      {"consulta", "<ConsultaNFSe>", kNota},
      {"reg20", "<Reg20Item>", kNota},
      {"compnfse_with_rps", "<CompNfse><Rps></Rps></CompNfse>", kNota},
      {"nfe", "<NFe>", kNota},
      {"notas_fiscais", "<notasFiscais>", kNota},
      {"rps_nota_fiscal", "<nfeRpsNotaFiscal>", kNota},
      {"nfs", "<nfs>", kNota},
      {"rps", "<Rps></Rps>", kRps},
      {"rps_lower", "<rps>", kRps},
      {"rps_upper", "<RPS>", kRps},
      {"smarapd_direct", "<nfdok>", kDireto},
      {"nota_fiscal_direct", "<notaFiscal>", kNenhum},
      {"nota_fiscal_after_nfs", "<notaFiscal><nfs>", kNota},
      {"nothing", "<Outro><Numero>1</Numero></Outro>", kNenhum},
      {"empty", "", kNenhum},
  };
  for (const Case& c : cases) {
    Leitura l(P::proProdam);
    // Status and version are preset to values the dispatchers change, so what survives shows which
    // path ran. LerNota and the direct reader reset the status to srNormal. Both dispatchers move
    // the version from ve200 to ve100. The no-match path leaves both untouched.
    l.nfse.Status = TnfseStatusRPS::srCancelado;
    l.leitor.VersaoNFSe = TVersaoNFSe::ve200;
    EXPECT_EQ(l.Ler(c.texto), c.esperado == kDireto) << c.name;
    TnfseStatusRPS status = c.esperado == kNota || c.esperado == kDireto
                                ? TnfseStatusRPS::srNormal
                                : TnfseStatusRPS::srCancelado;
    // The direct reader's effect on the version is not part of this table, so the version is
    // checked only on the other paths.
    if (c.esperado != kDireto) {
      TVersaoNFSe versao = c.esperado == kNenhum ? TVersaoNFSe::ve200 : TVersaoNFSe::ve100;
      EXPECT_EQ(l.leitor.VersaoNFSe, versao) << c.name;
    }
    EXPECT_EQ(l.nfse.Status, status) << c.name;
  }
}

// With proNenhum and a folder holding no Cidades.ini, a municipal lookup would raise. The read
// succeeds and Provedor stays proNenhum, so nfdok is read without any provider search.
TEST(TNFSeRLerXml, DirectRootsKeepProviderAndNeverSearch) {
  Leitura l(P::proNenhum);
  l.leitor.PathIniCidades = "/pasta/que/nao/existe";
  EXPECT_TRUE(l.Ler("<nfdok><OrgaoGerador><CodigoMunicipio>1</CodigoMunicipio></OrgaoGerador>"));
  EXPECT_EQ(l.leitor.Provedor, P::proNenhum);
}

// Rows fix the precedence. OrgaoGerador is tried before PrestadorServico. PrestadorServico's code
// is reduced to its digits (MG-3106200 is looked up as 3106200), and Cidade is used when the code
// has none. A code that yields no provider passes on to a later section, such as Servico. A SIAFI
// CodCidade in Cabecalho is also used, and an empty one is skipped. ProvedorConf applies only when
// no section yields a provider.
TEST(TNFSeRProvedor, SearchOrderTable) {
  struct Case {
    const char* name;
    const char* texto;
    P conf;
    P esperado;
  };
  const Case cases[] = {
      {"prestador_code",
       "<Rps><PrestadorServico><CodigoMunicipio>3550308</CodigoMunicipio>"
       "</PrestadorServico></Rps>",
       P::proNenhum, P::proGINFES},
      {"prestador_code_digits_only",
       "<Rps><PrestadorServico><CodigoMunicipio>MG-3106200"
       "</CodigoMunicipio></PrestadorServico></Rps>",
       P::proNenhum, P::proBHISS},
      {"prestador_city_when_no_digits",
       "<Rps><PrestadorServico><CodigoMunicipio>x"
       "</CodigoMunicipio><Cidade>5300108</Cidade>"
       "</PrestadorServico></Rps>",
       P::proNenhum, P::proBetha},
      {"orgao_first",
       "<Rps><OrgaoGerador><CodigoMunicipio>5300108</CodigoMunicipio>"
       "</OrgaoGerador><PrestadorServico><CodigoMunicipio>3550308"
       "</CodigoMunicipio></PrestadorServico></Rps>",
       P::proNenhum, P::proBetha},
      {"section_without_provider_falls_through",
       "<Rps><OrgaoGerador><CodigoMunicipio>4106902</CodigoMunicipio></OrgaoGerador>"
       "<Servico><CodigoMunicipio>3106200</CodigoMunicipio></Servico></Rps>",
       P::proNenhum, P::proBHISS},
      {"unknown_provider_name_falls_through",
       "<Rps><Servico><CodigoMunicipio>3304557</CodigoMunicipio></Servico></Rps>", P::proSP,
       P::proSP},
      {"siafi_header", "<Rps><Cabecalho><CodCidade>7107</CodCidade></Cabecalho></Rps>",
       P::proNenhum, P::proGINFES},
      {"empty_siafi_skipped", "<Rps><Cabecalho><CodCidade></CodCidade></Cabecalho></Rps>",
       P::proBetha, P::proBetha},
      {"configured_last", "<Rps></Rps>", P::proIssDSF, P::proIssDSF},
      {"nothing_at_all", "<Rps></Rps>", P::proNenhum, P::proNenhum},
  };
  for (const Case& c : cases) {
    // Each row starts from proNenhum, with the configured provider placed in ProvedorConf and
    // PathIniCidades left as Leitura sets it.
    Leitura l(P::proNenhum);
    l.leitor.ProvedorConf = c.conf;
    l.Ler(c.texto);
    EXPECT_EQ(l.leitor.Provedor, c.esperado) << c.name;
  }
}

// Both layouts are recognised by element names alone: numero_nfse with serie_nfse gives proIPM,
// and nrNfs inside nfs gives proEquiplano. The missing folder shows no Cidades.ini lookup was
// needed.
TEST(TNFSeRProvedor, InvoiceSearchWithoutFile) {
  struct Case {
    const char* name;
    const char* texto;
    P esperado;
  };
  const Case cases[] = {
      {"ipm", "<nfse><numero_nfse>1</numero_nfse><serie_nfse>1</serie_nfse></nfse>", P::proIPM},
      {"equiplano", "<nfs><nrNfs>1</nrNfs></nfs>", P::proEquiplano},
  };
  for (const Case& c : cases) {
    Leitura l(P::proNenhum);
    l.leitor.PathIniCidades = "/pasta/que/nao/existe";
    l.Ler(c.texto);
    EXPECT_EQ(l.leitor.Provedor, c.esperado) << c.name;
  }
}

TEST(TNFSeRProvedor, CidadesIniMissingOrUnread) {
  struct Case {
    const char* name;
    const char* pasta;
    const char* esperado;
  };
  const Case cases[] = {
      {"plain", "/nao/existe", "Arquivo de Parâmetro não encontrado: /nao/existe/Cidades.ini"},
      {"trailing_slash", "/nao/existe/",
       "Arquivo de Parâmetro não encontrado: /nao/existe/Cidades.ini"},
  };
  // ProvedorPorMunicipio raises when the file is absent. The folder and file name are joined
  // without doubling a trailing slash, so both rows expect the same message.
  for (const Case& c : cases) {
    Leitura l(P::proNenhum);
    l.leitor.PathIniCidades = c.pasta;
    try {
      l.leitor.ProvedorPorMunicipio("3550308");
      ADD_FAILURE() << c.name;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.esperado) << c.name;
    }
  }
  // A set provider never opens the file.
  Leitura l(P::proGINFES);
  l.leitor.PathIniCidades = "/nao/existe";
  // With Provedor already set, the missing folder causes no error and the read succeeds.
  EXPECT_TRUE(
      l.Ler("<Rps><PrestadorServico><CodigoMunicipio>3550308</CodigoMunicipio>"
            "</PrestadorServico></Rps>"));
  // An unreadable SIAFI code raises the conversion error.
  Leitura s(P::proNenhum);
  EXPECT_THROW(s.Ler("<Rps><Cabecalho><CodCidade>abc</CodCidade></Cabecalho></Rps>"),
               EConvertError);
}

// Cidades.ini is read again after it changes, including a rewrite of the same size: Betha and
// BHISS are equally long. A null conteudo leaves the file as the previous row wrote it.
TEST(TNFSeRProvedor, ChangedCidadesIniIsReadAgain) {
  const std::string pasta = std::string(VORN_TEST_TMP) + "/cidades_alterado";
  std::filesystem::create_directories(pasta);
  const std::string arquivo = pasta + "/Cidades.ini";
  struct Case {
    const char* name;
    const char* conteudo;
    P esperado;
  } cases[] = {
      {"first read", "[3550308]\r\nProvedor=GINFES\r\n", P::proGINFES},
      {"same file again", nullptr, P::proGINFES},
      {"rewritten", "[3550308]\r\nProvedor=Betha\r\n", P::proBetha},
      {"rewritten, same size", "[3550308]\r\nProvedor=BHISS\r\n", P::proBHISS},
  };
  // segundos grows with each write, so the stamps strictly increase (now+1s, now+2s, now+3s) and
  // each rewrite is newer than the last.
  int segundos = 0;
  for (const auto& c : cases) {
    if (c.conteudo) {
      std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << c.conteudo;
      // A distinct time stamp even where the clock is coarse.
      std::filesystem::last_write_time(arquivo, std::filesystem::file_time_type::clock::now() +
                                                    std::chrono::seconds(++segundos));
    }
    // A fresh Leitura per row, so each expectation depends only on the file's current content and
    // stamp.
    Leitura l(P::proNenhum);
    l.leitor.PathIniCidades = pasta;
    EXPECT_EQ(l.leitor.ProvedorPorMunicipio("3550308"), c.esperado) << c.name;
  }
}

// Normalisation depends on the provider. The generic form is a two-digit item, a dot and a
// two-digit subitem. proRJ and proAbaco drop the dot. A lone 7 becomes 07.01, 0701 for proSisPMJP
// and 701 for proAbaco. Non-digits are discarded, so s-1.05 gives 01.05. Leading zeros vanish, so
// a long zero-padded 701 gives 07.01. An absent item gives 00.01.
TEST(TNFSeRItemListaServico, ByProvider) {
  struct Case {
    const char* name;
    const char* grupo;
    P provedor;
    const char* esperado;
  };
  const Case cases[] = {
      {"generic_1401", "<ItemListaServico>14.01</ItemListaServico>", P::proGINFES, "14.01"},
      {"rj_1401", "<ItemListaServico>14.01</ItemListaServico>", P::proRJ, "1401"},
      {"abaco_1401", "<ItemListaServico>14.01</ItemListaServico>", P::proAbaco, "1401"},
      {"generic_7", "<ItemListaServico>7</ItemListaServico>", P::proGINFES, "07.01"},
      {"sispmjp_7", "<ItemListaServico>7</ItemListaServico>", P::proSisPMJP, "0701"},
      {"abaco_7", "<ItemListaServico>7</ItemListaServico>", P::proAbaco, "701"},
      {"codigo_servico", "<CodigoServico>s-1.05</CodigoServico>", P::proGINFES, "01.05"},
      {"absent", "<x/>", P::proGINFES, "00.01"},
      {"long_leading_zeros", "<ItemListaServico>0000000000000000000000701</ItemListaServico>",
       P::proGINFES, "07.01"},
  };
  for (const Case& c : cases) {
    Leitura l(c.provedor);
    l.leitor.Leitor().SetGrupo(c.grupo);
    l.leitor.LerItemListaServico();
    EXPECT_EQ(l.nfse.Servico.ItemListaServico, c.esperado) << c.name;
  }
  // The description is looked up with the undotted code 0701, not the stored 07.01, and is emptied
  // when the group is empty.
  Leitura l(P::proGINFES);
  l.leitor.Leitor().SetGrupo("<ItemListaServico>7</ItemListaServico>");
  l.leitor.LerItemListaServico();
  EXPECT_EQ(l.nfse.Servico.xItemListaServico, DescricaoItemServico("0701"));
  EXPECT_FALSE(l.nfse.Servico.xItemListaServico.empty());
  l.leitor.Leitor().SetGrupo("");
  l.leitor.LerItemListaServico();
  EXPECT_EQ(l.nfse.Servico.xItemListaServico, "");
  // Twenty-two digits cannot be converted to a number, and LerItemListaServico raises
  // EConvertError.
  l.leitor.Leitor().SetGrupo("<ItemListaServico>1234567890123456789012</ItemListaServico>");
  EXPECT_THROW(l.leitor.LerItemListaServico(), EConvertError);
}

// Invoice header template. Each %NAME% marker appears exactly once, and Cabecalho replaces it.
const char kCabecalho[] =
    "<CompNfse><Nfse><InfNfse Id=\"ID1\"><Numero>10</Numero><Serie>S</Serie>"
    "<CodigoVerificacao>CV</CodigoVerificacao><DataEmissao>%DATA%</DataEmissao>"
    "<DataEmissaoRps>%RPS%</DataEmissaoRps><Competencia>%COMP%</Competencia>"
    "<IncentivadorCultural>1</IncentivadorCultural><IncentivoFiscal>2</IncentivoFiscal>"
    "<NfseSubstituida>%SUBST%</NfseSubstituida><NfseSubstituta>99</NfseSubstituta>"
    "<LinkNota>L1</LinkNota><LinkVisualizacaoNfse>L2</LinkVisualizacaoNfse>"
    "</InfNfse></Nfse></CompNfse>";

std::string Cabecalho(std::string data, std::string rps = "2024-03-04", std::string comp = "",
                      std::string subst = "") {
  std::string t = kCabecalho;
  // replace depends on find succeeding. A marker missing from the template makes find return npos,
  // and std::string::replace then throws out_of_range.
  auto troca = [&t](const std::string& de, const std::string& para) {
    t.replace(t.find(de), de.size(), para);
  };
  troca("%DATA%", data);
  troca("%RPS%", rps);
  troca("%COMP%", comp);
  troca("%SUBST%", subst);
  return t;
}

// DataEmissaoRps is preset to 2001-01-01 so that rows can show when the RPS date is left alone:
// empty, blank and 0000-00-00 are skipped. proFreire and proElotech keep the date only.
// proNFSeBrasil and proSilTecnologia read day/month/year. proSigCorp reads month-first with AM/PM
// (3/5/2024 2:07:09 PM gives 5 March 14:07:09) as well as ISO and day-first dates.
TEST(TNFSeRLerNota, HeaderVariants) {
  struct Case {
    const char* name;
    P provedor;
    std::string texto;
    TDateTime emissao;
    TDateTime emissao_rps;
  };
  const TDateTime rps = Data(2024, 3, 4);
  const Case cases[] = {
      {"generic_date_time", P::proGINFES, Cabecalho("2024-03-05T14:07:09"),
       Data(2024, 3, 5, 14, 7, 9), rps},
      {"freire_date_only", P::proFreire, Cabecalho("2024-03-05T14:07:09"), Data(2024, 3, 5), rps},
      {"elotech_date_only", P::proElotech, Cabecalho("2024-03-05"), Data(2024, 3, 5), rps},
      {"nfsebrasil_formats", P::proNFSeBrasil, Cabecalho("05/03/2024 14:07:09", "04/03/2024"),
       Data(2024, 3, 5, 14, 7, 9), rps},
      {"siltecnologia", P::proSilTecnologia, Cabecalho("05/03/2024 14:07:09"),
       Data(2024, 3, 5, 14, 7, 9), rps},
      {"sigcorp_am_pm", P::proSigCorp, Cabecalho("3/5/2024 2:07:09 PM", "04/03/2024"),
       Data(2024, 3, 5, 14, 7, 9), rps},
      {"sigcorp_t_empty_rps_date_skipped", P::proSigCorp, Cabecalho("2024-03-05T14:07:09", ""),
       Data(2024, 3, 5, 14, 7, 9), Data(2001, 1, 1)},
      {"sigcorp_dash", P::proSigCorp, Cabecalho("2024-03-05", "  "), Data(2024, 3, 5),
       Data(2001, 1, 1)},
      {"sigcorp_locale", P::proSigCorp, Cabecalho("05/03/2024", "04/03/2024"), Data(2024, 3, 5),
       rps},
      {"zero_rps_date_skipped", P::proGINFES, Cabecalho("2024-03-05T14:07:09", "0000-00-00"),
       Data(2024, 3, 5, 14, 7, 9), Data(2001, 1, 1)},
  };
  for (const Case& c : cases) {
    Leitura l(c.provedor);
    l.nfse.DataEmissaoRps = Data(2001, 1, 1);
    l.Ler(c.texto);
    EXPECT_EQ(l.nfse.DataEmissao, c.emissao) << c.name;
    EXPECT_EQ(l.nfse.DataEmissaoRps, c.emissao_rps) << c.name;
    EXPECT_EQ(l.nfse.Numero, "10") << c.name;
    EXPECT_EQ(l.nfse.SeriePrestacao, "S") << c.name;
    EXPECT_EQ(l.nfse.CodigoVerificacao, "CV") << c.name;
    EXPECT_EQ(l.nfse.InfID.ID, "ID1") << c.name;
    // FNivel 1 records that the header group was found.
    EXPECT_EQ(l.leitor.FNivel, 1) << c.name;
  }
}

// One block per provider. proVersaTecnologia copies the emission time into dhRecebimento.
// ProTecnos turns Competencia into a DateTimeToStr string, leaves an empty one empty, and takes
// LinkNota. proPublica keeps Competencia as written, takes LinkVisualizacaoNfse and
// NfseSubstituida, and reads IncentivadorCultural 1 as snSim. proVitoria gets snNao and takes 99
// from NfseSubstituta. proISSNET clears a preset NfseSubstituida.
TEST(TNFSeRLerNota, HeaderProviderFields) {
  {
    Leitura l(P::proVersaTecnologia);
    l.Ler(Cabecalho("2024-03-05T14:07:09"));
    EXPECT_EQ(l.nfse.dhRecebimento, Data(2024, 3, 5, 14, 7, 9));
  }
  {
    Leitura l(P::ProTecnos);
    l.Ler(Cabecalho("2024-03-05T14:07:09", "2024-03-04", "2024-03-01T00:00:00"));
    EXPECT_EQ(l.nfse.Competencia, DateTimeToStr(Data(2024, 3, 1)));
    EXPECT_EQ(l.nfse.Link, "L1");
    Leitura vazio(P::ProTecnos);
    vazio.Ler(Cabecalho("2024-03-05T14:07:09"));
    EXPECT_EQ(vazio.nfse.Competencia, "");
  }
  {
    Leitura l(P::proPublica);
    l.Ler(Cabecalho("2024-03-05T14:07:09", "2024-03-04", "03/2024", "5"));
    EXPECT_EQ(l.nfse.Link, "L2");
    EXPECT_EQ(l.nfse.Competencia, "03/2024");
    EXPECT_EQ(l.nfse.NfseSubstituida, "5");
    EXPECT_EQ(l.nfse.IncentivadorCultural, TnfseSimNao::snSim);
  }
  {
    Leitura l(P::proVitoria);
    l.Ler(Cabecalho("2024-03-05T14:07:09"));
    EXPECT_EQ(l.nfse.IncentivadorCultural, TnfseSimNao::snNao);
    EXPECT_EQ(l.nfse.NfseSubstituida, "99");
  }
  {
    Leitura l(P::proISSNET);
    l.nfse.NfseSubstituida = "antes";
    l.Ler(Cabecalho("2024-03-05T14:07:09", "2024-03-04", "", "5"));
    EXPECT_EQ(l.nfse.NfseSubstituida, "");
  }
}

TEST(TNFSeRLerNota, HeaderForms) {
  struct Case {
    const char* name;
    const char* texto;
    const char* id;
    const char* numero;
    int nivel;
  };
  // A lower-case id attribute is read. Without InfNfse the number is still read at level 1. Under
  // a prefixed, versioned Nfse the number is read but the Id stays empty. With no Nfse at all
  // nothing is read, and FNivel stays 0.
  const Case cases[] = {
      {"lower_id", "<Nfse><InfNfse id=\"x7\"><Numero>7</Numero></InfNfse></Nfse>", "x7", "7", 1},
      {"no_infnfse", "<Nfse><Numero>8</Numero></Nfse>", "", "8", 1},
      {"prefixed_versioned",
       "<CompNfse><x:Nfse versao=\"2.01\"><InfNfse Id=\"v\"><Numero>9</Numero></InfNfse>"
       "</x:Nfse></CompNfse>",
       "", "9", 1},
      {"no_header", "<CompNfse><Numero>6</Numero></CompNfse>", "", "", 0},
  };
  for (const Case& c : cases) {
    Leitura l(P::proEL);
    l.Ler(c.texto);
    EXPECT_EQ(l.nfse.InfID.ID, c.id) << c.name;
    EXPECT_EQ(l.nfse.Numero, c.numero) << c.name;
    EXPECT_EQ(l.leitor.FNivel, c.nivel) << c.name;
  }
}

// One Leitura is reused, so whatever the first read leaves in the reader is present when the
// second starts.
TEST(TNFSeRLerNota, StateCarriesOverBetweenReadings) {
  Leitura l(P::proEL);
  l.Ler("<Nfse><InfNfse><Numero>1</Numero></InfNfse></Nfse>");
  EXPECT_EQ(l.leitor.FNivel, 1);
  l.nfse.Numero = "kept";
  l.Ler("<CompNfse><Numero>2</Numero></CompNfse>");
  // The header search was skipped: the level stays, nothing is cleared.
  EXPECT_EQ(l.leitor.FNivel, 1);
  EXPECT_EQ(l.nfse.Numero, "kept");
}

// Cancelada and Status are preset to cancelled so the rows can show the header resetting them. A
// DataHora or DataHoraCancelamento inside the cancellation block marks the note cancelled. Under
// proBetha a code without a date does not, though the code is still read. proABase maps Status 2
// to cancelled and 1 to normal.
TEST(TNFSeRLerNota, SharedStepsRunWithoutLayoutReader) {
  struct Case {
    const char* name;
    P provedor;
    const char* texto;
    TnfseSimNao cancelada;
    TnfseStatusRPS status;
    TDateTime data_hora;
    const char* codigo;
  };
  const Case cases[] = {
      {"cancel_block", P::proEL,
       "<Nfse/><NfseCancelamento><DataHora>2024-07-01T10:00:00</DataHora>"
       "<CodigoCancelamento>2</CodigoCancelamento></NfseCancelamento>",
       TnfseSimNao::snSim, TnfseStatusRPS::srCancelado, Data(2024, 7, 1, 10), "2"},
      {"cancel_other_name_second_date", P::proEL,
       "<Nfse/><CancelamentoNfse><DataHoraCancelamento>2024-07-02T00:00:00"
       "</DataHoraCancelamento></CancelamentoNfse>",
       TnfseSimNao::snSim, TnfseStatusRPS::srCancelado, Data(2024, 7, 2), ""},
      {"betha_without_date_not_flagged", P::proBetha,
       "<Nfse/><NfseCancelamento><CodigoCancelamento>4</CodigoCancelamento></NfseCancelamento>",
       TnfseSimNao::snNao, TnfseStatusRPS::srNormal, TDateTime(), "4"},
      {"betha_with_date", P::proBetha,
       "<Nfse/><NfseCancelamento><DataHora>2024-07-01T10:00:00</DataHora></NfseCancelamento>",
       TnfseSimNao::snSim, TnfseStatusRPS::srCancelado, Data(2024, 7, 1, 10), ""},
      {"abase_status", P::proABase, "<Nfse/><Status>2</Status>", TnfseSimNao::snSim,
       TnfseStatusRPS::srCancelado, TDateTime(), ""},
      {"abase_normal", P::proABase, "<Nfse/><Status>1</Status>", TnfseSimNao::snNao,
       TnfseStatusRPS::srNormal, TDateTime(), ""},
      {"header_resets_status", P::proEL, "<Nfse/>", TnfseSimNao::snNao, TnfseStatusRPS::srNormal,
       TDateTime(), ""},
  };
  for (const Case& c : cases) {
    Leitura l(c.provedor);
    l.nfse.Cancelada = TnfseSimNao::snSim;
    l.nfse.Status = TnfseStatusRPS::srCancelado;
    l.Ler(c.texto);
    EXPECT_EQ(l.nfse.Cancelada, c.cancelada) << c.name;
    EXPECT_EQ(l.nfse.Status, c.status) << c.name;
    EXPECT_EQ(l.nfse.NfseCancelamento.DataHora, c.data_hora) << c.name;
    EXPECT_EQ(l.nfse.NfseCancelamento.Pedido.CodigoCancelamento, c.codigo) << c.name;
  }
  // A substitution block fills NfseSubstituidora from its child element.
  Leitura s(P::proEL);
  s.Ler("<Nfse/><NfseSubstituicao><NfseSubstituidora>321</NfseSubstituidora></NfseSubstituicao>");
  EXPECT_EQ(s.nfse.NfseSubstituidora, "321");
}

// Each provider's date format has its own failure. Free text fails under the generic reader, and
// day 32 of month 13 fails under proNFSeBrasil. Under proSigCorp an ISO RPS date beside a slashed
// emission date raises.
TEST(TNFSeRLerNota, UnreadableDateRaisesConversionError) {
  Leitura l(P::proGINFES);
  EXPECT_THROW(l.Ler(Cabecalho("ontem")), EConvertError);
  Leitura b(P::proNFSeBrasil);
  EXPECT_THROW(b.Ler(Cabecalho("32/13/2024")), EConvertError);
  Leitura s(P::proSigCorp);
  EXPECT_THROW(s.Ler(Cabecalho("05/03/2024", "2024-03-04")), EConvertError);
}

}  // namespace
}  // namespace vorn
