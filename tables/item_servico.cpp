#include "tables/item_servico.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "platform/base/files.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "tables/tabelas_geradas.h"

namespace vorn {
namespace {

constexpr char kArquivoDeServicos[] = "TabServicos.txt";

// A decimal integer with an optional sign, or 0 for any other text.
int32_t CodigoOuZero(std::string_view texto) {
  if (!texto.empty() && texto.front() == '+') {
    texto.remove_prefix(1);
    if (!texto.empty() && texto.front() == '-') return 0;
  }
  int32_t codigo = 0;
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), codigo);
  if (erro != std::errc() || fim != texto.data() + texto.size()) return 0;
  return codigo;
}

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// Digits without their leading zeros ("0" for zeros only), so that numbers of
// any length compare as text.
std::string_view SemZerosAEsquerda(std::string_view digitos) {
  const size_t primeiro = digitos.find_first_not_of('0');
  return primeiro == std::string_view::npos ? std::string_view("0") : digitos.substr(primeiro);
}

}  // namespace

std::string DescricaoItemServico(std::string_view codigo) {
  std::string resultado;
  tabelas::ProcurarTexto(tabelas::kItensDeServico, CodigoOuZero(codigo), resultado);
  return resultado;
}

std::string DescricaoItemServicoDoArquivo(std::string_view codigo) {
  return DescricaoItemServicoDoArquivo(codigo, ProgramFolder());
}

std::string DescricaoItemServicoDoArquivo(std::string_view codigo, const std::string& pasta) {
  if (codigo.empty() || !std::all_of(codigo.begin(), codigo.end(), EhDigito)) return "";
  const std::string caminho = PathJoin(pasta, kArquivoDeServicos);
  if (!FileExists(caminho)) return "";
  TStringList linhas;
  linhas.LoadFromFile(caminho);
  const std::string_view procurado = SemZerosAEsquerda(codigo);

  // A line matches by its first run of digits taken as a number, so that
  // "0101 ..." serves code 101 and "1010 ..." does not.
  for (const std::string& linha : linhas.Lines()) {
    const size_t inicio = linha.find_first_of("0123456789");
    if (inicio == std::string::npos) continue;
    size_t fim = inicio;
    while (fim < linha.size() && EhDigito(linha[fim])) ++fim;
    if (SemZerosAEsquerda(std::string_view(linha).substr(inicio, fim - inicio)) != procurado)
      continue;
    std::string descricao = Trim(std::string_view(linha).substr(fim));
    if (!descricao.empty()) return descricao;
  }
  return "";
}

}  // namespace vorn
