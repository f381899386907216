#ifndef VORN_TABLES_ITEM_SERVICO_H_
#define VORN_TABLES_ITEM_SERVICO_H_

#include <string>
#include <string_view>

namespace vorn {

// Description of a service-list item from the built-in table. The code is a
// decimal integer, item x 100 + sub-item ("1401", "0101"); a text that is not
// one, or a code the table lacks, gives empty text.
std::string DescricaoItemServico(std::string_view codigo);

// Description of a service-list item from the user's "TabServicos.txt" in the
// program's folder: the first line whose first run of digits equals the code
// (leading zeros ignored) and holds more than that number gives the rest of
// the line, trimmed. Empty text when the file is missing, the code is empty
// or no line matches; raises EFileError when the file cannot be read. The
// file may be UTF-8 or Windows-1252.
std::string DescricaoItemServicoDoArquivo(std::string_view codigo);

// The same lookup over "TabServicos.txt" in `pasta`.
std::string DescricaoItemServicoDoArquivo(std::string_view codigo, const std::string& pasta);

}  // namespace vorn

#endif  // VORN_TABLES_ITEM_SERVICO_H_
