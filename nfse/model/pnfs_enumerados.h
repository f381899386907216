/*
 * Declares every NFS-e choice as a scoped enumeration over uint8_t and registers each one's value
 * count through VORN_NFSE_ENUM_COUNT. That macro specializes kEnumCount and refuses to compile
 * unless the count is one above the ordinal of the named last value. The code tables in
 * pnfs_conversao.cpp and codigos_agili.h pair these values with texts by position, and some are
 * built from the ordinals themselves. ConjuntoProvedores sets one bit per provider ordinal, so a
 * value moved or inserted changes the meaning of every ordinal after it. The macro is undefined at
 * the end, so it serves only this header.
 */
#ifndef VORN_NFSE_MODEL_PNFS_ENUMERADOS_H_
#define VORN_NFSE_MODEL_PNFS_ENUMERADOS_H_

#include <cstdint>

#include "platform/base/enum_ordinal.h"

namespace vorn {

// Every NFS-e choice as an ordered enumeration. Ordinals are stored in
// settings and files and index the provider tables, so the order of the
// values is a contract: append nothing in the middle.

// Each enumeration checks its count and registers it for the shared
// ordinal helpers (Ordinal, EnumFromOrdinal).
#define VORN_NFSE_ENUM_COUNT(Type, Last, N)    \
  template <>                                  \
  inline constexpr int kEnumCount<Type> = (N); \
  static_assert(Ordinal(Type::Last) + 1 == kEnumCount<Type>, #Type)

enum class TnfseStatusRPS : uint8_t { srNormal, srCancelado };
// The check catches a value inserted before srCancelado. A value appended after it still passes
// unless both Last and N are updated, because srCancelado's ordinal plus one still equals the old
// count.
VORN_NFSE_ENUM_COUNT(TnfseStatusRPS, srCancelado, 2);

// The names carry the layout codes, but the ordinals do not: no50 is ordinal 16, right after no15.
// kNaturezaOperacao pairs its texts with these ordinals in order, so a new value must enter this
// list at the same position as its code enters that table.
enum class TnfseNaturezaOperacao : uint8_t {
  no0,
  no1,
  no2,
  no3,
  no4,
  no5,
  no6,
  no7,
  no8,
  no9,
  no10,
  no11,
  no12,
  no13,
  no14,
  no15,
  no50,
  no51,
  no52,
  no53,
  no54,
  no55,
  no56,
  no57,
  no58,
  no59,
  no60,
  no61,
  no62,
  no63,
  no64,
  no65,
  no66,
  no67,
  no68,
  no69,
  no70,
  no71,
  no72,
  no78,
  no79,
  no101,
  no102,
  no103,
  no104,
  no105,
  no106,
  no107,
  no108,
  no109,
  no110,
  no111,
  no112,
  no113,
  no114,
  no115,
  no121,
  no201,
  no301,
  no501,
  no511,
  no512,
  no515,
  no521,
  no522,
  no539,
  no541,
  no549,
  no551,
  no601,
  no611,
  no612,
  no613,
  no615,
  no621,
  no622,
  no701,
  no711,
  no712,
  no901,
  no902,
  no911,
  no912,
  no921,
  no931,
  no951,
  no952,
  no971,
  no981,
  no991
};
// 90 is also the size of kNaturezaOperacao and of its ValoresEmOrdem values, so the three must
// change together.
VORN_NFSE_ENUM_COUNT(TnfseNaturezaOperacao, no991, 90);

// exiISSFixo is ordinal 7; the shared table codes it "8" and the Agili table has no row for it.
enum class TnfseExigibilidadeISS : uint8_t {
  exiExigivel,
  exiNaoIncidencia,
  exiIsencao,
  exiExportacao,
  exiImunidade,
  exiSuspensaDecisaoJudicial,
  exiSuspensaProcessoAdministrativo,
  exiISSFixo
};
VORN_NFSE_ENUM_COUNT(TnfseExigibilidadeISS, exiISSFixo, 8);

// retNenhum is ordinal 0, so a value-initialized field holds it, and the shared table codes it
// "0".
enum class TnfseRegimeEspecialTributacao : uint8_t {
  retNenhum,
  retMicroempresaMunicipal,
  retEstimativa,
  retSociedadeProfissionais,
  retCooperativa,
  retMicroempresarioIndividual,
  retMicroempresarioEmpresaPP,
  retLucroReal,
  retLucroPresumido,
  retSimplesNacional,
  retImune,
  retEmpresaIndividualRELI,
  retEmpresaPP,
  retMicroEmpresario,
  retOutros
};
VORN_NFSE_ENUM_COUNT(TnfseRegimeEspecialTributacao, retOutros, 15);

// snSim is 0 and snNao is 1, the reverse of false and true, so casting a bool to this type gives
// the opposite answer. A value-initialized field holds snSim.
enum class TnfseSimNao : uint8_t { snSim, snNao };
VORN_NFSE_ENUM_COUNT(TnfseSimNao, snNao, 2);

// trNone comes last rather than first, so a value-initialized field holds trRPS, not trNone.
enum class TnfseTipoRPS : uint8_t { trRPS, trNFConjugada, trCupom, trNone };
VORN_NFSE_ENUM_COUNT(TnfseTipoRPS, trNone, 4);

// Credit is declared before debit, while both payment code tables put debit first.
enum class TnfseCondicaoPagamento : uint8_t {
  cpAVista,
  cpNaApresentacao,
  cpAPrazo,
  cpCartaoCredito,
  cpCartaoDebito
};
VORN_NFSE_ENUM_COUNT(TnfseCondicaoPagamento, cpCartaoDebito, 5);

enum class TnfseSituacaoTributaria : uint8_t { stRetencao, stNormal, stSubstituicao };
VORN_NFSE_ENUM_COUNT(TnfseSituacaoTributaria, stSubstituicao, 3);

// rtIntermediario is last; the shared write table has no code for it, and the Agili table codes it
// "-2".
enum class TnfseResponsavelRetencao : uint8_t { ptTomador, rtPrestador, rtIntermediario };
VORN_NFSE_ENUM_COUNT(TnfseResponsavelRetencao, rtIntermediario, 3);

enum class TnfseTEmissao : uint8_t { teNormalNFSe, teContigenciaNFSe };
VORN_NFSE_ENUM_COUNT(TnfseTEmissao, teContigenciaNFSe, 2);

enum class TnfseTEmpreitadaGlobal : uint8_t { EgConstrucaoCivil, EgOutros };
VORN_NFSE_ENUM_COUNT(TnfseTEmpreitadaGlobal, EgOutros, 2);

enum class TnfseFrete : uint8_t { tfPrestador, tfTomador };
VORN_NFSE_ENUM_COUNT(TnfseFrete, tfTomador, 2);

enum class TnfseTTributacaoRPS : uint8_t {
  ttTribnoMun,
  ttTribforaMun,
  ttTribnoMunIsento,
  ttTribforaMunIsento,
  ttTribnoMunImune,
  ttTribforaMunImune,
  ttTribnoMunSuspensa,
  ttTribforaMunSuspensa,
  ttExpServicos
};
VORN_NFSE_ENUM_COUNT(TnfseTTributacaoRPS, ttExpServicos, 9);

// The ordinals equal the codes "0" to "2".
enum class TnfseCanhoto : uint8_t { tcNenhum, tcCabecalho, tcRodape };
VORN_NFSE_ENUM_COUNT(TnfseCanhoto, tcRodape, 3);

// regNenhum, ordinal 0, is written as an empty code.
enum class TnfseRegRec : uint8_t {
  regNenhum,
  regMovimento,
  regCancelado,
  regIsento,
  regImune,
  regNaoIncidencia,
  regEstimativa,
  regSocLiberal,
  regSimplesNacional,
  regMEI
};
VORN_NFSE_ENUM_COUNT(TnfseRegRec, regMEI, 10);

enum class TnfseFrmRec : uint8_t {
  frmNenhum,
  frmNormal,
  frmRetidoNaFonte,
  frmSimplesNacional,
  frmFixoAnual,
  frmSemRecolhimento,
  frmDevidoOutroMunicipio,
  frmFixoMensal
};
VORN_NFSE_ENUM_COUNT(TnfseFrmRec, frmFixoMensal, 8);

enum class TOperacao : uint8_t {
  toSemDeducao,
  toComDeducaoMateriais,
  toImuneIsenta,
  toDevolucaoSimplesRemessa,
  toIntermediacao
};
VORN_NFSE_ENUM_COUNT(TOperacao, toIntermediacao, 5);

enum class TTributacao : uint8_t {
  ttIsentaISS,
  ttNaoIncidencianoMunic,
  ttImune,
  ttExigibilidadeSusp,
  ttNaoTributavel,
  ttTributavel,
  ttTributavelFixo,
  ttTributavelSN,
  ttMEI
};
VORN_NFSE_ENUM_COUNT(TTributacao, ttMEI, 9);

enum class TUnidade : uint8_t { tuHora, tuQtde };
VORN_NFSE_ENUM_COUNT(TUnidade, tuQtde, 2);

enum class TnfseSituacaoLote : uint8_t {
  slNaoRecebido,
  slNaoProcessado,
  slProcessadoComErro,
  slProcessadoComSucesso
};
VORN_NFSE_ENUM_COUNT(TnfseSituacaoLote, slProcessadoComSucesso, 4);

// The municipal providers; the first means that none is set.
enum class TnfseProvedor : uint8_t {
  // proNenhum is ordinal 0 and is what a value-initialized provider holds. ConjuntoProvedores
  // keeps 128 bits and asserts that this count fits, so the list can grow to 128 values before the
  // build fails.
  proNenhum,
  proTiplan,
  proISSNET,
  proWebISS,
  proWebISSv2,
  proGINFES,
  proIssDSF,
  proProdemge,
  proAbaco,
  proBetha,
  proEquiplano,
  proISSIntel,
  proProdam,
  proGovBR,
  proRecife,
  proSimplISS,
  proThema,
  proRJ,
  proPublica,
  profintelISS,
  proDigifred,
  proBetim,
  proSaatri,
  proFISSLEX,
  proGoiania,
  proIssCuritiba,
  proBHISS,
  proNatal,
  proISSDigital,
  proISSe,
  pro4R,
  proGovDigital,
  proFiorilli,
  proCoplan,
  proProdata,
  proAgili,
  proVirtual,
  proPVH,
  proFreire,
  proLink3,
  proSpeedGov,
  proVitoria,
  proMitra,
  ProTecnos,
  proPronim,
  proActcon,
  proEL,
  proEgoverneISS,
  proSisPMJP,
  proSystemPro,
  proInfisc,
  proSalvador,
  proDBSeller,
  proLexsom,
  proABRASFv1,
  proABRASFv2,
  proNFSeBrasil,
  proTinus,
  proSJP,
  proCONAM,
  proEReceita,
  proGoverna,
  proNEAInformatica,
  proNotaInteligente,
  proSP,
  proPronimv2,
  proABase,
  proVersaTecnologia,
  proCIGA,
  proSiam,
  proAgiliv2,
  proBethav2,
  proActconv2,
  proInfiscv11,
  proFriburgo,
  proCTA,
  proNotaBlu,
  proSMARAPD,
  proSmarAPDABRASF,
  proActconv201,
  proActconv202,
  proSigep,
  proSafeWeb,
  proSH3,
  proSIAPNet,
  proIPM,
  proBelford,
  proISSJoinville,
  proAsten,
  proELv2,
  proTiplanv2,
  proGiss,
  proDeISS,
  proTcheInfov2,
  proDataSmart,
  proMetropolisWeb,
  proDesenvolve,
  proCenti,
  proRLZ,
  proSigCorp,
  proGiap,
  proAssessorPublico,
  proSigIss,
  proElotech,
  proSilTecnologia,
  proiiBrasilv2,
  proWebFisco,
  proDSFSJC,
  proSimplISSv2,
  proLencois,
  progeNFe
};
// 111 is the count that ConjuntoProvedores checks against its 128 places.
VORN_NFSE_ENUM_COUNT(TnfseProvedor, progeNFe, 111);

enum class TnfseDeducaoPor : uint8_t { dpNenhum, dpPercentual, dpValor };
VORN_NFSE_ENUM_COUNT(TnfseDeducaoPor, dpValor, 3);

enum class TnfseTipoDeducao : uint8_t { tdNenhum, tdMateriais, tdSubEmpreitada };
VORN_NFSE_ENUM_COUNT(TnfseTipoDeducao, tdSubEmpreitada, 3);

enum class TnfseLogradouroLocalPrestacaoServico : uint8_t { llpTomador, llpPrestador };
VORN_NFSE_ENUM_COUNT(TnfseLogradouroLocalPrestacaoServico, llpPrestador, 2);

enum class TnfseTagAssinatura : uint8_t {
  taSempre,
  taNunca,
  taSomenteSeAssinada,
  taSomenteParaNaoAssinada
};
VORN_NFSE_ENUM_COUNT(TnfseTagAssinatura, taSomenteParaNaoAssinada, 4);

// The RPS layouts; the first means no layout.
enum class TLayOutXML : uint8_t {
  // loNone is ordinal 0, the value a value-initialized layout holds.
  loNone,
  loABRASFv1,
  loABRASFv2,
  loEGoverneISS,
  loEL,
  loEquiplano,
  loInfisc,
  loISSDSF,
  loGoverna,
  loSP,
  loCONAM,
  loAgili,
  loSMARAPD,
  loIPM,
  loGiap,
  loAssessorPublico,
  loSigIss,
  loElotech,
  loWebFisco,
  loLencois
};
VORN_NFSE_ENUM_COUNT(TLayOutXML, loLencois, 20);

enum class TVersaoNFSe : uint8_t { ve100, ve110, ve200 };
VORN_NFSE_ENUM_COUNT(TVersaoNFSe, ve200, 3);

// The web-service operations.
enum class TLayOutNFSe : uint8_t {
  LayNfseRecepcaoLote,
  LayNfseConsultaLote,
  LayNfseConsultaNfseRps,
  LayNfseConsultaSitLoteRps,
  LayNfseConsultaNfse,
  LayNfseCancelaNfse,
  LayNfseGerar,
  LayNfseRecepcaoLoteSincrono,
  LayNfseSubstituiNfse,
  LayNfseAbrirSessao,
  LayNfseFecharSessao
};
VORN_NFSE_ENUM_COUNT(TLayOutNFSe, LayNfseFecharSessao, 11);

// schErro is ordinal 0, so a value-initialized schema is the error one.
enum class TSchemaNFSe : uint8_t {
  schErro,
  schNFSe,
  schConsNFSe,
  schCancNFSe,
  schSubNFSe,
  schAbrirSessao,
  schFecharSessao
};
VORN_NFSE_ENUM_COUNT(TSchemaNFSe, schFecharSessao, 7);

// stNFSeIdle is ordinal 0, the state a value-initialized status starts in.
enum class TStatusVornNFSe : uint8_t {
  stNFSeIdle,
  stNFSeRecepcao,
  stNFSeConsulta,
  stNFSeConsultaSituacao,
  stNFSeCancelamento,
  stNFSeEmail,
  stNFSeAguardaProcesso,
  stNFSeSubstituicao,
  stNFSeAbrirSessao,
  stNFSeFecharSessao,
  stNFSeEnvioWebService
};
VORN_NFSE_ENUM_COUNT(TStatusVornNFSe, stNFSeEnvioWebService, 11);

enum class TTipoDANFSE : uint8_t { tpPadrao, tpIssDSF, tpFiorilli };
VORN_NFSE_ENUM_COUNT(TTipoDANFSE, tpFiorilli, 3);

#undef VORN_NFSE_ENUM_COUNT

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_ENUMERADOS_H_
