#include "tables/item_servico.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/exception.h"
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

std::string LerArquivo(const std::filesystem::path& caminho) {
  std::error_code erro;
  std::ifstream arquivo;
  if (!std::filesystem::is_directory(caminho, erro)) arquivo.open(caminho, std::ios::binary);
  std::string conteudo;
  if (arquivo.is_open()) conteudo.assign(std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>());
  if (!arquivo.is_open() || arquivo.bad()) {
    throw Exception("Não foi possível ler o arquivo \"" + caminho.string() + "\".");
  }
  return conteudo;
}

}  // namespace

std::string DescricaoItemServico(std::string_view codigo) {
  std::string resultado;
  tabelas::ProcurarTexto(tabelas::kItensDeServico, CodigoOuZero(codigo), resultado);
  return resultado;
}

std::string DescricaoItemServicoDoArquivo(std::string_view codigo, const std::string& pasta) {
  if (codigo.empty() || !std::all_of(codigo.begin(), codigo.end(), EhDigito)) return "";
  const std::filesystem::path caminho = std::filesystem::path(pasta) / kArquivoDeServicos;
  std::error_code erro;
  if (!std::filesystem::exists(caminho, erro)) return "";
  const std::string texto = LerArquivo(caminho);
  const std::string_view procurado = SemZerosAEsquerda(codigo);

  // A line matches by its first run of digits taken as a number, so that
  // "0101 ..." serves code 101 and "1010 ..." does not.
  std::string_view resto = texto;
  while (!resto.empty()) {
    const size_t quebra = resto.find_first_of("\r\n");
    std::string_view linha = resto.substr(0, quebra);
    if (quebra == std::string_view::npos) {
      resto = {};
    } else {
      const bool crlf = resto[quebra] == '\r' && quebra + 1 < resto.size() && resto[quebra + 1] == '\n';
      resto.remove_prefix(quebra + (crlf ? 2 : 1));
    }
    const size_t inicio = linha.find_first_of("0123456789");
    if (inicio == std::string_view::npos) continue;
    size_t fim = inicio;
    while (fim < linha.size() && EhDigito(linha[fim])) ++fim;
    if (SemZerosAEsquerda(linha.substr(inicio, fim - inicio)) != procurado) continue;
    std::string descricao = Trim(linha.substr(fim));
    if (!descricao.empty()) return descricao;
  }
  return "";
}

}  // namespace vorn
