// Each layout the program writes, through the real program: the office's
// provider definition served beside the loopback municipality, the office's
// rows in Firebird, a trigger in, and what the municipality received read
// field by field.

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"
#include "platform/xml/xml_bem_formado.h"
#include "programa_na_pasta.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

// One provider of a layout, as an office supplies its definition.
struct Leiaute {
  const char* nome;
  const char* provedor;  // Cidades.ini's "Provedor" and the definition's name
  const char* versao;    // [XML] VersaoXML: the writer's version
  bool assinar_lote;     // [Assinar] Lote
  // The root of the session-opening request, answered with a session hash
  // in the answer element the definition's [GrupoMsgRet] GrupoMsg cuts to;
  // empty when the layout opens none.
  const char* sessao;
  std::vector<std::string> operacoes;  // the SOAP actions the municipality sees
  // What the lot of the row sent carries; "{data}" and "{dia}" stand for
  // today as yyyy-mm-dd and dd/mm/yyyy.
  std::vector<std::string> enviado;
  // Row 2005's discount as sent; empty when the layout has no place for it
  // and refuses the trigger, so row 123 is the one sent.
  const char* desconto;
  // The text the RPS's "Assinatura" signs with the certificate ("{aaaammdd}"
  // for today); empty when the RPS carries none.
  const char* assinado = "";
  // What the lot of row 2009, whose ISS of 15.00 the taker retains, carries:
  // the flag and the amount; empty when the layout has no place for the
  // amount and refuses the trigger.
  std::vector<std::string> retido = {};
  // Where the municipality answers the lot of row 123 with its invoice: the
  // element the invoice is (its root in the saved file), and the script's
  // queues by operation, that element served as `{nota}`.
  const char* nota = "";
  std::string respostas = "";
};

// A row by its name, in the test's name and its failures.
void PrintTo(const Leiaute& l, std::ostream* os) { *os << l.nome; }

// The operations of a definition, each answered in an envelope of its own
// whose body element and SOAP action are the section's name.
constexpr const char* kSecoes[] = {"Recepcionar", "Teste",       "ConsSit",
                                   "ConsLote",    "ConsNFSeRps", "ConsNFSe",
                                   "Cancelar",    "AbrirSessao", "FecharSessao"};

// A provider definition file for the row: raw data messages in SOAP 1.1,
// every address the loopback municipality's.
std::string Definicao(const Leiaute& l) {
  std::string ini =
      std::string(
          "[Geral]\r\nVersaoSoap=1.1\r\nIdentificador=Id\r\nUseCertificado=1\r\n"
          "[NameSpace]\r\nProducao=http://%NomeURL_P%/nfse\r\n"
          "Homologacao=http://%NomeURL_H%/nfse\r\n") +
      "[Assinar]\r\nLote=" + (l.assinar_lote ? "1" : "0") + "\r\n[XML]\r\nVersaoXML=" + l.versao +
      "\r\nNameSpace=http://127.0.0.1/nfse/lote\r\n[Schemas]\r\nValidar=0\r\n[SoapAction]\r\n";
  for (const char* s : kSecoes) ini += std::string(s) + "=http://%NomeURL_HP%/nfse/" + s + "\r\n";
  ini +=
      "[URL_H]\r\nRecepcaoLoteRPS=https://%NomeURL_H%/nfse\r\n"
      "[URL_P]\r\nRecepcaoLoteRPS=https://%NomeURL_P%/nfse\r\n";
  for (const char* s : kSecoes)
    ini += "[" + std::string(s) +
           "]\r\nTexto1=<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" +
           s + ">%DadosMsg%</" + s + "></soap:Body></soap:Envelope>\r\n";
  if (*l.sessao) ini += "[GrupoMsgRet]\r\nGrupoMsg=" + std::string(l.sessao) + "Response\r\n";
  return ini;
}

// The municipality refuses every request but the session's opening.
std::string RoteiroDe(const Leiaute& l) {
  std::string r =
      "{\"padrao\": {\"status\": 500, \"resposta\": \"\", \"corpo\": \"<soap:Fault>"
      "<faultcode>soap:Server</faultcode><faultstring>Lote recusado pela prefeitura de teste"
      "</faultstring></soap:Fault>\"}";
  if (*l.sessao)
    r += ", \"respostas\": {\"" + std::string(l.sessao) +
         "\": [{\"corpo\": \"<return>SESSAO-7Q2</return>\"}]}";
  return r + "}";
}

constexpr char kMunicipio[] = "3543402";
constexpr char kRecusa[] = "Lote recusado pela prefeitura de teste";

// The row's date as each layout writes it.
std::string Hoje(const std::string& texto, TDateTime quando) {
  std::string t = ReplaceAll(texto, "{data}", FormatDateTime("yyyy-mm-dd", quando));
  t = ReplaceAll(t, "{aaaammdd}", FormatDateTime("yyyymmdd", quando));
  return ReplaceAll(t, "{dia}", FormatDateTime("dd/mm/yyyy", quando));
}

// Whether `base64` is the RSA-SHA1 signature of `texto` by the key of the
// PEM certificate `certificado`.
bool AssinadoPor(const std::string& certificado, const std::string& texto,
                 const std::string& base64) {
  std::string assinatura(base64.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(assinatura.data()),
                                reinterpret_cast<const unsigned char*>(base64.data()),
                                static_cast<int>(base64.size()));
  if (n < 0) return false;
  const size_t enchimento = base64.ends_with("==") ? 2 : base64.ends_with("=") ? 1 : 0;
  assinatura.resize(static_cast<size_t>(n) - enchimento);
  BIO* bio = BIO_new_mem_buf(certificado.data(), static_cast<int>(certificado.size()));
  X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (x509 == nullptr) return false;
  EVP_PKEY* chave = X509_get_pubkey(x509);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok =
      chave != nullptr && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, chave) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(assinatura.data()),
                       assinatura.size(), reinterpret_cast<const unsigned char*>(texto.data()),
                       texto.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(chave);
  X509_free(x509);
  return ok;
}

// The XML a request carries: the file of a multipart form post, or the body.
std::string XmlEnviado(const testing::TestHttpsServer::Record& r) {
  if (!r.Header("Content-Type").starts_with("multipart/form-data")) return r.body;
  const std::string arquivo = "Content-Type: text/xml\r\n\r\n";
  const size_t inicio = r.body.find(arquivo);
  if (inicio == std::string::npos) return "";
  const size_t fim = r.body.find("\r\n--", inicio);
  return r.body.substr(inicio + arquivo.size(), fim - inicio - arquivo.size());
}

// The text with the lot a data message carries escaped, as the
// municipality reads it.
std::string Desescapado(const std::string& xml) {
  std::string t = xml;
  for (const auto& [de, para] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
    t = ReplaceAll(t, de, para);
  return t;
}

class LeiautePontaAPonta : public ProgramaNaPasta, public ::testing::WithParamInterface<Leiaute> {
 protected:
  // The office's rows 2005, row 123's month and client with a discount of
  // 5.00, and 2009, 300.00 of which the taker retains the ISS of 15.00 and
  // PIS 6.50, COFINS 30.00, IR 15.00 and CSLL 10.00.
  void LinhasDoEscritorio() const {
    const std::string config = ReadFileBytes(raiz_ + "config.txt");
    platform::firebird::Connection c;
    c.Open(test::TestParams(Trim(config.substr(config.find('\n') + 1))));
    c.Execute(
        "insert into NFSE values (2005, 1, 10, 2026, 1000.00, 0, 0, 0, 0, 0, 0, 5.00, null, "
        "null)");
    c.Execute(
        "insert into NFSE values (2009, 1, 10, 2026, 300.00, 6.50, 30.00, 0, 15.00, 10.00, "
        "15.00, 0, null, null)");
  }

  // The municipality served by `l`'s provider, its definition beside.
  void Municipio(const Leiaute& l) const {
    const std::string ini = raiz_ + "ini/";
    WriteFileBytes(ini + l.provedor + ".ini", Definicao(l));
    WriteFileBytes(ini + "Cidades.ini",
                   ReadFileBytes(ini + "Cidades.ini") + "\n[" + kMunicipio +
                       "]\nNome=Ribeirao Preto\nUF=SP\nProvedor=" + l.provedor +
                       "\nNomeURL_H=127.0.0.1:" + std::to_string(servidor_->port()) +
                       "\nNomeURL_P=127.0.0.1:" + std::to_string(servidor_->port()) + "\n");
  }
};

TEST_P(LeiautePontaAPonta, TheMunicipalityGetsTheRowsDateRateItemsAndDiscount) {
  const Leiaute& l = GetParam();
  Preparar({kMunicipio, l.provedor}, RoteiroDe(l));
  Municipio(l);
  ASSERT_NO_FATAL_FAILURE(LinhasDoEscritorio());
  const bool com_desconto = *l.desconto != '\0';
  const bool com_retido = !l.retido.empty();
  const std::string enviado = com_desconto ? "2005.txt" : "123.txt";
  std::vector<std::string> disparos = {"2005.txt", "2009.txt"};
  if (!com_desconto) disparos.push_back("123.txt");
  for (const std::string& d : disparos) Disparar(d);

  const TDateTime antes = Now();
  Iniciar();
  ASSERT_TRUE(AguardarResultados(disparos)) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  const TDateTime depois = Now();

  // One exchange per lot sent, in the order the program took the triggers.
  std::vector<std::string> operacoes = l.operacoes;
  if (com_retido) operacoes.insert(operacoes.end(), l.operacoes.begin(), l.operacoes.end());
  EXPECT_EQ(Operacoes(), operacoes) << Saida();
  std::string lote, lote_retido;
  for (const auto& r : servidor_->Records()) {
    if (!r.Header("SOAPAction").ends_with("/Recepcionar\"")) continue;
    // Row 2009's lot names its RPS by its number, or, where the layout
    // numbers none (Infisc), states its total of 300.00.
    const std::string xml = Desescapado(XmlEnviado(r));
    const bool de_2009 =
        xml.find("2009") != std::string::npos || xml.find(">300.00<") != std::string::npos;
    (de_2009 ? lote_retido : lote) = XmlEnviado(r);
  }
  ASSERT_NE(lote, "") << Saida();
  if (com_retido) {
    ASSERT_NE(lote_retido, "") << Saida();
    EXPECT_EQ(MotivoXmlMalFormado(lote_retido), "") << lote_retido;
    for (const std::string& trecho : l.retido)
      EXPECT_NE(Desescapado(lote_retido).find(trecho), std::string::npos)
          << trecho << "\n"
          << Desescapado(lote_retido);
  } else {
    EXPECT_EQ(lote_retido, "");
    EXPECT_EQ(ReadFileBytes(Processada("2009.txt")),
              Utf8ToWindows1252("ERRO_ENVIO_NFE=Nota 2009: o leiaute " + std::string(l.nome) +
                                " não tem onde informar o ISS retido de 15,00; a nota não foi "
                                "enviada\r\n"));
  }
  EXPECT_EQ(MotivoXmlMalFormado(lote), "") << lote;
  if (l.assinar_lote) {
    // The lot's signature holds on the data message, as the municipality
    // checks it out of the envelope (whose namespaces the inclusive
    // canonical form would take in).
    const std::string recebido = raiz_ + "lote-recebido.xml";
    const size_t inicio = lote.find("<Recepcionar>") + 13;
    WriteFileBytes(recebido, lote.substr(inicio, lote.rfind("</Recepcionar>") - inicio));
    const std::string verificar = "xmlsec1 --verify --trusted-pem '" + kit_.Path("ca.crt") +
                                  "' --untrusted-pem '" + kit_.Path("inter.crt") +
                                  "' --id-attr:Id LoteRps '" + recebido + "' >'" + recebido +
                                  ".log' 2>&1";
    EXPECT_EQ(std::system(verificar.c_str()), 0) << ReadFileBytes(recebido + ".log") << lote;
  }
  lote = Desescapado(lote);
  std::vector<std::string> esperado = l.enviado;
  if (com_desconto) esperado.push_back(l.desconto);
  for (const std::string& trecho : esperado)
    EXPECT_TRUE(lote.find(Hoje(trecho, antes)) != std::string::npos ||
                lote.find(Hoje(trecho, depois)) != std::string::npos)
        << trecho << "\n"
        << lote;
  if (*l.assinado) {
    const size_t i = lote.find("<Assinatura>") + 12;
    const std::string assinatura = lote.substr(i, lote.find("</Assinatura>", i) - i);
    EXPECT_TRUE(AssinadoPor(kit_.Read("cnpj.crt"), Hoje(l.assinado, antes), assinatura) ||
                AssinadoPor(kit_.Read("cnpj.crt"), Hoje(l.assinado, depois), assinatura))
        << assinatura;
  }
  for (const char* nunca : {"30/12/1899", "1899-12-30", "500.00"})
    EXPECT_EQ(lote.find(nunca), std::string::npos) << nunca << "\n" << lote;

  // The refusal is the municipality's, told in the sent trigger's result.
  EXPECT_NE(ReadFileBytes(Processada(enviado)).find(kRecusa), std::string::npos)
      << ReadFileBytes(Processada(enviado));
  if (!com_desconto) {
    EXPECT_EQ(ReadFileBytes(Processada("2005.txt")),
              Utf8ToWindows1252("ERRO_ENVIO_NFE=Nota 2005: o leiaute " + std::string(l.nome) +
                                " não tem onde informar o desconto incondicionado de 5,00; a "
                                "nota não foi enviada\r\n"));
  }
}

const Leiaute kLeiautes[] = {
    {"IPM",
     "IPM",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<data_emissao_recibo_provisorio>{dia}</data_emissao_recibo_provisorio>",
      "<cpfcnpj>11222333000181</cpfcnpj><cidade>3543402</cidade></prestador>",
      "<tributa_municipio_prestador>1</tributa_municipio_prestador>",
      "<aliquota_item_lista_servico>5,00</aliquota_item_lista_servico>",
      "<descritivo>Honorarios contabeis de outubro</descritivo>",
      "<descritivo>Assessoria tecnica</descritivo>", "<valor_tributavel>595,00</valor_tributavel>",
      "<valor_tributavel>400,00</valor_tributavel>"},
     "<valor_desconto>5,00</valor_desconto>",
     "",
     {"<valor_issrf>9,00</valor_issrf>", "<valor_issrf>6,00</valor_issrf>",
      "<valor_pis>6,50</valor_pis>",
      "<valor_contribuicao_social>10,00</valor_contribuicao_social>"}},
    {"CONAM",
     "CONAM",
     "2.00",
     false,
     "",
     {"Recepcionar"},
     {"<DtEmi>{dia}</DtEmi>", "<AlqIss>5,00</AlqIss>"},
     "",
     "",
     {"<RetFonte>SIM</RetFonte>", "<VlIssRet>15,00</VlIssRet>"},
     "Reg20Item",
     "\"Recepcionar\": [{\"corpo\": \"<Sdt_processarpsout><Id>Arquivo Aceito</Id>"
     "<Protocolo>9001</Protocolo></Sdt_processarpsout>\"}], "
     "\"ConsSit\": [{\"corpo\": \"<Sdt_consultaprotocoloout><PrtXSts>5</PrtXSts>"
     "<Id>Arquivo Aceito</Id><Protocolo>9001</Protocolo></Sdt_consultaprotocoloout>\"}], "
     "\"ConsLote\": [{\"corpo\": \"<Sdt_consultanotasprotocoloout><XML_Notas><Reg20>{nota}"
     "</Reg20></XML_Notas></Sdt_consultanotasprotocoloout>\"}]"},
    {"ISSDSF",
     "IssDSF",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<DataEmissaoRPS>{data}T", "<AliquotaAtividade>5.0000</AliquotaAtividade>",
      "<ValorTotal>600.00</ValorTotal>", "<ValorTotal>400.00</ValorTotal>",
      "<DiscriminacaoServico>Honorarios contabeis de outubro</DiscriminacaoServico>",
      "<DiscriminacaoServico>Assessoria tecnica</DiscriminacaoServico>"},
     "",
     "",
     {"<TipoRecolhimento>R</TipoRecolhimento>", "<ValorPIS>6.50</ValorPIS>"},
     "ConsultaNFSe",
     "\"Recepcionar\": [{\"corpo\": \"<RetornoEnvioLoteRPS><Cabecalho><Sucesso>true</Sucesso>"
     "<NumeroLote>123</NumeroLote><DataEnvioLote>2026-03-05T10:00:00</DataEnvioLote>"
     "</Cabecalho></RetornoEnvioLoteRPS>\"}], "
     "\"ConsLote\": [{\"corpo\": \"<RetornoConsultaLote><Cabecalho><Sucesso>true</Sucesso>"
     "<NumeroLote>123</NumeroLote></Cabecalho><ListaNFSe>{nota}</ListaNFSe>"
     "</RetornoConsultaLote>\"}]"},
    {"SMARAPD",
     "Smarapd",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<dataemissaort>{dia}</dataemissaort>", "<aliquota>5,00</aliquota>",
      "<descricao>Honorarios contabeis de outubro</descricao>",
      "<descricao>Assessoria tecnica</descricao>"},
     "",
     "",
     {"<impostoretido>True</impostoretido>", "<irrf>15,00</irrf>"}},
    {"NFSeBrasil",
     "NFSeBrasil",
     "1.00",
     true,
     "",
     {"Recepcionar"},
     {"<DataEmissao>{data}T", "<Aliquota>5.00</Aliquota>"},
     "<DescontoIncondicionado>5.00</DescontoIncondicionado>",
     "",
     {"<IssRetido>1</IssRetido>", "<ValorCsll>10.00</ValorCsll>"}},
    {"EL",
     "EL",
     "1.00",
     false,
     "autenticarContribuinte",
     {"AbrirSessao", "Recepcionar"},
     {"<identificacaoPrestador>11222333000181</identificacaoPrestador>"
      "<hashIdentificador>SESSAO-7Q2</hashIdentificador>",
      "<Aliquota>0.0500</Aliquota>", "<Descricao>Honorarios contabeis de outubro</Descricao>",
      "<Descricao>Assessoria tecnica</Descricao>", "<ValorIssqn>30.0000</ValorIssqn>",
      "<ValorIssqn>20.0000</ValorIssqn>"},
     "",
     "",
     {"<IssRetido>2</IssRetido>", "<ValorIssRetido>15.00</ValorIssRetido>"}},
    // The items alone carry the values; the discount goes to the first.
    {"SystemPro",
     "SystemPro",
     "2.00",
     false,
     "",
     {"Recepcionar"},
     {"<ValorServicos>600.00</ValorServicos>", "<BaseCalculo>595.00</BaseCalculo>",
      "<ValorIss>29.75</ValorIss>", "<Aliquota>5.00</Aliquota>", "<ValorIss>20.00</ValorIss>",
      "<Discriminacao>Assessoria tecnica</Discriminacao>"},
     "<DescontoIncondicionado>5.00</DescontoIncondicionado>",
     "",
     {"<IssRetido>1</IssRetido>", "<ResponsavelRetencao>1</ResponsavelRetencao>",
      // The federal retentions shared by the items' bases.
      "<ValorPis>3.90</ValorPis>", "<ValorPis>2.60</ValorPis>", "<ValorCofins>18.00</ValorCofins>",
      "<ValorCofins>12.00</ValorCofins>", "<ValorIr>9.00</ValorIr>", "<ValorIr>6.00</ValorIr>",
      "<ValorCsll>6.00</ValorCsll>", "<ValorCsll>4.00</ValorCsll>"}},
    // The rate in two places.
    {"Coplan",
     "Coplan",
     "2.00",
     false,
     "",
     {"Recepcionar"},
     {"<ValorServicos>1000.00</ValorServicos>", "<Aliquota>5.00</Aliquota>"},
     "<DescontoIncondicionado>5.00</DescontoIncondicionado>",
     "",
     {"<IssRetido>1</IssRetido><ResponsavelRetencao>1</ResponsavelRetencao>",
      "<ValorIss>15.00</ValorIss>"}},
    {"Infisc",
     "Infisc",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<dEmi>{data}</dEmi>", "<vBCISS>595.00</vBCISS>", "<pISS>5.00</pISS>", "<vISS>29.75</vISS>",
      "<vISS>20.00</vISS>", "<vBCISS>995.00</vBCISS>", "<vISS>49.75</vISS>",
      "<xServ>Assessoria tecnica (Class.: 17.19)</xServ>",
      "<xNome>Contabilidade Exemplo Ltda</xNome>", "<xLgr>Rua General Osorio</xLgr>"},
     "<vDesc>5.00</vDesc>",
     "",
     {"<vSTISS>15.00</vSTISS>"}},
    {"Equiplano",
     "Equiplano",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<dtEmissaoRps>{data}T", "<vlAliquota>5.00</vlAliquota>",
      "<vlBaseCalculo>600.00</vlBaseCalculo>", "<vlIssServico>30.00</vlIssServico>",
      "<dsDiscriminacaoServico>Assessoria tecnica</dsDiscriminacaoServico>"},
     "",
     "",
     {"<isIssRetido>1</isIssRetido>", "<vlIss>15.00</vlIss>"}},
    {"Lencois",
     "Lencois",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<Data>{data}</Data>", "<Descricao>Honorarios contabeis de outubro</Descricao>",
      "<Aliquota>5.000000</Aliquota>"},
     ""},
    {"AssessorPublico",
     "AssessorPublico",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<DATAEMISSAO>{dia}</DATAEMISSAO>", "<ALIQUOTAAPLICADA>5.00</ALIQUOTAAPLICADA>",
      "<DESCRICAO>Assessoria tecnica</DESCRICAO>"},
     "",
     "",
     {"<RETIDO>S</RETIDO>", "<RETENCAO>15.00</RETENCAO>"}},
    // Every element typed with xsi:type, its prefixes declared.
    {"WebFisco",
     "WebFisco",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<dat xsi:type=\"xsd:string\">{dia}</dat>", "<aliq1 xsi:type=\"xsd:string\">5.00</aliq1>",
      "<ret xsi:type=\"xsd:string\">NAO</ret>",
      // Both services, each in its place.
      "<item1 xsi:type=\"xsd:string\">17.19</item1><item2 xsi:type=\"xsd:string\">17.19</item2>"
      "<item3 xsi:type=\"xsd:string\"></item3>",
      "<val1 xsi:type=\"xsd:string\">600.00</val1><val2 xsi:type=\"xsd:string\">400.00</val2>"
      "<val3 xsi:type=\"xsd:string\">0.00</val3>",
      "<txt xsi:type=\"xsd:string\">Honorarios contabeis de outubro; Assessoria tecnica</txt>",
      "<val xsi:type=\"xsd:string\">1000.00</val>"},
     "<desci xsi:type=\"xsd:string\">5.00</desci>",
     "",
     {"<ret>SIM</ret>", "<issret xsi:type=\"xsd:string\">15.00</issret>",
      "<irrf xsi:type=\"xsd:string\">15.00</irrf><csll xsi:type=\"xsd:string\">10.00</csll>"}},
    {"SP",
     "SP",
     "1.00",
     false,
     "",
     {"Recepcionar"},
     {"<DataEmissao>{data}</DataEmissao>", "<AliquotaServicos>0.05</AliquotaServicos>"},
     "",
     // Municipal registration, series, number, date, taxation, status, ISS
     // retained, value and deductions in cents, service code, taker.
     "05544332UNICA000000000123{aaaammdd}TNN000000000100000000000000000000017192"
     "45789123000191",
     {"<ISSRetido>true</ISSRetido>", "<ValorPIS>6.50</ValorPIS><ValorCOFINS>30</ValorCOFINS>"}},
};

INSTANTIATE_TEST_SUITE_P(Leiautes, LeiautePontaAPonta, ::testing::ValuesIn(kLeiautes),
                         [](const auto& info) { return std::string(info.param.nome); });

// The invoices as ISSDSF and CONAM write them, indented, with an escape and
// a blank at a value's end: the element the municipality served, whole.
const char* const kNotas[][2] = {
    {"ConsultaNFSe",
     "<ConsultaNFSe>\n  <Notas>\n    <Nota>\n      <NumeroNota>4521</NumeroNota>\n"
     "      <CodigoVerificao>AB12CD34</CodigoVerificao>\n"
     "      <DataEmissaoRPS>2026-03-05T14:07:09</DataEmissaoRPS>\n"
     "      <NumeroRPS>123</NumeroRPS>\n      <SerieRPS>UNICA</SerieRPS>\n"
     "      <RazaoSocialTomador>Souza &amp; Filhos Ltda  </RazaoSocialTomador>\n"
     "      <AliquotaAtividade>5.0000</AliquotaAtividade>\n"
     "      <DescricaoRPS>Honorarios &lt;outubro&gt;</DescricaoRPS>\n"
     "    </Nota>\n  </Notas>\n</ConsultaNFSe>"},
    {"Reg20Item",
     "<Reg20Item>\n  <NumNf>4521</NumNf>\n  <SerNf>E</SerNf>\n"
     "  <DtEmiNf>05/03/2026</DtEmiNf>\n  <DtEmiRps>05/03/2026</DtEmiRps>\n"
     "  <NumRps>123</NumRps>\n  <SerRps>UNICA</SerRps>\n  <CodVernf>AB12CD34</CodVernf>\n"
     "  <CpfCnpjPre>11222333000181</CpfCnpjPre>\n"
     "  <RazSocTom>Souza &amp; Filhos Ltda  </RazSocTom>\n  <VlNFS>1000,00</VlNFS>\n"
     "  <AlqIss>5,00</AlqIss>\n  <DiscrSrv>Honorarios &lt;outubro&gt;</DiscrSrv>\n"
     "  <SitNf>1</SitNf>\n</Reg20Item>"},
};

std::string NotaServida(const Leiaute& l) {
  for (const auto& [nome, nota] : kNotas)
    if (std::string(nome) == l.nota) return nota;
  return "";
}

std::vector<Leiaute> LeiautesComNota() {
  std::vector<Leiaute> v;
  for (const Leiaute& l : kLeiautes)
    if (*l.nota) v.push_back(l);
  return v;
}

class NotaDoLeiaute : public LeiautePontaAPonta {};

// With a definition that says nothing of the invoice file ([RetornoNFSe]),
// the file NOME_ARQ names is the invoice element as the municipality served
// it: one root, well formed, its text as written.
TEST_P(NotaDoLeiaute, TheSavedInvoiceIsTheMunicipalitysElement) {
  const Leiaute& l = GetParam();
  const std::string nota = NotaServida(l);
  ASSERT_NE(nota, "");
  std::string escapada;
  for (char c : nota) escapada += c == '\n' ? std::string("\\n") : std::string(1, c);
  Preparar({kMunicipio, l.provedor},
           "{\"respostas\": {" + ReplaceAll(l.respostas, "{nota}", escapada) + "}}");
  Municipio(l);
  Disparar("123.txt");
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();

  TStringList resultado;
  resultado.SetText(Windows1252ToUtf8(ReadFileBytes(Processada("123.txt"))));
  EXPECT_EQ(resultado.Values("RETORNO_ENVIO"), "AUTORIZADA") << resultado.Text() << Saida();
  EXPECT_EQ(resultado.Values("NUMERO_NOTA"), "4521") << resultado.Text();
  const std::string arquivo = resultado.Values("NOME_ARQ");
  ASSERT_TRUE(FileExists(arquivo)) << resultado.Text();
  const std::string salvo = ReadFileBytes(arquivo);
  const std::string log = arquivo + ".log";
  EXPECT_EQ(std::system(("xmllint --noout '" + arquivo + "' >'" + log + "' 2>&1").c_str()), 0)
      << ReadFileBytes(log) << salvo;
  // The declaration, then the element as served and nothing else: its
  // start tag takes the namespaces in scope where it stood.
  const std::string raiz = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + std::string(l.nota);
  const std::string resto = nota.substr(std::string(l.nota).size() + 1);
  ASSERT_TRUE(salvo.starts_with(raiz) && salvo.ends_with(resto) &&
              salvo.size() >= raiz.size() + resto.size())
      << salvo;
  const std::string declaracoes =
      salvo.substr(raiz.size(), salvo.size() - raiz.size() - resto.size());
  EXPECT_TRUE(std::regex_match(declaracoes, std::regex("( xmlns(:[A-Za-z0-9]+)?=\"[^\"]*\")*")))
      << declaracoes;
}

INSTANTIATE_TEST_SUITE_P(Notas, NotaDoLeiaute, ::testing::ValuesIn(LeiautesComNota()),
                         [](const auto& info) { return std::string(info.param.nome); });

// A provider the run cannot send through refuses the start, naming why
// (Sigep has no send; ISSDigital's requests carry the secret phrase the
// settings leave blank), with 1, the trigger waiting and nothing sent. The
// phrase written where the message says, the run starts.
TEST_F(LeiautePontaAPonta, ARunThatCannotSendRefusesTheStart) {
  struct Case {
    Leiaute leiaute;
    std::string porque;
    const char* conserto;  // the FraseSecWeb that puts it right; empty: none does
  };
  const Case cases[] = {
      {{"Sigep", "Sigep", "2.00", false, "", {}, {}, ""},
       "o programa não envia o lote desse provedor (A requisição [Enviar Lote] do provedor Sigep "
       "não é suportada: o RPS deste provedor não pode ser montado)",
       ""},
      {{"ISSDigital", "ISSDigital", "2.00", false, "", {}, {}, ""},
       "o provedor exige em cada envio \"FraseSecWeb\" da seção \"WebService\", que o "
       "arquivo de configuração {ini} deixa em branco; com o programa parado, escreva nessa "
       "seção FraseSecWeb= com o que a prefeitura deu ao escritório e inicie o programa de novo",
       "frase-da-prefeitura"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.leiaute.nome);
    Preparar({kMunicipio, k.leiaute.provedor}, RoteiroDe(k.leiaute));
    Municipio(k.leiaute);
    Disparar("123.txt");
    Iniciar();
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    const std::string motivo = "Falha na inicialização: O provedor " +
                               std::string(k.leiaute.provedor) + ", do município " + kMunicipio +
                               " (Ribeirao Preto), não pode emitir as notas do escritório por "
                               "este programa, e nenhum disparo é tomado: " +
                               ReplaceAll(k.porque, "{ini}", Ini());
    EXPECT_NE(Saida().find(motivo), std::string::npos) << motivo << "\n" << Saida();
    EXPECT_EQ(Saida().find("Pasta de disparos vigiada"), std::string::npos) << Saida();
    EXPECT_EQ(ListFiles(pasta_ + "XML/GERADAS", "*"), std::vector<std::string>{"123.txt"});
    EXPECT_TRUE(servidor_->Records().empty());
    if (!*k.conserto) continue;
    TIniFile(Ini(), true).WriteString("WebService", "FraseSecWeb", k.conserto);
    ASSERT_TRUE(DeleteFile(pasta_ + "XML/GERADAS/123.txt"));
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
  }
}

// IPM's answer to a generation: its message, then the invoice it names.
std::string RetornoIpm(const std::string& codigo, const std::string& nota = "",
                       const std::string& situacao = "") {
  std::string r = "<retorno><mensagem><codigo>" + codigo + "</codigo></mensagem>";
  if (!nota.empty())
    r += "<numero_nfse>" + nota +
         "</numero_nfse><serie_nfse>1</serie_nfse><data_nfse>06/03/2026</data_nfse>"
         "<hora_nfse>09:30:00</hora_nfse><situacao_descricao_nfse>" +
         situacao + "</situacao_descricao_nfse><link_nfse>https://ipm.exemplo/" + nota +
         "</link_nfse><cod_verificador_autenticidade>AUT" + nota +
         "</cod_verificador_autenticidade>";
  return "{\"padrao\": {\"embrulho\": \"nenhum\", \"content_type\": \"text/xml\", \"corpo\": \"" +
         r + "</retorno>\"}}";
}

// IPM cancels row 300's invoice 51000 by sending its note again, flagged
// "C": the municipality receives the row's date, city, taxed flag and
// values as the send of the row carries them, and the office reads done
// only when the answer shows invoice 51000 cancelled. Another invoice
// "Emitida" under "00001 - Sucesso" leaves it accepted and in doubt; 00183
// says it was already cancelled. One run, the triggers one after another.
TEST_F(LeiautePontaAPonta, IpmCancellationAsTheMunicipalityAnswers) {
  const Leiaute& ipm = kLeiautes[0];
  Preparar({kMunicipio, ipm.provedor}, RetornoIpm("00001 - Sucesso"));
  const std::string ini = raiz_ + "ini/";
  std::string definicao = Definicao(ipm);
  // The cancellation goes to the generation's service.
  for (const char* url : {"[URL_H]\r\n", "[URL_P]\r\n"})
    definicao = ReplaceAll(definicao, url,
                           std::string(url) + "GerarNFSe=https://" +
                               (url[5] == 'H' ? "%NomeURL_H%" : "%NomeURL_P%") + "/nfse\r\n");
  definicao = ReplaceAll(definicao, "[SoapAction]\r\n",
                         "[SoapAction]\r\nGerar=http://%NomeURL_HP%/nfse/Gerar\r\n");
  definicao +=
      "[Gerar]\r\nTexto1=<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
      "envelope/\"><soap:Body><Gerar>%DadosMsg%</Gerar></soap:Body></soap:Envelope>\r\n";
  WriteFileBytes(ini + ipm.provedor + std::string(".ini"), definicao);
  WriteFileBytes(ini + "Cidades.ini",
                 ReadFileBytes(ini + "Cidades.ini") + "\n[" + kMunicipio +
                     "]\nNome=Ribeirao Preto\nUF=SP\nProvedor=" + ipm.provedor +
                     "\nNomeURL_H=127.0.0.1:" + std::to_string(servidor_->port()) +
                     "\nNomeURL_P=127.0.0.1:" + std::to_string(servidor_->port()) + "\n");
  {
    const std::string config = ReadFileBytes(raiz_ + "config.txt");
    platform::firebird::Connection c;
    c.Open(test::TestParams(Trim(config.substr(config.find('\n') + 1))));
    c.Execute("update NFSE set NUMERO_NOTA = '51000' where NUMERONF = 300");
  }

  struct Case {
    const char* nome;
    std::string roteiro;
    std::string resultado;  // empty: done
    const char* log;
  };
  const Case cases[] = {
      {"another invoice, issued", RetornoIpm("00001 - Sucesso", "51082", "Emitida"),
       "ERRO_ENVIO_NFE=O cancelamento da nota 51000 foi aceito pela prefeitura, mas a resposta "
       "trouxe a nota 51082 sem cancelamento, e não a nota 51000 cancelada: confira na prefeitura "
       "se ela está cancelada antes de pedir o cancelamento de novo\r\n",
       "cancelamento aceito, sem confirmação: "},
      {"already cancelled", RetornoIpm("00183 - Nota fiscal ja cancelada"),
       "ERRO_ENVIO_NFE=A nota 51000 já estava cancelada na prefeitura; não foi este pedido que a "
       "cancelou: 00183 - Nota fiscal ja cancelada\r\n",
       "nota já cancelada: "},
      {"cancelled", RetornoIpm("00001 - Sucesso", "51000", "Cancelada"), "", ""},
  };
  Iniciar();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    servidor_->LoadScript(k.roteiro);
    servidor_->ClearRecords();
    DeleteFile(Processada("canc_300.txt"));
    Disparar("canc_300.txt");
    const TDateTime antes = Now();
    ASSERT_TRUE(AguardarResultados({"canc_300.txt"})) << Saida();
    const TDateTime depois = Now();

    // One request, the note sent again, with what its send carries.
    const auto pedidos = servidor_->Records();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_TRUE(pedidos[0].Header("SOAPAction").ends_with("/Gerar\""));
    const std::string nota = XmlEnviado(pedidos[0]);
    for (const char* trecho :
         {"<situacao>C</situacao><numero>51000</numero>", "<valor_total>1000,00</valor_total>",
          "<data_emissao_recibo_provisorio>{dia}</data_emissao_recibo_provisorio>",
          "<cpfcnpj>11222333000181</cpfcnpj><cidade>3543402</cidade></prestador>",
          "<tributa_municipio_prestador>1</tributa_municipio_prestador>"
          "<codigo_local_prestacao_servico>3543402</codigo_local_prestacao_servico>",
          "<aliquota_item_lista_servico>5,00</aliquota_item_lista_servico>",
          "<descritivo>Honorarios contabeis de outubro</descritivo>",
          "<valor_tributavel>600,00</valor_tributavel>",
          "<valor_tributavel>400,00</valor_tributavel>"})
      EXPECT_TRUE(nota.find(Hoje(trecho, antes)) != std::string::npos ||
                  nota.find(Hoje(trecho, depois)) != std::string::npos)
          << trecho << "\n"
          << nota;
    for (const char* nunca :
         {"30/12/1899", "<cidade/>", "<tributa_municipio_prestador>0", "<valor_tributavel>0,00"})
      EXPECT_EQ(nota.find(nunca), std::string::npos) << nunca << "\n" << nota;

    const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada("canc_300.txt")));
    if (k.resultado.empty()) {
      EXPECT_TRUE(resultado.starts_with("NUMERO_NOTA=51000\r\nRETORNO_ENVIO=AUTORIZADA\r\n"))
          << resultado;
      EXPECT_NE(resultado.find("LINKIMPRESSAO=https://ipm.exemplo/51000\r\n"), std::string::npos)
          << resultado;
      EXPECT_EQ(resultado.find("ERRO_ENVIO_NFE"), std::string::npos) << resultado;
      continue;
    }
    EXPECT_EQ(resultado, k.resultado);
    EXPECT_FALSE(FileExists(pasta_ + "XML/AUTORIZADAS/canc_300.txt"));
    EXPECT_NE(Saida().find(std::string("Disparo canc_300.txt: ") + k.log), std::string::npos)
        << Saida();
  }
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Saida().find("canc_300.txt: falha"), std::string::npos) << Saida();
}

}  // namespace
}  // namespace vorn
