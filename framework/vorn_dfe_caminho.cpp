/*
 * Works out where a file may be written: DestinoParaGravar splits the given name into a folder
 * part and a file name, chooses a base folder, cleans the file name and checks that the absolute
 * folder still lies inside that base. Dentro is the containment test. It compares whole path
 * components, so a folder whose name only begins with the base's last part is not counted as
 * inside it. Every failure is raised as EVornDFeException.
 */
#include "framework/vorn_dfe_caminho.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_util.h"
#include "platform/base/files.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/text.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

// Each component of base must match the same component of pasta. For example, base "/a/b" holds
// "/a/b/c", but not "/a/bc" ("bc" differs from "b") and not "/a" (pasta runs out first).
bool Dentro(const fs::path& pasta, const fs::path& base) {
  auto b = base.begin();
  auto p = pasta.begin();
  for (; b != base.end(); ++b, ++p) {
    if (p == pasta.end() || *p != *b) return false;
  }
  return true;
}

}  // namespace

DestinoGravacao DestinoParaGravar(std::string_view nome_arquivo, std::string_view a_path,
                                  std::string_view path_salvar) {
  std::string nome = ExtractFileName(nome_arquivo);
  if (nome.empty()) throw EVornDFeException("Nome de arquivo não informado");
  // Keeps everything but the last nome.size() characters. For "sub/x.xml", with name "x.xml", this
  // leaves "sub/".
  std::string parte_pasta(nome_arquivo.substr(0, nome_arquivo.size() - nome.size()));

  std::string base;
  std::string relativa;
  // An absolute folder part becomes the base itself and relativa stays empty, so the containment
  // check below compares that folder with itself.
  if (!parte_pasta.empty() && parte_pasta.front() == '/') {
    base = parte_pasta;
  } else {
    // The base is a_path, then path_salvar, then "./", taking the first one that is not blank
    // after trimming.
    base = IncludeTrailingSlash(Trim(a_path));
    if (base.empty()) base = IncludeTrailingSlash(Trim(path_salvar));
    if (base.empty()) base = "./";
    relativa = parte_pasta;
  }

  DestinoGravacao d;
  try {
    d.nome = SanitizeFileName(nome);
  } catch (const EUnsafeFileName& e) {
    // Rethrown as the framework's own exception, so callers catch a single type.
    throw EVornDFeException(e.Message());
  }
  // As written, its links never read: the writes walk the folder as given,
  // and follow only the links they may.
  std::error_code ec;
  const fs::path pasta_base = AbsoluteAsWritten(base, ec);
  const fs::path pasta = AbsoluteAsWritten(base + relativa, ec);
  // The one error code is checked once, after both folders have been made absolute.
  if (ec)
    throw EVornDFeException("Pasta inválida para o arquivo: \"" + std::string(nome_arquivo) + "\"");
  if (!Dentro(pasta, pasta_base))
    throw EVornDFeException("Arquivo fora da pasta permitida: \"" + std::string(nome_arquivo) +
                            "\"");
  d.pasta = pasta.string();
  return d;
}

}  // namespace vorn
