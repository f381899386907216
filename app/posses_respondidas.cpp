#include "app/posses_respondidas.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "app/pastas_programa.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// Where a line starts fits the index's offsets.
static_assert(kMaximoRespondidas < std::numeric_limits<uint32_t>::max());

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

// Links followed at most on the way to the record, as many as the system
// follows.
constexpr int kMaximoLigacoes = 40;

// The identity of the record's file as a read of it goes: each link on the
// way from its name, then the regular file they lead to; empty for no file.
// False when it cannot be told (a link that leads nowhere, a loop, anything
// else than a regular file at the end). Each link counts, not only where
// the chain ends: one replaced, even by one that leads to the same file,
// makes the record read again. A link among the folders of a path is not
// looked at: a change there that leads to another file changes the file's
// identity.
bool IdentidadeDoArquivo(const std::string& arquivo, std::vector<FileIdentity>& identidade) {
  identidade.clear();
  std::string caminho = arquivo;
  for (int ligacoes = 0; ligacoes <= kMaximoLigacoes; ++ligacoes) {
    const EntryKind tipo = EntryKindOf(caminho);
    if (tipo == EntryKind::kNone) return ligacoes == 0;
    FileIdentity i;
    if (!FileIdentityOf(caminho, i)) return false;
    identidade.push_back(i);
    if (tipo == EntryKind::kRegular) return true;
    if (tipo != EntryKind::kLink) return false;
    std::error_code erro;
    const std::filesystem::path destino = std::filesystem::read_symlink(caminho, erro);
    if (erro || destino.empty()) return false;
    // Relative to the link's folder, as the system takes it.
    caminho = destino.is_absolute() ? destino.string()
                                    : PathJoin(ExtractFileDir(caminho), destino.string());
  }
  return false;
}

// The length of the line at the start of `texto`.
size_t FimDaLinha(std::string_view texto) {
  const void* fim = std::memchr(texto.data(), '\n', texto.size());
  return fim != nullptr ? static_cast<size_t>(static_cast<const char*>(fim) - texto.data())
                        : texto.size();
}

}  // namespace

Respondidas::Respondidas(std::string texto) : texto_(std::move(texto)) {
  const std::string_view t = texto_;
  linhas_.reserve(static_cast<size_t>(std::count(t.begin(), t.end(), '\n')) + 1);
  for (size_t i = 0; i < t.size();) {
    const std::string_view linha = t.substr(i, FimDaLinha(t.substr(i)));
    // The oldest version put the inode first, which an upgrade must not
    // compare, or it would answer and send claims again. This version's
    // lines have no space.
    if (!linha.empty())
      linhas_.push_back(static_cast<uint32_t>(
          i + (std::count(linha.begin(), linha.end(), ' ') == 3 ? linha.find(' ') + 1 : 0)));
    i += linha.size() + 1;
  }
  std::sort(linhas_.begin(), linhas_.end(),
            [this](uint32_t a, uint32_t b) { return Linha(a) < Linha(b); });
  for (size_t i = 0; i < linhas_.size(); ++i)
    if (i == 0 || Linha(linhas_[i - 1]) != Linha(linhas_[i])) ++distintas_;
}

std::string_view Respondidas::Linha(uint32_t inicio) const {
  const std::string_view resto = std::string_view(texto_).substr(inicio);
  return resto.substr(0, FimDaLinha(resto));
}

bool Respondidas::Contem(std::string_view chave) const {
  const auto i = std::lower_bound(linhas_.begin(), linhas_.end(), chave,
                                  [this](uint32_t a, std::string_view b) { return Linha(a) < b; });
  return (i != linhas_.end() && Linha(*i) == chave) || novas_.count(chave) > 0;
}

bool Respondidas::Adicionar(const std::string& chave) {
  if (Contem(chave)) return false;
  novas_.insert(chave);
  return true;
}

bool Respondidas::operator==(const Respondidas& outro) const {
  if (Quantas() != outro.Quantas()) return false;
  for (const uint32_t i : linhas_)
    if (!outro.Contem(Linha(i))) return false;
  for (const std::string& c : novas_)
    if (!outro.Contem(c)) return false;
  return true;
}

std::string ArquivoDeRespondidas(const std::string& pasta_programa) {
  return PathJoin(PastaAndamento(pasta_programa), ".vorn-nfse-respondidas");
}

std::string ChaveDaPosse(const std::string& caminho) {
  if (EntryKindOf(caminho) == EntryKind::kNone) return {};
  return Chave(caminho);
}

std::string ChaveRegistrada(const Respondidas& registro, const std::string& caminho) {
  FileIdentity i;
  if (!FileIdentityOf(caminho, i)) return {};
  std::string chave = Chave(caminho);
  if (registro.Contem(chave) || registro.Contem(ChaveAntiga(i, ExtractFileName(caminho))))
    return chave;
  return {};
}

Respondidas LerRespondidas(const std::string& pasta_programa) {
  const std::string arquivo = ArquivoDeRespondidas(pasta_programa);
  if (EntryKindOf(arquivo) == EntryKind::kNone) {
    Respondidas nenhum;
    nenhum.identidade_.emplace();
    return nenhum;
  }
  // Anything else there (a folder made in its place) is not read as empty.
  // Taken before the read: a change meanwhile is seen by the next.
  std::vector<FileIdentity> antes;
  const bool conhecida = IdentidadeDoArquivo(arquivo, antes) && !antes.empty();
  // Told before the read, which it spares, as the read takes it (through a
  // link); the read itself refuses one grown meanwhile.
  std::error_code sem_tamanho;
  const uintmax_t tamanho = std::filesystem::file_size(arquivo, sem_tamanho);
  const auto grande = [&](uintmax_t lido) {
    return ERespondidasGrandes(
        "o arquivo " + arquivo + " tem mais de " + std::to_string(kMaximoRespondidas >> 20) + " MB",
        static_cast<long long>(std::max(sem_tamanho ? 0 : tamanho, lido)));
  };
  if (!sem_tamanho && tamanho > kMaximoRespondidas) throw grande(tamanho);
  // Raises EFileError: a record that cannot be read must not read as empty.
  Bytes texto = ReadFileStart(arquivo, kMaximoRespondidas + 1);
  if (texto.size() > kMaximoRespondidas) throw grande(texto.size());
  Respondidas registro(std::move(texto));
  if (conhecida) registro.identidade_ = std::move(antes);
  return registro;
}

void ReverRespondidas(const std::string& pasta_programa, std::optional<Respondidas>& registro) {
  if (registro && registro->identidade_) {
    std::vector<FileIdentity> agora;
    if (IdentidadeDoArquivo(ArquivoDeRespondidas(pasta_programa), agora) &&
        agora == *registro->identidade_)
      return;
  }
  // Let go first: never two records held at once.
  registro.reset();
  registro = LerRespondidas(pasta_programa);
}

void GravarRespondidas(const std::string& pasta_programa, const Respondidas& registro) {
  const std::string arquivo = ArquivoDeRespondidas(pasta_programa);
  if (registro.Quantas() == 0) {
    if (FileExists(arquivo) && !DeleteFile(arquivo))
      throw EFileError("Não foi possível excluir o arquivo \"" + arquivo + "\"");
  } else {
    // The text as read, then the lines added: a reader takes them in any
    // order, and the text is never copied.
    std::string novas;
    if (!registro.texto_.empty() && registro.texto_.back() != '\n') novas = "\n";
    for (const std::string& c : registro.novas_) novas += c + "\n";
    WriteFileParts(arquivo, {registro.texto_, novas});
  }
  if (!SyncFolder(PastaAndamento(pasta_programa)))
    throw EFileError("Não foi possível confirmar a gravação na pasta " +
                     PastaAndamento(pasta_programa));
}

void RegistrarPosseRespondida(const std::string& pasta_programa, const std::string& caminho,
                              Respondidas& registro) {
  const std::string chave = ChaveDaPosse(caminho);
  if (chave.empty() || registro.Contem(chave)) return;  // gone: nothing to tell apart
  registro.novas_.insert(chave);
  try {
    GravarRespondidas(pasta_programa, registro);
  } catch (...) {
    registro.novas_.erase(chave);
    throw;
  }
  // What it wrote is what the file holds while the file stays so.
  std::vector<FileIdentity> escrito;
  if (IdentidadeDoArquivo(ArquivoDeRespondidas(pasta_programa), escrito) && !escrito.empty())
    registro.identidade_ = std::move(escrito);
  else
    registro.identidade_.reset();
}

}  // namespace vorn
