// The query bodies: lot situation, lot, invoice by RPS and invoice by number,
// period and parties.

#include <string>

#include "framework/pcn_aux.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/pnfs_nfse_g_provedores.h"
#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {
namespace {

using enum TnfseProvedor;
using enum TpcnTipoCampo;
using namespace provedores_g;

// Agili's RPS type: "1" and any unknown code "-2", "2" "-4", "3" "-5", "0"
// nothing.
std::string TipoRpsAgili(const std::string& tipo) {
  // Only "2", "3" and "0" are remapped; "1", an empty code and any other value fall through here
  // to "-2".
  if (tipo == "2") return "-4";
  if (tipo == "3") return "-5";
  if (tipo == "0") return "";
  return "-2";
}

}  // namespace

std::string TNFSeG::Gera_DadosMsgConsSitLote() {
  // Each row pairs a provider set with the member that writes its body. NFSeBrasil sends only the
  // protocol here and in the lot query. AssessorPublico reuses its lot query as its situation
  // query. IssDSF maps to Nada here, although the lot query gives it ConsLoteIssDSF.
  static constexpr LinhaCorpo kVariantes[] = {
      {{proPublica}, &TNFSeG::SitLotePublica},
      {{proCONAM}, &TNFSeG::SitLoteCONAM},
      {{proEquiplano}, &TNFSeG::SitLoteEquiplano},
      {{proEL}, &TNFSeG::SitLoteEL},
      {kInfisc, &TNFSeG::SitLoteInfisc},
      {{proNFSeBrasil}, &TNFSeG::SomenteProtocolo},
      {kSPNotaBlu, &TNFSeG::SitLoteSP},
      {{proAssessorPublico}, &TNFSeG::ConsultaLoteAssessorPublico},
      {{proIssDSF}, &TNFSeG::Nada},
  };
  // kSemConsSitLote is passed apart from the table, and SitLoteAbrasf is the member given besides
  // the rows.
  return CorpoPorProvedor(kSemConsSitLote, kVariantes, &TNFSeG::SitLoteAbrasf);
}

std::string TNFSeG::Gera_DadosMsgConsLote() {
  // Equiplano and EL reuse their situation bodies for the lot query. Infisc maps to Nada here,
  // although it has a situation body.
  static constexpr LinhaCorpo kVariantes[] = {
      {kAgili, &TNFSeG::ConsLoteAgili},
      {{proCONAM}, &TNFSeG::ConsLoteCONAM},
      {{proEquiplano}, &TNFSeG::SitLoteEquiplano},
      {{proEL}, &TNFSeG::SitLoteEL},
      {kIssDSFCTA, &TNFSeG::ConsLoteIssDSF},
      {{proNFSeBrasil}, &TNFSeG::SomenteProtocolo},
      {kSPNotaBlu, &TNFSeG::ConsLoteSP},
      {{proSMARAPD}, &TNFSeG::ConsLoteSMARAPD},
      {{proIPM}, &TNFSeG::ConsLoteIPM},
      {{proAssessorPublico}, &TNFSeG::ConsultaLoteAssessorPublico},
      {kInfisc, &TNFSeG::Nada},
  };
  return CorpoPorProvedor(kSemConsLote, kVariantes, &TNFSeG::ConsLoteAbrasf);
}

std::string TNFSeG::Gera_DadosMsgConsNFSeRPS() {
  // kConsRpsSemCorpo holds Infisc, Infiscv11 and NFSeBrasil, so all three map to Nada for the
  // query by RPS.
  static constexpr LinhaCorpo kVariantes[] = {
      {kAgili, &TNFSeG::ConsRpsAgili},         {{proEquiplano}, &TNFSeG::ConsRpsEquiplano},
      {{proEL}, &TNFSeG::ConsRpsEL},           {kIssDSFCTA, &TNFSeG::ConsRpsIssDSF},
      {{proGoverna}, &TNFSeG::ConsRpsGoverna}, {kSPNotaBlu, &TNFSeG::ConsRpsSP},
      {{proGiap}, &TNFSeG::ConsRpsGiap},       {kConsRpsSemCorpo, &TNFSeG::Nada},
  };
  return CorpoPorProvedor(kSemConsNFSeRPS, kVariantes, &TNFSeG::ConsRpsAbrasf);
}

std::string TNFSeG::Gera_DadosMsgConsNFSe() {
  // WebFisco's invoice query is the typed parameter list from ParametrosWebFisco, not an XML
  // group. Equiplano maps to Nada.
  static constexpr LinhaCorpo kVariantes[] = {
      {kAgili, &TNFSeG::ConsNFSeAgili},
      {{proEL}, &TNFSeG::ConsNFSeEL},
      {kIssDSFCTA, &TNFSeG::ConsNFSeIssDSF},
      {kInfisc, &TNFSeG::ConsNFSeInfisc},
      {{proGoverna}, &TNFSeG::ConsNFSeGoverna},
      {kSPNotaBlu, &TNFSeG::ConsNFSeSP},
      {{proWebFisco}, &TNFSeG::ParametrosWebFisco},
      {{proEquiplano}, &TNFSeG::Nada},
  };
  return CorpoPorProvedor(kSemConsNFSe, kVariantes, &TNFSeG::ConsNFSeAbrasf);
}

// Shared pieces.

void TNFSeG::PrestadorAbrasf(const std::string& atributos, const ConjuntoProvedores& agrupados,
                             bool razao_social_tecnos, bool senha_issdigital) {
  // The group tag takes Prefixo3 and its children take Prefixo4. The prefix is switched back to
  // Prefixo3 before Fechar, the same prefix Abrir used.
  UsarPrefixo(Prefixo3);
  Abrir("Prestador" + atributos);
  UsarPrefixo(Prefixo4);
  DocumentoEmissor(agrupados);
  // The two flags let each caller choose the extras. ConsLoteAbrasf and ConsRpsAbrasf pass both
  // true, the situation queries pass both false, and ConsNFSeAbrasf passes only the ISSDigital
  // one.
  if (razao_social_tecnos && Provedor == ProTecnos) Texto("RazaoSocial", 1, 115, RazaoSocial);
  InscricaoMunicipalEmissor();
  if (senha_issdigital && Provedor == proISSDigital) {
    Segredo("Senha", 6, 10, SenhaWeb);
    Segredo("FraseSecreta", 6, 20, FraseSecreta);
  }
  UsarPrefixo(Prefixo3);
  Fechar("Prestador");
}

void TNFSeG::ProtocoloAbrasf() {
  // The protocol is 1 to 50 characters and gets the FaNameSpace() attribute text, as the Prestador
  // group does.
  Gerador.wCampoNFSe(tcStr, "", "Protocolo", 1, 50, 1, Protocolo, "", true, FaNameSpace());
}

void TNFSeG::PrestadorEquiplano() {
  // Shared by SitLoteEquiplano and ConsRpsEquiplano. idEntidade is derived from CodMunicipio, not
  // from any issuer field.
  Abrir("prestador");
  Texto("nrInscricaoMunicipal", 1, 15, IM);
  Texto("cnpj", 14, 14, CNPJ());
  Texto("idEntidade", 1, 3, IdEntidadeEquiplano(CodMunicipio));
  Fechar("prestador");
}

void TNFSeG::CabecalhoIssDSF() {
  // Only CTA writes TokenEnvio, and it must be exactly 32 characters. LoteIssDSF writes these same
  // three fields inline rather than calling this.
  if (Provedor == proCTA) Segredo("TokenEnvio", 32, 32, ChaveAcessoPrefeitura);
  Texto("CodCidade", 4, 4, CodigoSiafi());
  Texto("CPFCNPJRemetente", 11, 14, CNPJ());
}

void TNFSeG::LoginCONAM() {
  // Used by both CONAM queries and by LoteCONAM, each time inside a group that is already open.
  Abrir("Login");
  ElementoBruto("CodigoUsuario", UserWeb);
  ElementoBruto("CodigoContribuinte", SenhaWeb);
  Fechar("Login");
}

void TNFSeG::ConsultaCONAM(const std::string& grupo) {
  // No prefix is used, because the group declares xmlns="NFe" in its own tag. The protocol
  // precedes the login.
  UsarPrefixo("");
  Abrir(grupo + " xmlns=\"NFe\"");
  ElementoBruto("Protocolo", Protocolo);
  LoginCONAM();
  Fechar(grupo);
}

void TNFSeG::ConsultaLoteAssessorPublico() {
  // This is operation "3", with IM and NumeroLote concatenated straight into the inner XML.
  // LoteAssessorPublico uses operation "1" with the notes.
  ExecuteAssessorPublico("3", "<NFSE><IDENTIFICACAO><INSCRICAO>" + IM + "</INSCRICAO><LOTE>" +
                                  NumeroLote + "</LOTE></IDENTIFICACAO></NFSE>");
}

void TNFSeG::AbrirDetalheSP(const std::string& chave) {
  // Opens two groups. The caller must close chave and then Detalhe, as ConsRpsSP and ConsNFSeSP
  // do. Under the XML namespaces rule, xmlns="" undeclares the default namespace for Detalhe.
  Abrir("Detalhe xmlns=\"\"");
  Abrir(chave);
}

// Lot situation.

void TNFSeG::SitLoteAbrasf() {
  // kDocumentoAgrupado makes ISSNET and Actcon write the issuer document as a group.
  PrestadorAbrasf(FaNameSpace(), kDocumentoAgrupado, false, false);
  ProtocoloAbrasf();
}

// Publica signs its situation query with an "Ass_" identifier in place of the
// namespace attribute.
void TNFSeG::SitLotePublica() {
  // For example, CNPJ "12345678000199" and IM "123" give the identifier "Ass_12345678000199123".
  PrestadorAbrasf(TNFSeWClass::AtributoIdentificador(Identificador, "Ass_" + CNPJ() + IM),
                  kDocumentoAgrupado, false, false);
  ProtocoloAbrasf();
}

void TNFSeG::SitLoteCONAM() { ConsultaCONAM("Sdt_consultaprotocoloin"); }

void TNFSeG::SitLoteEquiplano() {
  // Equiplano identifies the lot by its number, not by a protocol. Gera_DadosMsgConsLote reuses
  // this same body.
  UsarPrefixo("");
  PrestadorEquiplano();
  Texto("nrLoteRps", 1, 14, NumeroLote);
}

void TNFSeG::SitLoteEL() {
  UsarPrefixo("");
  // 11 to 14 characters admits either a CPF or a CNPJ. The query is by protocol.
  Texto("identificacaoPrestador", 11, 14, CNPJ());
  Texto("numeroProtocolo", 1, 50, Protocolo);
}

void TNFSeG::SitLoteInfisc() {
  UsarPrefixo("");
  Texto("CNPJ", 14, 14, CNPJ());
  // cLote is filled from Protocolo, not NumeroLote.
  Texto("cLote", 1, 15, Protocolo);
}

void TNFSeG::SitLoteSP() {
  // AbrirCabecalhoSP opens Cabecalho and it is closed here. The lot is identified by its number
  // plus the issuer's inscription, while ConsLoteSP sends only the number.
  AbrirCabecalhoSP();
  Texto("NumeroLote", 1, 14, NumeroLote);
  Texto("InscricaoPrestador", 1, 15, IM);
  Fechar("Cabecalho");
}

// Lot.

void TNFSeG::ConsLoteAbrasf() {
  // Unlike the situation query, both flags are on: Tecnos gets RazaoSocial and ISSDigital gets its
  // credentials.
  PrestadorAbrasf(FaNameSpace(), kDocumentoAgrupado, true, true);
  ProtocoloAbrasf();
}

void TNFSeG::ConsLoteAgili() {
  // No prefix is set in this body, so every element uses whatever prefix is current when it
  // starts.
  Abrir("IdentificacaoPrestador");
  Segredo("ChaveDigital", 1, 32, ChaveAcessoPrefeitura);
  GerarCpfCnpj(CNPJ(), true);
  Texto("InscricaoMunicipal", 1, 15, IM);
  Fechar("IdentificacaoPrestador");
  ProtocoloAbrasf();
  // Versao closes the body only in ve100, as a fixed four-character "1.00". The same pattern is
  // used in ConsRpsAgili, ConsNFSeAgili and LoteAgili.
  if (VersaoNFSe == TVersaoNFSe::ve100) Texto("Versao", 4, 4, "1.00");
}

void TNFSeG::ConsLoteCONAM() { ConsultaCONAM("Sdt_consultanotasprotocoloin"); }

void TNFSeG::ConsLoteIssDSF() {
  UsarPrefixo("");
  Abrir("Cabecalho");
  CabecalhoIssDSF();
  Texto("Versao", 1, 5, VersaoXML);
  // CTA identifies the lot by its protocol and IssDSF by its lot number.
  Texto("NumeroLote", 1, 14, Provedor == proCTA ? Protocolo : NumeroLote);
  Fechar("Cabecalho");
}

void TNFSeG::ConsLoteSP() {
  AbrirCabecalhoSP();
  Texto("NumeroLote", 1, 14, NumeroLote);
  Fechar("Cabecalho");
}

void TNFSeG::ConsLoteSMARAPD() {
  // The markup is written raw, so Protocolo goes through EscaparXml first; a "<" or "&" in it
  // would otherwise break the document.
  Bruto("<recibo><codrecibo>" + EscaparXml(Protocolo) + "</codrecibo></recibo>");
}

void TNFSeG::ConsLoteIPM() {
  Abrir("nfse");
  Abrir("pesquisa");
  Campo(tcStr, "codigo_autenticidade", 1, 16, 0, Protocolo);
  // Required but always empty: a minimum of 0 writes them without alert.
  Campo(tcStr, "numero", 0, 9, 1, std::string());
  Campo(tcStr, "serie", 0, 1, 1, std::string());
  Campo(tcStr, "cadastro", 0, 9, 1, std::string());
  Fechar("pesquisa");
  Fechar("nfse");
}

// Invoice by RPS.

void TNFSeG::ConsRpsAbrasf() {
  // Here IdentificacaoRps comes before Prestador, the reverse of the situation and lot bodies.
  // TipoRps is sent unchanged, while Agili maps it through TipoRpsAgili.
  UsarPrefixo(Prefixo3);
  Abrir("IdentificacaoRps" + FaNameSpace());
  UsarPrefixo(Prefixo4);
  Texto("Numero", 1, 15, NumeroRps);
  Texto("Serie", 1, 5, SerieRps);
  Texto("Tipo", 1, 1, TipoRps);
  UsarPrefixo(Prefixo3);
  Fechar("IdentificacaoRps");
  // kDocumentoAgrupadoConsultaRps adds 4R to the providers that group the issuer document.
  PrestadorAbrasf(FaNameSpace(), kDocumentoAgrupadoConsultaRps, true, true);
}

void TNFSeG::ConsRpsAgili() {
  const bool v100 = VersaoNFSe == TVersaoNFSe::ve100;
  // In ve100 the body starts with the municipality's CNPJ as UnidadeGestora and ends with Versao.
  if (v100) Texto("UnidadeGestora", 14, 14, CNPJPrefeitura());
  UsarPrefixo(Prefixo3);
  Abrir("IdentificacaoRps" + FaNameSpace());
  UsarPrefixo(Prefixo4);
  Texto("Numero", 1, 15, NumeroRps);
  Texto("Serie", 1, 5, SerieRps);
  // For example, TipoRps "2" is sent as "-4", "1" as "-2", and "0" as an empty value.
  Texto("Tipo", 1, 1, TipoRpsAgili(TipoRps));
  UsarPrefixo(Prefixo3);
  Fechar("IdentificacaoRps");
  Abrir("IdentificacaoPrestador");
  // ChaveDigital keeps Prefixo3, the group's prefix, while the document and the inscription take
  // Prefixo4.
  Segredo("ChaveDigital", 1, 32, ChaveAcessoPrefeitura);
  UsarPrefixo(Prefixo4);
  GerarCpfCnpj(CNPJ(), true);
  Texto("InscricaoMunicipal", 1, 15, IM);
  UsarPrefixo(Prefixo3);
  Fechar("IdentificacaoPrestador");
  if (v100) Texto("Versao", 4, 4, "1.00");
}

void TNFSeG::ConsRpsEquiplano() {
  UsarPrefixo("");
  Abrir("rps");
  Texto("nrRps", 1, 15, NumeroRps);
  // The emitter is fixed at "1". No series or type is sent, only the RPS number.
  Texto("nrEmissorRps", 1, 1, "1");
  Fechar("rps");
  PrestadorEquiplano();
}

void TNFSeG::ConsRpsEL() {
  UsarPrefixo("");
  Texto("identificacaoPrestador", 11, 14, CNPJ());
  Texto("identificacaoRps", 1, 15, NumeroRps);
}

// The RPS to look up travel as a lot.
void TNFSeG::ConsRpsIssDSF() {
  UsarPrefixo("");
  Abrir("Cabecalho");
  CabecalhoIssDSF();
  Texto("transacao", 1, 14, TextoLogico(Transacao));
  Texto("Versao", 1, 5, VersaoXML);
  Fechar("Cabecalho");
  // Notas is appended raw as already-formed XML inside a Lote tag carrying FaIdentificador(), the
  // same wrapping LoteIssDSF uses.
  Bruto("<Lote" + FaIdentificador() + ">" + Notas + "</Lote>");
}

void TNFSeG::ConsRpsGoverna() {
  // Governa swaps the prefixes: groups take Prefixo4 and leaf fields take Prefixo3.
  UsarPrefixo(Prefixo4);
  Abrir("ConsultaRps");
  UsarPrefixo(Prefixo3);
  Texto("CodCadBic", 1, 10, IM);
  // Only kMunicipioGovernaVersao4 gets VrsArq "4". CabecalhoGoverna applies the same rule in the
  // lot but requires ChvAcs of exactly 30 characters, where this body accepts 1 to 30.
  if (CodMunicipio == kMunicipioGovernaVersao4)
    Texto("VrsArq", 1, 1, "4");
  else
    Texto("VrsArq", 1, 10, "1");
  Segredo("ChvAcs", 1, 30, ChaveAcessoPrefeitura);
  UsarPrefixo(Prefixo4);
  Abrir("InfConsultaRPS");
  UsarPrefixo(Prefixo3);
  Texto("NumRPS", 1, 10, NumeroRps);
  Texto("CodVer", 1, 10, CodVerificacaoRPS);
  UsarPrefixo(Prefixo4);
  Fechar("InfConsultaRPS");
  Fechar("ConsultaRps");
}

void TNFSeG::ConsRpsSP() {
  // The SP header carries no extra field here, so it is closed right away, before Detalhe. The RPS
  // key is inscription, series and number.
  AbrirCabecalhoSP();
  Fechar("Cabecalho");
  AbrirDetalheSP("ChaveRPS");
  Texto("InscricaoPrestador", 1, 11, IM);
  Texto("SerieRPS", 1, 2, SerieRps);
  Texto("NumeroRPS", 1, 12, NumeroRps);
  Fechar("ChaveRPS");
  Fechar("Detalhe");
}

void TNFSeG::ConsRpsGiap() {
  // Giap looks up by inscription and verification code, without the RPS number.
  Abrir("consulta");
  Texto("inscricaoMunicipal", 1, 11, IM);
  Texto("codigoVerificacao", 1, 2, CodVerificacaoRPS);
  Fechar("consulta");
}

// Invoice by number, period and parties.

void TNFSeG::ConsNFSeAbrasf() {
  PrestadorAbrasf(FaNameSpace(), kDocumentoAgrupado, false, true);
  // The groups after Prestador keep Prefixo3 unless a step sets Prefixo4.

  if (!NumeroNFSe.empty()) {
    // Range providers send the one number as both limits, so NumeroNFSe "57" asks for 57 to 57.
    // Other providers get a single NumeroNfse.
    if (kFaixaNFSe.Contem(Provedor)) {
      Abrir("Faixa");
      Texto("NumeroNfseInicial", 1, 15, NumeroNFSe);
      Texto("NumeroNfseFinal", 1, 15, NumeroNFSe);
      Fechar("Faixa");
    } else {
      Gerador.wCampoNFSe(tcStr, "", "NumeroNfse", 1, 15, 1, NumeroNFSe, "", true, FaNameSpace());
    }
  }

  // The period is sent only when both dates are later than a default-constructed TDateTime, and
  // never for PVH.
  if (DataInicial > TDateTime() && DataFinal > TDateTime() && Provedor != proPVH) {
    Abrir("PeriodoEmissao" + FaNameSpace());
    Campo(tcDat, "DataInicial", 10, 10, 1, DataInicial);
    Campo(tcDat, "DataFinal", 10, 10, 1, DataFinal);
    Fechar("PeriodoEmissao");
  }

  // Either the taker's CNPJ or its inscription alone opens the group.
  if (!CNPJTomador().empty() || !IMTomador.empty()) {
    Abrir("Tomador" + FaNameSpace());
    UsarPrefixo(Prefixo4);
    GerarCpfCnpj(CNPJTomador(), true);
    Texto("InscricaoMunicipal", 1, 15, IMTomador);
    UsarPrefixo(Prefixo3);
    Fechar("Tomador");
  }

  // Unlike the taker, the intermediary needs both a name and a document.
  if (!NomeInter.empty() && !CNPJInter().empty()) {
    Abrir("IntermediarioServico" + FaNameSpace());
    UsarPrefixo(Prefixo4);
    Texto("RazaoSocial", 1, 115, NomeInter);
    // The document is grouped unless the version is ve100 and the provider is outside
    // kDocumentoAgrupado. For example, ISSNET in ve100 still groups it.
    GerarCpfCnpj(CNPJInter(),
                 VersaoNFSe != TVersaoNFSe::ve100 || kDocumentoAgrupado.Contem(Provedor));
    Texto("InscricaoMunicipal", 1, 15, IMInter);
    UsarPrefixo(Prefixo3);
    Fechar("IntermediarioServico");
  }

  if (kPaginaNFSe.Contem(Provedor)) Campo(tcInt, "Pagina", 1, 6, 1, int64_t{Pagina});
}

void TNFSeG::ConsNFSeAgili() {
  // The prefix is cleared, unlike ConsLoteAgili. The number is sent as both start and end.
  UsarPrefixo("");
  if (VersaoNFSe == TVersaoNFSe::ve100) Texto("UnidadeGestora", 14, 14, CNPJPrefeitura());
  Abrir("IdentificacaoPrestador");
  Segredo("ChaveDigital", 1, 32, ChaveAcessoPrefeitura);
  GerarCpfCnpj(CNPJ(), true);
  Texto("InscricaoMunicipal", 1, 15, IM);
  Fechar("IdentificacaoPrestador");
  Texto("NumeroNfseInicial", 1, 15, NumeroNFSe);
  Texto("NumeroNfseFinal", 1, 15, NumeroNFSe);
  if (VersaoNFSe == TVersaoNFSe::ve100) Texto("Versao", 4, 4, "1.00");
}

void TNFSeG::ConsNFSeEL() {
  UsarPrefixo("");
  Texto("identificacaoPrestador", 11, 14, CNPJ());
  Texto("numeroNfse", 1, 15, NumeroNFSe);
  // Both dates are written unconditionally, whereas ConsNFSeAbrasf checks them first.
  Campo(tcDat, "dataInicial", 10, 10, 1, DataInicial);
  Campo(tcDat, "dataFinal", 10, 10, 1, DataFinal);
  Texto("identificacaoTomador", 11, 14, CNPJTomador());
  Texto("identificacaoItermediarioServico", 11, 14, CNPJInter());
}

void TNFSeG::ConsNFSeIssDSF() {
  UsarPrefixo("");
  Abrir("Cabecalho");
  CabecalhoIssDSF();
  Texto("InscricaoMunicipalPrestador", 1, 15, IM);
  Campo(tcDat, "dtInicio", 10, 10, 1, DataInicial);
  Campo(tcDat, "dtFim", 10, 10, 1, DataFinal);
  // Only IssDSF sends NotaInicial, so CTA queries by inscription and period alone.
  if (Provedor == proIssDSF) Texto("NotaInicial", 1, 15, NumeroNFSe);
  Texto("Versao", 1, 5, VersaoXML);
  Fechar("Cabecalho");
}

void TNFSeG::ConsNFSeInfisc() {
  UsarPrefixo("");
  Texto("CNPJ", 14, 14, CNPJ());
  Texto("notaInicial", 1, 15, NumeroNFSe);
  Texto("notaFinal", 1, 15, NumeroNFSe);
  // These dates are tcDat fields with lengths 1 to 15, not the fixed 10 used elsewhere.
  Campo(tcDat, "emissaoInicial", 1, 15, 1, DataInicial);
  Campo(tcDat, "emissaoFinal", 1, 15, 1, DataFinal);
  Texto("serieNotaFiscal", 1, 15, SerieNFSe);
}

void TNFSeG::ConsNFSeGoverna() {
  UsarPrefixo(Prefixo3);
  // CodCadBic is read from IMTomador, ChvAcs from SerieNFSe and CodVer from NomeInter, unlike
  // ConsRpsGoverna, which uses IM and ChaveAcessoPrefeitura.
  Texto("CodCadBic", 1, 15, IMTomador);
  Segredo("ChvAcs", 1, 15, SerieNFSe);
  Texto("NumNot", 1, 15, NumeroNFSe);
  Texto("CodVer", 1, 15, NomeInter);
}

void TNFSeG::ConsNFSeSP() {
  AbrirCabecalhoSP();
  Fechar("Cabecalho");
  // Same shape as ConsRpsSP, but keyed by ChaveNFe with the inscription and invoice number.
  AbrirDetalheSP("ChaveNFe");
  Texto("InscricaoPrestador", 1, 11, IM);
  Texto("Numero", 1, 12, NumeroNFSe);
  Fechar("ChaveNFe");
  Fechar("Detalhe");
}

// The user and password travel as trimmed text: read as integers, a password
// with a leading zero or letters would be sent as another value.
void TNFSeG::ParametroWebFisco(const std::string& tag, int max, const std::string& valor,
                               bool segredo) {
  // Each parameter is 1 to max characters and carries an xsi:type="xsd:string" attribute. segredo
  // is passed on to the writer.
  Gerador.wCampoNFSe(tcStr, "", tag, 1, max, 1, valor, "", true, "xsi:type=\"xsd:string\"",
                     segredo);
}

void TNFSeG::ParametrosWebFisco() {
  ParametroWebFisco("usuario", 6, UserWeb);
  // Only pass is marked secret. The three-argument calls rely on the default for segredo.
  ParametroWebFisco("pass", 6, SenhaWeb, true);
  ParametroWebFisco("prf", 18, CNPJPrefeitura());
  ParametroWebFisco("usr", 18, CNPJ());
  // The invoice number travels as ctr and CodigoCanc as tipo, each up to 8 characters.
  ParametroWebFisco("ctr", 8, NumeroNFSe);
  ParametroWebFisco("tipo", 8, CodigoCanc);
}

}  // namespace vorn
