/*
 * Tests how ProcessarListaNFSe merges a municipality's answer into the component's notes. Cenario
 * builds a component for one provider over a fresh folder, together with a note collection and a
 * Mesclador. Mesclador is a TNFSeWebService subclass that lets a test place answer text straight
 * into the operation's processed-answer field, or pass raw text through IsolarRetorno, before
 * processing. The tests then check which notes are matched or added and which are confirmed. They
 * also check what fields, messages, alerts, flags and dates the notes and operation receive, and
 * which invoice files are written under which names. A FixedClock pins the current time wherever
 * folder dates or saved-copy names depend on it. kCamposMesclados drives a field-by-field merge
 * check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "nfse/services/vorn_nfse_web_service.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/xml/xml_bem_formado.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using L = TLayOutNFSe;
using testing::ComponenteCom;
using testing::FixedClock;
using testing::Ler;
using testing::PastaNova;

// An operation that merges a given answer.
class Mesclador : public TNFSeWebService {
 public:
  // The constructor is protected, so Criar, through Construir, is the only way to get an instance.
  static std::unique_ptr<Mesclador> Criar(TVornNFSe* c) { return Construir<Mesclador>(c); }
  const char* ClassName() const override { return "Mesclador"; }
  // Skips the transport's cleaning: the text becomes the processed answer exactly as given.
  void SetRetorno(const std::string& r) { FPRetWS = r; }
  // The answer as the transport hands it over, cleaned as the operations do.
  void Isolar(const std::string& r) {
    // IsolarRetorno reads the raw answer from FPRetornoWS, so that field is filled first. Its
    // result then replaces the processed answer.
    FPRetornoWS = r;
    FPRetWS = IsolarRetorno("", "");
  }
  // The answer's copies, saved as an exchange saves them.
  void SalvarCopias(const std::string& arquivo) {
    // GravarArquivosResposta names the copies after FPArqResp. The saved-copy test expects the
    // clock time followed by this name.
    FPArqResp = arquivo;
    GravarArquivosResposta();
  }

 protected:
  // Lets TDFeWebService reach the protected constructor below.
  friend class TDFeWebService;
  explicit Mesclador(TVornNFSe* c) : TNFSeWebService(c) {}
};

const char* const kModelo =
    "[RetornoNFSe]\nTexto1=<CompNfse xmlns=\"http://%NomeURL_P%/nfse\">%DadosNFSe%</CompNfse>\n";

// A component for `provedor`, its notes and a merging operation.
struct Cenario {
  // The defaults give the ABRASF-style provider used by most tests, the wrapping template above
  // and production. Rows pass a unique name so each scenario writes into its own folder.
  explicit Cenario(const std::string& nome, const std::string& provedor = "GINFES",
                   const std::string& definicao = kModelo,
                   TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao)
      : pasta(PastaNova("lista_" + nome)),
        comp(ComponenteCom(pasta, provedor, definicao, ambiente)),
        notas(*comp),
        op(Mesclador::Criar(comp.get())) {
    // The emitter is filled before any processing, since the matching compares the answer's issuer
    // against it. The operation then writes into `notas`, takes the provider the component read
    // from its definitions, and starts with the lot query layout.
    testing::PreencherEmitente(*comp);
    op->NotasFiscais = &notas;
    op->Provedor = comp->Configuracoes().Geral().Provedor();
    op->Layout = L::LayNfseConsultaLote;
  }

  bool Processar(const std::string& resposta) {
    // The answer bypasses the transport's cleaning. The return value is the operation's success
    // for that answer.
    op->SetRetorno(resposta);
    return op->ProcessarListaNFSe();
  }

  NotaFiscal& NovaNota(const std::string& rps, const std::string& serie,
                       TnfseTipoRPS tipo = TnfseTipoRPS::trRPS, const std::string& id = "") {
    // Adds a note carrying only the RPS identification and Id that the matching compares. Number
    // and files stay empty until a merge fills them.
    NotaFiscal& n = notas.Add();
    n.NFSe().IdentificacaoRps.Numero = rps;
    n.NFSe().IdentificacaoRps.Serie = serie;
    n.NFSe().IdentificacaoRps.Tipo = tipo;
    n.NFSe().InfID.ID = id;
    return n;
  }

  std::string PastaNotas(TDateTime data) {
    // The notes folder for a date and the emitter's CNPJ, as the operation itself computes it.
    std::string p = comp->Configuracoes().Arquivos().GetPathNFSe(data, "11222333000181");
    // Ensures a trailing slash, so tests can append file names directly.
    if (p.back() != '/') p += '/';
    return p;
  }

  std::string pasta;
  std::unique_ptr<TVornNFSe> comp;
  TNotasFiscais notas;
  std::unique_ptr<Mesclador> op;
};

std::string CompNfse(const std::string& numero, const std::string& rps, const std::string& serie,
                     const std::string& tipo = "1", const std::string& id = "") {
  // A minimal invoice. The verification code is CV followed by the number, the emission date is
  // fixed at 2024-03-05 10:00, and the issuer's CNPJ is written with punctuation. The
  // hostile-issuer messages show the CNPJ is compared by its digits.
  return "<CompNfse><Nfse><InfNfse Id=\"" + id + "\"><Numero>" + numero +
         "</Numero><CodigoVerificacao>CV" + numero +
         "</CodigoVerificacao><DataEmissao>2024-03-05T10:00:00</DataEmissao><IdentificacaoRps>"
         "<Numero>" +
         rps + "</Numero><Serie>" + serie + "</Serie><Tipo>" + tipo +
         "</Tipo></IdentificacaoRps><PrestadorServico><IdentificacaoPrestador><Cnpj>"
         "11.222.333/0001-81</Cnpj></IdentificacaoPrestador></PrestadorServico></InfNfse></Nfse>"
         "</CompNfse>";
}

std::string Lote(const std::string& notas, const std::string& situacao = "") {
  // A lot query answer with lot 12 and protocol P9. Situacao and ListaNfse are left out entirely
  // when their argument is empty.
  return "<ConsultarLoteRpsResposta><NumeroLote>12</NumeroLote><Protocolo>P9</Protocolo>" +
         (situacao.empty() ? "" : "<Situacao>" + situacao + "</Situacao>") +
         (notas.empty() ? "" : "<ListaNfse>" + notas + "</ListaNfse>") +
         "</ConsultarLoteRpsResposta>";
}

// The inner text of a CompNfse, as the reader keeps it.
std::string Interno(const std::string& comp_nfse) {
  // Drops the 10 characters of "<CompNfse>" and the 11 of "</CompNfse>". For
  // "<CompNfse>x</CompNfse>", 22 characters long, it keeps substr(10, 1), which is "x".
  return comp_nfse.substr(10, comp_nfse.size() - 21);
}

// A query that holds no RPS of its own takes every invoice as a new note.
TEST(ProcessarListaNFSe, InvoicesOfAQueryWithoutNotesBecomeConfirmedNotesWithTheirFiles) {
  FixedClock relogio(TDateTime::EncodeDateTime(2024, 6, 7, 8, 9, 10));
  Cenario c("desconhecidas");
  const std::string n1 = CompNfse("123", "1", "A"), n2 = CompNfse("124", "2", "A");
  // The collection is empty, so each of the two invoices adds a note.
  EXPECT_TRUE(c.Processar(Lote(n1 + n2)));

  ASSERT_EQ(c.notas.Count(), 2);
  // The folder is dated by the fixed clock (June 7), not by the invoice's March emission date,
  // because emission-date folders are off by default here.
  const std::string pasta = c.PastaNotas(TDateTime::EncodeDate(2024, 6, 7));
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    NotaFiscal& n = c.notas[i - 1];
    const std::string numero = std::to_string(122 + i);
    EXPECT_TRUE(n.Confirmada());
    EXPECT_EQ(n.NFSe().Numero, numero);
    EXPECT_EQ(n.NFSe().CodigoVerificacao, "CV" + numero);
    EXPECT_EQ(n.NFSe().IdentificacaoRps.Numero, std::to_string(i));
    // The answer carries no Situacao, yet every added note gets "4".
    EXPECT_EQ(n.NFSe().Situacao, "4");
    // The saved XML is the template's wrapper around the invoice's inner text, with the namespace
    // filled from the production name.
    const std::string xml =
        "<CompNfse xmlns=\"http://pro.exemplo/nfse\">" + Interno(i == 1 ? n1 : n2) + "</CompNfse>";
    EXPECT_EQ(n.XMLNFSe(), xml);
    // File names are number, then series, then "-nfse.xml", in the clock-dated folder.
    EXPECT_EQ(n.NomeArq(), pasta + numero + "A-nfse.xml");
    EXPECT_NE(Ler(n.NomeArq()).find(xml), std::string::npos);
  }
  // The receipt date comes from the invoice's emission date, since the lot answer has none of its
  // own.
  EXPECT_EQ(c.op->DataRecebimento, TDateTime::EncodeDateTime(2024, 3, 5, 10));
  EXPECT_FALSE(c.op->LoteNaoProc);
  EXPECT_EQ(c.op->Msg(), "");
  // The summary's protocol line stays empty although the reader holds P9. It shows the operation's
  // own Protocolo field, as the later test that sets it to 77 confirms.
  EXPECT_EQ(c.op->aMsg,
            "Método........ : Consultar Lote\r\nSituação...... : 4\r\n"
            "Recebimento... : 05/03/2024 10:00:00\r\nProtocolo..... : \r\n"
            "Provedor...... : GINFES\r\n");
  // The reader stays until the next Clear.
  ASSERT_NE(c.op->RetornoNFSe, nullptr);
  EXPECT_EQ(c.op->RetornoNFSe->Protocolo, "P9");
  // Clear releases the reader and leaves the pointer null.
  c.op->Clear();
  EXPECT_EQ(c.op->RetornoNFSe, nullptr);
}

TEST(ProcessarListaNFSe, FindsTheNoteOfEachRps) {
  struct Caso {
    const char* nome;
    P provedor;
    const char* rps;
    const char* serie;
    TnfseTipoRPS tipo;
    const char* id;
    bool casa;
    const char* serie_resposta = "A";
  };
  // Matching rules these rows show: the number compares as a number ("0010" equals 10), and the
  // series ignores case and surrounding blanks, with an empty answer series matching any. A
  // different type matches only when the Id is equal, and a non-numeric number never matches. One
  // provider matches by number alone.
  const Caso casos[] = {
      {"resposta sem serie", P::proGINFES, "10", "B", TnfseTipoRPS::trRPS, "", true, ""},
      {"numero com zeros, serie e tipo", P::proGINFES, "0010", "A", TnfseTipoRPS::trRPS, "", true},
      {"outra serie", P::proGINFES, "10", "B", TnfseTipoRPS::trRPS, "", false},
      {"serie em minusculas", P::proGINFES, "10", "a", TnfseTipoRPS::trRPS, "", true},
      {"serie da resposta em minusculas e com brancos", P::proGINFES, "10", "A",
       TnfseTipoRPS::trRPS, "", true, " a "},
      {"outro tipo, mesmo Id", P::proGINFES, "10", "A", TnfseTipoRPS::trCupom, "n10", true},
      {"outro tipo e outro Id", P::proGINFES, "10", "A", TnfseTipoRPS::trCupom, "x", false},
      {"outro numero", P::proGINFES, "11", "A", TnfseTipoRPS::trRPS, "", false},
      {"nao numerico contra zero", P::proGINFES, "abc", "A", TnfseTipoRPS::trRPS, "", false},
      {"Equiplano so pelo numero", P::proEquiplano, "0123", "X", TnfseTipoRPS::trCupom, "", true},
      {"Equiplano outro numero", P::proEquiplano, "124", "", TnfseTipoRPS::trRPS, "", false},
  };
  // That provider's answer is a list read from a reader fixture file, not built with CompNfse.
  const std::string equiplano =
      "<listaNfse>" +
      Ler(std::string(VORN_SOURCE_DIR) + "/tests/nfse/readers/data/nota_equiplano_nfse.xml") +
      "</listaNfse>";
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    // The row's index gives each scenario its own folder.
    Cenario c(std::string("casa_") + std::to_string(&k - casos));
    c.op->Provedor = k.provedor;
    c.NovaNota(k.rps, k.serie, k.tipo, k.id);
    // The generic answer is invoice 500 of RPS 10, type 1, Id n10, with the series taken from the
    // row.
    const bool ok = c.Processar(k.provedor == P::proEquiplano
                                    ? equiplano
                                    : Lote(CompNfse("500", "10", k.serie_resposta, "1", "n10")));
    // Another RPS's invoice is no note's, and proves nothing of this one.
    EXPECT_EQ(ok, k.casa);
    // No note is added when nothing matched, because the collection already holds one.
    ASSERT_EQ(c.notas.Count(), 1);
    EXPECT_EQ(c.notas[0].Confirmada(), k.casa);
    if (k.casa) {
      EXPECT_NE(c.notas[0].NFSe().Numero, "");
    }
  }
}

// The note of RPS 1021 takes only its own invoice, whatever else the answer
// holds; an answer without its invoice, or with it but no number, proves
// nothing: the operation fails naming what the answer held, no file saved.
TEST(ProcessarListaNFSe, ANoteTakesOnlyItsOwnRpsInvoice) {
  struct Caso {
    const char* nome;
    std::string notas;  // of the answer's list
    bool sucesso;
    const char* numero;  // the note's afterwards
    std::string msg;
    std::vector<std::string> avisos;
    const char* arquivo = "70001A-nfse.xml";  // the note's invoice file
  };
  // Invoice 70001 belongs to the note's RPS 1021. Invoice 79999 belongs to RPS 777777 and must
  // never be recorded on this note.
  const std::string propria = CompNfse("70001", "1021", "A");
  const std::string outra = CompNfse("79999", "777777", "A");
  const std::string aviso =
      "A resposta da prefeitura trouxe também a nota 79999 do RPS 777777 da série A, que não é "
      "do RPS 1021: não foi registrada";
  // Accepted numbers in these rows are all digits and at most 15 long: 16 digits, letters or a
  // path are refused by name. The issuer's CNPJ and municipal registration must be the emitter's,
  // and a registration written with a leading zero and dots still counts as its own. A foreign
  // invoice beside the own one only adds an alert.
  const Caso casos[] = {
      {"own invoice", propria, true, "70001", "", {}},
      {"own invoice, answer without series",
       CompNfse("70001", "1021", ""),
       true,
       "70001",
       "",
       {},
       "70001-nfse.xml"},
      {"another RPS only",
       outra,
       false,
       "",
       "A resposta da prefeitura não trouxe a nota do RPS 1021: trouxe a nota 79999 do RPS "
       "777777 da série A, de outro RPS",
       {}},
      {"own, then another's", propria + outra, true, "70001", "", {aviso}},
      {"another's, then own", outra + propria, true, "70001", "", {aviso}},
      {"own without its number",
       CompNfse("", "1021", "A"),
       false,
       "",
       "A resposta da prefeitura deu o RPS 1021 como autorizado sem o número da nota",
       {}},
      // Hostile answers: each proves nothing the office can record.
      {"own RPS, another issuer's CNPJ",
       ReplaceAll(propria, "11.222.333/0001-81", "99.888.777/0001-66"),
       false,
       "",
       "A resposta da prefeitura não trouxe a nota do RPS 1021 deste prestador: trouxe a nota "
       "70001 do RPS 1021 da série A (CNPJ/CPF 99888777000166), de outro prestador",
       {}},
      {"own RPS, another issuer's municipal registration",
       ReplaceAll(propria, "</Cnpj>", "</Cnpj><InscricaoMunicipal>777</InscricaoMunicipal>"),
       false,
       "",
       "A resposta da prefeitura não trouxe a nota do RPS 1021 deste prestador: trouxe a nota "
       "70001 do RPS 1021 da série A (inscrição municipal 777), de outro prestador",
       {}},
      {"own RPS, own registration written with zeros and dots",
       ReplaceAll(propria, "</Cnpj>", "</Cnpj><InscricaoMunicipal>0.123.45</InscricaoMunicipal>"),
       true,
       "70001",
       "",
       {}},
      {"own and another issuer's",
       propria + ReplaceAll(outra, "11.222.333/0001-81", "99.888.777/0001-66"),
       true,
       "70001",
       "",
       {"A resposta da prefeitura trouxe também a nota 79999 do RPS 777777 da série A (CNPJ/CPF "
        "99888777000166), de outro prestador: não foi registrada"}},
      {"own series in lower case with blanks",
       CompNfse("70001", "1021", " a "),
       true,
       "70001",
       "",
       {},
       "70001a-nfse.xml"},
      {"number as a path",
       CompNfse("../../x/70001", "1021", "A"),
       false,
       "",
       "A resposta da prefeitura deu o RPS 1021 com o número \"../../x/70001\", que não é um "
       "número de nota",
       {}},
      {"number with letters",
       CompNfse("7A001", "1021", "A"),
       false,
       "",
       "A resposta da prefeitura deu o RPS 1021 com o número \"7A001\", que não é um número de "
       "nota",
       {}},
      {"number of 16 digits",
       CompNfse("1234567890123456", "1021", "A"),
       false,
       "",
       "A resposta da prefeitura deu o RPS 1021 com o número \"1234567890123456\", que não é um "
       "número de nota",
       {}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    FixedClock relogio(TDateTime::EncodeDateTime(2024, 6, 7, 8, 9, 10));
    // A fresh folder and a reset clock per row, so no earlier row's files can affect the names
    // checked here.
    Cenario c(std::string("propria_") + std::to_string(&k - casos));
    c.NovaNota("1021", "A");
    EXPECT_EQ(c.Processar(Lote(k.notas)), k.sucesso);
    ASSERT_EQ(c.notas.Count(), 1);
    const NotaFiscal& n = c.notas[0];
    EXPECT_EQ(n.Confirmada(), k.sucesso);
    EXPECT_EQ(n.NFSe().Numero, k.numero);
    EXPECT_EQ(n.NFSe().IdentificacaoRps.Numero, "1021");
    // A verification code is expected only when the number was accepted.
    EXPECT_EQ(n.NFSe().CodigoVerificacao, *k.numero ? "CV" + std::string(k.numero) : "");
    EXPECT_EQ(c.op->Msg(), k.msg);
    EXPECT_EQ(n.AvisosRetorno(), k.avisos);
    // Only the own invoice's file, under its own name.
    const std::string pasta = c.PastaNotas(TDateTime::EncodeDate(2024, 6, 7));
    // A file name is given only to an accepted invoice. A series written " a " gives the
    // lower-case, trimmed "70001a".
    EXPECT_EQ(n.NomeArq(), *k.numero ? pasta + k.arquivo : "");
    // Neither the foreign invoice's file nor a file named from an empty number may appear.
    EXPECT_FALSE(std::filesystem::exists(pasta + "79999A-nfse.xml"));
    EXPECT_FALSE(std::filesystem::exists(pasta + "A-nfse.xml"));
  }
}

// The office keeps the municipality's document: the invoice element exactly
// as the answer wrote it (prefix, escapes, blanks and line breaks), with the
// declarations in scope there carried onto it, whatever the reading cleaned.
TEST(ProcessarListaNFSe, TheSavedInvoiceIsTheMunicipalitysOwnElement) {
  FixedClock relogio(TDateTime::EncodeDateTime(2024, 6, 7, 8, 9, 10));
  Cenario c("original");
  c.NovaNota("1021", "A");
  // Everything after the element's name: the line breaks, indentation, escapes and trailing blanks
  // here must all survive into the saved file.
  const std::string resto =
      ">\n  <ns6:Nfse><ns6:InfNfse Id=\"n1\"><ns6:Numero>70001</ns6:Numero>"
      "<ns6:CodigoVerificacao>CV70001</ns6:CodigoVerificacao><ns6:DataEmissao>"
      "2024-03-05T10:00:00</ns6:DataEmissao><ns6:IdentificacaoRps><ns6:Numero>1021</ns6:Numero>"
      "<ns6:Serie>A</ns6:Serie><ns6:Tipo>1</ns6:Tipo></ns6:IdentificacaoRps><ns6:Servico>"
      "<ns6:Discriminacao>S &amp; F &lt;24h&gt;  </ns6:Discriminacao></ns6:Servico>"
      "<ns6:PrestadorServico><ns6:IdentificacaoPrestador><ns6:Cnpj>11.222.333/0001-81"
      "</ns6:Cnpj></ns6:IdentificacaoPrestador></ns6:PrestadorServico></ns6:InfNfse>"
      "</ns6:Nfse>\n</ns6:CompNfse>";
  // The prefixes are declared on the envelope and on the answer element, outside the CompNfse that
  // is saved.
  const std::string resposta =
      "<s:Envelope xmlns:s=\"urn:soap\"><s:Body><ns6:ConsultarLoteRpsResposta "
      "xmlns:ns6=\"urn:abrasf\"><ns6:ListaNfse><ns6:CompNfse" +
      resto + "</ns6:ListaNfse></ns6:ConsultarLoteRpsResposta></s:Body></s:Envelope>";
  // The raw answer goes through IsolarRetorno, which strips the envelope as the operations do.
  c.op->Isolar(resposta);
  EXPECT_TRUE(c.op->ProcessarListaNFSe()) << c.op->Msg();
  ASSERT_EQ(c.notas.Count(), 1);
  const NotaFiscal& n = c.notas[0];
  // The expected file is a declaration followed by the element as written, with both ancestors'
  // namespace declarations added to its start tag.
  const std::string esperado =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ns6:CompNfse xmlns:s=\"urn:soap\" "
      "xmlns:ns6=\"urn:abrasf\"" +
      resto;
  EXPECT_EQ(n.XMLNFSe(), esperado);
  EXPECT_EQ(Ler(n.NomeArq()), esperado);

  // The same invoice again keeps its file; a planted file of any size at the
  // name is read only as far as needed, and the invoice takes the next name.
  const std::string nome = n.NomeArq();
  // Processing the same invoice again finds its own content at the name and keeps that name.
  EXPECT_TRUE(c.op->ProcessarListaNFSe());
  EXPECT_EQ(c.notas[0].NomeArq(), nome);
  std::filesystem::remove(nome);
  // The planted file is empty and then resized to a sparse 8 GiB. Processing still succeeds and
  // moves the invoice to the next name instead.
  WriteFileBytes(nome, "");
  std::filesystem::resize_file(nome, std::uintmax_t{1} << 33);  // 8 GiB, sparse
  EXPECT_TRUE(c.op->ProcessarListaNFSe());
  // Removing the 9 characters of "-nfse.xml" and appending "-2-nfse.xml" gives the next free name.
  EXPECT_EQ(c.notas[0].NomeArq(), nome.substr(0, nome.size() - 9) + "-2-nfse.xml");

  // The answer's copies hold the invoice as it was served too: the list as
  // the answer wrote it, with the envelope's declaration carried, and the
  // answer as it came.
  c.comp->Configuracoes().Geral().SetSalvar(true);
  // Both saving flags are turned on before the copies are written.
  c.comp->Configuracoes().WebServices().SetSalvar(true);
  c.op->SalvarCopias("lista-nfse");
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Copies are named after the clock time and the name given to SalvarCopias.
  const std::string lista = Ler(c.pasta + "salvos/20240607080910-lista-nfse.xml");
  EXPECT_EQ(lista,
            decl +
                "<ns6:ConsultarLoteRpsResposta xmlns:s=\"urn:soap\" xmlns:ns6=\"urn:abrasf\">"
                "<ns6:ListaNfse><ns6:CompNfse" +
                resto + "</ns6:ListaNfse></ns6:ConsultarLoteRpsResposta>");
  // The list copy keeps the envelope's prefix declaration, so it must still be well-formed on its
  // own.
  EXPECT_EQ(MotivoXmlMalFormado(lista), "");
  const std::string soap = Ler(c.pasta + "salvos/20240607080910-lista-nfse-soap.xml");
  // The soap copy is the raw answer, only prefixed with the declaration.
  EXPECT_EQ(soap, decl + resposta);
  EXPECT_EQ(MotivoXmlMalFormado(soap), "");
}

// The municipality's messages beside the invoice it issued are the note's
// alerts (ABRASF 1 writes them in its message list, ABRASF 2 in a list of
// alerts); "L000" and "A0000" say nothing, and an answer that issues
// nothing gives no alert.
TEST(ProcessarListaNFSe, AlertsBesideAnIssuedInvoiceReachItsNote) {
  struct Caso {
    const char* nome;
    std::string resposta;
    bool sucesso;
    std::vector<std::string> alertas;
  };
  const std::string propria = CompNfse("70001", "1021", "A");
  // Builds one message element with code, text and correction.
  auto mensagem = [](const char* codigo, const char* texto, const char* correcao) {
    return std::string("<MensagemRetorno><Codigo>") + codigo + "</Codigo><Mensagem>" + texto +
           "</Mensagem><Correcao>" + correcao + "</Correcao></MensagemRetorno>";
  };
  auto resposta = [](const std::string& dentro) {
    return "<ConsultarLoteRpsResposta><NumeroLote>12</NumeroLote>" + dentro +
           "</ConsultarLoteRpsResposta>";
  };
  // Alerts read as "code - text (correction)", with the parenthesis left out when the correction
  // is empty. L000 is dropped, and a message list beside no invoice gives no alert and fails.
  const Caso casos[] = {
      {"ABRASF 1 message list",
       resposta("<ListaNfse>" + propria + "</ListaNfse><ListaMensagemRetorno>" +
                mensagem("A01", "Aliquota diverge do cadastro", "Confira a aliquota") +
                mensagem("L000", "ok", "") + "</ListaMensagemRetorno>"),
       true,
       {"A01 - Aliquota diverge do cadastro (Confira a aliquota)"}},
      {"ABRASF 2 alert list",
       resposta("<ListaNfse>" + propria + "<ListaMensagemAlertaRetorno>" +
                mensagem("A02", "Tomador sem e-mail", "") + mensagem("A03", "Item generico", "") +
                "</ListaMensagemAlertaRetorno></ListaNfse>"),
       true,
       {"A02 - Tomador sem e-mail", "A03 - Item generico"}},
      {"no invoice",
       resposta("<ListaMensagemRetorno>" + mensagem("E4", "RPS nao encontrado", "") +
                "</ListaMensagemRetorno>"),
       false,
       {}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Cenario c(std::string("alertas_") + std::to_string(&k - casos));
    c.NovaNota("1021", "A");
    EXPECT_EQ(c.Processar(k.resposta), k.sucesso);
    // The note is confirmed only when its invoice is present.
    EXPECT_EQ(c.notas[0].Confirmada(), k.sucesso);
    EXPECT_EQ(c.notas[0].AlertasRetorno(), k.alertas);
  }
}

// Invoice 500 of RPS 1 is saved; the municipality then gives number 500
// again to RPS 2: RPS 1's file, which a result names, stays as it was, and
// RPS 2's invoice takes the next name. Invoice 500 of RPS 1 queried again
// (cancelled since) replaces its own file.
TEST(ProcessarListaNFSe, AnInvoiceNeverReplacesAnotherInvoicesFile) {
  struct Caso {
    const char* nome;
    const char* rps;
    const char* codigo;
    const char* arquivo;
  };
  // Number 500 for RPS 2 and RPS 3 takes -2 and -3, and RPS 1 again reuses its first name.
  const Caso casos[] = {
      {"first invoice", "1", "CV1", "500A-nfse.xml"},
      {"same number, another RPS", "2", "CV2", "500A-2-nfse.xml"},
      {"same number, a third RPS", "3", "CV3", "500A-3-nfse.xml"},
      {"the first invoice again", "1", "CV1", "500A-nfse.xml"},
  };
  FixedClock relogio(TDateTime::EncodeDateTime(2024, 6, 7, 8, 9, 10));
  Cenario c("colisao");
  const std::string pasta = c.PastaNotas(TDateTime::EncodeDate(2024, 6, 7));
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    // Each round leaves only its own note in the collection. The folder keeps every earlier file.
    c.notas.Clear();
    c.NovaNota(k.rps, "A");
    // Every RPS gets the same number 500 but its own verification code, so the contents can show
    // which invoice each file holds.
    const std::string nota = ReplaceAll(CompNfse("500", k.rps, "A"), "CV500", k.codigo);
    EXPECT_TRUE(c.Processar(Lote(nota)));
    EXPECT_EQ(c.notas[0].NomeArq(), pasta + k.arquivo);
    for (const Caso& antes : casos) {
      // Only rows up to the current one have written files, so the loop stops after checking the
      // current row.
      if (&antes > &k) break;
      // Every file holds the invoice of the RPS it was saved for.
      EXPECT_NE(Ler(pasta + antes.arquivo).find(std::string("<CodigoVerificacao>") + antes.codigo),
                std::string::npos)
          << antes.arquivo;
    }
  }
}

TEST(ProcessarListaNFSe, MessagesAndTheirLayouts) {
  Cenario c("mensagens");
  c.op->Layout = L::LayNfseConsultaNfseRps;
  // Builds messages m1..m4 with corrections c1..c4 under the listed codes, in order.
  const std::string msg = [](std::initializer_list<const char*> codigos) {
    std::string t;
    int i = 0;
    for (const char* codigo : codigos) {
      const std::string n = std::to_string(++i);
      t += std::string("<MensagemRetorno><Codigo>") + codigo + "</Codigo><Mensagem>m" + n +
           "</Mensagem><Correcao>c" + n + "</Correcao></MensagemRetorno>";
    }
    return t;
  }({"L000", "E1", "A0000", "E2"});
  // With no invoice the operation fails. Msg gives the text and correction lines of E1 and E2
  // only, since L000 and A0000 are skipped.
  EXPECT_FALSE(c.Processar("<ConsultarNfseRpsResposta><ListaMensagemRetorno>" + msg +
                           "</ListaMensagemRetorno></ConsultarNfseRpsResposta>"));
  EXPECT_EQ(c.op->Msg(), "m2\r\nc2\r\nm4\r\nc4\r\n");
  // aMsg holds one block per remaining message, each naming the layout's method and the provider.
  EXPECT_EQ(c.op->aMsg,
            "Método..... : Consultar NFS-e por RPS\r\nCódigo Erro : E1\r\nMensagem... : m2\r\n"
            "Correção... : c2\r\nProvedor... : GINFES\r\n"
            "Método..... : Consultar NFS-e por RPS\r\nCódigo Erro : E2\r\nMensagem... : m4\r\n"
            "Correção... : c4\r\nProvedor... : GINFES\r\n");
  // An answer without invoices sets no receipt date.
  EXPECT_TRUE(c.op->DataRecebimento.IsZero());
  EXPECT_EQ(c.notas.Count(), 0);

  // No messages, no invoices.
  c.op->Protocolo = "77";
  EXPECT_FALSE(c.Processar("<Outra/>"));
  EXPECT_EQ(c.op->Msg(), "");
  EXPECT_EQ(c.op->aMsg,
            "Método........ : Consultar NFS-e por RPS\r\nRecebimento... : \r\n"
            "Protocolo..... : 77\r\nProvedor...... : GINFES\r\n");
}

TEST(ProcessarListaNFSe, SuccessPerProvider) {
  struct Caso {
    const char* nome;
    const char* provedor;
    const char* resposta;
    bool sucesso;
  };
  const std::string erros_dsf =
      "<RetornoConsulta><Cabecalho><Sucesso>false</Sucesso></Cabecalho>"
      "<Erros>";
  auto erro = [](const char* codigo) {
    return std::string("<Erro><Codigo>") + codigo + "</Codigo><Descricao>d</Descricao></Erro>";
  };
  // The three error-list answers show that only the last error's code decides: 203 alone or last
  // succeeds, and 100 last fails.
  const std::string dsf_203 = erros_dsf + erro("203") + "</Erros></RetornoConsulta>";
  const std::string dsf_203_100 =
      erros_dsf + erro("203") + erro("100") + "</Erros></RetornoConsulta>";
  const std::string dsf_100_203 =
      erros_dsf + erro("100") + erro("203") + "</Erros></RetornoConsulta>";
  // Each row's provider reads success its own way: an existence flag, a header Sucesso, an error
  // list, an Erro flag or a fault beside the invoice. A generic answer without invoices fails.
  const Caso casos[] = {
      {"Giap nota existe", "Giap",
       "<consultaResposta><notaExiste>Sim</notaExiste><numeroNota>5</numeroNota>"
       "</consultaResposta>",
       true},
      {"Giap nota nao existe", "Giap",
       "<consultaResposta><notaExiste>Nao</notaExiste>"
       "</consultaResposta>",
       false},
      {"NotaBlu TRUE", "NotaBlu",
       "<RetornoEnvioRPS><Cabecalho><Sucesso>true</Sucesso></Cabecalho></RetornoEnvioRPS>", true},
      {"NotaBlu false", "NotaBlu",
       "<RetornoEnvioRPS><Cabecalho><Sucesso>false</Sucesso></Cabecalho></RetornoEnvioRPS>", false},
      {"ISSDSF 203", "IssDSF", dsf_203.c_str(), true},
      {"ISSDSF 203 e depois 100", "IssDSF", dsf_203_100.c_str(), false},
      {"ISSDSF 100 e depois 203", "IssDSF", dsf_100_203.c_str(), true},
      {"eGoverneISS sem mensagens", "EgoverneISS",
       "<EmitirResponse><Erro>false</Erro><Autenticador>AU</Autenticador><Link>http://l</Link>"
       "<Numero>77</Numero></EmitirResponse>",
       true},
      {"eGoverneISS com erro", "EgoverneISS",
       "<EmitirResponse><Erro>true</Erro><MensagemErro>falhou</MensagemErro></EmitirResponse>",
       false},
      {"iiBrasilv2 sem mensagens", "iiBrasilv2",
       "<InformacoesNfse><NumeroRps>1</NumeroRps><NumeroNfse>5</NumeroNfse></InformacoesNfse>",
       true},
      {"iiBrasilv2 com mensagem", "iiBrasilv2",
       "<InformacoesNfse><NumeroNfse>5</NumeroNfse></InformacoesNfse><Fault><faultcode>F"
       "</faultcode><faultstring>s</faultstring></Fault>",
       false},
      {"outro sem notas", "GINFES", "<ConsultarLoteRpsResposta/>", false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    // Each row builds a component for its provider in its own folder.
    Cenario c(std::string("sucesso_") + std::to_string(&k - casos), k.provedor);
    EXPECT_EQ(c.Processar(k.resposta), k.sucesso);
  }
}

TEST(ProcessarListaNFSe, EGoverneIssAndNotaBluWriteTheFirstNote) {
  Cenario egov("egoverne", "EgoverneISS");
  EXPECT_TRUE(egov.Processar(
      "<EmitirResponse><Erro>false</Erro><Autenticador>AU</Autenticador><Link>http://l</Link>"
      "<Numero>77</Numero></EmitirResponse>"));
  // The collection was empty, so the answer's invoice adds one note.
  ASSERT_EQ(egov.notas.Count(), 1);  // added: the collection was empty
  EXPECT_EQ(egov.notas[0].NFSe().Numero, "77");
  EXPECT_EQ(egov.notas[0].NFSe().Autenticador, "AU");
  EXPECT_EQ(egov.notas[0].NFSe().Link, "http://l");
  // The added note is not marked confirmed.
  EXPECT_FALSE(egov.notas[0].Confirmada());
  EXPECT_EQ(egov.op->aMsg,
            "Método........ : Consultar Lote\r\nAutenticador.. : AU\r\n"
            "Link.......... : http://l\r\nNumero........ : 77\r\nProvedor...... : EgoverneISS\r\n");

  // The key reaches the note; the alert after it does not blank it.
  Cenario blu("notablu", "NotaBlu");
  // The key in the answer names series S and RPS 3, which this note matches.
  blu.NovaNota("3", "S");
  EXPECT_TRUE(blu.Processar(
      "<RetornoEnvioRPS><Cabecalho><Sucesso>true</Sucesso></Cabecalho><ChaveNFeRPS><ChaveNFe>"
      "<Numero>88</Numero><CodigoVerificacao>CV8</CodigoVerificacao></ChaveNFe><ChaveRPS>"
      "<SerieRPS>S</SerieRPS><NumeroRPS>3</NumeroRPS></ChaveRPS></ChaveNFeRPS><Alerta><Codigo>A1"
      "</Codigo><Descricao>aviso</Descricao></Alerta></RetornoEnvioRPS>"));
  ASSERT_EQ(blu.notas.Count(), 1);
  EXPECT_TRUE(blu.notas[0].Confirmada());
  EXPECT_EQ(blu.notas[0].NFSe().Numero, "88");
  EXPECT_EQ(blu.notas[0].NFSe().CodigoVerificacao, "CV8");
  // The RPS key's series and number land in SeriePrestacao and NumeroLote.
  EXPECT_EQ(blu.notas[0].NFSe().SeriePrestacao, "S");
  EXPECT_EQ(blu.notas[0].NFSe().NumeroLote, "3");
  // The operation's protocol becomes the verification code.
  EXPECT_EQ(blu.op->Protocolo, "CV8");
  // The alert after the key still reaches the operation's message.
  EXPECT_NE(blu.op->Msg().find("aviso"), std::string::npos);
}

TEST(ProcessarListaNFSe, IpmIntoAnEmptyCollection) {
  Cenario c("ipm", "IPM");
  c.op->Layout = L::LayNfseConsultaNfse;
  // The operation's sent XML is what the added note keeps as its XML.
  c.op->XML_NFSe = "<nfse>enviada</nfse>";
  EXPECT_TRUE(c.Processar(
      "<retorno><numero_nfse>9</numero_nfse><cod_verificador_autenticidade>CV9"
      "</cod_verificador_autenticidade><data_nfse>05/03/2024</data_nfse><hora_nfse>10:00:00"
      "</hora_nfse><link_nfse>http://l</link_nfse><situacao_descricao_nfse>Cancelada"
      "</situacao_descricao_nfse></retorno>"));
  ASSERT_EQ(c.notas.Count(), 1);
  const TNFSe& n = c.notas[0].NFSe();
  EXPECT_EQ(n.Numero, "9");
  EXPECT_EQ(n.CodigoVerificacao, "CV9");
  // The note's protocol is the verification code.
  EXPECT_EQ(n.Protocolo, "CV9");
  EXPECT_EQ(n.Link, "http://l");
  // The situation description "Cancelada" marks the note cancelled.
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snSim);
  EXPECT_EQ(n.XML, "<nfse>enviada</nfse>");
  EXPECT_FALSE(c.notas[0].Confirmada());
  // Receipt joins the separate date and time fields.
  EXPECT_EQ(c.op->DataRecebimento, TDateTime::EncodeDateTime(2024, 3, 5, 10));
}

TEST(ProcessarListaNFSe, RemoteNumbersNeverPlaceAFileOutsideItsFolder) {
  FixedClock relogio(TDateTime::EncodeDateTime(2024, 6, 7, 8, 9, 10));
  Cenario c("nomes");
  // A "number" that is a path is no invoice number: no note, no file.
  EXPECT_TRUE(c.Processar(
      Lote(CompNfse("../x", "1", "A") + CompNfse("/x/y", "2", "") + CompNfse("3", "3", "A"))));
  // Only invoice 3 becomes a note. The two path-like numbers add neither a note nor a file.
  ASSERT_EQ(c.notas.Count(), 1);
  const std::string pasta = c.PastaNotas(TDateTime::EncodeDate(2024, 6, 7));
  EXPECT_EQ(c.notas[0].NomeArq(), pasta + "3A-nfse.xml");
  EXPECT_TRUE(std::filesystem::exists(c.notas[0].NomeArq()));
  // No sanitised variant of the refused numbers is written, in the folder or at the absolute path.
  EXPECT_FALSE(std::filesystem::exists(pasta + ".._xA-nfse.xml"));
  EXPECT_FALSE(std::filesystem::exists(pasta + "_x_y-nfse.xml"));
  EXPECT_FALSE(std::filesystem::exists("/x/y-nfse.xml"));
}

TEST(ProcessarListaNFSe, FileNamesTemplatesAndDates) {
  // Long key, the issue date as folder date, and an empty template.
  Cenario c("chave_longa", "GINFES", "");
  c.comp->Configuracoes().Arquivos().SetNomeLongoNFSe(true);
  c.comp->Configuracoes().Arquivos().SetEmissaoPathNFSe(true);
  const std::string n = CompNfse("101", "1", "A");
  EXPECT_TRUE(c.Processar(Lote(n)));
  ASSERT_EQ(c.notas.Count(), 1);
  // The folder follows the invoice's emission date (2024-03-05), and the name is the long numeric
  // key.
  EXPECT_EQ(c.notas[0].NomeArq(), c.PastaNotas(TDateTime::EncodeDate(2024, 3, 5)) +
                                      "3524031122233300018156000000000000101-nfse.xml");
  // With an empty template, the saved XML is the invoice's inner text alone.
  EXPECT_EQ(c.notas[0].XMLNFSe(), Interno(n));
  EXPECT_NE(Ler(c.notas[0].NomeArq()).find(Interno(n)), std::string::npos);

  // Nothing saved when the files are not kept; the name is still given.
  Cenario s("sem_salvar");
  // With saving off, the note still gets its would-be name, but no file is written.
  s.comp->Configuracoes().Arquivos().SetSalvar(false);
  EXPECT_TRUE(s.Processar(Lote(CompNfse("7", "7", "B"))));
  EXPECT_FALSE(s.notas[0].NomeArq().empty());
  EXPECT_FALSE(std::filesystem::exists(s.notas[0].NomeArq()));
}

TEST(ProcessarListaNFSe, GoianiaHomologationComparesAsRps14Unica) {
  Cenario c("goiania", "Goiania", kModelo, TpcnTipoAmbiente::taHomologacao);
  // The first note differs from the answer in type and Id. The second has the answer's type.
  c.NovaNota("7", "B", TnfseTipoRPS::trCupom, "x");
  c.NovaNota("8", "C", TnfseTipoRPS::trRPS, "y");
  // The answer names RPS 14 of series UNICA, which neither note holds.
  EXPECT_TRUE(c.Processar(Lote(CompNfse("900", "14", "UNICA", "1", "z"))));
  ASSERT_EQ(c.notas.Count(), 2);
  // The first note stays untouched and unconfirmed.
  EXPECT_FALSE(c.notas[0].Confirmada());
  EXPECT_EQ(c.notas[0].NFSe().IdentificacaoRps.Numero, "7");
  EXPECT_EQ(c.notas[0].NFSe().IdentificacaoRps.Serie, "B");
  // The second note is matched, confirmed, and takes the answer's RPS identification and number.
  EXPECT_TRUE(c.notas[1].Confirmada());
  EXPECT_EQ(c.notas[1].NFSe().IdentificacaoRps.Numero, "14");
  EXPECT_EQ(c.notas[1].NFSe().IdentificacaoRps.Serie, "UNICA");
  EXPECT_EQ(c.notas[1].NFSe().Numero, "900");
}

TEST(ProcessarListaNFSe, GovernaDatedItemAddsNoNote) {
  FixedClock relogio(TDateTime::EncodeDateTime(2024, 6, 7, 8, 9, 10));
  Cenario c("governa", "Governa");
  c.NovaNota("0", "");
  // An answer with nothing recognisable still succeeds for this provider.
  EXPECT_TRUE(c.Processar("<Outra/>"));
  ASSERT_EQ(c.notas.Count(), 1);
  // The existing note is not confirmed.
  EXPECT_FALSE(c.notas[0].Confirmada());
  // The receipt is the clock's date at midnight.
  EXPECT_EQ(c.op->DataRecebimento, TDateTime::EncodeDate(2024, 6, 7));
}

TEST(ProcessarListaNFSe, EveryAnswerDecidesTheLotFlag) {
  Cenario c("lote_nao_proc");
  const std::string nota = CompNfse("1", "1", "A");
  // Situacao 2 sets the flag even when invoices are present.
  EXPECT_TRUE(c.Processar(Lote(nota, "2")));
  EXPECT_TRUE(c.op->LoteNaoProc);
  // Return values are ignored: each answer sets the flag anew, and Situacao 4 clears it.
  c.Processar(Lote("", "4"));
  EXPECT_FALSE(c.op->LoteNaoProc);

  c.Processar(Lote("", "2"));
  EXPECT_TRUE(c.op->LoteNaoProc);
  // An answer without a situation clears the flag.
  c.Processar("<Outra/>");
  EXPECT_FALSE(c.op->LoteNaoProc);

  // Queries other than the lot's take the flag of the answer's root.
  c.op->Layout = L::LayNfseConsultaNfse;
  c.Processar(Lote(nota, "2"));
  EXPECT_TRUE(c.op->LoteNaoProc);
}

TEST(ProcessarListaNFSe, GenerationTakesProtocolAndLot) {
  struct Caso {
    const char* nome;
    const char* provedor;
    const char* lote;       // of the answer
    bool copia;             // lot, receipt and protocol reach the note
    TDateTime recebimento;  // of the invoice, when copied
  };
  const TDateTime antes = TDateTime::EncodeDateTime(2020, 1, 2, 3, 4, 5);
  const TDateTime recebido = TDateTime::EncodeDateTime(2024, 3, 5, 11);
  const Caso casos[] = {
      // Only Tecnos gives its invoices the answer's receipt date.
      {"GINFES", "GINFES", "12", true, TDateTime()},
      {"Tecnos lote 12", "Tecnos", "12", true, recebido},
      // Tecnos answers "no lot" as 0: the note keeps what it had.
      {"Tecnos lote 0", "Tecnos", "0", false, antes},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Cenario c(std::string("gerar_") + std::to_string(&k - casos), k.provedor);
    c.op->Layout = L::LayNfseGerar;
    TNFSe& nota = c.NovaNota("1", "A").NFSe();
    // Old values mark which fields the generation copies onto the note.
    nota.NumeroLote = "antes";
    nota.Protocolo = "antes";
    nota.dhRecebimento = antes;
    EXPECT_TRUE(c.Processar(std::string("<ConsultarLoteRpsResposta><NumeroLote>") + k.lote +
                            "</NumeroLote><Protocolo>P9</Protocolo><DataRecebimento>"
                            "2024-03-05T11:00:00</DataRecebimento><ListaNfse>" +
                            CompNfse("1", "1", "A") + "</ListaNfse></ConsultarLoteRpsResposta>"));
    ASSERT_EQ(c.notas.Count(), 1);
    // The operation always takes the answer's protocol.
    EXPECT_EQ(c.op->Protocolo, "P9");
    EXPECT_EQ(nota.Protocolo, k.copia ? "P9" : "antes");
    EXPECT_EQ(nota.NumeroLote, k.copia ? k.lote : "antes");
    // For rows without the receipt-date provider, the note's receipt becomes the default
    // TDateTime, not its old value. A lot of "0" keeps the old receipt too.
    EXPECT_EQ(nota.dhRecebimento, k.recebimento);
  }
}

TEST(ProcessarListaNFSe, SituationReachesTheNoteOnlyWhereTheLayoutCarriesIt) {
  struct Caso {
    const char* nome;
    const char* provedor;
    L layout;
    const char* situacao;  // of the note afterwards
  };
  // Situacao reaches the note for the lot query, the generation and one provider's query by RPS.
  // Other queries by RPS and queries by period leave the note's value.
  const Caso casos[] = {
      {"lote", "GINFES", L::LayNfseConsultaLote, "2"},
      {"gerar", "GINFES", L::LayNfseGerar, "2"},
      {"ISSNET por RPS", "ISSNET", L::LayNfseConsultaNfseRps, "2"},
      {"outro por RPS", "GINFES", L::LayNfseConsultaNfseRps, "antes"},
      {"por periodo", "ISSNET", L::LayNfseConsultaNfse, "antes"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Cenario c(std::string("situacao_") + std::to_string(&k - casos), k.provedor);
    c.op->Layout = k.layout;
    NotaFiscal& nota = c.NovaNota("1", "A");
    nota.NFSe().Situacao = "antes";
    EXPECT_TRUE(c.Processar("<ConsultarNfseRpsResposta><Situacao>2</Situacao>" +
                            CompNfse("1", "1", "A") + "</ConsultarNfseRpsResposta>"));
    ASSERT_EQ(c.notas.Count(), 1);
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_EQ(nota.NFSe().Situacao, k.situacao);
    // Situacao 2 sets the flag whatever the layout.
    EXPECT_TRUE(c.op->LoteNaoProc);
  }
}

// The merge, field by field, as text; the note's old value comes first.
std::string Texto(const std::string& t) { return t; }
// Four decimals, so even the raw value 1 set by Antigo shows as a difference.
std::string Texto(Currency v) { return v.Format(4); }
// Dates compare by their millisecond count.
std::string Texto(TDateTime d) { return std::to_string(d.Ms()); }
template <class E>
requires std::is_enum_v<E> std::string Texto(E e) { return std::to_string(static_cast<int>(e)); }
// Old values that differ both from the defaults and from the answer's values, so any copy shows.
void Antigo(std::string& t) { t = "antigo"; }
void Antigo(Currency& v) { v = Currency::FromRaw(1); }
void Antigo(TDateTime& d) { d = TDateTime::EncodeDate(1999, 1, 1); }
// Enumerations keep their defaults; the answer holds others.
template <class E>
requires std::is_enum_v<E>
void Antigo(E&) {}

// One merged field: its path, a reader of its value as text, and a writer of its old value.
struct CampoMesclado {
  const char* nome;
  std::string (*valor)(const TNFSe&);
  void (*antigo)(TNFSe&);
};

// Stringizes the field path for the trace. The captureless lambdas convert to the struct's
// function pointers.
#define VORN_CAMPO(c)                                                             \
  CampoMesclado {                                                                 \
#c, [](const TNFSe& n) { return Texto(n.c); }, [](TNFSe & n) { Antigo(n.c); } \
  }
// Every field an answer's invoice gives its note, in the order of the copy.
const CampoMesclado kCamposMesclados[] = {
    VORN_CAMPO(Link),
    VORN_CAMPO(CodigoVerificacao),
    VORN_CAMPO(Numero),
    VORN_CAMPO(Competencia),
    VORN_CAMPO(NfseSubstituida),
    VORN_CAMPO(OutrasInformacoes),
    VORN_CAMPO(DataEmissao),
    VORN_CAMPO(ValoresNfse.BaseCalculo),
    VORN_CAMPO(ValoresNfse.Aliquota),
    VORN_CAMPO(ValoresNfse.ValorIss),
    VORN_CAMPO(ValoresNfse.ValorLiquidoNfse),
    VORN_CAMPO(Servico.xItemListaServico),
    VORN_CAMPO(PrestadorServico.RazaoSocial),
    VORN_CAMPO(PrestadorServico.NomeFantasia),
    VORN_CAMPO(PrestadorServico.IdentificacaoPrestador.Cnpj),
    VORN_CAMPO(PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal),
    VORN_CAMPO(IdentificacaoRps.Tipo),
    VORN_CAMPO(IdentificacaoRps.Serie),
    VORN_CAMPO(IdentificacaoRps.Numero),
    VORN_CAMPO(PrestadorServico.Endereco.Endereco),
    VORN_CAMPO(PrestadorServico.Endereco.Numero),
    VORN_CAMPO(PrestadorServico.Endereco.Complemento),
    VORN_CAMPO(PrestadorServico.Endereco.Bairro),
    VORN_CAMPO(PrestadorServico.Endereco.CodigoMunicipio),
    VORN_CAMPO(PrestadorServico.Endereco.UF),
    VORN_CAMPO(PrestadorServico.Endereco.CEP),
    VORN_CAMPO(PrestadorServico.Endereco.xMunicipio),
    VORN_CAMPO(PrestadorServico.Contato.Telefone),
    VORN_CAMPO(PrestadorServico.Contato.Email),
    VORN_CAMPO(Tomador.IdentificacaoTomador.CpfCnpj),
    VORN_CAMPO(Tomador.IdentificacaoTomador.InscricaoMunicipal),
    VORN_CAMPO(Tomador.RazaoSocial),
    VORN_CAMPO(Tomador.Endereco.Endereco),
    VORN_CAMPO(Tomador.Endereco.Numero),
    VORN_CAMPO(Tomador.Endereco.Complemento),
    VORN_CAMPO(Tomador.Endereco.Bairro),
    VORN_CAMPO(Tomador.Endereco.xMunicipio),
    VORN_CAMPO(Tomador.Endereco.CodigoMunicipio),
    VORN_CAMPO(Tomador.Endereco.UF),
    VORN_CAMPO(Tomador.Endereco.CEP),
    VORN_CAMPO(Tomador.Contato.Telefone),
    VORN_CAMPO(Tomador.Contato.Email),
    VORN_CAMPO(Servico.ItemListaServico),
    VORN_CAMPO(Servico.CodigoCnae),
    VORN_CAMPO(Servico.CodigoTributacaoMunicipio),
    VORN_CAMPO(Servico.Discriminacao),
    VORN_CAMPO(Servico.CodigoMunicipio),
    VORN_CAMPO(Servico.ExigibilidadeISS),
    VORN_CAMPO(Servico.Valores.ValorServicos),
    VORN_CAMPO(Servico.Valores.ValorDeducoes),
    VORN_CAMPO(Servico.Valores.ValorPis),
    VORN_CAMPO(Servico.Valores.ValorCofins),
    VORN_CAMPO(Servico.Valores.ValorInss),
    VORN_CAMPO(Servico.Valores.ValorIr),
    VORN_CAMPO(Servico.Valores.ValorCsll),
    VORN_CAMPO(Servico.Valores.IssRetido),
    VORN_CAMPO(Servico.Valores.ValorIss),
    VORN_CAMPO(Servico.Valores.OutrasRetencoes),
    VORN_CAMPO(Servico.Valores.BaseCalculo),
    VORN_CAMPO(Servico.Valores.Aliquota),
    VORN_CAMPO(Servico.Valores.ValorLiquidoNfse),
    VORN_CAMPO(Servico.Valores.ValorIssRetido),
    VORN_CAMPO(Servico.Valores.DescontoCondicionado),
    VORN_CAMPO(Servico.Valores.DescontoIncondicionado),
    VORN_CAMPO(NfseCancelamento.DataHora),
    VORN_CAMPO(NfseCancelamento.Pedido.CodigoCancelamento),
    VORN_CAMPO(Cancelada),
    VORN_CAMPO(Status),
    VORN_CAMPO(NfseSubstituidora),
};
#undef VORN_CAMPO

// A Tecnos invoice that fills every merged field (Tecnos also gives the
// link), for RPS 10 of series A, type 2, Id "n10".
const char kNotaCompleta[] =
    "<ConsultarLoteRpsResposta><NumeroLote>12</NumeroLote><Protocolo>P9</Protocolo><ListaNfse>"
    "<CompNfse><Nfse><InfNfse Id=\"n10\"><Numero>501</Numero><CodigoVerificacao>CV501"
    "</CodigoVerificacao><DataEmissao>2024-03-05T10:00:00</DataEmissao><NfseSubstituida>400"
    "</NfseSubstituida><OutrasInformacoes>Pedido 7</OutrasInformacoes><LinkNota>http://nota/501"
    "</LinkNota><ValoresNfse><BaseCalculo>880.00</BaseCalculo><Aliquota>4.00</Aliquota><ValorIss>"
    "35.20</ValorIss><ValorLiquidoNfse>820.00</ValorLiquidoNfse></ValoresNfse><PrestadorServico>"
    "<RazaoSocial>Escritorio Modelo</RazaoSocial><NomeFantasia>Modelo</NomeFantasia>"
    "<IdentificacaoPrestador><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj><InscricaoMunicipal>"
    "12345</InscricaoMunicipal></IdentificacaoPrestador><Endereco><Endereco>Rua das Flores"
    "</Endereco><Numero>100</Numero><Complemento>Sala 2</Complemento><Bairro>Centro</Bairro>"
    "<CodigoMunicipio>3550308</CodigoMunicipio><Uf>SP</Uf><Cep>01001000</Cep></Endereco><Contato>"
    "<Telefone>1133334444</Telefone><Email>contato@modelo.com.br</Email></Contato>"
    "</PrestadorServico><DeclaracaoPrestacaoServico><InfDeclaracaoPrestacaoServico>"
    "<Competencia>2024-03-01T00:00:00</Competencia><Rps><IdentificacaoRps><Numero>10</Numero>"
    "<Serie>A</Serie><Tipo>2</Tipo></IdentificacaoRps><DataEmissao>2024-03-04</DataEmissao>"
    "<Status>1</Status></Rps><Servico><Valores><ValorServicos>1000.00</ValorServicos>"
    "<ValorDeducoes>100.00</ValorDeducoes><ValorPis>6.50</ValorPis><ValorCofins>30.00"
    "</ValorCofins><ValorInss>11.00</ValorInss><ValorIr>15.00</ValorIr><ValorCsll>10.00"
    "</ValorCsll><OutrasRetencoes>1.50</OutrasRetencoes><ValorIss>45.00</ValorIss><Aliquota>5.00"
    "</Aliquota><DescontoIncondicionado>2.00</DescontoIncondicionado><DescontoCondicionado>3.00"
    "</DescontoCondicionado></Valores><IssRetido>1</IssRetido><ItemListaServico>1401"
    "</ItemListaServico><CodigoCnae>4120400</CodigoCnae><CodigoTributacaoMunicipio>0702"
    "</CodigoTributacaoMunicipio><Discriminacao>Reparo de obra</Discriminacao><CodigoMunicipio>"
    "3550308</CodigoMunicipio><ExigibilidadeISS>3</ExigibilidadeISS></Servico><TomadorServico>"
    "<IdentificacaoTomador><CpfCnpj><Cnpj>98765432000198</Cnpj></CpfCnpj><InscricaoMunicipal>5544"
    "</InscricaoMunicipal></IdentificacaoTomador><RazaoSocial>Cliente SA</RazaoSocial><Endereco>"
    "<Endereco>Avenida Brasil</Endereco><Numero>2000</Numero><Complemento>Bloco B</Complemento>"
    "<Bairro>Jardim</Bairro><CodigoMunicipio>3106200</CodigoMunicipio><Uf>MG</Uf><Cep>30140000"
    "</Cep></Endereco><Contato><Telefone>3132221111</Telefone><Email>fiscal@cliente.com.br</Email>"
    "</Contato></TomadorServico></InfDeclaracaoPrestacaoServico></DeclaracaoPrestacaoServico>"
    "</InfNfse></Nfse><NfseCancelamento><Confirmacao><Pedido><InfPedidoCancelamento>"
    "<CodigoCancelamento>2</CodigoCancelamento></InfPedidoCancelamento></Pedido><DataHora>"
    "2024-04-01T08:00:00</DataHora></Confirmacao></NfseCancelamento><NfseSubstituicao>"
    "<SubstituicaoNfse><NfseSubstituidora>777</NfseSubstituidora></SubstituicaoNfse>"
    "</NfseSubstituicao></CompNfse></ListaNfse></ConsultarLoteRpsResposta>";

TEST(ProcessarListaNFSe, TheNoteTakesEveryFieldOfItsInvoice) {
  Cenario c("todos_os_campos", "Tecnos");
  TNFSe& nota = c.NovaNota("", "").NFSe();
  // The note starts with every field's old value.
  for (const CampoMesclado& campo : kCamposMesclados) campo.antigo(nota);
  // Found by number "0010" = 10, series and Id (its type differs).
  nota.IdentificacaoRps.Numero = "0010";
  nota.IdentificacaoRps.Serie = "A";
  nota.InfID.ID = "n10";
  // `antes` is the note as it was before processing: the same old values plus its RPS
  // identification.
  TNFSe antes;
  for (const CampoMesclado& campo : kCamposMesclados) campo.antigo(antes);
  antes.IdentificacaoRps = nota.IdentificacaoRps;

  EXPECT_TRUE(c.Processar(kNotaCompleta));
  ASSERT_EQ(c.notas.Count(), 1);
  // Exactly one invoice is read, and that one is the source of every field compared below.
  ASSERT_EQ(c.op->RetornoNFSe->ListaNFSe().CompNFSe.Count(), 1);
  const TNFSe& lida = c.op->RetornoNFSe->ListaNFSe().CompNFSe[0].NFSe;
  const TNFSe vazia;
  for (const CampoMesclado& campo : kCamposMesclados) {
    SCOPED_TRACE(campo.nome);
    // The answer fills every field: a default here is a field the reader
    // did not keep.
    EXPECT_NE(campo.valor(lida), campo.valor(vazia));
    // The series must agree for the note to be found.
    if (std::string_view(campo.nome) != "IdentificacaoRps.Serie") {
      EXPECT_NE(campo.valor(lida), campo.valor(antes));
    }
    // Each field of the note must end equal to the invoice's.
    EXPECT_EQ(campo.valor(nota), campo.valor(lida));
  }
}

TEST(ProcessarListaNFSe, TecnosYearOneMeansNoDate) {
  struct Caso {
    const char* nome;
    const char* data;
    bool sucesso;
  };
  // A receipt in year 1, at any time of day, means no date and fails the processing. A real date
  // succeeds.
  const Caso casos[] = {
      {"ano 1 com hora", "0001-01-01T10:30:00", false},
      {"ano 1 meia-noite", "0001-01-01T00:00:00", false},
      {"data real", "2024-03-05T10:00:00", true},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Cenario c(std::string("tecnos_") + std::to_string(&k - casos), "Tecnos");
    const bool ok = c.Processar(std::string("<ConsultarLoteRpsResposta><NumeroLote>5</NumeroLote>"
                                            "<Protocolo>P</Protocolo><DataRecebimento>") +
                                k.data + "</DataRecebimento><ListaNfse>" + CompNfse("1", "1", "A") +
                                "</ListaNfse></ConsultarLoteRpsResposta>");
    // The invoice is read in every row, so only the receipt date decides the result.
    ASSERT_EQ(c.op->RetornoNFSe->ListaNFSe().CompNFSe.Count(), 1);
    EXPECT_EQ(ok, k.sucesso);
    // A refused receipt leaves the operation's receipt date zero.
    EXPECT_EQ(c.op->DataRecebimento.IsZero(), !k.sucesso);
  }
}

}  // namespace
}  // namespace vorn
