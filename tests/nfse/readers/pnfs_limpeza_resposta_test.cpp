/*
 * Checks the text clean-ups that run on answers before they are parsed. Each routine is checked
 * two ways: against tables of input and expected output, and against a plain reference built here
 * from whole-text literal replacements or a regular expression. The reference helpers are used
 * only by these tests. Random texts come from mt19937 generators with fixed seeds, so any
 * difference shows up again on every run. A failing text is printed between brackets so leading
 * and trailing blanks can be seen. Key building and version detection get small tables of their
 * own.
 */
#include "nfse/readers/pnfs_limpeza_resposta.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <vector>

namespace vorn {
namespace {

// The provider matters because some rules belong to certain providers. proGoverna also drops "tc"
// and then "ts" from tag names: "<ttcsX>" loses "tc" to give "<tsX>", then "ts" to give "<X>".
// proSigCorp and proNFSeBrasil unwrap CDATA and drop "R$", while proBetha keeps both. Only tag
// names lose their prefix, one prefix per tag. A prefix bound to the signature namespace stays,
// but only where that binding applies.
TEST(RemoverPrefixosXml, Table) {
  struct Case {
    const char* name;
    const char* input;
    TnfseProvedor provedor;
    const char* expected;
  };
  const Case cases[] = {
      {"ns2_everywhere", "<ns2:Nfse><ns2:Numero>7</ns2:Numero></ns2:Nfse>",
       TnfseProvedor::proGINFES, "<Nfse><Numero>7</Numero></Nfse>"},
      {"any_prefix_goes", "<ns6:Nfse><q1:Numero>7</q1:Numero><tns:X/></ns6:Nfse>",
       TnfseProvedor::proGINFES, "<Nfse><Numero>7</Numero><X/></Nfse>"},
      {"upper_prefix_goes", "<NS2:Nfse>7</NS2:Nfse>", TnfseProvedor::proGINFES, "<Nfse>7</Nfse>"},
      {"double_prefix_keeps_one", "<ns1:ns1:Tag>x</ns1:ns1:Tag>", TnfseProvedor::proNenhum,
       "<ns1:Tag>x</ns1:Tag>"},
      {"one_prefix_per_tag", "<ns1:ns2:Tag/>", TnfseProvedor::proNenhum, "<ns2:Tag/>"},
      {"attributes_and_content_stay", "<ns6:Tag xmlns:ns6=\"urn:a\" t=\"x:y\">a:b</ns6:Tag>",
       TnfseProvedor::proNenhum, "<Tag xmlns:ns6=\"urn:a\" t=\"x:y\">a:b</Tag>"},
      {"prefix_in_content_stays", "<a:X>ns2:y s:z</a:X>", TnfseProvedor::proNenhum,
       "<X>ns2:y s:z</X>"},
      {"no_tag_no_removal", "<?xml version=\"1.0\"?><!--a:b--><![CDATA[c:d]]>< e:f <:g>",
       TnfseProvedor::proNenhum, "<?xml version=\"1.0\"?><!--a:b--><![CDATA[c:d]]>< e:f <:g>"},
      {"signature_keeps_its_prefix",
       "<ns2:Nfse><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo/>"
       "</ds:Signature></ns2:Nfse>",
       TnfseProvedor::proNenhum,
       "<Nfse><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo/>"
       "</ds:Signature></Nfse>"},
      {"prefix_bound_again_for_the_signature_only_inside",
       "<ns2:R xmlns:ns2=\"urn:r\"><ns2:A>1</ns2:A><ns2:Signature "
       "xmlns:ns2=\"http://www.w3.org/2000/09/xmldsig#\"><ns2:SignedInfo/></ns2:Signature>"
       "<ns2:B/></ns2:R>",
       TnfseProvedor::proNenhum,
       "<R xmlns:ns2=\"urn:r\"><A>1</A><ns2:Signature "
       "xmlns:ns2=\"http://www.w3.org/2000/09/xmldsig#\"><ns2:SignedInfo/></ns2:Signature>"
       "<B/></R>"},
      {"signature_prefix_declared_outside",
       "<R xmlns:ds='http://www.w3.org/2000/09/xmldsig#'><ns6:N><ds:Signature/></ns6:N></R>",
       TnfseProvedor::proNenhum,
       "<R xmlns:ds='http://www.w3.org/2000/09/xmldsig#'><N><ds:Signature/></N></R>"},
      {"same_prefix_of_another_namespace_goes", "<ds:X xmlns:ds='urn:outro'/>",
       TnfseProvedor::proNenhum, "<X xmlns:ds='urn:outro'/>"},
      {"soap_envelope", "<soapenv:Envelope><S:Body><ns6:R/></S:Body></soapenv:Envelope>",
       TnfseProvedor::proNenhum, "<Envelope><Body><R/></Body></Envelope>"},
      {"governa_tag_name", "<tsNumNot>12</tsNumNot>", TnfseProvedor::proGoverna,
       "<NumNot>12</NumNot>"},
      {"governa_content_and_attribute_stay",
       "<tcInfo tsId=\"ts1\"><tsNome>Watson tc</tsNome></tcInfo>", TnfseProvedor::proGoverna,
       "<Info tsId=\"ts1\"><Nome>Watson tc</Nome></Info>"},
      {"governa_bare_name", "<tsNumNot", TnfseProvedor::proGoverna, "<NumNot"},
      {"governa_tc_then_ts", "<ttcsX>", TnfseProvedor::proGoverna, "<X>"},
      {"governa_after_prefix", "<ns2:tsCodVer>1</ns2:tsCodVer>", TnfseProvedor::proGoverna,
       "<CodVer>1</CodVer>"},
      {"other_provider_keeps_ts", "<tsNumNot>12</tsNumNot>", TnfseProvedor::proGINFES,
       "<tsNumNot>12</tsNumNot>"},
      {"sigcorp_cdata", "<![CDATA[<Valor>R$ 10,00</Valor>]]>", TnfseProvedor::proSigCorp,
       "<Valor> 10,00</Valor>"},
      {"nfsebrasil_cdata", "<X><![CDATA[R$1]]></X>", TnfseProvedor::proNFSeBrasil, "<X>1</X>"},
      {"others_keep_cdata", "<![CDATA[<Valor>R$ 10,00</Valor>]]>", TnfseProvedor::proBetha,
       "<![CDATA[<Valor>R$ 10,00</Valor>]]>"},
      {"empty", "", TnfseProvedor::proGoverna, ""},
  };
  // The case name is streamed into the failure message to tell rows apart, and EXPECT lets the
  // remaining rows still run after a failure.
  for (const Case& c : cases)
    EXPECT_EQ(RemoverPrefixosXml(c.input, c.provedor), c.expected) << c.name;
}

// Only the exact text of a blank followed by xml:lang with the value pt-BR is removed. Another
// language, or a tab in place of the blank, leaves the input unchanged.
TEST(RemoverAtributoXmlLang, Table) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"removed", "<Mensagem xml:lang=\"pt-BR\">x</Mensagem><C xml:lang=\"pt-BR\"/>",
       "<Mensagem>x</Mensagem><C/>"},
      {"other_language_stays", "<M xml:lang=\"en\">x</M>", "<M xml:lang=\"en\">x</M>"},
      {"without_blank_stays", "<M\txml:lang=\"pt-BR\"/>", "<M\txml:lang=\"pt-BR\"/>"},
  };
  // The provider argument is proNenhum in every row, so these rows exercise no provider-specific
  // rule.
  for (const Case& c : cases)
    EXPECT_EQ(RemoverAtributoXmlLang(c.input, TnfseProvedor::proNenhum), c.expected) << c.name;
}

// Only unprefixed default-namespace declarations are removed, and only with double quotes and one
// of the seven values also listed in kDeclaracoes below. The leading blank goes with each
// declaration. Prefixed declarations, single quotes and unlisted namespaces stay.
TEST(RemoverDeclaracoesXmlns, Table) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"empty_namespace", "<Rps xmlns=\"\">", "<Rps>"},
      {"sistema", "<A xmlns=\"http://www.sistema.com.br/Nfse/arquivos/nfse_3.xsd\"/>", "<A/>"},
      {"issnet_answer",
       "<A xmlns=\"http://www.issnetonline.com.br/webserviceabrasf/vsd/"
       "servico_enviar_lote_rps_resposta.xsd\"/>",
       "<A/>"},
      {"issnet_types",
       "<A xmlns=\"http://www.issnetonline.com.br/webserviceabrasf/vsd/tipos_complexos.xsd\"/>",
       "<A/>"},
      {"abrasf_arquivos", "<A xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\"/>",
       "<A/>"},
      {"abrasf", "<A xmlns=\"http://www.abrasf.org.br/nfse.xsd\"><B xmlns=\"\"/></A>",
       "<A><B/></A>"},
      {"fisslex", "<A xmlns=\"FISS-LEX\"/>", "<A/>"},
      {"other_namespace_stays", "<A xmlns=\"http://example.org/x\"/>",
       "<A xmlns=\"http://example.org/x\"/>"},
      {"prefixed_stays", "<A xmlns:x=\"\"/>", "<A xmlns:x=\"\"/>"},
      {"single_quotes_stay", "<A xmlns=''/>", "<A xmlns=''/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoverDeclaracoesXmlns(c.input), c.expected) << c.name;
}

// The clean-up as the answer readers have always run it: whole passes of
// four replacements until a pass changes nothing.
std::string ReplaceAllLiteral(const std::string& s, const std::string& from,
                              const std::string& to) {
  // The scan runs left to right and never re-examines what it has just written. So a replacement
  // that forms a new match with the following text is not replaced again in the same call. For
  // example, replacing " <" in two blanks followed by '<' finds the hit at index 1 and returns a
  // single blank followed by '<'.
  std::string out;
  size_t pos = 0;
  // pos jumps past each hit, so matches never overlap.
  for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
    out += s.substr(pos, hit - pos) + to;
  return out + s.substr(pos);
}

// One pass removes only one blank next to each tag per hit, so passes repeat until nothing
// changes. For example, three blanks before '<' need three passes of the " <" replacement.
std::string RemoverEspacosEntreTagsLiteral(const std::string& xml) {
  std::string atual = xml;
  std::string resultado;
  // For an empty input, atual and resultado are equal at the start, so the loop never runs and the
  // empty resultado is returned.
  while (atual != resultado) {
    // On the first pass resultado is still empty, so atual keeps the input; after that it takes
    // the previous pass's output. Each replacement keeps its '<' or '>', so a non-empty input
    // never yields an empty pass, and the emptiness test reliably marks the first pass.
    if (!resultado.empty()) atual = resultado;
    resultado = ReplaceAllLiteral(atual, " <", "<");
    // Only a blank or a CR directly next to '<' or '>' goes. A tab or LF is never removed, so in
    // CR LF before a tag the CR is not next to '<' and stays.
    resultado = ReplaceAllLiteral(resultado, "\r<", "<");
    resultado = ReplaceAllLiteral(resultado, "> ", ">");
    resultado = ReplaceAllLiteral(resultado, ">\r", ">");
  }
  return resultado;
}

TEST(RemoverEspacosEntreTags, Table) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"blanks_around_child", "<A>   <B>  x  </B>  </A>", "<A><B>x</B></A>"},
      {"cr_before_closing", "<A>x\r\r</A>", "<A>x</A>"},
      {"crlf_keeps_lf", "<A>\r\n<B/>", "<A>\n<B/>"},
      {"tab_stays", "<A>\t<B/>", "<A>\t<B/>"},
      {"inner_blanks_stay", "<A>a  b</A>", "<A>a  b</A>"},
      {"empty", "", ""},
      {"only_blanks", "   ", "   "},
  };
  // Each row runs both the routine and the literal reference, so the expected strings also pin
  // down the reference. Blanks with no tag beside them, as in a text of three blanks, stay.
  for (const Case& c : cases) {
    EXPECT_EQ(RemoverEspacosEntreTags(c.input), c.expected) << c.name;
    EXPECT_EQ(RemoverEspacosEntreTagsLiteral(c.input), c.expected) << c.name << " (literal)";
  }
}

// Twenty thousand texts of up to 14 characters are drawn from an alphabet dense in blanks, CR, LF,
// tabs and angle brackets. ASSERT stops at the first text where the two results differ.
TEST(RemoverEspacosEntreTags, EqualsRepeatedPassesOnRandomTexts) {
  std::mt19937 rng(20240312);
  const char alfabeto[] = {' ', '\r', '\n', '\t', '<', '>', 'a', '/'};
  // alfabeto is brace-initialised with no terminating zero, so sizeof gives exactly its 8 letters
  // and the index range is 0 to 7.
  std::uniform_int_distribution<int> letra(0, sizeof(alfabeto) - 1);
  // Lengths run from 0 to 14, so the empty text is drawn as well.
  std::uniform_int_distribution<int> tamanho(0, 14);
  for (int n = 0; n < 20000; ++n) {
    std::string s;
    for (int k = tamanho(rng); k > 0; --k) s.push_back(alfabeto[letra(rng)]);
    ASSERT_EQ(RemoverEspacosEntreTags(s), RemoverEspacosEntreTagsLiteral(s)) << "[" << s << "]";
  }
}

// Every tag name without what stands before its first ":", as a pattern
// says it.
std::string RemoverPrefixosXmlPorPadrao(const std::string& xml) {
  // The pattern matches '<' or '</', then a first name character that is not a control character,
  // a blank, a markup character, '!', '?' or ':', then name characters up to the first ':'. Group
  // 1 keeps the optional '/' so it can be put back. Because '!' and '?' cannot start a match,
  // declarations, comments and CDATA survive. Because the first ':' ends the match,
  // "<ns1:ns2:Tag/>" loses only "ns1:".
  static const std::regex kPrefixo("<(/?)[^\\x00-\\x20<>/=\"'!?:][^\\x00-\\x20<>/=\"':]*:");
  return std::regex_replace(xml, kPrefixo, "<$1");
}

// The declaration removals as the answer readers have always run them: one
// whole pass per declaration, in table order.
const std::string kDeclaracoes[] = {
    " xmlns=\"\"",
    " xmlns=\"http://www.sistema.com.br/Nfse/arquivos/nfse_3.xsd\"",
    " xmlns=\"http://www.issnetonline.com.br/webserviceabrasf/vsd/"
    "servico_enviar_lote_rps_resposta.xsd\"",
    " xmlns=\"http://www.issnetonline.com.br/webserviceabrasf/vsd/tipos_complexos.xsd\"",
    " xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\"",
    " xmlns=\"http://www.abrasf.org.br/nfse.xsd\"",
    " xmlns=\"FISS-LEX\"",
};

// Each declaration gets one full pass, in table order. Text joined by a removal is caught only by
// a later entry, never an earlier one. For example, in " xml xmlns=\"\"ns=\"FISS-LEX\"", the first
// pass removes the empty declaration and leaves a FISS-LEX declaration, which the last entry then
// removes, giving an empty text.
std::string RemoverDeclaracoesXmlnsLiteral(const std::string& xml) {
  std::string out = xml;
  for (const std::string& d : kDeclaracoes) out = ReplaceAllLiteral(out, d, "");
  return out;
}

// Random texts made of pieces that meet, split and rebuild the patterns.
std::string TextoDePecas(std::mt19937& rng, const std::vector<std::string>& pecas) {
  // The piece index covers the whole vector, from 0 to size() - 1.
  std::uniform_int_distribution<size_t> peca(0, pecas.size() - 1);
  std::uniform_int_distribution<int> tamanho(0, 12);
  std::string s;
  // Each text has 0 to 12 pieces, so it can be empty, and a match can span the boundary between
  // pieces.
  for (int k = tamanho(rng); k > 0; --k) s += pecas[peca(rng)];
  return s;
}

TEST(RemoverPrefixosXml, EqualsThePatternOnRandomTexts) {
  std::mt19937 rng(20240313);
  // No piece binds a prefix to the signature namespace, so the regex, which knows nothing of
  // signatures, is a valid reference here. Pieces such as "ns" followed by "1:", or a lone ":",
  // build prefixes split across pieces.
  const std::vector<std::string> pecas = {
      "<",   "</", "/",   ">",    "x",         " ",     "ns1:",    "ns2:",   "ns5:",
      "tc:", "s:", "a:",  "b:",   "SOAP-ENV:", "soap:", "soap12:", "tipos:", "ns",
      "1:",  ":",  "q1:", "tns:", "!",         "?",     "=",       "\""};
  for (int n = 0; n < 20000; ++n) {
    const std::string s = TextoDePecas(rng, pecas);
    ASSERT_EQ(RemoverPrefixosXml(s, TnfseProvedor::proGINFES), RemoverPrefixosXmlPorPadrao(s))
        << "[" << s << "]";
  }
}

// The pieces mix fragments of declarations with whole ones. A removal can therefore splice
// fragments into a new declaration, as in the three fixed texts checked after the loop.
TEST(RemoverDeclaracoesXmlns, EqualsPassPerDeclarationOnRandomTexts) {
  std::mt19937 rng(20240314);
  std::vector<std::string> pecas = {" ",
                                    "x",
                                    "\"",
                                    " xml",
                                    "ns=\"",
                                    "ns=\"\"",
                                    " xmlns=\"",
                                    "=",
                                    "FISS-LEX\"",
                                    "\"\"",
                                    "http://www.abrasf.org.br/nfse.xsd\""};
  // All seven table declarations are added whole, so every one of them is met in the random texts.
  for (const std::string& d : kDeclaracoes) pecas.push_back(d);
  for (int n = 0; n < 20000; ++n) {
    const std::string s = TextoDePecas(rng, pecas);
    ASSERT_EQ(RemoverDeclaracoesXmlns(s), RemoverDeclaracoesXmlnsLiteral(s)) << "[" << s << "]";
  }
  // A removal that joins text into a new declaration.
  for (const char* s : {" xml xmlns=\"\"ns=\"FISS-LEX\"", " xmlns=\"FISS-LEX xmlns=\"\"\"",
                        " xmlns=\"\" xmlns=\"\"\"\""})
    EXPECT_EQ(RemoverDeclaracoesXmlns(s), RemoverDeclaracoesXmlnsLiteral(s)) << s;
}

// The reference is one literal pass, and text joined by a removal is not rescanned. For example, "
// xml:lang=\"" + " xml:lang=\"pt-BR\"" + "pt-BR\"" loses the middle attribute, and the joined
// text, a new match, stays.
TEST(RemoverAtributoXmlLang, EqualsOnePassOnRandomTexts) {
  std::mt19937 rng(20261212);
  const std::vector<std::string> pecas = {
      " xml:lang=\"pt-BR\"", " xml:lang=\"", "pt-BR\"", " ", "x", "\"",
      " xml:lang=\"pt-BR",   "<a",           ">"};
  for (int n = 0; n < 20000; ++n) {
    const std::string s = TextoDePecas(rng, pecas);
    ASSERT_EQ(RemoverAtributoXmlLang(s, TnfseProvedor::proNenhum),
              ReplaceAllLiteral(s, " xml:lang=\"pt-BR\"", ""))
        << "[" << s << "]";
  }
}

// Only the fast routine runs here, since the reference would need one pass per blank.
TEST(RemoverEspacosEntreTags, LongRunsStayLinear) {
  // A run of a million blanks before a tag would take a million passes the
  // old way; it must go in one.
  std::string s = "<A>" + std::string(1000000, ' ') + "<B/>";
  EXPECT_EQ(RemoverEspacosEntreTags(s), "<A><B/>");
}

// The capitalised Cidade element gives "1". The lower-case spelling and the empty text both give
// "2", so the match is case-sensitive and "2" is the fallback.
TEST(VersaoXmlPorConteudo, Table) {
  EXPECT_EQ(VersaoXmlPorConteudo("<a><Cidade>1</Cidade></a>"), "1");
  EXPECT_EQ(VersaoXmlPorConteudo("<a><cidade>1</cidade></a>"), "2");
  EXPECT_EQ(VersaoXmlPorConteudo(""), "2");
}

// A key has 37 characters: 2 for the state, 4 for the year's last two digits and the month, 14 for
// the CNPJ, 2 for the third argument, and 15 for the number.
TEST(MontarChaveNFSe, Table) {
  const TDateTime marco2024 = TDateTime::EncodeDateTime(2024, 3, 15, 10, 30, 0);
  const std::string cnpj = "12345678000195";
  struct Case {
    const char* name;
    int uf;
    TDateTime data;
    int64_t numero;
    std::string expected;
  };
  // Longer fields keep their leading characters: state 123 gives "12", and a 16-digit number loses
  // its last digit. Shorter fields are zero-padded on the left, even before a minus sign ("-5"
  // becomes 13 zeros then "-5"). A default TDateTime gives "9912".
  const Case cases[] = {
      {"example", 35, marco2024, 123, "352403" + cnpj + "56" + "000000000000123"},
      {"one_digit_state", 5, marco2024, 1, "052403" + cnpj + "56" + "000000000000001"},
      {"three_digit_state_cut", 123, marco2024, 1, "122403" + cnpj + "56" + "000000000000001"},
      {"long_number_keeps_first", 35, marco2024, 1234567890123456,
       "352403" + cnpj + "56" + "123456789012345"},
      {"negative_number", 35, marco2024, -5, "352403" + cnpj + "56" + "0000000000000-5"},
      {"zero_number", 35, marco2024, 0, "352403" + cnpj + "56" + "000000000000000"},
      {"zero_date", 35, TDateTime(), 9, "359912" + cnpj + "56" + "000000000000009"},
  };
  for (const Case& c : cases) {
    std::string chave = MontarChaveNFSe(c.uf, cnpj, 56, c.data, c.numero);
    EXPECT_EQ(chave, c.expected) << c.name;
    // The length check catches any field that grows or shrinks even when the row's text happens to
    // match.
    EXPECT_EQ(chave.size(), 37u) << c.name;
  }
}

}  // namespace
}  // namespace vorn
