#ifndef VORN_NFSE_SERVICES_PNFS_NFSE_G_H_
#define VORN_NFSE_SERVICES_PNFS_NFSE_G_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/pcn_conversao.h"
#include "framework/pcn_gerador.h"
#include "framework/pcn_valor.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_enumerados.h"
#include "platform/base/currency.h"
#include "platform/base/datetime.h"

namespace vorn {

// Writes the data message of one web-service request: the XML fragment that
// the operation puts between its request group tags. An operation creates
// one generator per request, sets the provider, issuer and request data,
// calls one body method and takes the text. Each body is the ABRASF one
// unless the provider has a variant; an empty body means the provider lacks
// the service. Bodies are fragments (several may have more than one
// top-level element) whose prefixes are declared by the group tags around
// them; nothing here parses XML, pre-built XML such as Notas goes in raw.
//
// Alerts never stop a body: they collect in Gerador and PossuiAlertas tells
// whether the last body raised any.
class TNFSeG {
 public:
  TNFSeG() = default;
  TNFSeG(const TNFSeG&) = delete;
  TNFSeG& operator=(const TNFSeG&) = delete;

  TGerador Gerador;

  // Provider and issuer data, copied from the configuration.
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;
  TVersaoNFSe VersaoNFSe = TVersaoNFSe::ve100;
  // Name prefixes (with their ":") of the outer groups and inner elements.
  std::string Prefixo3;
  std::string Prefixo4;
  // Namespace declarations of the data message, starting with a blank.
  std::string NameSpaceDad;
  std::string VersaoXML;
  int CodMunicipio = 0;
  // Name of the provider's identifier attribute; empty means none.
  std::string Identificador;
  // Data version; empty means no version attribute.
  std::string VersaoDados;
  std::string IdCanc;
  std::string IM;
  std::string RazaoSocial;
  std::string UserWeb;
  std::string SenhaWeb;
  std::string FraseSecreta;
  std::string ChaveAcessoPrefeitura;

  // Request data, set by the operation.
  std::string NumeroLote;
  int QtdeNotas = 0;
  // The RPS XML of the lot, concatenated.
  std::string Notas;
  std::string Protocolo;
  std::string NumeroRps;
  std::string SerieRps;
  std::string TipoRps;
  TDateTime DataInicial;
  TDateTime DataFinal;
  std::string NumeroNFSe;
  std::string SerieNFSe;
  int Pagina = 0;
  std::string IMTomador;
  std::string IMInter;
  std::string NomeInter;
  std::string CodigoCanc;
  std::string MotivoCanc;
  bool Transacao = false;
  Currency ValorTotalServicos;
  Currency ValorTotalDeducoes;
  Currency ValorNota;
  Currency ValorIss;
  Currency ValorIssRetido;
  Currency ValorTotalTributos;
  Currency AliquotaSN;
  int QtdTributos = 0;
  TDateTime DataOptanteSimples;
  TnfseSimNao OptanteSimples = TnfseSimNao::snNao;
  TnfseExigibilidadeISS ExigibilidadeISS = TnfseExigibilidadeISS::exiExigivel;
  TnfseRegimeEspecialTributacao RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retNenhum;
  std::string CodVerificacaoRPS;
  std::string AssinaturaCan;
  std::string HashIdent;

  // Documents keep their digits only.
  void SetCNPJ(std::string_view valor);
  void SetCNPJPrefeitura(std::string_view valor);
  void SetCNPJTomador(std::string_view valor);
  void SetCNPJInter(std::string_view valor);
  const std::string& CNPJ() const { return cnpj_; }
  const std::string& CNPJPrefeitura() const { return cnpj_prefeitura_; }
  const std::string& CNPJTomador() const { return cnpj_tomador_; }
  const std::string& CNPJInter() const { return cnpj_inter_; }

  // Results of the last body.
  const std::string& IdLote() const { return id_lote_; }
  bool PossuiAlertas() const { return possui_alertas_; }

  // Attribute texts of the last body, each empty or starting with a blank.
  const std::string& FaVersao() const { return fa_versao_; }
  const std::string& FaIdentificador() const { return fa_identificador_; }
  const std::string& FaIdentificadorCanc() const { return fa_identificador_canc_; }
  const std::string& FaNameSpace() const { return fa_namespace_; }

  // Recomputes the attribute texts and IdLote. Empties Prefixo3 for good for
  // the providers whose requests carry no outer prefix.
  void PrepararAtributos();

  // The issuer's or another party's document: a bare Cnpj, or with ComGrupo
  // a CpfCnpj group holding Cnpj (more than 11 characters) or Cpf.
  void GerarCpfCnpj(const std::string& CpfCnpj, bool ComGrupo);

  // The Equiplano entity id of an IBGE municipality code; empty outside the
  // provider's municipalities.
  static std::string IdEntidadeEquiplano(int CodigoMunicipio);

  // Lot bodies: send lot (also test send and lot generation) and the
  // synchronous send.
  std::string Gera_DadosMsgEnviarLote();
  std::string Gera_DadosMsgEnviarSincrono();

  // Query bodies: lot situation, lot, invoice by RPS, and invoice by number,
  // period, taker and intermediary.
  std::string Gera_DadosMsgConsSitLote();
  std::string Gera_DadosMsgConsLote();
  std::string Gera_DadosMsgConsNFSeRPS();
  // Governa asks for the issuer's registration, its access key and the
  // invoice's verification code here: a caller passes them in IMTomador,
  // SerieNFSe and NomeInter.
  std::string Gera_DadosMsgConsNFSe();

  // Cancellation, substitution (the cancellation body beside the new RPS),
  // direct generation, and the opening and closing of a session.
  std::string Gera_DadosMsgCancelarNFSe();
  std::string Gera_DadosMsgSubstituirNFSe();
  std::string Gera_DadosMsgGerarNFSe();
  std::string Gera_DadosMsgAbrirSessao();
  std::string Gera_DadosMsgFecharSessao();

 private:
  // One row of a provider -> body variant table.
  struct LinhaCorpo {
    ConjuntoProvedores provedores;
    void (TNFSeG::*escrever)();
  };

  // The frame around the variant of `variantes` that holds the provider,
  // else `padrao`; then `depois`, when given, on the body written.
  template <size_t N>
  std::string CorpoPorProvedor(const ConjuntoProvedores& sem_servico,
                               const LinhaCorpo (&variantes)[N], void (TNFSeG::*padrao)(),
                               void (TNFSeG::*depois)() = nullptr) {
    const LinhaCorpo demais{{}, padrao};
    return Corpo(sem_servico, [&] {
      (this->*LinhaDoProvedor(variantes, Provedor, demais).escrever)();
      if (depois != nullptr) (this->*depois)();
    });
  }

  // The frame of every body: attributes, empty output and prefix, the
  // provider's body, alerts, and an empty result for the providers in
  // `sem_servico`.
  template <class Escrever>
  std::string Corpo(const ConjuntoProvedores& sem_servico, Escrever escrever) {
    PrepararAtributos();
    Gerador.ArquivoFormatoXML.clear();
    Gerador.Prefixo.clear();
    escrever();
    std::string resultado = Gerador.ArquivoFormatoXML;
    possui_alertas_ = !Gerador.ListaDeAlertas.Empty();
    if (sem_servico.Contem(Provedor)) resultado.clear();
    return resultado;
  }

  static const char* TextoLogico(bool valor) { return valor ? "true" : "false"; }

  // One element through the writer's current prefix.
  void Campo(TpcnTipoCampo tipo, const std::string& tag, int min, int max, int ocorrencias,
             const TValorCampo& valor);
  // A required text element.
  void Texto(const std::string& tag, int min, int max, const std::string& valor);
  // A required text element holding a password or key, which its alerts
  // never show.
  void Segredo(const std::string& tag, int min, int max, const std::string& valor);
  // A complete element appended as raw text, its value entity-escaped so that
  // no value can change the request's structure.
  void ElementoBruto(const std::string& tag, const std::string& valor);
  void Bruto(const std::string& texto) { Gerador.wTexto(texto); }
  void Abrir(const std::string& tag) { Gerador.wGrupoNFSe(tag); }
  void Fechar(const std::string& tag) { Gerador.wGrupoNFSe("/" + tag); }
  void UsarPrefixo(const std::string& prefixo) { Gerador.Prefixo = prefixo; }

  // The issuer document, grouped outside ve100 or for the providers given.
  void DocumentoEmissor(const ConjuntoProvedores& agrupados);
  // InscricaoMunicipal of the issuer; Betha leaves out an empty one.
  void InscricaoMunicipalEmissor();
  // The raw "<Prefixo4ListaRps>Notas</Prefixo4ListaRps>".
  void ListaRpsBruta();
  // The SIAFI code of CodMunicipio.
  std::string CodigoSiafi() const;
  // The SP layout's Cabecalho opening and remitter document.
  void AbrirCabecalhoSP();
  // The Sigep credentials group.
  void CredenciaisSigep();
  // Governa's registration, file version and access key.
  void CabecalhoGoverna();
  // AssessorPublico's request: the operation code and its XML as text.
  void ExecuteAssessorPublico(const std::string& operacao, const std::string& webxml);

  void LoteAbrasf();
  void LoteAgili();
  void LoteCONAM();
  void LoteEquiplano();
  void LoteEL();
  void LoteInfisc();
  void LoteIssDSF();
  void LoteNFSeBrasil();
  void LoteGoverna();
  void LoteSP();
  void SomenteNotas();
  void LotePrestador();
  void LoteISSJoinville();
  void LoteAssessorPublico();

  void Nada() {}
  // The protocol alone, as raw text.
  void SomenteProtocolo() { Bruto(Protocolo); }
  // The ABRASF Prestador group with the issuer's document and registration,
  // and where asked Tecnos' company name and ISSDigital's password and
  // phrase.
  void PrestadorAbrasf(const std::string& atributos, const ConjuntoProvedores& agrupados,
                       bool razao_social_tecnos, bool senha_issdigital);
  // Protocolo with the namespace attribute.
  void ProtocoloAbrasf();
  void PrestadorEquiplano();
  // TokenEnvio (CTA), CodCidade and CPFCNPJRemetente of the IssDSF header.
  void CabecalhoIssDSF();
  // CONAM's Login group of raw user and password elements.
  void LoginCONAM();
  // CONAM's query: the raw protocol and login inside `grupo`.
  void ConsultaCONAM(const std::string& grupo);
  void ConsultaLoteAssessorPublico();
  // The SP layout's Detalhe opening and its key group.
  void AbrirDetalheSP(const std::string& chave);
  // WebFisco's user, password, municipality, issuer, invoice and type.
  void ParametrosWebFisco();
  // One WebFisco parameter: trimmed text with its SOAP type.
  void ParametroWebFisco(const std::string& tag, int max, const std::string& valor,
                         bool segredo = false);

  void SitLoteAbrasf();
  void SitLotePublica();
  void SitLoteCONAM();
  void SitLoteEquiplano();
  void SitLoteEL();
  void SitLoteInfisc();
  void SitLoteSP();

  void ConsLoteAbrasf();
  void ConsLoteAgili();
  void ConsLoteCONAM();
  void ConsLoteIssDSF();
  void ConsLoteSP();
  void ConsLoteSMARAPD();
  void ConsLoteIPM();

  void ConsRpsAbrasf();
  void ConsRpsAgili();
  void ConsRpsEquiplano();
  void ConsRpsEL();
  void ConsRpsIssDSF();
  void ConsRpsGoverna();
  void ConsRpsSP();
  void ConsRpsGiap();

  void ConsNFSeAbrasf();
  void ConsNFSeAgili();
  void ConsNFSeEL();
  void ConsNFSeIssDSF();
  void ConsNFSeInfisc();
  void ConsNFSeGoverna();
  void ConsNFSeSP();

  // The cancellation's wrapping, raw text around the content.
  void EnvolverCancelamento();
  void CancAbrasf();
  void CancAgili();
  void CancCONAM();
  void CancEgoverneISS();
  void CancEquiplano();
  void CancEL();
  void CancGINFES();
  void CancGoverna();
  void CancInfisc();
  void CancIssDSF();
  void CancIssCuritiba();
  void CancNFSeBrasil();
  void CancSP();
  void CancSMARAPD();
  void CancGiap();
  void CancAssessorPublico();
  void CancWebFisco();

  void GerarAgili();
  void GerarLote();
  void GerarSP();
  void GerarSigep();

  void AbrirSessaoEL();
  void FecharSessaoEL();

  std::string cnpj_;
  std::string cnpj_prefeitura_;
  std::string cnpj_tomador_;
  std::string cnpj_inter_;
  std::string id_lote_;
  bool possui_alertas_ = false;
  std::string fa_versao_;
  std::string fa_identificador_;
  std::string fa_identificador_canc_;
  std::string fa_namespace_;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_PNFS_NFSE_G_H_
