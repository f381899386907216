#ifndef VORN_TESTS_NFSE_WRITERS_TRECHOS_XML_H_
#define VORN_TESTS_NFSE_WRITERS_TRECHOS_XML_H_

#include <cstddef>
#include <string>

namespace vorn::teste {

// Plain text probes of the writer output, for the case tests.

// Text of the first element `tag`, or "(ausente)" when there is none.
std::string Conteudo(const std::string& xml, const std::string& tag);
// How many times `trecho` stands in the text, overlaps included.
size_t Ocorrencias(const std::string& xml, const std::string& trecho);

}  // namespace vorn::teste

#endif  // VORN_TESTS_NFSE_WRITERS_TRECHOS_XML_H_
