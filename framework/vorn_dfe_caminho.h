#ifndef VORN_FRAMEWORK_VORN_DFE_CAMINHO_H_
#define VORN_FRAMEWORK_VORN_DFE_CAMINHO_H_

#include <string>
#include <string_view>

namespace vorn {

// Where Gravar writes a file. File names are often built from values a web
// service returned, so a "/" or ".." inside them must never lead out of the
// folder the file belongs in.
struct DestinoGravacao {
  std::string pasta;  // absolute, normalised as written; may not exist yet
  std::string nome;   // sanitised file name
};

// The base folder is `a_path` when given, else `path_salvar`; a folder part
// of `nome_arquivo` is taken inside that base, unless it is absolute (the
// program's own paths), in which case it is the base itself. The file name
// passes the file-name sanitiser, and the folder, made absolute and normal
// as written (its symbolic links never read: the write itself follows only
// those root or the program's user made), must lie inside its base. Raises
// EVornDFeException otherwise, and "Nome de arquivo não informado" when
// there is no file name.
DestinoGravacao DestinoParaGravar(std::string_view nome_arquivo, std::string_view a_path,
                                  std::string_view path_salvar);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_CAMINHO_H_
