/*
 * Maps each web-service operation to its service key, display name and schema kind from one row
 * table, and maps each layout version to its text and its number. Value lookups index kOperacoes
 * or kVersoesNumero by the enumerator's ordinal, and text lookups search code tables. The
 * service-key table is generated from kOperacoes at compile time, so both views come from the same
 * rows.
 */
#include "nfse/model/pnfs_layout.h"

#include <array>
#include <cstddef>

#include "nfse/model/pnfs_tabela_codigos.h"

namespace vorn {

namespace {

using LN = TLayOutNFSe;
using SC = TSchemaNFSe;

struct Operacao {
  LN layout;
  std::string_view servico;
  std::string_view descricao;
  SC schema;
};

// kEnumCount<LN> fixes the size. A forgotten row would be value-initialized with layout ordinal 0
// at a nonzero index and fail the check below, and an extra row does not compile.
constexpr std::array<Operacao, kEnumCount<LN>> kOperacoes{{
    {LN::LayNfseRecepcaoLote, "NfseRecepcaoLote", "Enviar Lote", SC::schNFSe},
    {LN::LayNfseConsultaLote, "NfseConsultaLote", "Consultar Lote", SC::schConsNFSe},
    {LN::LayNfseConsultaNfseRps, "NfseConsultaNfseRps", "Consultar NFS-e por RPS", SC::schConsNFSe},
    {LN::LayNfseConsultaSitLoteRps, "NfseConsultaSitLoteRps", "Consultar Situação do Lote",
     SC::schConsNFSe},
    {LN::LayNfseConsultaNfse, "NfseConsultaNfse", "Consultar NFS-e", SC::schConsNFSe},
    {LN::LayNfseCancelaNfse, "NfseCancelaNfse", "Cancelar NFS-e", SC::schCancNFSe},
    {LN::LayNfseGerar, "NfseGerar", "Gerar", SC::schNFSe},
    {LN::LayNfseRecepcaoLoteSincrono, "NfseRecepcaoLoteSincrono", "Enviar Lote - Síncrono",
     SC::schNFSe},
    {LN::LayNfseSubstituiNfse, "NfseSubstituiNfse", "Substituir NFS-e", SC::schSubNFSe},
    {LN::LayNfseAbrirSessao, "NfseAbrirSessao", "Abrir Sessão", SC::schAbrirSessao},
    {LN::LayNfseFecharSessao, "NfseFecharSessao", "Fechar Sessão", SC::schFecharSessao},
}};

constexpr bool EmOrdemDeOrdinal() {
  for (size_t i = 0; i < kOperacoes.size(); ++i)
    if (static_cast<size_t>(kOperacoes[i].layout) != i) return false;
  return true;
}
static_assert(EmOrdemDeOrdinal(), "operation rows must follow the ordinals");

// Copies each row's key and value, so the text table cannot drift from kOperacoes; for example,
// index 5 pairs "NfseCancelaNfse" with LayNfseCancelaNfse.
constexpr TabelaCodigos<LN, kOperacoes.size()> TabelaDeServicos() {
  TabelaCodigos<LN, kOperacoes.size()> t{};
  for (size_t i = 0; i < kOperacoes.size(); ++i) {
    t.textos[i] = kOperacoes[i].servico;
    t.valores[i] = kOperacoes[i].layout;
  }
  return t;
}
constexpr auto kServicos = TabelaDeServicos();

// Texts pair with values by position, so schConsNFSe at index 2 reads back as "ConsNFSe".
constexpr TabelaCodigos<SC, 7> kSchemas{
    {"Erro", "NFSe", "ConsNFSe", "CancNFSe", "SubNFSe", "AbrirSessao", "FecharSessao"},
    {SC::schErro, SC::schNFSe, SC::schConsNFSe, SC::schCancNFSe, SC::schSubNFSe, SC::schAbrirSessao,
     SC::schFecharSessao}};

using V = TVersaoNFSe;
constexpr TabelaCodigos<V, 3> kVersoes{{"1.00", "1.10", "2.00"}, {V::ve100, V::ve110, V::ve200}};
// Indexed by the version's ordinal, so its entries must follow the enumerators' order.
constexpr std::array<double, 3> kVersoesNumero{1.0, 1.1, 2.0};

}  // namespace

std::string LayOutNFSeParaTexto(TLayOutNFSe l) { return Texto(kServicos, l); }

TLayOutNFSe TextoParaLayOutNFSe(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kServicos);
}

std::string DescricaoLayOutNFSe(TLayOutNFSe l) {
  // Indexing by ordinal is valid because the static_assert keeps row i at ordinal i; LayNfseGerar,
  // row 6, gives "Gerar".
  if (!EnumFromOrdinal<LN>(Ordinal(l))) return std::string();
  return std::string(kOperacoes[Ordinal(l)].descricao);
}

TSchemaNFSe SchemaPorLayOut(TLayOutNFSe l) {
  if (!EnumFromOrdinal<LN>(Ordinal(l))) return SC::schErro;
  return kOperacoes[Ordinal(l)].schema;
}

std::string SchemaNFSeParaTexto(TSchemaNFSe s) { return Texto(kSchemas, s); }

TVersaoNFSe TextoParaVersaoNFSe(bool& ok, std::string_view s) { return Enumerado(ok, s, kVersoes); }

double VersaoNFSeParaNumero(TVersaoNFSe v) {
  if (!EnumFromOrdinal<V>(Ordinal(v))) return 0.0;
  return kVersoesNumero[Ordinal(v)];
}

}  // namespace vorn
