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
constexpr size_t kMaiorCabecalho = std::max({kTomado.size(), kEnviando.size(), kResultado.size()});
// A claim holds one record or a kept result file's lines; a trigger dropped by
// mistake may be of any size.
constexpr size_t kMaximoPosse = 1024 * 1024;
constexpr std::string_view kTextoDoMaximo = "1 MB";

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
      !inicio.starts_with(kResultado))
    return p;
  const std::string texto = ReadRegularFileStart(caminho, kMaximoPosse + 1, Links::kNotFollowed);
  if (texto.size() > kMaximoPosse)
    throw EFileError("O arquivo \"" + caminho + "\" tem mais de " + std::string(kTextoDoMaximo) +
                     " e não é lido como disparo em andamento");
  if (texto.starts_with(kResultado)) {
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
      texto = std::string(kResultado) + p.resultado;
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
