/*
 * Reads tables for tests from the test data folder. LerTsv opens the named file under
 * VORN_TEST_DATA and throws runtime_error if it cannot be opened. It skips blank lines and lines
 * starting with '#', and splits each remaining line on tabs. Separar splits any string on a chosen
 * character in the same way.
 */
#ifndef VORN_TESTS_NFSE_MODEL_TABELA_TESTE_H_
#define VORN_TESTS_NFSE_MODEL_TABELA_TESTE_H_

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn::teste {

// Rows of a tab-separated file under the test data folder; lines starting
// with "#" are headers. Empty fields are kept.
inline std::vector<std::vector<std::string>> LerTsv(const std::string& nome) {
  std::ifstream in(std::string(VORN_TEST_DATA) + "/" + nome);
  if (!in) throw std::runtime_error("missing test data " + nome);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
      // A line with n tabs gives n+1 cells, so "a\t\tb" yields "a", "", "b" and a trailing tab
      // adds a final empty cell.
      size_t tab = line.find('\t', start);
      cells.push_back(
          line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

// Splits on every sep and keeps empty pieces, so "1;;2" gives "1", "", "2". An empty s gives one
// empty piece, never an empty vector.
inline std::vector<std::string> Separar(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

}  // namespace vorn::teste

#endif  // VORN_TESTS_NFSE_MODEL_TABELA_TESTE_H_
