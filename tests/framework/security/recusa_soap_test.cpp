// Which answers are SOAP Faults refusing the request as it came, and the
// text each gives.

#include "framework/security/recusa_soap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/text.h"

namespace vorn {
namespace {

// Falha11 and Envelope11 start with this declaration. com_entidade removes it, because its own
// declaration and DOCTYPE come first.
const std::string kDeclaracao = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// A code counts only when its prefix resolves, at the code element, to the matching envelope
// namespace. The prefix cases bind and rebind prefixes against these two URIs.
const std::string kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

// A SOAP 1.1 answer whose Body holds `corpo`, under the prefix `p`.
std::string Envelope11(const std::string& corpo, const std::string& p = "soap") {
  // Declaration, Envelope and Body all use p, and the prefix is declared on Envelope only.
  return kDeclaracao + "<" + p + ":Envelope xmlns:" + p + "=\"" + kSoap11 + "\"><" + p + ":Body>" +
         corpo + "</" + p + ":Body></" + p + ":Envelope>";
}

// `atributos` go on the element that holds the code (namespace
// declarations).
std::string Falha11(const std::string& codigo, const std::string& texto,
                    const std::string& p = "soap", const std::string& atributos = "") {
  // faultcode and faultstring are unprefixed, as in the Falha11 cases.
  return Envelope11("<" + p + ":Fault><faultcode" + atributos + ">" + codigo +
                        "</faultcode><faultstring>" + texto + "</faultstring></" + p + ":Fault>",
                    p);
}

// A SOAP 1.2 Fault without an XML declaration. The code goes in Code/Value with a fixed Subcode,
// and the text in a Reason Text tagged xml:lang pt. `atributos` go on the outer Value element.
std::string Falha12(const std::string& valor, const std::string& texto,
                    const std::string& atributos = "") {
  return "<env:Envelope xmlns:env=\"" + kSoap12 + "\"><env:Body><env:Fault><env:Code><env:Value" +
         atributos + ">" + valor +
         "</env:Value><env:Subcode><env:Value>m:Lote</env:Value></env:Subcode></env:Code>"
         "<env:Reason><env:Text xml:lang=\"pt\">" +
         texto + "</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>";
}

TEST(RecusaSoap, OnlyAClientOrSenderFaultRefusesTheRequest) {
  // Read from a file an external entity would name: never into the text.
  const std::string segredo = std::string(VORN_TEST_TMP) + "/recusa_soap_segredo.txt";
  std::ofstream(segredo) << "conteudo-do-arquivo";
  // The external entity names a real file. The "an external entity" case expects the refusal text
  // without the file's contents.
  const std::string com_entidade =
      "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY x SYSTEM \"file://" + segredo +
      "\">]>" + ReplaceAll(Falha11("soap:Client", "Recusado &x;"), kDeclaracao, "");

  // For a body with no Fault at all, falha stays empty: TextoDaFalhaSoap then returns "".
  struct Case {
    const char* name;
    std::string corpo;
    bool recusa;
    std::string texto = "";  // of a refusal
    std::string falha = "";  // of any Fault, when it is no refusal
  };
  // A refusal needs a Client or Sender code, with or without a dotted subcode, under the envelope
  // namespace, inside a Fault that is the Body's child. The text is unescaped and trimmed, and it
  // falls back to the code when empty. A cut-off, empty or non-XML body is no refusal.
  const Case cases[] = {
      {"SOAP 1.1 Client", Falha11("soap:Client", "Pedido malformado"), true, "Pedido malformado"},
      {"SOAP 1.1 Client under another prefix",
       Falha11("SOAP-ENV:Client", "Assinatura invalida", "SOAP-ENV"), true, "Assinatura invalida"},
      {"dotted subcode", Falha11("soap:Client.Authentication", " Senha errada \r\n"), true,
       "Senha errada"},
      {"no text: the code", Falha11("soap:Client", ""), true, "soap:Client"},
      {"escaped text", Falha11("soap:Client", "Lote &lt;7&gt; &amp; RPS"), true, "Lote <7> & RPS"},
      {"SOAP 1.2 Sender", Falha12("env:Sender", "Lote sem assinatura"), true,
       "Lote sem assinatura"},
      {"unprefixed Client", Falha11("Client", "Sem prefixo"), true, "Sem prefixo"},
      {"unprefixed Sender", Falha12("Sender", "Sem prefixo"), true, "Sem prefixo"},
      {"Client under a prefix bound to the envelope at the code",
       Falha11("e:Client", "Recusado", "soap", " xmlns:e=\"" + kSoap11 + "\""), true, "Recusado"},
      {"Client under a prefix bound elsewhere",
       Falha11("x:Client", "Erro do servico", "soap", " xmlns:x=\"urn:outro\""), false, "",
       "Erro do servico"},
      {"Client under the envelope's prefix rebound at the code",
       Falha11("soap:Client", "Erro do servico", "soap", " xmlns:soap=\"urn:outro\""), false, "",
       "Erro do servico"},
      {"Client under an unbound prefix", Falha11("x:Client", "Erro do servico"), false, "",
       "Erro do servico"},
      {"Sender under a prefix bound elsewhere",
       Falha12("x:Sender", "Erro do servico", " xmlns:x=\"urn:outro\""), false, "",
       "Erro do servico"},
      {"SOAP 1.1 Server", Falha11("soap:Server", "Falha interna"), false, "", "Falha interna"},
      {"SOAP 1.1 Server without text", Falha11("soap:Server", ""), false, "", "soap:Server"},
      {"SOAP 1.2 Receiver", Falha12("env:Receiver", "Servico indisponivel"), false, "",
       "Servico indisponivel"},
      {"a code that only starts like Client", Falha11("soap:ClientX", "x"), false, "", "x"},
      {"a 1.2 Fault in a 1.1 envelope",
       Envelope11("<soap:Fault><soap:Code><soap:Value>soap:Sender</soap:Value></soap:Code>"
                  "</soap:Fault>"),
       false},
      {"a Fault outside the SOAP namespace",
       "<Envelope><Body><Fault><faultcode>Client</faultcode></Fault></Body></Envelope>", false},
      {"a Fault that is not the Body's",
       Envelope11("<r><soap:Fault><faultcode>soap:Client</faultcode></soap:Fault></r>"), false},
      {"the provider's answer", Envelope11("<EnviarLoteRpsResposta/>"), false},
      {"cut short", Falha11("soap:Client", "Pedido malformado").substr(0, 150), false},
      {"not XML", "Fault: Client", false},
      {"empty", "", false},
      {"an external entity", com_entidade, true, "Recusado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentinel shows LerRecusaSoap writes texto only when it returns true.
    std::string texto = "(intocado)";
    EXPECT_EQ(LerRecusaSoap(c.corpo, texto), c.recusa);
    EXPECT_EQ(texto, c.recusa ? c.texto : "(intocado)");
    // Any Fault's text, for the failure to say what the server said.
    std::string recusa = "(intocado)";
    // TextoDaFalhaSoap returns the refusal text for refusals and any other Fault's text or code
    // otherwise. For example, "SOAP 1.1 Server without text" yields "soap:Server" while recusa
    // keeps its sentinel.
    EXPECT_EQ(TextoDaFalhaSoap(c.corpo, recusa), c.recusa ? c.texto : c.falha);
    EXPECT_EQ(recusa, c.recusa ? c.texto : "(intocado)");
  }
}

}  // namespace
}  // namespace vorn
