#include "app/salvo_guardado.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/resultado_disparo.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/safe_file_name.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;

// Absolute, with no empty, "." or ".." part: the form the run's own saves
// have.
bool CaminhoLimpo(std::string_view caminho) {
  if (!caminho.starts_with('/')) return false;
  caminho.remove_prefix(1);
  while (true) {
    const size_t fim = caminho.find('/');
    const std::string_view parte = caminho.substr(0, fim);
    if (parte.empty() || parte == "." || parte == "..") return false;
    if (fim == std::string_view::npos) return true;
    caminho.remove_prefix(fim + 1);
  }
}

// A configured folder as given and as the component writes into it, its
// links resolved: a claim names either.
std::vector<std::string> FormasDe(const std::string& pasta) {
  std::vector<std::string> formas = {ExcludeTrailingSlash(pasta)};
  std::error_code ec;
  // Only a name to compare claims with: nothing is opened by it, and the save
  // walks the folder as given.
  const fs::path resolvida = fs::weakly_canonical(formas.front(), ec);
  if (!ec && resolvida.string() != formas.front()) formas.push_back(resolvida.string());
  return formas;
}

// What lies beneath `pasta` in `caminho`, or nothing when it is not beneath.
std::optional<std::string_view> Abaixo(std::string_view caminho, const std::string& pasta) {
  if (pasta.empty() || pasta == "/") return std::nullopt;
  if (!caminho.starts_with(pasta) || caminho.size() <= pasta.size() + 1 ||
      caminho[pasta.size()] != '/')
    return std::nullopt;
  return caminho.substr(pasta.size() + 1);
}

// Empty when no entry from `pasta` down to the file is a link (one is never
// passed through, nor replaced); else why not. The rest (a file where a
// folder would be) is for the save itself to meet.
std::string LigacaoNoCaminho(const std::string& pasta, std::string_view relativo) {
  std::string p = pasta;
  while (!relativo.empty()) {
    const size_t fim = relativo.find('/');
    p = PathJoin(p, relativo.substr(0, fim));
    const EntryKind tipo = EntryKindOf(p);
    if (tipo == EntryKind::kLink) return "há uma ligação no caminho: " + p;
    if (tipo != EntryKind::kFolder || fim == std::string_view::npos) break;
    relativo.remove_prefix(fim + 1);
  }
  return {};
}

// A name the program gives the XML it saves.
bool NomeDeXml(const std::string& nome) {
  return nome.size() > 4 && nome.ends_with(".xml") && !nome.starts_with('.') &&
         SanitizeFileName(nome) == nome;
}

std::string Recusa(const std::string& por_que) {
  return "o disparo em andamento pede o que o programa não faz: " + por_que;
}

// Removes the partial files (the program's own names alone); those that
// stay remain. Empty, or the system's words while a removal does not
// answer.
std::string RemoverParciais(std::vector<std::string>& temporarios) {
  std::vector<std::string> restam;
  std::string sem_resposta;
  for (std::string& t : temporarios) {
    if (!IsTemporaryFileName(ExtractFileName(t))) continue;
    if (const int erro = DeleteFileError(t); erro != 0) {
      if (IsUnreachableError(erro) && sem_resposta.empty()) sem_resposta = std::strerror(erro);
      restam.push_back(std::move(t));
    }
  }
  temporarios = std::move(restam);
  return sem_resposta;
}

// Empty when the file at `caminho` may take `dados` for a claim: none is
// there, or the one there holds them already (an earlier try of this save
// wrote it); else why not. The run's own names for its saves (the note's
// number, the lot's) are not all known from a claim: a file of another
// trigger's may stand there, and is never replaced.
std::string OutroArquivo(const std::string& caminho, const std::string& dados) {
  if (EntryKindOf(caminho) == EntryKind::kNone) return {};
  FileIdentity i;
  if (FileIdentityOf(caminho, i) && i.size == static_cast<long long>(dados.size())) {
    try {
      if (ReadRegularFileStart(caminho, dados.size() + 1, Links::kNotFollowed) == dados) return {};
    } catch (const EFileError&) {
      // Not shown to be this save's.
    }
  }
  return Recusa("já há em " + caminho +
                " um arquivo que não foi salvo por este disparo, e ele não é substituído");
}

TentativaDeSalvo Espera(std::string motivo, bool escrito = false) {
  return {TentativaDeSalvo::Desfecho::kEspera, std::move(motivo), escrito};
}

TentativaDeSalvo Recusado(std::string motivo) {
  return {TentativaDeSalvo::Desfecho::kRecusado, std::move(motivo)};
}

}  // namespace

std::string PedidoRecusado(const DestinosDosSalvos& destinos, const std::string& disparo,
                           const PosseDisparo::Salvo& salvo) {
  const std::string& caminho = salvo.caminho;
  if (!CaminhoLimpo(caminho)) return Recusa("o caminho " + caminho + " não é de um arquivo salvo");
  const std::string pasta_do_salvo = ExtractFileDir(caminho);
  for (const std::string& t : salvo.temporarios)
    if (!CaminhoLimpo(t) || ExtractFileDir(t) != pasta_do_salvo ||
        !IsTemporaryFileName(ExtractFileName(t)))
      return Recusa("o arquivo parcial " + t + " não é um arquivo temporário do programa em " +
                    pasta_do_salvo);
  if (!destinos.autorizadas.empty()) {
    for (const std::string& pasta : FormasDe(destinos.autorizadas)) {
      if (pasta_do_salvo != pasta) continue;
      if (caminho != CaminhoDoResultado(pasta, disparo))
        return Recusa("em " + pasta + " só é guardado o RPS do próprio disparo");
      if (std::string ligacao = LigacaoNoCaminho(pasta, ExtractFileName(caminho)); !ligacao.empty())
        return Recusa(ligacao);
      return {};
    }
  }
  for (const std::string& raiz : destinos.pastas) {
    for (const std::string& pasta : FormasDe(raiz)) {
      const auto relativo = Abaixo(caminho, pasta);
      if (!relativo) continue;
      if (!NomeDeXml(ExtractFileName(caminho)))
        return Recusa("o nome " + ExtractFileName(caminho) +
                      " não é de um XML que o programa salva");
      if (std::string ligacao = LigacaoNoCaminho(pasta, *relativo); !ligacao.empty())
        return Recusa(ligacao);
      return {};
    }
  }
  return Recusa("o arquivo " + caminho + " fica fora das pastas em que o programa salva os XML");
}

TentativaDeSalvo TentarSalvo(PosseDisparo::Salvo& salvo, const DestinosDosSalvos* destinos,
                             const std::string& disparo, const bool escrito) {
  if (destinos != nullptr)
    if (std::string recusa = PedidoRecusado(*destinos, disparo, salvo); !recusa.empty()) {
      TentativaDeSalvo t = Recusado(std::move(recusa));
      t.pedido_recusado = true;
      return t;
    }
  const std::string pasta = ExtractFileDir(salvo.caminho);
  // Its folder, or the nearest one there, opened first: a partial file's
  // removal cannot tell a share away from a file already gone.
  if (std::string por_que; IsUnreachable(pasta, por_que)) return Espera(por_que, escrito);
  // A share's mount point left empty holds none of its files.
  if (std::string fora = NotAsRecorded(pasta); !fora.empty()) return Espera(fora, escrito);
  if (destinos != nullptr && !escrito)
    if (std::string recusa = OutroArquivo(salvo.caminho, salvo.dados); !recusa.empty()) {
      TentativaDeSalvo t = Recusado(std::move(recusa));
      t.pedido_recusado = true;
      return t;
    }
  if (std::string por_que = RemoverParciais(salvo.temporarios); !por_que.empty())
    return Espera(por_que, escrito);
  TentativaDeSalvo t;
  if (!escrito) {
    try {
      std::string por_que;
      // Asked also when the folder is there: one made by an earlier try whose
      // entry could not be made durable then is synced first.
      if (int erro = 0; !ForceDirectories(pasta, por_que, erro))
        // Its number kept only where it says the folder does not answer:
        // a refusal is said in full.
        throw EFileError("a pasta " + pasta + " não pôde ser criada: " + por_que,
                         IsUnreachableError(erro) ? erro : 0);
      WriteFileBytes(salvo.caminho, salvo.dados, salvo.modo);
    } catch (const std::exception& e) {
      if (const auto* arquivo = dynamic_cast<const EFileError*>(&e);
          arquivo != nullptr && !arquivo->LeftBehind().empty()) {
        salvo.temporarios.push_back(arquivo->LeftBehind());
        t.parcial_novo = true;
      }
      if (std::string nao_responde = WhyUnreachable(e, pasta); !nao_responde.empty()) {
        t.desfecho = TentativaDeSalvo::Desfecho::kEspera;
        t.motivo = std::move(nao_responde);
        return t;
      }
      // Given up: the program's own partial files are not left in the
      // office's folder where it can remove them.
      RemoverParciais(salvo.temporarios);
      t.desfecho = TentativaDeSalvo::Desfecho::kRecusado;
      t.motivo = MotivoDaGravacao(e);
      return t;
    }
  }
  // A power loss must not take it back once a result names it.
  if (const int erro = SyncFolderError(pasta); erro != 0)
    return Espera(
        "a gravação na pasta " + pasta + " não pôde ser confirmada (" + std::strerror(erro) + ")",
        true);
  RemoverParciais(salvo.temporarios);
  return t;
}

std::string ComSalvosFeitos(const PosseDisparo& p, const DestinosDosSalvos& destinos,
                            const std::string& disparo) {
  std::vector<std::string> nao_salvos;
  for (PosseDisparo::Salvo salvo : p.salvos) {
    const TentativaDeSalvo t = TentarSalvo(salvo, &destinos, disparo);
    switch (t.desfecho) {
      case TentativaDeSalvo::Desfecho::kFeito:
        break;
      case TentativaDeSalvo::Desfecho::kEspera:
        throw EFileError("o arquivo " + salvo.caminho +
                         ", guardado para antes do resultado, ainda não pôde ser salvo (" +
                         t.motivo + ")");
      case TentativaDeSalvo::Desfecho::kRecusado:
        nao_salvos.push_back("o arquivo " + salvo.caminho + " não pôde ser salvo (" + t.motivo +
                             ")");
        break;
    }
  }
  return nao_salvos.empty() ? p.resultado : ComArquivosNaoSalvos(p.resultado, nao_salvos);
}

}  // namespace vorn
