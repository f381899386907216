/*
 * Declares the records one note is assembled from. TNFSe embeds each part as a plain member,
 * including service data, provider, taker, intermediary, construction, payment terms, transport
 * and cancellation, and those parts embed smaller records such as TValores, TEndereco and
 * TContato. Repeated parts are TColecao instantiations over item classes derived from
 * TColecaoItem: service items and deductions under TDadosServico, installments under
 * TCondicaoPagamento, and expenses, e-mail copies and signing parameters directly on TNFSe.
 * Enumerated fields start at their member initializers, for example trRPS for
 * IdentificacaoRps.Tipo and snSim for Producao. The answer records at the end are not embedded in
 * TNFSe.
 */
#ifndef VORN_NFSE_MODEL_PNFS_NFSE_H_
#define VORN_NFSE_MODEL_PNFS_NFSE_H_

#include <cstdint>
#include <string>

#include "nfse/model/pnfs_colecao.h"
#include "nfse/model/pnfs_enumerados.h"
#include "platform/base/currency.h"
#include "platform/base/datetime.h"

namespace vorn {

// The invoice model: one RPS or NFS-e with every part any provider layout can
// carry. It holds data only; writers, readers, the workflow and the report
// give it meaning. Owned parts are members, present from construction to
// destruction; collections own their items. Money is Currency (four decimals,
// rounding half away from zero), dates TDateTime (zero = no date). Fields the
// layouts carry as 8-bit text (xItemListaServico) hold their bytes as is.

struct TInfID {
  std::string ID;
};

// Used twice in TNFSe, as IdentificacaoRps and RpsSubstituido, and the two are independent copies.
// Numero and Serie are text, so a number such as "0012" keeps its leading zeros.
struct TIdentificacaoRps {
  std::string Numero;
  std::string Serie;
  TnfseTipoRPS Tipo = TnfseTipoRPS::trRPS;
};

// Nothing here derives one amount from another: BaseCalculo, ValorIss and ValorLiquidoNfse hold
// whatever is stored. OutrasRetencoes and valorOutrasRetencoes differ only in case and are
// separate fields, so setting one leaves the other unchanged.
struct TValores {
  Currency ValorServicos;
  Currency ValorDeducoes;
  Currency ValorPis;
  Currency ValorCofins;
  Currency ValorInss;
  Currency ValorIr;
  Currency ValorCsll;
  // Starts at stNormal, while TIdentificacaoIntermediarioServico::IssRetido starts at stRetencao.
  TnfseSituacaoTributaria IssRetido = TnfseSituacaoTributaria::stNormal;
  Currency ValorIss;
  Currency OutrasRetencoes;
  Currency BaseCalculo;
  Currency Aliquota;
  Currency AliquotaSN;
  Currency AliquotaPis;
  Currency AliquotaCofins;
  Currency AliquotaInss;
  Currency AliquotaIr;
  Currency AliquotaCsll;
  Currency OutrosDescontos;
  Currency ValorLiquidoNfse;
  Currency ValorIssRetido;
  Currency DescontoCondicionado;
  Currency DescontoIncondicionado;
  std::string JustificativaDeducao;
  Currency valorOutrasRetencoes;
  std::string DescricaoOutrasRetencoes;
  Currency ValorRepasse;
  Currency ValorDespesasNaoTributaveis;
  Currency ValorTotalRecebido;
};

// One service line. ValorTotal is not computed from Quantidade and ValorUnitario: for 3 units at
// 10.50, 31.50 has to be stored explicitly.
class TItemServicoCollectionItem : public TColecaoItem {
 public:
  std::string Codigo;
  std::string Descricao;
  Currency Quantidade;
  Currency ValorUnitario;
  Currency ValorTotal;
  Currency ValorServicos;
  Currency ValorDeducoes;
  Currency ValorIss;
  Currency Aliquota;
  Currency BaseCalculo;
  Currency DescontoCondicionado;
  Currency DescontoIncondicionado;
  std::string Discriminacao;
  TnfseSimNao Tributavel = TnfseSimNao::snSim;
  Currency ValorPis;
  Currency ValorCofins;
  Currency ValorInss;
  Currency ValorIr;
  Currency ValorCsll;
  Currency QuantidadeDiaria;
  Currency ValorTaxaTurismo;
  std::string CodServ;
  std::string CodLCServ;
  // Unidade is free text starting at "UN", and TipoUnidade is an enumerator starting at tuHora;
  // neither follows the other.
  std::string Unidade = "UN";
  Currency AlicotaISSST;
  Currency ValorISSST;
  Currency vDed;
  Currency vBCINSS;
  Currency pRetINSS;
  Currency vRed;
  Currency vBCRetIR;
  Currency pRetIR;
  Currency vBCCOFINS;
  Currency pRetCOFINS;
  Currency vBCCSLL;
  Currency pRetCSLL;
  Currency vBCPISPASEP;
  Currency pRetPISPASEP;
  TUnidade TipoUnidade = TUnidade::tuHora;
};
using TItemServicoCollection = TColecao<TItemServicoCollectionItem>;

// Both the percentage and the amount to deduct are stored, and neither is derived from the other
// or from ValorTotalReferencia. The kind fields start at dpNenhum and tdNenhum.
class TDeducaoCollectionItem : public TColecaoItem {
 public:
  TnfseDeducaoPor DeducaoPor = TnfseDeducaoPor::dpNenhum;
  TnfseTipoDeducao TipoDeducao = TnfseTipoDeducao::tdNenhum;
  std::string CpfCnpjReferencia;
  std::string NumeroNFReferencia;
  Currency ValorTotalReferencia;
  Currency PercentualDeduzir;
  Currency ValorDeduzir;
};
using TDeducaoCollection = TColecao<TDeducaoCollectionItem>;

// Mixes code types: CodigoMunicipio is text, but MunicipioIncidencia and CodigoPais are int32_t
// starting at 0. One code kept in both forms needs a conversion, for example "1234567" and
// 1234567.
struct TDadosServico {
  TValores Valores;
  std::string ItemListaServico;
  std::string CodigoCnae;
  std::string CodigoTributacaoMunicipio;
  std::string Discriminacao;
  std::string CodigoMunicipio;
  int32_t CodigoPais = 0;
  TnfseExigibilidadeISS ExigibilidadeISS = TnfseExigibilidadeISS::exiExigivel;
  int32_t MunicipioIncidencia = 0;
  std::string NumeroProcesso;
  std::string xItemListaServico;  // 8-bit text
  TItemServicoCollection ItemServico;
  TnfseResponsavelRetencao ResponsavelRetencao = TnfseResponsavelRetencao::ptTomador;
  std::string Descricao;
  TDeducaoCollection Deducao;
  TOperacao Operacao = TOperacao::toSemDeducao;
  TTributacao Tributacao = TTributacao::ttIsentaISS;
  std::string UFPrestacao;
  Currency ValorCargaTributaria;
  Currency PercentualCargaTributaria;
  std::string FonteCargaTributaria;
};

// A note carries two independent copies of this record, TNFSe::Prestador and
// TNFSe::PrestadorServico.IdentificacaoPrestador, and filling one does not fill the other. Besides
// identity, it holds Senha, FraseSecreta, ChaveAcesso and Usuario as plain members.
struct TIdentificacaoPrestador {
  std::string Cnpj;
  std::string InscricaoMunicipal;
  std::string Senha;
  std::string FraseSecreta;
  int32_t cUF = 0;
  std::string InscricaoEstadual;
  std::string ChaveAcesso;
  int32_t Usuario = 0;
  std::string CNPJ_Prefeitura;
  Currency ValorReceitaBruta;
  TDateTime DataInicioAtividade;
};

struct TEndereco {
  // Starts false and must be set on its own, since nothing here ties it to the other fields.
  bool EnderecoInformado = false;
  std::string TipoLogradouro;
  std::string Endereco;
  std::string Numero;
  std::string Complemento;
  std::string TipoBairro;
  std::string Bairro;
  std::string CodigoMunicipio;
  std::string UF;
  std::string CEP;
  std::string xMunicipio;
  int32_t CodigoPais = 0;
  std::string xPais;
};

struct TContato {
  std::string Telefone;
  std::string Email;
  std::string DDD;
  std::string TipoTelefone;
};

struct TDadosPrestador {
  TIdentificacaoPrestador IdentificacaoPrestador;
  std::string RazaoSocial;
  std::string NomeFantasia;
  TEndereco Endereco;
  TContato Contato;
};

struct TIdentificacaoTomador {
  std::string CpfCnpj;
  std::string InscricaoMunicipal;
  std::string InscricaoEstadual;
  std::string DocTomadorEstrangeiro;
};

struct TDadosTomador {
  TIdentificacaoTomador IdentificacaoTomador;
  std::string RazaoSocial;
  TEndereco Endereco;
  TContato Contato;
  // Both start at snSim; snNao has to be set explicitly.
  TnfseSimNao AtualizaTomador = TnfseSimNao::snSim;
  TnfseSimNao TomadorExterior = TnfseSimNao::snSim;
};

struct TIdentificacaoIntermediarioServico {
  std::string RazaoSocial;
  std::string CpfCnpj;
  std::string InscricaoMunicipal;
  TnfseSituacaoTributaria IssRetido = TnfseSituacaoTributaria::stRetencao;
  std::string EMail;
};

struct TIdentificacaoOrgaoGerador {
  std::string CodigoMunicipio;
  std::string Uf;
};

struct TDadosConstrucaoCivil {
  std::string CodigoObra;
  std::string Art;
  std::string LogradouroObra;
  std::string ComplementoObra;
  std::string NumeroObra;
  std::string BairroObra;
  std::string CEPObra;
  std::string CodigoMunicipioObra;
  std::string UFObra;
  int32_t CodigoPaisObra = 0;
  std::string xPaisObra;
  std::string nCei;
  std::string nProj;
  std::string nMatri;
  std::string nNumeroEncapsulamento;
};

class TParcelasCollectionItem : public TColecaoItem {
 public:
  TnfseCondicaoPagamento Condicao = TnfseCondicaoPagamento::cpAVista;
  int32_t Parcela = 0;
  TDateTime DataVencimento;
  Currency Valor;
};
using TParcelasCollection = TColecao<TParcelasCollectionItem>;

// QtdParcela is a plain count and is not kept equal to the number of items in Parcelas: adding
// three installments leaves it at 0 until it is set.
struct TCondicaoPagamento {
  TnfseCondicaoPagamento Condicao = TnfseCondicaoPagamento::cpAVista;
  int32_t QtdParcela = 0;
  TParcelasCollection Parcelas;
};

class TemailCollectionItem : public TColecaoItem {
 public:
  std::string emailCC;
};
using TemailCollection = TColecao<TemailCollectionItem>;

struct TDadosTransportadora {
  std::string xNomeTrans;
  std::string xCpfCnpjTrans;
  std::string xInscEstTrans;
  std::string xPlacaTrans;
  std::string xEndTrans;
  int32_t cMunTrans = 0;
  std::string xMunTrans;
  std::string xUFTrans;
  int32_t cPaisTrans = 0;
  std::string xPaisTrans;
  TnfseFrete vTipoFreteTrans = TnfseFrete::tfPrestador;
};

class TDespesaCollectionItem : public TColecaoItem {
 public:
  std::string nItemDesp;
  std::string xDesp;
  TDateTime dDesp;
  Currency vDesp;
};
using TDespesaCollection = TColecao<TDespesaCollectionItem>;

class TAssinaComChaveParamsCollectionItem : public TColecaoItem {
 public:
  std::string Param;
  std::string Conteudo;
};
using TAssinaComChaveParamsCollection = TColecao<TAssinaComChaveParamsCollectionItem>;

// Holds the same-named amounts as Servico.Valores (BaseCalculo, Aliquota, ValorIss,
// ValorLiquidoNfse) as a separate copy; neither is copied into the other here.
struct TValoresNfse {
  Currency BaseCalculo;
  Currency Aliquota;
  Currency ValorIss;
  Currency ValorLiquidoNfse;
};

struct TIdentificacaoNfse {
  std::string Numero;
  std::string Cnpj;
  std::string InscricaoMunicipal;
  std::string CodigoMunicipio;
};

struct TPedidoCancelamento {
  TInfID InfID;
  TIdentificacaoNfse IdentificacaoNfse;
  std::string CodigoCancelamento;
};

// Nests the request, so a cancelled note's number sits at
// NfseCancelamento.Pedido.IdentificacaoNfse.Numero. The confirmation and the request each carry
// their own InfID.
struct TConfirmacaoCancelamento {
  TInfID InfID;
  TPedidoCancelamento Pedido;
  TDateTime DataHora;
};

// Not a member of TNFSe, which keeps its own NfseSubstituida and NfseSubstituidora strings.
struct TSubstituicaoNfse {
  TInfID InfID;
  std::string NfseSubstituidora;
};

// One RPS or invoice. It owns every part and cannot be copied: a note keeps
// exactly one, and writers and readers work on it in place.
class TNFSe {
 public:
  TNFSe() = default;
  // Declaring the copy operations suppresses the implicit move ones, so a TNFSe cannot be moved
  // either. It stays where it was created and is handed around by reference or pointer.
  TNFSe(const TNFSe&) = delete;
  TNFSe& operator=(const TNFSe&) = delete;

  std::string NomeArq;
  TInfID InfID;
  TIdentificacaoRps IdentificacaoRps;
  TDateTime DataEmissao;
  TDateTime DataEmissaoRps;
  TnfseNaturezaOperacao NaturezaOperacao = TnfseNaturezaOperacao::no1;
  TnfseRegimeEspecialTributacao RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retNenhum;
  TnfseSimNao OptanteSimplesNacional = TnfseSimNao::snNao;
  TDateTime DataOptanteSimplesNacional;
  TnfseLogradouroLocalPrestacaoServico LogradouLocalPrestacaoServico =
      TnfseLogradouroLocalPrestacaoServico::llpTomador;
  TnfseSimNao IncentivadorCultural = TnfseSimNao::snNao;
  TnfseSimNao Producao = TnfseSimNao::snSim;
  TnfseStatusRPS Status = TnfseStatusRPS::srNormal;
  TIdentificacaoRps RpsSubstituido;
  std::string SeriePrestacao;
  TDadosServico Servico;
  TIdentificacaoPrestador Prestador;
  TDadosTomador Tomador;
  TIdentificacaoIntermediarioServico IntermediarioServico;
  TDadosConstrucaoCivil ConstrucaoCivil;
  TnfseSimNao DeducaoMateriais = TnfseSimNao::snSim;
  TCondicaoPagamento CondicaoPagamento;
  // Separate from IdentificacaoRps.Numero; the two are not kept in step.
  std::string Numero;
  std::string CodigoVerificacao;
  std::string Competencia;
  std::string NfseSubstituida;
  std::string OutrasInformacoes;
  std::string InformacoesComplementares;
  Currency ValorCredito;
  TDadosPrestador PrestadorServico;
  TIdentificacaoOrgaoGerador OrgaoGerador;
  TValoresNfse ValoresNfse;
  std::string Autenticador;
  std::string Link;
  std::string NumeroLote;
  std::string Protocolo;
  TDateTime dhRecebimento;
  std::string Situacao;
  std::string XML;  // the note's XML as UTF-8 text, so no character is lost
  TConfirmacaoCancelamento NfseCancelamento;
  std::string NfseSubstituidora;
  std::string MotivoCancelamento;
  std::string ChaveNFSe;
  TnfseTEmissao TipoEmissao = TnfseTEmissao::teNormalNFSe;
  TnfseTEmpreitadaGlobal EmpreitadaGlobal = TnfseTEmpreitadaGlobal::EgOutros;
  // Text rather than a number, starting at "55".
  std::string ModeloNFSe = "55";
  // Not derived from Situacao, MotivoCancelamento or NfseCancelamento; it stays snNao until set.
  TnfseSimNao Cancelada = TnfseSimNao::snNao;
  TnfseCanhoto Canhoto = TnfseCanhoto::tcNenhum;
  TDadosTransportadora Transportadora;
  TDespesaCollection Despesa;
  std::string TipoRecolhimento;
  TemailCollection email;
  TnfseTTributacaoRPS TipoTributacaoRPS = TnfseTTributacaoRPS::ttTribnoMun;
  TAssinaComChaveParamsCollection AssinaComChaveParams;
  std::string Assinatura;
  TnfseRegRec RegRec = TnfseRegRec::regNenhum;
  TnfseFrmRec FrmRec = TnfseFrmRec::frmNenhum;
};

// Records of the answers; the answer readers create and own them.

struct TMsgRetornoIdentificacaoRps {
  // Same fields as TIdentificacaoRps but a distinct type, so moving a returned identification into
  // a note means copying Numero, Serie and Tipo one by one.
  std::string Numero;
  std::string Serie;
  TnfseTipoRPS Tipo = TnfseTipoRPS::trRPS;
};

struct TInformacoesLote {
  std::string NumeroLote;
  std::string InscricaoPrestador;
  std::string CPFCNPJRemetente;
  TDateTime DataEnvioLote;
  // Both counts start at 0, so a record whose reader sets nothing holds 0 for each.
  int32_t QtdNotasProcessadas = 0;
  int32_t TempoProcessamento = 0;
  Currency ValorTotalServico;
};

struct TChaveNFeRPS {
  std::string InscricaoPrestador;
  std::string Numero;
  std::string CodigoVerificacao;
  std::string Link;
  std::string SerieRPS;
  std::string NumeroRPS;
};

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_NFSE_H_
