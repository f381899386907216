// The lot bodies: send lot, test send, lot generation and synchronous send.

#include <string>

#include "framework/pcn_supressao_decimais.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/pnfs_nfse_g_provedores.h"
#include "platform/base/date_format.h"

namespace vorn {
namespace {

using enum TnfseProvedor;
using enum TpcnTipoCampo;
using namespace provedores_g;

// Order of the attribute texts on the ABRASF LoteRps.
enum class OrdemAtributos { kIdentificadorVersaoNameSpace, kVersaoIdentificador };

// One row of the attribute-order table; LinhaDoProvedor picks a row for the provider.
struct LinhaOrdem {
  ConjuntoProvedores provedores;
  OrdemAtributos ordem;
};

// Only Coplan and SIAPNet put the version first, and they get no namespace attribute.
constexpr LinhaOrdem kOrdensAtributosLote[] = {
    {kVersaoAntesDoIdentificador, OrdemAtributos::kVersaoIdentificador},
};
// This row has an empty set and is passed as the fallback for every provider outside the table.
constexpr LinhaOrdem kOrdemDemais{{}, OrdemAtributos::kIdentificadorVersaoNameSpace};

// CONAM's taxation code for an issuer outside the Simples Nacional; 0 writes
// none.
int TipoTributacaoCONAM(TnfseExigibilidadeISS exigibilidade) {
  // For example, exiIsencao gives 2 and exiExportacao gives 5. Code 4 never comes from here;
  // LoteCONAM writes it for Simples Nacional issuers.
  switch (exigibilidade) {
    case TnfseExigibilidadeISS::exiExigivel:
      return 1;
    case TnfseExigibilidadeISS::exiNaoIncidencia:
    case TnfseExigibilidadeISS::exiIsencao:
    case TnfseExigibilidadeISS::exiImunidade:
      return 2;
    case TnfseExigibilidadeISS::exiSuspensaDecisaoJudicial:
    case TnfseExigibilidadeISS::exiSuspensaProcessoAdministrativo:
      return 3;
    case TnfseExigibilidadeISS::exiExportacao:
      return 5;
    case TnfseExigibilidadeISS::exiISSFixo:
      return 0;
  }
  // Reached only for a value outside the listed enumerators, which then writes no code.
  return 0;
}

}  // namespace

std::string TNFSeG::Gera_DadosMsgEnviarLote() {
  // SMARAPD, IPM and Giap send the notes alone, and AssessorPublico wraps them in its Execute call
  // with operation "1".
  static constexpr LinhaCorpo kVariantes[] = {
      {kAgili, &TNFSeG::LoteAgili},
      {{proCONAM}, &TNFSeG::LoteCONAM},
      {{proEquiplano}, &TNFSeG::LoteEquiplano},
      {{proEL}, &TNFSeG::LoteEL},
      {kInfisc, &TNFSeG::LoteInfisc},
      {kIssDSFCTA, &TNFSeG::LoteIssDSF},
      {{proNFSeBrasil}, &TNFSeG::LoteNFSeBrasil},
      {{proGoverna}, &TNFSeG::LoteGoverna},
      {kSPNotaBlu, &TNFSeG::LoteSP},
      {kLoteSomenteNotas, &TNFSeG::SomenteNotas},
      {kLoteComPrestador, &TNFSeG::LotePrestador},
      {{proISSJoinville}, &TNFSeG::LoteISSJoinville},
      {{proAssessorPublico}, &TNFSeG::LoteAssessorPublico},
  };
  return CorpoPorProvedor(kSemLote, kVariantes, &TNFSeG::LoteAbrasf);
}

std::string TNFSeG::Gera_DadosMsgEnviarSincrono() {
  // The lot is built even for providers in kSemLoteSincrono, so possui_alertas_ reflects the lot's
  // alerts. Its text is then discarded and an empty string is returned.
  std::string resultado = Gera_DadosMsgEnviarLote();
  possui_alertas_ = !Gerador.ListaDeAlertas.Empty();
  if (kSemLoteSincrono.Contem(Provedor)) resultado.clear();
  return resultado;
}

void TNFSeG::LoteAbrasf() {
  // Sigep's credentials are written before the LoteRps group opens.
  if (Provedor == proSigep) CredenciaisSigep();
  UsarPrefixo(Prefixo3);
  // For example, Coplan gets LoteRps with the version then the identifier and no namespace. Every
  // other provider gets the identifier, version and namespace.
  switch (LinhaDoProvedor(kOrdensAtributosLote, Provedor, kOrdemDemais).ordem) {
    case OrdemAtributos::kVersaoIdentificador:
      Abrir("LoteRps" + FaVersao() + FaIdentificador());
      break;
    case OrdemAtributos::kIdentificadorVersaoNameSpace:
      Abrir("LoteRps" + FaIdentificador() + FaVersao() + FaNameSpace());
      break;
  }
  UsarPrefixo(Prefixo4);
  Texto("NumeroLote", 1, 15, NumeroLote);
  DocumentoEmissor(kDocumentoAgrupado);
  InscricaoMunicipalEmissor();
  // At most 2 digits, so up to 99 RPS per lot.
  Campo(tcInt, "QuantidadeRps", 1, 2, 1, int64_t{QtdeNotas});
  ListaRpsBruta();
  UsarPrefixo(Prefixo3);
  Fechar("LoteRps");
}

void TNFSeG::LoteAgili() {
  const bool v100 = VersaoNFSe == TVersaoNFSe::ve100;
  if (v100) Texto("UnidadeGestora", 14, 14, CNPJPrefeitura());
  UsarPrefixo(Prefixo3);
  Abrir("LoteRps");
  UsarPrefixo(Prefixo4);
  Texto("NumeroLote", 1, 15, NumeroLote);
  // In ve100 the document is nested with ChaveDigital inside IdentificacaoPrestador. In other
  // versions it sits directly under LoteRps.
  if (v100) {
    Abrir("IdentificacaoPrestador");
    Segredo("ChaveDigital", 1, 32, ChaveAcessoPrefeitura);
  }
  GerarCpfCnpj(CNPJ(), true);
  Texto("InscricaoMunicipal", 1, 15, IM);
  if (v100) Fechar("IdentificacaoPrestador");
  Campo(tcInt, "QuantidadeRps", 1, 2, 1, int64_t{QtdeNotas});
  ListaRpsBruta();
  UsarPrefixo(Prefixo3);
  Fechar("LoteRps");
  if (v100) Texto("Versao", 4, 4, "1.00");
}

void TNFSeG::LoteCONAM() {
  // Switches the decimal separator to a comma for this generator. It is not restored within this
  // body.
  Gerador.Opcoes.DecimalChar = ',';
  UsarPrefixo("");
  Abrir("Sdt_processarpsin xmlns=\"NFe\"");
  LoginCONAM();

  Abrir("SDTRPS");
  // For example, day 5 of month 3 gives Mes "03" and DTIni "05/03/" followed by the four-digit
  // year.
  Campo(tcStr, "Ano", 1, 4, 0, FormatDateTime("yyyy", DataInicial));
  Campo(tcStr, "Mes", 1, 2, 0, FormatDateTime("mm", DataInicial));
  Campo(tcStr, "CPFCNPJ", 1, 14, 0, CNPJ());
  Campo(tcStr, "DTIni", 1, 10, 0, FormatDateTime("dd/mm/yyyy", DataInicial));
  Campo(tcStr, "DTFin", 1, 10, 0, FormatDateTime("dd/mm/yyyy", DataFinal));
  // Simples Nacional issuers get TipoTrib 4 plus the adhesion date and rate. Others get
  // TipoTributacaoCONAM's code, and no TipoTrib when that code is 0.
  if (OptanteSimples == TnfseSimNao::snSim) {
    Campo(tcInt, "TipoTrib", 1, 1, 0, int64_t{4});
    Campo(tcStr, "DtAdeSN", 1, 10, 0, FormatDateTime("dd/mm/yyyy", DataOptanteSimples));
    Campo(tcDe2, "AlqIssSN_IP", 1, 6, 0, AliquotaSN);
  } else if (const int tipo = TipoTributacaoCONAM(ExigibilidadeISS); tipo != 0) {
    Campo(tcInt, "TipoTrib", 1, 1, 0, int64_t{tipo});
  }
  Campo(tcStr, "Versao", 1, 4, 0, std::string("2.00"));
  Abrir("Reg20");
  Bruto(Notas);
  Fechar("Reg20");

  // The counts are decimal text from std::to_string, and the amounts are two-decimal fields using
  // the comma set above.
  Abrir("Reg90");
  Texto("QtdRegNormal", 1, 5, std::to_string(QtdeNotas));
  Campo(tcDe2, "ValorNFS", 1, 16, 1, ValorTotalServicos);
  Campo(tcDe2, "ValorISS", 1, 16, 1, ValorIss);
  Campo(tcDe2, "ValorDed", 1, 16, 1, ValorTotalDeducoes);
  Campo(tcDe2, "ValorIssRetTom", 1, 16, 1, ValorIssRetido);
  Campo(tcDe2, "ValorTributos", 1, 16, 1, ValorTotalTributos);
  Texto("QtdReg30", 1, 5, std::to_string(QtdTributos));
  Fechar("Reg90");
  Fechar("SDTRPS");
  Fechar("Sdt_processarpsin");
}

void TNFSeG::LoteEquiplano() {
  UsarPrefixo("");
  Abrir("lote");
  Texto("nrLote", 1, 15, NumeroLote);
  Campo(tcInt, "qtRps", 1, 14, 1, int64_t{QtdeNotas});
  Texto("nrVersaoXml", 1, 5, VersaoXML);
  Abrir("prestador");
  Texto("nrCnpj", 14, 14, CNPJ());
  Texto("nrInscricaoMunicipal", 1, 15, IM);
  // "1" means an opting issuer and "2" anything else.
  Texto("isOptanteSimplesNacional", 1, 14, OptanteSimples == TnfseSimNao::snSim ? "1" : "2");
  Texto("idEntidade", 1, 3, IdEntidadeEquiplano(CodMunicipio));
  Fechar("prestador");
  Bruto("<listaRps>" + Notas + "</listaRps>");
  Fechar("lote");
}

void TNFSeG::LoteEL() {
  UsarPrefixo("");
  Abrir("LoteRps" + FaNameSpace());
  Texto("Id", 13, 32, IdLote());
  Texto("NumeroLote", 1, 14, NumeroLote);
  Campo(tcInt, "QuantidadeRps", 1, 2, 1, int64_t{QtdeNotas});
  Abrir("IdentificacaoPrestador");
  Texto("CpfCnpj", 11, 14, CNPJ());
  // A 14-digit CNPJ gives "2", and any other length, such as an 11-digit CPF, gives "1".
  Texto("IndicacaoCpfCnpj", 1, 1, CNPJ().size() == 14 ? "2" : "1");
  Texto("InscricaoMunicipal", 1, 15, IM);
  Fechar("IdentificacaoPrestador");
  Bruto("<ListaRps>" + Notas + "</ListaRps>");
  Fechar("LoteRps");
}

void TNFSeG::LoteInfisc() {
  UsarPrefixo("");
  Abrir("envioLote versao=\"1.0\"");
  Texto("CNPJ", 1, 14, CNPJ());
  // dhTrans is the current time, so two generations of the same lot differ.
  Texto("dhTrans", 1, 19, FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()));
  Bruto(Notas);
  Fechar("envioLote");
}

void TNFSeG::LoteIssDSF() {
  UsarPrefixo("");
  Abrir("Cabecalho");
  if (Provedor == proCTA) Segredo("TokenEnvio", 32, 32, ChaveAcessoPrefeitura);
  Texto("CodCidade", 4, 4, CodigoSiafi());
  Texto("CPFCNPJRemetente", 11, 14, CNPJ());
  // RazaoSocialRemetente is capped at 14 characters here.
  Texto("RazaoSocialRemetente", 1, 14, RazaoSocial);
  Texto("transacao", 1, 14, TextoLogico(Transacao));
  Campo(tcDat, "dtInicio", 1, 10, 1, DataInicial);
  Campo(tcDat, "dtFim", 1, 10, 1, DataFinal);
  Campo(tcInt, "QtdRPS", 1, 14, 1, int64_t{QtdeNotas});
  Campo(tcDe2, "ValorTotalServicos", 1, 14, 1, ValorTotalServicos);
  Campo(tcDe2, "ValorTotalDeducoes", 1, 14, 1, ValorTotalDeducoes);
  Texto("Versao", 1, 5, VersaoXML);
  Texto("MetodoEnvio", 1, 2, "WS");
  Fechar("Cabecalho");
  Bruto("<Lote" + FaIdentificador() + ">" + Notas + "</Lote>");
}

void TNFSeG::LoteNFSeBrasil() {
  UsarPrefixo(Prefixo3);
  // CodMunicipio is written as decimal text, so 1234567 becomes codMunicipio="1234567".
  Abrir("LoteRps codMunicipio=\"" + std::to_string(CodMunicipio) + "\"" + FaVersao() +
        FaIdentificador());
  UsarPrefixo(Prefixo4);
  Texto("NumeroLote", 1, 15, NumeroLote);
  Texto("Cnpj", 14, 14, CNPJ());
  Texto("InscricaoMunicipal", 1, 15, IM);
  Campo(tcInt, "QuantidadeRps", 1, 2, 1, int64_t{QtdeNotas});
  ListaRpsBruta();
  UsarPrefixo(Prefixo3);
  Fechar("LoteRps");
}

void TNFSeG::CabecalhoGoverna() {
  Texto("CodCadBic", 1, 15, IM);
  Texto("VrsArq", 1, 1, CodMunicipio == kMunicipioGovernaVersao4 ? "4" : "1");
  // ChvAcs must be exactly 30 characters here, while ConsRpsGoverna accepts 1 to 30.
  Segredo("ChvAcs", 30, 30, ChaveAcessoPrefeitura);
}

// Governa swaps the roles of the two prefixes.
void TNFSeG::LoteGoverna() {
  UsarPrefixo(Prefixo4);
  Abrir("LoteRps");
  UsarPrefixo(Prefixo3);
  CabecalhoGoverna();
  Bruto(Notas);
  UsarPrefixo(Prefixo4);
  Fechar("LoteRps");
}

void TNFSeG::LoteSP() {
  // The guard lives for the whole body, so every amount below is written while it holds
  // Gerador.Opcoes.
  SupressaoDeDecimais supressao(Gerador.Opcoes);
  AbrirCabecalhoSP();
  Campo(tcStr, "transacao", 1, 5, 0, std::string(TextoLogico(Transacao)));
  Campo(tcDat, "dtInicio", 1, 10, 1, DataInicial);
  Campo(tcDat, "dtFim", 1, 10, 1, DataFinal);
  Campo(tcInt, "QtdRPS", 1, 14, 1, int64_t{QtdeNotas});
  Campo(tcDe2, "ValorTotalServicos", 1, 15, 1, ValorTotalServicos);
  Campo(tcDe2, "ValorTotalDeducoes", 1, 15, 1, ValorTotalDeducoes);
  Fechar("Cabecalho");
  Bruto(Notas);
}

// Used for SMARAPD, IPM and Giap, whose notes already form the whole body.
void TNFSeG::SomenteNotas() { Bruto(Notas); }

void TNFSeG::LotePrestador() {
  UsarPrefixo(Prefixo3);
  // Fixed attribute order, with the document and inscription grouped under Prestador.
  Abrir("LoteRps" + FaIdentificador() + FaVersao() + FaNameSpace());
  UsarPrefixo(Prefixo4);
  Texto("NumeroLote", 1, 15, NumeroLote);
  Abrir("Prestador");
  GerarCpfCnpj(CNPJ(), true);
  Texto("InscricaoMunicipal", 1, 15, IM);
  Fechar("Prestador");
  Campo(tcInt, "QuantidadeRps", 1, 2, 1, int64_t{QtdeNotas});
  ListaRpsBruta();
  UsarPrefixo(Prefixo3);
  Fechar("LoteRps");
}

void TNFSeG::LoteISSJoinville() {
  UsarPrefixo(Prefixo3);
  // The version comes before the identifier, and Prestador holds only the document.
  Abrir("LoteRps" + FaVersao() + FaIdentificador());
  UsarPrefixo(Prefixo4);
  Texto("NumeroLote", 1, 15, NumeroLote);
  Abrir("Prestador");
  GerarCpfCnpj(CNPJ(), true);
  Fechar("Prestador");
  Campo(tcInt, "QuantidadeRps", 1, 2, 1, int64_t{QtdeNotas});
  ListaRpsBruta();
  UsarPrefixo(Prefixo3);
  Fechar("LoteRps");
}

void TNFSeG::ExecuteAssessorPublico(const std::string& operacao, const std::string& webxml) {
  Abrir("Nfse.Execute xmlns=\"nfse\"");
  // The operation codes in use are "1" for sending the lot and "3" for the lot query.
  Texto("Operacao", 1, 1, operacao);
  Texto("Usuario", 1, 1, UserWeb);
  Segredo("Senha", 1, 1, SenhaWeb);
  Texto("Webxml", 1, 1, webxml);
  Fechar("Nfse.Execute");
}

void TNFSeG::LoteAssessorPublico() { ExecuteAssessorPublico("1", Notas); }

}  // namespace vorn
