/*
 * Holds the gtest checks shared by the answer-reader tests. Each one compares a parsed collection
 * or record field by field against expected values built from the helper structs, and for lists
 * the order counts as well as the content.
 */
#include "retorno_teste.h"

#include <gtest/gtest.h>

namespace vorn::teste {

void VerificarMensagens(const TMsgRetornoColecao& lidas, const std::vector<Msg>& esperadas) {
  // ASSERT returns from the function on a count mismatch, so the loop never indexes past the
  // shorter list.
  ASSERT_EQ(lidas.Count(), static_cast<int>(esperadas.size()));
  for (int i = 0; i < lidas.Count(); ++i) {
    // The trace counts from 1, so a failure at index 0 is reported as "mensagem 1".
    SCOPED_TRACE("mensagem " + std::to_string(i + 1));
    const TMsgRetornoItem& m = lidas[i];
    const Msg& e = esperadas[static_cast<size_t>(i)];
    EXPECT_EQ(m.Codigo, e.codigo);
    EXPECT_EQ(m.Mensagem, e.mensagem);
    EXPECT_EQ(m.Correcao, e.correcao);
    EXPECT_EQ(m.IdentificacaoRps.Numero, e.rps_numero);
    EXPECT_EQ(m.IdentificacaoRps.Serie, e.rps_serie);
    EXPECT_EQ(m.IdentificacaoRps.Tipo, e.rps_tipo);
  }
}

void VerificarChave(const TChaveNFeRPS& lida, const Chave& e) {
  EXPECT_EQ(lida.Numero, e.numero);
  EXPECT_EQ(lida.CodigoVerificacao, e.codigo_verificacao);
  EXPECT_EQ(lida.NumeroRPS, e.numero_rps);
  EXPECT_EQ(lida.SerieRPS, e.serie_rps);
  EXPECT_EQ(lida.Link, e.link);
  EXPECT_EQ(lida.InscricaoPrestador, e.inscricao);
}

void VerificarLote(const TInformacoesLote& lido, const Lote& e) {
  EXPECT_EQ(lido.NumeroLote, e.numero);
  EXPECT_EQ(lido.InscricaoPrestador, e.inscricao);
  EXPECT_EQ(lido.CPFCNPJRemetente, e.remetente);
  EXPECT_EQ(lido.DataEnvioLote, e.envio);
  EXPECT_EQ(lido.QtdNotasProcessadas, e.quantidade);
  EXPECT_EQ(lido.TempoProcessamento, e.tempo);
  EXPECT_EQ(lido.ValorTotalServico, e.valor);
}

void VerificarChaves(const TChaveNFeRPSColecao& lidas, const std::vector<Chave>& esperadas) {
  ASSERT_EQ(lidas.Count(), static_cast<int>(esperadas.size()));
  for (int i = 0; i < lidas.Count(); ++i) {
    SCOPED_TRACE("chave " + std::to_string(i + 1));
    // Each item's ChaveNFeRPS goes through VerificarChave, so an expected Chave left at its
    // defaults expects every field empty.
    VerificarChave(lidas[i].ChaveNFeRPS, esperadas[static_cast<size_t>(i)]);
  }
}

}  // namespace vorn::teste
