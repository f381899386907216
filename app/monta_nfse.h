#ifndef VORN_APP_MONTA_NFSE_H_
#define VORN_APP_MONTA_NFSE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "app/dtm_bd.h"
#include "platform/base/currency.h"

namespace vorn {

class TNotasFiscais;
struct TValores;

// What the builder reads of the main window: the issuer's municipality code,
// CNPJ and municipal registration, and, for the layouts that name the
// issuer, its name, address and phone.
struct CamposEmitente {
  std::string edtCodCidade;
  std::string edtEmitCNPJ;
  std::string edtEmitIM;
  std::string edtEmitRazao;
  std::string edtEmitFantasia;
  std::string edtEmitFone;
  std::string edtEmitCEP;
  std::string edtEmitLogradouro;
  std::string edtEmitNumero;
  std::string edtEmitComp;
  std::string edtEmitBairro;
  std::string edtEmitUF;
};

// Builds the note of invoice row `iNumero` from the databases: reads the
// office record afresh, sets the collection's lot number and Transacao, adds
// one note to `notas` and fills it from the row, its receivables and plans
// and the client company. Returns the invoice row, which the caller owns.
// Any failure raises; the note added stays as far as it was filled.
std::unique_ptr<TConsulta> montaNFSe(TdtmBD& dtmBD, int64_t iNumero, bool lCancelamento,
                                     const CamposEmitente& campos,
                                     const std::string& pasta_programa, TNotasFiscais& notas);

// The net value of the notes the program builds: the services less the
// federal retentions, other retentions, the retained ISS and both discounts.
// The ISS amount itself is not subtracted.
Currency ValorLiquido(const TValores& v);

// The office's next lot number: NUM_LOTE + 1, stored back in the same
// transaction.
int64_t getNumLote(TdtmBD& dtmBD);

}  // namespace vorn

#endif  // VORN_APP_MONTA_NFSE_H_
