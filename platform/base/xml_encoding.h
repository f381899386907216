#ifndef VORN_PLATFORM_BASE_XML_ENCODING_H_
#define VORN_PLATFORM_BASE_XML_ENCODING_H_

#include <string>
#include <string_view>

namespace vorn {

// An XML document received as bytes, as UTF-8 text with every letter kept.
// The encoding is the one its XML declaration names, else the charset of
// `content_type` (an HTTP Content-Type value), else UTF-8. Where the bytes
// are not text of that encoding, or the encoding is unknown, they are read
// as UTF-8 when they are valid UTF-8, else as Windows-1252; a text declared
// Latin-1 whose bytes are valid UTF-8 with letters past ASCII was written in
// UTF-8 under an old declaration, and is read as UTF-8. A byte-order mark
// goes, and the declaration, when there is one, names UTF-8 afterwards.
// Decoding what is already UTF-8 so declared changes nothing. Never raises.
std::string XmlToUtf8(std::string_view bytes, std::string_view content_type = {});

// The charset parameter of an HTTP Content-Type value, lower-cased, without
// quotes; empty when there is none.
std::string CharsetOfContentType(std::string_view content_type);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_XML_ENCODING_H_
