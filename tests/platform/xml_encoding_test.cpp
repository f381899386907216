/*
 * Checks XmlToUtf8 against a table in which each case pairs raw document bytes and an optional
 * HTTP Content-Type with the UTF-8 text expected back. It also checks CharsetOfContentType against
 * a table of header values. Every expected output is fed back through XmlToUtf8 with no
 * Content-Type, so text already in UTF-8 must come out unchanged. Doc joins a declaration to a
 * one-element document, so the cases differ only in their declaration and content bytes.
 */
#include "platform/base/xml_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

// "Manutenção" and "Número" as each encoding writes them.
const std::string kUtf8 = "Manuten\xC3\xA7\xC3\xA3o N\xC3\xBAmero";
// The same letters as kUtf8, one byte each. The tests expect these bytes converted whether a
// declaration names Latin-1 or UTF-8, or when nothing is declared at all.
const std::string kLatin1 = "Manuten\xE7\xE3o N\xFAmero";

// An empty declaration yields a document with no XML declaration, as the nothing_declared and
// http_only cases use.
std::string Doc(const std::string& declaracao, const std::string& texto) {
  return declaracao + "<R>" + texto + "</R>";
}

TEST(XmlToUtf8, EveryEncodingKeepsEveryLetter) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* content_type;
    std::string expected;
  };
  // Where the input declares an encoding other than UTF-8, the expected output carries a UTF-8
  // declaration in its place. Inputs that already declare UTF-8 keep their declaration byte for
  // byte, lower case and single quotes included.
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string agora_utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Rules the table fixes: the declaration beats a charset in the Content-Type. Bytes that are
  // valid UTF-8 are kept even under a Latin-1 declaration. An unknown encoding name still gives
  // UTF-8 output. A leading UTF-8 mark is dropped. Empty input stays empty whatever the header
  // says. The UTF-16 case passes its length, 20, because the literal holds NUL bytes.
  const Case cases[] = {
      {"utf8_declared", Doc(utf8, kUtf8), "", Doc(utf8, kUtf8)},
      {"utf8_lower_declared_unchanged", Doc("<?xml version='1.0' encoding='utf-8'?>", kUtf8), "",
       Doc("<?xml version='1.0' encoding='utf-8'?>", kUtf8)},
      {"utf8_nothing_declared", Doc("", kUtf8), "", Doc("", kUtf8)},
      {"latin1_declared", Doc(latin1, kLatin1), "", Doc(agora_utf8, kUtf8)},
      {"latin1_declared_and_in_http", Doc(latin1, kLatin1), "text/xml; charset=ISO-8859-1",
       Doc(agora_utf8, kUtf8)},
      {"latin1_in_http_only", Doc("", kLatin1), "text/xml;charset=\"iso-8859-1\"", Doc("", kUtf8)},
      {"declaration_wins_over_http", Doc(latin1, kLatin1), "text/xml; charset=utf-8",
       Doc(agora_utf8, kUtf8)},
      {"latin1_in_declaration_without_version", Doc("<?xml encoding = \"latin1\" ?>", kLatin1), "",
       Doc("<?xml encoding = \"UTF-8\" ?>", kUtf8)},
      {"windows1252_declared",
       Doc("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x93" + kLatin1 + "\x94"), "",
       Doc(agora_utf8, "\xE2\x80\x9C" + kUtf8 + "\xE2\x80\x9D")},
      {"latin1_declared_written_in_utf8", Doc(latin1, kUtf8), "", Doc(agora_utf8, kUtf8)},
      {"utf8_declared_written_in_latin1", Doc(utf8, kLatin1), "", Doc(utf8, kUtf8)},
      {"nothing_declared_written_in_latin1", Doc("", kLatin1), "", Doc("", kUtf8)},
      {"iso_8859_15_by_the_library",
       Doc("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>", kLatin1 + "\xA4"), "",
       Doc(agora_utf8, kUtf8 + "\xE2\x82\xAC")},
      // Where ISO-8859-1 would read 0xA4 as another letter.
      {"iso_8859_15_in_http_only", Doc("", kLatin1 + "\xA4"), "text/xml; charset=ISO-8859-15",
       Doc("", kUtf8 + "\xE2\x82\xAC")},
      {"unknown_encoding_read_as_it_can",
       Doc("<?xml version=\"1.0\" encoding=\"x-nada\"?>", kLatin1), "",
       Doc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", kUtf8)},
      {"utf8_mark_goes", "\xEF\xBB\xBF" + Doc(utf8, kUtf8), "", Doc(utf8, kUtf8)},
      {"utf16_by_its_mark", std::string("\xFF\xFE<\0R\0>\0\xE7\0\xE3\0<\0/\0R\0>\0", 20), "",
       "<R>\xC3\xA7\xC3\xA3</R>"},
      {"empty", "", "text/xml; charset=ISO-8859-1", ""},
  };
  // The second expectation leaves out the content type, so it uses the default argument.
  for (const Case& c : cases) {
    EXPECT_EQ(XmlToUtf8(c.bytes, c.content_type), c.expected) << c.name;
    // What is already UTF-8 stays as it is.
    EXPECT_EQ(XmlToUtf8(c.expected), c.expected) << c.name;
  }
}

// The charset comes back lower-cased, with quotes and surrounding blanks removed. The parameter
// name matches regardless of case, and parameters before it are skipped. No charset parameter, or
// an empty header, gives an empty string.
TEST(CharsetOfContentType, Table) {
  struct Case {
    const char* name;
    const char* content_type;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", "text/xml; charset=ISO-8859-1", "iso-8859-1"},
      {"quoted", "application/soap+xml; action=\"x\"; charset=\"UTF-8\"", "utf-8"},
      {"blanks", "text/xml ;  Charset = latin1 ", "latin1"},
      {"none", "text/xml", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CharsetOfContentType(c.content_type), c.expected) << c.name;
}

}  // namespace
}  // namespace vorn
