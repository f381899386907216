#ifndef VORN_NFSE_MODEL_PNFS_CONVERSAO_H_
#define VORN_NFSE_MODEL_PNFS_CONVERSAO_H_

#include <string>
#include <string_view>

#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

// Code texts of the NFS-e enumerations as the municipal layouts carry them.
// To-text: the code of the value, or "" for a value without one.
// From-text: whole-text match ignoring case, last matching row wins; a text
// in no row gives the first row of the table with ok = false.

std::string StatusRPSParaTexto(TnfseStatusRPS t);
TnfseStatusRPS TextoParaStatusRPS(bool& ok, std::string_view s);

std::string NaturezaOperacaoParaTexto(TnfseNaturezaOperacao t);
TnfseNaturezaOperacao TextoParaNaturezaOperacao(bool& ok, std::string_view s);

std::string ExigibilidadeISSParaTexto(TnfseExigibilidadeISS t);
TnfseExigibilidadeISS TextoParaExigibilidadeISS(bool& ok, std::string_view s);

std::string RegimeEspecialTributacaoParaTexto(TnfseRegimeEspecialTributacao t);
TnfseRegimeEspecialTributacao TextoParaRegimeEspecialTributacao(bool& ok, std::string_view s);

// "1" / "2".
std::string SimNaoParaTexto(TnfseSimNao t);
TnfseSimNao TextoParaSimNao(bool& ok, std::string_view s);

// "S" / "N"; an unknown letter reads as snNao.
std::string SimNaoParaLetra(TnfseSimNao t);
TnfseSimNao LetraParaSimNao(bool& ok, std::string_view s);

std::string TipoRPSParaTexto(TnfseTipoRPS t);
TnfseTipoRPS TextoParaTipoRPS(bool& ok, std::string_view s);

TnfseSituacaoLote TextoParaSituacaoLote(bool& ok, std::string_view s);

// Names ("A_VISTA", ...) and numbers; the number of credit card is "5" and of
// debit card "4", against the order of the values.
std::string CondicaoPagamentoParaTexto(TnfseCondicaoPagamento t);
TnfseCondicaoPagamento TextoParaCondicaoPagamento(bool& ok, std::string_view s);
std::string CondicaoPagamentoParaCodigo(TnfseCondicaoPagamento t);

std::string SituacaoTributariaParaTexto(TnfseSituacaoTributaria t);
TnfseSituacaoTributaria TextoParaSituacaoTributaria(bool& ok, std::string_view s);

// rtIntermediario has no code; an empty text reads as rtPrestador.
std::string ResponsavelRetencaoParaTexto(TnfseResponsavelRetencao t);
TnfseResponsavelRetencao TextoParaResponsavelRetencao(bool& ok, std::string_view s);

std::string TipoEmissaoNFSeParaTexto(TnfseTEmissao t);
std::string EmpreitadaGlobalParaTexto(TnfseTEmpreitadaGlobal t);
std::string FreteParaTexto(TnfseFrete t);

std::string TributacaoRPSParaTexto(TnfseTTributacaoRPS t);
TnfseTTributacaoRPS TextoParaTributacaoRPS(bool& ok, std::string_view s);

std::string CanhotoParaTexto(TnfseCanhoto t);
std::string RegRecParaTexto(TnfseRegRec t);
std::string FrmRecParaTexto(TnfseFrmRec t);

std::string OperacaoParaTexto(TOperacao t);
TOperacao TextoParaOperacao(bool& ok, std::string_view s);

std::string TributacaoParaTexto(TTributacao t);
TTributacao TextoParaTributacao(bool& ok, std::string_view s);

std::string UnidadeParaTexto(TUnidade t);
TUnidade TextoParaUnidade(bool& ok, std::string_view s);

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_CONVERSAO_H_
