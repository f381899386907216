#ifndef VORN_TESTS_NFSE_WRITERS_INFISC_MODELOS_H_
#define VORN_TESTS_NFSE_WRITERS_INFISC_MODELOS_H_

#include <string>

#include "golden_rps.h"
#include "nfse/model/pnfs_nfse.h"

namespace vorn::teste {

// Model pieces of the Infisc goldens, changes to the basic note of
// tests/support/nota_teste.h.

// Writer configuration of an Infisc provider; version 1.00 unless given.
ConfiguracaoEscritor CfgInfisc(TnfseProvedor provedor, std::string prefixo4 = "",
                               std::string versao_xml = "1.00");

// "Vorn Sistemas Ltda" ("Vorn"), CNPJ 11222333000181, Rua Sinimbu 1500 Sala 3,
// Centro, Caxias do Sul (4305108) RS 95020000, Brasil (1058), 5432221234;
// taxed on presumed profit.
void PrestadorInfisc(TNFSe& nfse);
// The same issuer without a trade name and with the basic model's
// punctuated CNPJ; its tax regime stays the basic one.
void PrestadorInfiscSemFantasiaNemCnpjLimpo(TNFSe& nfse);
// The CNPJ taker of the basic note with digits only: CNPJ 11444777000161, CEP
// 01001000, telephone 1133334444, registration 98765.
void TomadorCnpjInfisc(TNFSe& nfse);
// The CPF taker of the basic note with CPF 12345678909, municipality 9999999
// (not in the table), UF RS and CEP 90000000.
void TomadorCpfIncompleto(TNFSe& nfse);
// Number 000123 series 1, a 39-character key, place of incidence Campo Bom,
// service municipality Caxias do Sul, item 14.01; totals 150.50 with PIS
// 1.50 withheld, net 149.00.
void DocumentoInfisc(TNFSe& nfse);
// Two items: "Conserto" 2 x 50.00 (base 100.00, ISS 2.00, PIS 1.50) and
// "Revisão" 1 x 50.505 (base 50.50, ISS 1.01), both at rate 2.
void ItensInfisc(TNFSe& nfse);
// One item "Consultoria" 1 x 1500.00 without ISS values, withholding IR 15.00
// and INSS 11.00 (also in the totals); series "A".
void ItemComRetencoes(TNFSe& nfse);
// Civil construction site in Campo Bom with a seven-digit number.
void ObraInfisc(TNFSe& nfse);
// A carrier paid by the taker.
void TransportadoraInfisc(TNFSe& nfse);
// 150 characters of other information.
void ObservacaoLonga(TNFSe& nfse);

}  // namespace vorn::teste

#endif  // VORN_TESTS_NFSE_WRITERS_INFISC_MODELOS_H_
