#ifndef VORN_APP_ENUMERAR_H_
#define VORN_APP_ENUMERAR_H_

#include <string>
#include <vector>

namespace vorn {

// The items as a message lists them: "a", "a e b", "a, b e c".
inline std::string Enumerar(const std::vector<std::string>& itens) {
  std::string r;
  for (size_t i = 0; i < itens.size(); ++i)
    r += (i == 0 ? "" : i + 1 == itens.size() ? " e " : ", ") + itens[i];
  return r;
}

}  // namespace vorn

#endif  // VORN_APP_ENUMERAR_H_
