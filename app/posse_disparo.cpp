#include "app/posse_disparo.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/pastas_programa.h"
#include "platform/base/files.h"
#include "platform/base/string_list.h"

namespace vorn {

namespace {

// The records, each "#vorn-nfse: <kind> <n>" and a line break, n the bytes
// that follow, so that one cut short anywhere, or run on, is told from a
// whole one. An earlier version's first line held the kind alone; those are
// still read, though nothing in them tells a cut.
enum class Registro { kTomado, kEnviando, kResultado, kResultadoComArquivos };
constexpr std::string_view kMarca = "#vorn-nfse: ";
struct Tipo {
  Registro registro;
  std::string_view nome;
};
// First a kept result with the XML saves that wait before it, whose kind
// starts as a plain result's.
constexpr Tipo kTipos[] = {{Registro::kResultadoComArquivos, "resultado com arquivos"},
                           {Registro::kEnviando, "enviando"},
                           {Registro::kResultado, "resultado"},
                           {Registro::kTomado, "tomado"}};
// Enough of a content to tell a record from the office's own trigger: the
// longest first line of the earlier version.
constexpr size_t kMaiorCabecalho = kMarca.size() + kTipos[0].nome.size() + 2;
// A claim holds one record, a kept result file's lines and the XML of one
// trigger that waits; a trigger dropped by mistake may be of any size. The
// size in the first line is not counted, as the earlier version had none.
constexpr size_t kMaximoPosse = 32 * 1024 * 1024;
constexpr std::string_view kTextoDoMaximo = "32 MB";
constexpr size_t Algarismos(size_t n) { return n < 10 ? 1 : 1 + Algarismos(n / 10); }
// The most a first line holds over the earlier version's: " <n>".
constexpr size_t kMaiorFolga = 1 + Algarismos(kMaximoPosse);
constexpr std::string_view kArquivo = "ARQUIVO ";
constexpr std::string_view kInicioResultado = "RESULTADO\r\n";

const char* NomeDoModo(FileMode m) {
  switch (m) {
    case FileMode::kKeep:
      return "manter";
    case FileMode::kOwnerOnly:
      return "dono";
    case FileMode::kOwn:
      return "proprio";
    case FileMode::kAsNew:
      break;
  }
  return "novo";
}

bool ModoDoNome(std::string_view nome, FileMode& m) {
  if (nome == "manter")
    m = FileMode::kKeep;
  else if (nome == "dono")
    m = FileMode::kOwnerOnly;
  else if (nome == "novo")
    m = FileMode::kAsNew;
  else if (nome == "proprio")
    m = FileMode::kOwn;
  else
    return false;
  return true;
}

bool Numero(std::string_view v, size_t& n) {
  const auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), n);
  return !v.empty() && erro == std::errc() && fim == v.data() + v.size();
}

// A kept result's record after its first line: each save as "ARQUIVO
// <modo> <bytes do caminho> <dos temporários> <dos dados>", its line break,
// the three as they are (the partial files one a line) and a line break;
// then "RESULTADO" and the result file's bytes.
std::string ComArquivos(const PosseDisparo& p) {
  std::string texto;
  for (const PosseDisparo::Salvo& a : p.salvos) {
    std::string temporarios;
    for (const std::string& t : a.temporarios) temporarios += (temporarios.empty() ? "" : "\n") + t;
    texto += std::string(kArquivo) + NomeDoModo(a.modo) + " " + std::to_string(a.caminho.size()) +
             " " + std::to_string(temporarios.size()) + " " + std::to_string(a.dados.size()) +
             "\r\n";
    texto += a.caminho + temporarios + a.dados + "\r\n";
  }
  return texto + std::string(kInicioResultado) + p.resultado;
}

// False when the text is cut short or is not such a record.
bool LerComArquivos(std::string_view texto, PosseDisparo& p) {
  while (texto.starts_with(kArquivo)) {
    const size_t fim = texto.find("\r\n");
    if (fim == std::string_view::npos) return false;
    std::vector<std::string_view> campos;
    for (std::string_view linha = texto.substr(kArquivo.size(), fim - kArquivo.size());;) {
      const size_t espaco = linha.find(' ');
      campos.push_back(linha.substr(0, espaco));
      if (espaco == std::string_view::npos) break;
      linha.remove_prefix(espaco + 1);
    }
    PosseDisparo::Salvo a;
    size_t caminho = 0, temporario = 0, dados = 0;
    if (campos.size() != 4 || !ModoDoNome(campos[0], a.modo) || !Numero(campos[1], caminho) ||
        !Numero(campos[2], temporario) || !Numero(campos[3], dados) || caminho == 0)
      return false;
    texto.remove_prefix(fim + 2);
    if (texto.size() < caminho + temporario + dados + 2 ||
        texto.substr(caminho + temporario + dados, 2) != "\r\n")
      return false;
    a.caminho = texto.substr(0, caminho);
    for (std::string_view t = texto.substr(caminho, temporario); !t.empty();) {
      const size_t fim_t = std::min(t.find('\n'), t.size());
      if (fim_t > 0) a.temporarios.emplace_back(t.substr(0, fim_t));
      t.remove_prefix(std::min(fim_t + 1, t.size()));
    }
    a.dados = texto.substr(caminho + temporario, dados);
    texto.remove_prefix(caminho + temporario + dados + 2);
    p.salvos.push_back(std::move(a));
  }
  if (!texto.starts_with(kInicioResultado)) return false;
  p.resultado = texto.substr(kInicioResultado.size());
  return true;
}

std::string SemQuebras(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != '\r' && c != '\n') r += c;
  return r;
}

int Tomadas(const TStringList& linhas) {
  const std::string v = linhas.Values("TOMADAS");
  int n = 0;
  const auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), n);
  return erro == std::errc() && fim == v.data() + v.size() && n > 0 ? n : 0;
}

// What a content's first line says it is.
struct Cabecalho {
  enum class Forma {
    kDoEscritorio,  // no record: the trigger's own content
    kIncompleta,    // starts as a record's first line, and is not one
    kAnterior,      // the earlier version's, with no size
    kComTamanho,    // as GravarPosse writes it
  };
  Forma forma = Forma::kDoEscritorio;
  Registro registro = Registro::kTomado;
  size_t linha = 0;    // the first line's bytes, its line break included
  size_t tamanho = 0;  // kComTamanho: the bytes after it
  size_t folga = 0;    // kComTamanho: the bytes of " <tamanho>"
};

// Whether the content `texto` is a record or the office's own is told from
// its first kMaiorCabecalho bytes; which record, from its first line whole.
// A content that is a record's first line cut short, or that goes on from a
// record's kind as none does (a size that is no number, NULs), is no
// trigger of the office either.
Cabecalho LerCabecalho(std::string_view texto) {
  Cabecalho c;
  if (texto.empty()) return c;
  for (const Tipo& t : kTipos) {
    const std::string inicio = std::string(kMarca) + std::string(t.nome);
    if (std::string_view(inicio).starts_with(texto)) {
      c.forma = Cabecalho::Forma::kIncompleta;
      return c;
    }
    if (!texto.starts_with(inicio)) continue;
    const std::string_view resto = texto.substr(inicio.size());
    if (!resto.starts_with(' ') && !resto.starts_with('\r')) continue;
    c.registro = t.registro;
    if (resto.starts_with("\r\n")) {
      c.forma = Cabecalho::Forma::kAnterior;
      c.linha = inicio.size() + 2;
      return c;
    }
    // The size as GravarPosse writes it, else no whole record.
    c.forma = Cabecalho::Forma::kIncompleta;
    const size_t fim = resto.find("\r\n");
    if (!resto.starts_with(' ') || fim == std::string_view::npos) return c;
    const std::string_view tamanho = resto.substr(1, fim - 1);
    if (!Numero(tamanho, c.tamanho) || c.tamanho > kMaximoPosse ||
        std::to_string(c.tamanho) != tamanho)
      return c;
    c.forma = Cabecalho::Forma::kComTamanho;
    c.linha = inicio.size() + fim + 2;
    c.folga = fim;
    return c;
  }
  return c;
}

}  // namespace

PosseDisparo LerPosse(const std::string& caminho) {
  PosseDisparo p;
  // The office's own content is never read past the head; and nothing is
  // read through a link, which could lead to another user's file.
  const std::string inicio = ReadRegularFileStart(caminho, kMaiorCabecalho, Links::kNotFollowed);
  if (LerCabecalho(inicio).forma == Cabecalho::Forma::kDoEscritorio) return p;
  FileOwner dono;
  const std::string texto =
      ReadRegularFileStart(caminho, kMaximoPosse + kMaiorFolga + 1, Links::kNotFollowed, dono);
  const Cabecalho c = LerCabecalho(texto);
  // Replaced by the office's own content since the first read.
  if (c.forma == Cabecalho::Forma::kDoEscritorio) return p;
  // Another user could have made it say that nothing went out, or a result.
  if (!WrittenByProgramOnly(dono)) {
    if (OpenedByTheMount(dono))
      throw EPosseDeOutro("O disparo em andamento \"" + caminho +
                              "\" fica numa montagem que deixa outros usuários alterá-lo e não é "
                              "lido",
                          true);
    throw EPosseDeOutro("O disparo em andamento \"" + caminho +
                        "\" pode ter sido alterado por outro usuário e não é lido");
  }
  const auto incompleta = [&caminho] {
    return EPosseIncompleta("O disparo em andamento \"" + caminho +
                            "\" está incompleto e não pode ser lido");
  };
  if (c.forma == Cabecalho::Forma::kIncompleta) throw incompleta();
  if (texto.size() - c.folga > kMaximoPosse)
    throw EFileError("O arquivo \"" + caminho + "\" tem mais de " + std::string(kTextoDoMaximo) +
                     " e não é lido como disparo em andamento");
  if (c.forma == Cabecalho::Forma::kComTamanho && texto.size() != c.linha + c.tamanho)
    throw incompleta();
  const std::string_view corpo = std::string_view(texto).substr(c.linha);
  switch (c.registro) {
    case Registro::kResultadoComArquivos:
      p.fase = PosseDisparo::Fase::kResultado;
      if (!LerComArquivos(corpo, p)) throw incompleta();
      break;
    case Registro::kResultado:
      p.fase = PosseDisparo::Fase::kResultado;
      p.resultado = corpo;
      break;
    case Registro::kTomado: {
      TStringList linhas;
      linhas.SetText(std::string(corpo));
      p.tomadas = Tomadas(linhas);
      break;
    }
    case Registro::kEnviando: {
      TStringList linhas;
      linhas.SetText(std::string(corpo));
      p.fase = PosseDisparo::Fase::kEnviando;
      p.tomadas = Tomadas(linhas);
      p.cancelamento = linhas.Values("OPERACAO") == "cancelamento";
      p.lote = linhas.Values("LOTE");
      p.rps = linhas.Values("RPS");
      p.nota = linhas.Values("NOTA");
      break;
    }
  }
  return p;
}

void GravarPosse(const std::string& caminho, const PosseDisparo& p) {
  Registro registro = Registro::kTomado;
  std::string corpo;
  switch (p.fase) {
    case PosseDisparo::Fase::kTomado:
      corpo = "TOMADAS=" + std::to_string(p.tomadas) + "\r\n";
      break;
    case PosseDisparo::Fase::kEnviando:
      registro = Registro::kEnviando;
      corpo = "TOMADAS=" + std::to_string(p.tomadas) +
              "\r\nOPERACAO=" + (p.cancelamento ? "cancelamento" : "emissao") +
              "\r\nLOTE=" + SemQuebras(p.lote) + "\r\nRPS=" + SemQuebras(p.rps) +
              "\r\nNOTA=" + SemQuebras(p.nota) + "\r\n";
      break;
    case PosseDisparo::Fase::kResultado:
      registro = p.salvos.empty() ? Registro::kResultado : Registro::kResultadoComArquivos;
      corpo = p.salvos.empty() ? p.resultado : ComArquivos(p);
      break;
  }
  const std::string_view nome =
      std::find_if(std::begin(kTipos), std::end(kTipos), [registro](const Tipo& t) {
        return t.registro == registro;
      })->nome;
  // Never one that LerPosse would refuse.
  if (kMarca.size() + nome.size() + 2 + corpo.size() > kMaximoPosse)
    throw EFileError("O disparo em andamento \"" + caminho + "\" não é gravado: passaria de " +
                     std::string(kTextoDoMaximo));
  const std::string cabecalho =
      std::string(kMarca) + std::string(nome) + " " + std::to_string(corpo.size()) + "\r\n";
  WriteFileParts(caminho, {cabecalho, corpo}, FileMode::kOwn);
  if (!SyncFolder(ExtractFileDir(caminho)))
    throw EFileError("Não foi possível confirmar a gravação de \"" + caminho + "\"");
}

std::vector<std::string> PossesNaPasta::Todas() const {
  std::vector<std::string> nomes = comuns;
  nomes.insert(nomes.end(), nao_comuns.begin(), nao_comuns.end());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

PossesNaPasta ListarPosses(const std::string& /*pasta_programa*/, const std::string& pasta,
                           std::vector<std::string>& pastas) {
  PossesNaPasta p;
  std::vector<std::string> arquivos, outras;
  if (!ListFolders(pasta, pastas, arquivos, outras, p.erro)) return p;
  // A folder is a run's, never a claim.
  for (std::string& nome : arquivos)
    if (MatchesMask(nome, "*.txt")) p.comuns.push_back(std::move(nome));
  for (std::string& nome : outras)
    if (MatchesMask(nome, "*.txt")) p.nao_comuns.push_back(std::move(nome));
  return p;
}

PossesNaPasta ListarPosses(const std::string& pasta_programa, const std::string& pasta) {
  PossesNaPasta p;
  std::vector<std::string> outras;
  if (!ListFilesAndNonRegular(pasta, "*.txt", Links::kNotFollowed, p.comuns, outras, p.erro)) {
    p.comuns.clear();
    return p;
  }
  const bool andamento = pasta == PastaAndamento(pasta_programa);
  for (std::string& nome : outras)
    if (!andamento || EntryKindOf(PathJoin(pasta, nome)) != EntryKind::kFolder)
      p.nao_comuns.push_back(std::move(nome));
  return p;
}

}  // namespace vorn
