#include "app/posses_respondidas.h"

#include <algorithm>
#include <exception>
#include <sstream>
#include <string_view>
#include <utility>

#include "app/pastas_programa.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// Far beyond what any office leaves (some 9,000 claims a MB): past it the
// record is refused whole, never read in part.
constexpr size_t kMaximoRegistro = size_t{256} << 20;

// The line of the claim at `caminho`, there or not. Hex, as the names may
// hold any byte but "/" (a line break too).
std::string Chave(const std::string& caminho) {
  return BytesToHex(ExtractFileName(ExtractFileDir(caminho))) + "/" +
         BytesToHex(ExtractFileName(caminho));
}

// The line an earlier version wrote for the claim `i` named `nome`: its
// size, modification time and name.
std::string ChaveAntiga(const FileIdentity& i, std::string_view nome) {
  return std::to_string(i.size) + " " + std::to_string(i.modified_ns) + " " + BytesToHex(nome);
}

// A line of the record as `registro` holds it: the oldest version put the
// inode first, which an upgrade must not compare, or it would answer and
// send claims again. This version's lines have no space.
std::string ChaveDaLinha(const std::string& linha) {
  if (std::count(linha.begin(), linha.end(), ' ') == 3) return linha.substr(linha.find(' ') + 1);
  return linha;
}

}  // namespace

std::string ArquivoDeRespondidas(const std::string& pasta_programa) {
  return PathJoin(PastaAndamento(pasta_programa), ".vorn-nfse-respondidas");
}

std::string ChaveDaPosse(const std::string& caminho) {
  if (EntryKindOf(caminho) == EntryKind::kNone) return {};
  return Chave(caminho);
}

std::string ChaveRegistrada(const std::set<std::string>& registro, const std::string& caminho) {
  FileIdentity i;
  if (!FileIdentityOf(caminho, i)) return {};
  std::string chave = Chave(caminho);
  if (registro.count(chave) || registro.count(ChaveAntiga(i, ExtractFileName(caminho))))
    return chave;
  return {};
}

std::set<std::string> LerRespondidas(const std::string& pasta_programa) {
  std::set<std::string> chaves;
  const std::string arquivo = ArquivoDeRespondidas(pasta_programa);
  // Anything else there (a folder made in its place) is not read as empty.
  if (EntryKindOf(arquivo) == EntryKind::kNone) return chaves;
  // Raises EFileError: a record that cannot be read must not read as empty.
  const Bytes texto = ReadFileStart(arquivo, kMaximoRegistro + 1);
  if (texto.size() > kMaximoRegistro)
    throw EFileError("o arquivo " + arquivo + " tem mais de " +
                     std::to_string(kMaximoRegistro >> 20) + " MB");
  std::istringstream linhas(texto);
  for (std::string linha; std::getline(linhas, linha);)
    if (!linha.empty()) chaves.insert(ChaveDaLinha(linha));
  return chaves;
}

void GravarRespondidas(const std::string& pasta_programa, const std::set<std::string>& chaves) {
  const std::string arquivo = ArquivoDeRespondidas(pasta_programa);
  if (chaves.empty()) {
    if (FileExists(arquivo) && !DeleteFile(arquivo))
      throw EFileError("Não foi possível excluir o arquivo \"" + arquivo + "\"");
  } else {
    std::string texto;
    for (const std::string& c : chaves) texto += c + "\n";
    WriteFileBytes(arquivo, texto);
  }
  if (!SyncFolder(PastaAndamento(pasta_programa)))
    throw EFileError("Não foi possível confirmar a gravação na pasta " +
                     PastaAndamento(pasta_programa));
}

void RegistrarPosseRespondida(const std::string& pasta_programa, const std::string& caminho,
                              std::set<std::string>& registro) {
  const std::string chave = ChaveDaPosse(caminho);
  if (chave.empty() || registro.count(chave)) return;  // gone: nothing to tell apart
  std::set<std::string> chaves = registro;
  chaves.insert(chave);
  GravarRespondidas(pasta_programa, chaves);
  registro = std::move(chaves);
}

}  // namespace vorn
