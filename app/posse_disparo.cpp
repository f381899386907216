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

// First lines no trigger of the office carries.
constexpr std::string_view kTomado = "#vorn-nfse: tomado\r\n";
constexpr std::string_view kEnviando = "#vorn-nfse: enviando\r\n";
constexpr std::string_view kResultado = "#vorn-nfse: resultado\r\n";
// A kept result with the XML saves that wait before it.
constexpr std::string_view kResultadoComArquivos = "#vorn-nfse: resultado com arquivos\r\n";
constexpr size_t kMaiorCabecalho =
    std::max({kTomado.size(), kEnviando.size(), kResultado.size(), kResultadoComArquivos.size()});
// A claim holds one record, a kept result file's lines and the XML of one
// trigger that waits; a trigger dropped by mistake may be of any size.
constexpr size_t kMaximoPosse = 32 * 1024 * 1024;
constexpr std::string_view kTextoDoMaximo = "32 MB";
constexpr std::string_view kArquivo = "ARQUIVO ";
constexpr std::string_view kInicioResultado = "RESULTADO\r\n";

const char* NomeDoModo(FileMode m) {
  switch (m) {
    case FileMode::kKeep:
      return "manter";
    case FileMode::kOwnerOnly:
      return "dono";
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
  else
    return false;
  return true;
}

bool Numero(std::string_view v, size_t& n) {
  const auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), n);
  return !v.empty() && erro == std::errc() && fim == v.data() + v.size();
}

// Each save as "ARQUIVO <modo> <bytes do caminho> <dos temporários> <dos
// dados>", its line break, the three as they are (the partial files one
// a line) and a line break; then "RESULTADO" and the result file's bytes.
std::string ComArquivos(const PosseDisparo& p) {
  std::string texto(kResultadoComArquivos);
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
  texto.remove_prefix(kResultadoComArquivos.size());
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

}  // namespace

PosseDisparo LerPosse(const std::string& caminho) {
  PosseDisparo p;
  // The office's own content is never read past the head; and nothing is
  // read through a link, which could lead to another user's file.
  const std::string inicio = ReadRegularFileStart(caminho, kMaiorCabecalho, Links::kNotFollowed);
  if (!inicio.starts_with(kTomado) && !inicio.starts_with(kEnviando) &&
      !inicio.starts_with(kResultado) && !inicio.starts_with(kResultadoComArquivos))
    return p;
  const std::string texto = ReadRegularFileStart(caminho, kMaximoPosse + 1, Links::kNotFollowed);
  if (texto.size() > kMaximoPosse)
    throw EFileError("O arquivo \"" + caminho + "\" tem mais de " + std::string(kTextoDoMaximo) +
                     " e não é lido como disparo em andamento");
  if (texto.starts_with(kResultadoComArquivos)) {
    p.fase = PosseDisparo::Fase::kResultado;
    if (!LerComArquivos(texto, p))
      throw EFileError("O disparo em andamento \"" + caminho +
                       "\" está incompleto e não pode ser lido");
  } else if (texto.starts_with(kResultado)) {
    p.fase = PosseDisparo::Fase::kResultado;
    p.resultado = texto.substr(kResultado.size());
  } else if (texto.starts_with(kTomado)) {
    TStringList linhas;
    linhas.SetText(texto.substr(kTomado.size()));
    p.tomadas = Tomadas(linhas);
  } else if (texto.starts_with(kEnviando)) {
    TStringList linhas;
    linhas.SetText(texto.substr(kEnviando.size()));
    p.fase = PosseDisparo::Fase::kEnviando;
    p.tomadas = Tomadas(linhas);
    p.cancelamento = linhas.Values("OPERACAO") == "cancelamento";
    p.lote = linhas.Values("LOTE");
    p.rps = linhas.Values("RPS");
    p.nota = linhas.Values("NOTA");
  }
  return p;
}

void GravarPosse(const std::string& caminho, const PosseDisparo& p) {
  std::string texto;
  switch (p.fase) {
    case PosseDisparo::Fase::kTomado:
      texto = std::string(kTomado) + "TOMADAS=" + std::to_string(p.tomadas) + "\r\n";
      break;
    case PosseDisparo::Fase::kEnviando:
      texto = std::string(kEnviando) + "TOMADAS=" + std::to_string(p.tomadas) +
              "\r\nOPERACAO=" + (p.cancelamento ? "cancelamento" : "emissao") +
              "\r\nLOTE=" + SemQuebras(p.lote) + "\r\nRPS=" + SemQuebras(p.rps) +
              "\r\nNOTA=" + SemQuebras(p.nota) + "\r\n";
      break;
    case PosseDisparo::Fase::kResultado:
      texto = p.salvos.empty() ? std::string(kResultado) + p.resultado : ComArquivos(p);
      break;
  }
  // Never one that LerPosse would refuse.
  if (texto.size() > kMaximoPosse)
    throw EFileError("O disparo em andamento \"" + caminho + "\" não é gravado: passaria de " +
                     std::string(kTextoDoMaximo));
  WriteFileBytes(caminho, texto);
  if (!SyncFolder(ExtractFileDir(caminho)))
    throw EFileError("Não foi possível confirmar a gravação de \"" + caminho + "\"");
}

std::vector<std::string> PossesNaPasta::Todas() const {
  std::vector<std::string> nomes = comuns;
  nomes.insert(nomes.end(), nao_comuns.begin(), nao_comuns.end());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

PossesNaPasta ListarPosses(const std::string& pasta_programa, const std::string& pasta) {
  PossesNaPasta p;
  p.comuns = ListFiles(pasta, "*.txt", Links::kNotFollowed);
  const bool andamento = pasta == PastaAndamento(pasta_programa);
  for (std::string& nome : ListNonRegular(pasta, "*.txt", Links::kNotFollowed))
    if (!andamento || EntryKindOf(PathJoin(pasta, nome)) != EntryKind::kFolder)
      p.nao_comuns.push_back(std::move(nome));
  return p;
}

}  // namespace vorn
