/*
 * Drives the Infisc version 1.00 goldens. Each case pairs a writer configuration with a list of
 * note modifiers from infisc_modelos and an expected file under infisc/. The single test hands
 * every case to VerificarGolden in table order.
 */
#include <gtest/gtest.h>

#include "golden_rps.h"
#include "infisc_modelos.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

const CasoGolden kCasos[] = {
    {"version 1.00: issuer, CNPJ taker, two items, PIS withheld, three instalments",
     CfgInfisc(proInfisc),
     {PrestadorInfisc, TomadorCnpjInfisc, DocumentoInfisc, ItensInfisc, ComParcelas(3)},
     "infisc/v10_completo",
     "000123"},
    {"version 1.00 with prefix ns1:, CPF taker, site, carrier, Simples, missing data",
     CfgInfisc(proInfisc, "ns1:"),
     {PrestadorInfiscSemFantasiaNemCnpjLimpo, TomadorCpfIncompleto, OptanteSimples, ComIssRetido,
      ObraInfisc, TransportadoraInfisc, ItemComRetencoes, ObservacaoLonga},
     "infisc/v10_ns1_obra_transportadora",
     ""},
};

TEST(InfiscGolden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

}  // namespace
}  // namespace vorn::teste
