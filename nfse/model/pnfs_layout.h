#ifndef VORN_NFSE_MODEL_PNFS_LAYOUT_H_
#define VORN_NFSE_MODEL_PNFS_LAYOUT_H_

#include <string>
#include <string_view>

#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

// The web-service operations: their service key in the provider definition
// files ("NfseRecepcaoLote", ...), display name and schema kind, and the
// layout version texts. A value outside its enumeration gives "", schErro
// or 0 rather than reading past a table.

std::string LayOutNFSeParaTexto(TLayOutNFSe l);
// The operation whose service key equals the text ignoring case;
// LayNfseRecepcaoLote with ok = false when none does.
TLayOutNFSe TextoParaLayOutNFSe(bool& ok, std::string_view s);
std::string DescricaoLayOutNFSe(TLayOutNFSe l);
TSchemaNFSe SchemaPorLayOut(TLayOutNFSe l);
// The value's name without "sch": "NFSe", "ConsNFSe", ...
std::string SchemaNFSeParaTexto(TSchemaNFSe s);

// "1.00", "1.10", "2.00"; any other text gives ve100 with ok = false.
TVersaoNFSe TextoParaVersaoNFSe(bool& ok, std::string_view s);
double VersaoNFSeParaNumero(TVersaoNFSe v);

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_LAYOUT_H_
