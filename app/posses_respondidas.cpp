#include "app/posses_respondidas.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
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

// The identity of the entry at the record's name, a link taken as itself;
// empty for none. False when it cannot be told.
bool IdentidadeDoArquivo(const std::string& arquivo, std::vector<FileIdentity>& identidade) {
  identidade.clear();
  if (EntryKindOf(arquivo) == EntryKind::kNone) return true;
  FileIdentity i;
  if (!FileIdentityOf(arquivo, i)) return false;
  identidade.push_back(i);
  return true;
}

// Why a file so owned is not taken for the program's record.
std::string DeOutro(const std::string& arquivo, const FileOwner& dono) {
  if (OpenedByTheMount(dono))
    return "fica numa montagem que deixa o grupo ou outros usuários alterá-lo";
  if ((dono.mode & 022) != 0)
    return "pode ter sido alterado por outro usuário (o grupo ou outros podem alterá-lo)";
  return "pode ter sido alterado por outro usuário (é de " + FileOwnerName(arquivo) + ")";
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
  // Taken before the read: a change meanwhile is seen by the next.
  std::vector<FileIdentity> antes;
  const bool conhecida = IdentidadeDoArquivo(arquivo, antes);
  const auto desconsiderado = [&](std::string por_que) {
    Respondidas nenhum;
    if (conhecida) nenhum.identidade_ = antes;
    nenhum.desconsiderado_ = std::move(por_que);
    return nenhum;
  };
  switch (EntryKindOf(arquivo)) {
    case EntryKind::kNone: {
      Respondidas nenhum;
      nenhum.identidade_.emplace();
      return nenhum;
    }
    case EntryKind::kLink:
      return desconsiderado("é uma ligação");
    case EntryKind::kOther:
      return desconsiderado("é um arquivo especial");
    case EntryKind::kRegular:
    case EntryKind::kFolder:
      // Anything else there (a folder made in its place) is not read as
      // empty: the read raises.
      break;
  }
  // Who may have written it, before a large one is refused or read.
  FileOwner dono;
  try {
    ReadRegularFileStart(arquivo, 0, Links::kNotFollowed, dono);
  } catch (const EFileError&) {
    // Another user's that the program may not read (0600), or a folder
    // made there: it must not refuse every start. The program's own, or
    // root's, is refused as it says.
    if (!FileOwnerOf(arquivo, dono)) throw;
    if (S_ISDIR(dono.mode)) dono.mode &= ~static_cast<unsigned>(S_IWGRP | S_IWOTH);
    if (WrittenByProgramOnly(dono)) throw;
    return desconsiderado(DeOutro(arquivo, dono));
  }
  if (!WrittenByProgramOnly(dono)) return desconsiderado(DeOutro(arquivo, dono));
  const long long tamanho = antes.empty() ? -1 : antes.front().size;
  const auto grande = [&](long long lido) {
    return ERespondidasGrandes(
        "o arquivo " + arquivo + " tem mais de " + std::to_string(kMaximoRespondidas >> 20) + " MB",
        std::max(tamanho, lido));
  };
  if (tamanho > static_cast<long long>(kMaximoRespondidas)) throw grande(tamanho);
  // Raises EFileError: a record that cannot be read must not read as empty.
  Bytes texto = ReadRegularFileStart(arquivo, kMaximoRespondidas + 1, Links::kNotFollowed, dono);
  if (!WrittenByProgramOnly(dono)) return desconsiderado(DeOutro(arquivo, dono));
  if (texto.size() > kMaximoRespondidas) throw grande(static_cast<long long>(texto.size()));
  Respondidas registro(std::move(texto));
  if (conhecida && !antes.empty()) registro.identidade_ = std::move(antes);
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
  // What is not a file of the program's goes first: a link is never
  // written through, nor anything else that stood there kept.
  const EntryKind tipo = EntryKindOf(arquivo);
  if ((tipo == EntryKind::kLink || tipo == EntryKind::kOther ||
       (tipo == EntryKind::kRegular && registro.Quantas() == 0)) &&
      !DeleteFile(arquivo))
    throw EFileError("Não foi possível excluir o arquivo \"" + arquivo + "\"");
  if (registro.Quantas() > 0) {
    // The text as read, then the lines added: a reader takes them in any
    // order, and the text is never copied.
    std::string novas;
    if (!registro.texto_.empty() && registro.texto_.back() != '\n') novas = "\n";
    for (const std::string& c : registro.novas_) novas += c + "\n";
    WriteFileParts(arquivo, {registro.texto_, novas}, FileMode::kOwn);
  }
  if (!SyncFolder(PastaAndamento(pasta_programa)))
    throw EFileError("Não foi possível confirmar a gravação na pasta " +
                     PastaAndamento(pasta_programa));
}

std::string MensagemDeRegistroDesconsiderado(const std::string& pasta_programa,
                                             const std::string& por_que) {
  return "O registro dos disparos em andamento já respondidos " +
         ArquivoDeRespondidas(pasta_programa) + " " + por_que +
         " e não é levado em conta: nenhum disparo é dado por respondido por ele, os disparos "
         "em andamento deixados por execuções encerradas, que ele pode ter dado por "
         "respondidos, são respondidos sem nada enviado à prefeitura, e o programa grava no "
         "lugar dele um registro seu";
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
