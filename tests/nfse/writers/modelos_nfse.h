#ifndef VORN_TESTS_NFSE_WRITERS_MODELOS_NFSE_H_
#define VORN_TESTS_NFSE_WRITERS_MODELOS_NFSE_H_

#include <functional>
#include <memory>
#include <vector>

#include "nfse/model/pnfs_nfse.h"
#include "tests/nfse/model/enum_printers.h"

namespace vorn::teste {

// Builders of the usual RPS models shared by the writer tests. A model is
// the basic RPS plus a list of modifiers; every golden file names the
// modifiers it was worked out from.
using Modificador = std::function<void(TNFSe&)>;

// RPS 123 series A1 of 2024-03-05 14:07:09, nature 1, micro-enterprise regime,
// a 1500.00 service at rate 5 with ISS 75.00, item "01.07", CNAE "6201-5/01",
// two description lines ("Manutenção de sistemas;Suporte mensal"), provider
// 11.222.333/0001-81 (municipal registration 12345), other information
// "Pedido 42"; no taker, no items.
void PreencherBasico(TNFSe& nfse);

// "Souza & Filhos Ltda", CNPJ 11.444.777/0001-61, full address in São Paulo
// (Sala 2), telephone "(11) 3333-4444", e-mail contato@souza.com.br.
void ComTomadorCnpj(TNFSe& nfse);
// "José da Silva", CPF 123.456.789-09, Rio de Janeiro address without
// complement, e-mail only.
void ComTomadorCpf(TNFSe& nfse);
// "Acme Corporation", no CPF/CNPJ, UF "EX", municipality 9999999, no CEP.
void ComTomadorEstrangeiro(TNFSe& nfse);
// Items "Item 1" .. "Item n": quantity i, unit value 10.25.
Modificador ComItens(int quantidade);
// 100.00 of deductions (value and one deduction record).
void ComDeducoes(TNFSe& nfse);
// Term payment in n instalments of 750.00 due monthly from 2024-04-05; the
// first by term ("A_PRAZO"), the others by credit card.
Modificador ComParcelas(int quantidade);
// Status cancelled, replacing RPS 122 series A1.
void Cancelado(TNFSe& nfse);
// "Agência Intermediária Ltda", CNPJ 22.333.444/0001-90, registration 998877.
void ComIntermediario(TNFSe& nfse);
// Opted for Simples Nacional.
void OptanteSimples(TNFSe& nfse);
// ISS withheld: 75.00 withheld, net value 1425.00.
void ComIssRetido(TNFSe& nfse);
// Work "OB-77", ART "ART123".
void ComConstrucaoCivil(TNFSe& nfse);

// PreencherBasico followed by the modifiers, in order.
std::unique_ptr<TNFSe> Modelo(const std::vector<Modificador>& modificadores);

}  // namespace vorn::teste

#endif  // VORN_TESTS_NFSE_WRITERS_MODELOS_NFSE_H_
