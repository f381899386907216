/*
 * Writes one RPS as the CONAM record Reg20Item, taking most fields straight from the note. A few
 * are derived by local helpers: the taker document is stripped of punctuation and upper-cased,
 * municipality names are upper-cased without apostrophes, and the phone is cut to its last eight
 * digits. GerarXml clears alerts and the prefix, GerarRps switches the decimal separator to a
 * comma, and GerarReg20Item clears the output before writing. A Reg30 list of federal taxes
 * follows only when at least one of the five rates in kTributos is above zero; it leaves its count
 * and value sum in QtdReg30 and ValReg30.
 */
#include "nfse/writers/pnfs_nfse_w_conam.h"

#include <string_view>

#include "nfse/writers/ajuste_texto.h"
#include "platform/base/date_format.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using enum TpcnTipoCampo;

// Upper case for ASCII and the Latin-1 letters, so an accented name is all
// capitals before the text filter folds its accents.
std::string Maiusculas(std::string_view texto) {
  std::string out;
  out.reserve(texto.size());
  size_t pos = 0;
  while (pos < texto.size()) {
    char32_t cp = Utf8Next(texto, pos);
    if (cp >= U'a' && cp <= U'z') {
      // ASCII a to z move down by 0x20 to A to Z.
      cp -= 0x20;
    } else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {
      // Latin-1 lower-case letters 0xE0 to 0xFE sit 0x20 above their capitals, so "ç" becomes "Ç".
      // 0xF7, the division sign, has no capital and is kept.
      cp -= 0x20;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string DocumentoTomador(std::string_view cpf_cnpj) {
  std::string out;
  for (char c : cpf_cnpj) {
    // "123.456.789-09" gives "12345678909"; a word such as "consumidor" passes through and becomes
    // "CONSUMIDOR".
    if (c != '.' && c != '-' && c != '/') out += c;
  }
  return Maiusculas(out);
}

// "Olho D'Agua" becomes "OLHO D AGUA".
std::string NomeMunicipio(std::string_view nome) { return Maiusculas(ReplaceAll(nome, "'", " ")); }

std::string UltimosOitoDigitos(std::string_view telefone) {
  const std::string digitos = SomenteDigitos(telefone);
  // "(11) 98765-4321" has the eleven digits "11987654321" and gives "87654321"; eight or fewer
  // digits are kept whole.
  return digitos.size() > 8 ? digitos.substr(digitos.size() - 8) : digitos;
}

struct TributoReg30 {
  const char* sigla;
  Currency TValores::*aliquota;
  Currency TValores::*valor;
};

// The order here is the order of the Reg30Item records.
constexpr TributoReg30 kTributos[] = {
    {"PIS", &TValores::AliquotaPis, &TValores::ValorPis},
    {"COFINS", &TValores::AliquotaCofins, &TValores::ValorCofins},
    {"CSLL", &TValores::AliquotaCsll, &TValores::ValorCsll},
    {"INSS", &TValores::AliquotaInss, &TValores::ValorInss},
    {"IR", &TValores::AliquotaIr, &TValores::ValorIr},
};

}  // namespace

LeituraLeiaute TNFSeW_CONAM::Leitura(TnfseProvedor) {
  LeituraLeiaute l;
  l.nome = "CONAM";
  l.data_emissao_rps = true;
  l.aliquota.casas_no_rps = 2;
  l.desconto_incondicionado = false;
  return l;
}

std::string TNFSeW_CONAM::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_CONAM::GerarXml() {
  ExigirNFSe("GerarXml");
  Gerador.ListaDeAlertas.Clear();
  // No prefix is ever put before this layout's tags.
  Gerador.Prefixo.clear();
  GerarRps();
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_CONAM::GerarRps() {
  // Every decimal field of the record is written with a comma separator.
  Gerador.Opcoes.DecimalChar = ',';
  GerarReg20Item();
}

void TNFSeW_CONAM::GerarReg20Item() {
  const TNFSe& n = *NFSe;
  const TValores& v = n.Servico.Valores;
  const TEndereco& end_tom = n.Tomador.Endereco;
  // The service place comes from the provider's address only for llpPrestador; any other choice
  // uses the taker's.
  const TEndereco& end_loc =
      n.LogradouLocalPrestacaoServico == TnfseLogradouroLocalPrestacaoServico::llpPrestador
          ? n.PrestadorServico.Endereco
          : n.Tomador.Endereco;
  const std::string documento = DocumentoTomador(n.Tomador.IdentificacaoTomador.CpfCnpj);
  const bool consumidor_final = documento == "CONSUMIDOR";
  // For a final consumer, the taker's municipality name and UF come from the provider's address,
  // while street, number, district and CEP stay the taker's.
  const TEndereco& end_mun = consumidor_final ? n.PrestadorServico.Endereco : end_tom;

  // Cleared here and not in GerarXml, so the record always starts on empty output.
  Gerador.ArquivoFormatoXML.clear();
  Gerador.wGrupoNFSe("Reg20Item");
  // Only trRPS is "RPS"; every other type is "RPC".
  Gerador.wCampoNFSe(tcStr, "", "TipoNFS", 1, 3, 1,
                     n.IdentificacaoRps.Tipo == TnfseTipoRPS::trRPS ? "RPS" : "RPC");
  Gerador.wCampoNFSe(tcStr, "", "NumRps", 1, 9, 1, n.IdentificacaoRps.Numero, "Numero do RPS");
  // An empty series is written as "001".
  Gerador.wCampoNFSe(tcStr, "", "SerRps", 1, 3, 1,
                     n.IdentificacaoRps.Serie.empty() ? "001" : n.IdentificacaoRps.Serie,
                     "Serie do RPS");
  Gerador.wCampoNFSe(tcStr, "", "DtEmi", 1, 10, 1, DateToStr(n.DataEmissaoRps));
  // Only stNormal means no withholding; any other situation is "SIM".
  Gerador.wCampoNFSe(tcStr, "", "RetFonte", 1, 3, 1,
                     v.IssRetido == TnfseSituacaoTributaria::stNormal ? "NAO" : "SIM");
  Gerador.wCampoNFSe(tcStr, "", "CodSrv", 1, 5, 1, n.Servico.ItemListaServico);
  Gerador.wCampoNFSe(tcStr, "", "DiscrSrv", 1, 4000, 1,
                     ReplaceAll(n.Servico.Discriminacao, ";", QuebradeLinha));
  Gerador.wCampoNFSe(tcDe2, "", "VlNFS", 1, 16, 2, v.ValorServicos);
  Gerador.wCampoNFSe(tcDe2, "", "VlDed", 1, 16, 2, v.ValorDeducoes);
  Gerador.wCampoNFSe(tcStr, "", "DiscrDed", 1, 4000, 1,
                     ReplaceAll(v.JustificativaDeducao, ";", QuebradeLinha));
  Gerador.wCampoNFSe(tcDe2, "", "VlBasCalc", 1, 16, 2, v.BaseCalculo);
  Gerador.wCampoNFSe(tcDe2, "", "AlqIss", 1, 5, 2, v.Aliquota);
  Gerador.wCampoNFSe(tcDe2, "", "VlIss", 1, 16, 2, v.ValorIss);
  Gerador.wCampoNFSe(tcDe2, "", "VlIssRet", 1, 16, 2, v.ValorIssRetido);
  Gerador.wCampoNFSe(tcStr, "", "CpfCnpTom", 1, 14, 1, documento);
  Gerador.wCampoNFSe(tcStr, "", "RazSocTom", 1, 60, 1, n.Tomador.RazaoSocial);
  Gerador.wCampoNFSe(tcStr, "", "TipoLogtom", 1, 10, 1, end_tom.TipoLogradouro);
  Gerador.wCampoNFSe(tcStr, "", "LogTom", 1, 60, 1, end_tom.Endereco);
  Gerador.wCampoNFSe(tcStr, "", "NumEndTom", 1, 10, 1, end_tom.Numero);
  Gerador.wCampoNFSe(tcStr, "", "ComplEndTom", 1, 60, 0, end_tom.Complemento);
  Gerador.wCampoNFSe(tcStr, "", "BairroTom", 1, 60, 1, end_tom.Bairro);
  Gerador.wCampoNFSe(tcStr, "", "MunTom", 1, 60, 1, NomeMunicipio(end_mun.xMunicipio));
  Gerador.wCampoNFSe(tcStr, "", "SiglaUFTom", 1, 2, 1, end_mun.UF);
  Gerador.wCampoNFSe(tcStr, "", "CepTom", 1, 8, 1, SomenteDigitos(end_tom.CEP));
  Gerador.wCampoNFSe(tcStr, "", "Telefone", 0, 10, 1,
                     UltimosOitoDigitos(n.Tomador.Contato.Telefone));
  Gerador.wCampoNFSe(tcStr, "", "InscricaoMunicipal", 1, 20, 1,
                     n.Tomador.IdentificacaoTomador.InscricaoMunicipal);
  Gerador.wCampoNFSe(tcStr, "", "TipoLogLocPre", 1, 10, 1, end_loc.TipoLogradouro);
  Gerador.wCampoNFSe(tcStr, "", "LogLocPre", 1, 60, 1, end_loc.Endereco);
  Gerador.wCampoNFSe(tcStr, "", "NumEndLocPre", 1, 10, 1, end_loc.Numero);
  Gerador.wCampoNFSe(tcStr, "", "ComplEndLocPre", 1, 60, 0, end_loc.Complemento);
  Gerador.wCampoNFSe(tcStr, "", "BairroLocPre", 1, 60, 1, end_loc.Bairro);
  Gerador.wCampoNFSe(tcStr, "", "MunLocPre", 1, 60, 1, NomeMunicipio(end_loc.xMunicipio));
  Gerador.wCampoNFSe(tcStr, "", "SiglaUFLocpre", 1, 2, 1, end_loc.UF);
  Gerador.wCampoNFSe(tcStr, "", "CepLocPre", 1, 8, 1, SomenteDigitos(end_loc.CEP));
  Gerador.wCampoNFSe(tcStr, "", "Email1", 1, 120, 1, n.Tomador.Contato.Email);
  // The first extra address is Email2, the next Email3, and so on after the taker's Email1.
  for (int i = 0; i < n.email.Count(); ++i) {
    Gerador.wCampoNFSe(tcStr, "", "Email" + std::to_string(i + 2), 1, 120, 1, n.email[i].emailCC);
  }
  for (const TributoReg30& t : kTributos) {
    // One rate above zero is enough; the loop stops at the first.
    if (v.*t.aliquota > Currency()) {
      GerarReg30();
      break;
    }
  }
  Gerador.wGrupoNFSe("/Reg20Item");
}

void TNFSeW_CONAM::GerarReg30() {
  const TValores& v = NFSe->Servico.Valores;
  // Reset for each Reg30, so the totals describe only this note. For example, PIS value 6.50 and
  // COFINS value 30.00, each with a rate above zero, give QtdReg30 2 and ValReg30 36.5.
  QtdReg30 = 0;
  ValReg30 = 0;
  Gerador.wGrupoNFSe("Reg30");
  for (const TributoReg30& t : kTributos) {
    // A tax with a zero rate gets no record, even if its value is not zero.
    if (!(v.*t.aliquota > Currency())) continue;
    Gerador.wGrupoNFSe("Reg30Item");
    Gerador.wCampoNFSe(tcStr, "", "TributoSigla", 1, 6, 1, t.sigla);
    Gerador.wCampoNFSe(tcDe2, "", "TributoAliquota", 1, 5, 2, v.*t.aliquota);
    Gerador.wCampoNFSe(tcDe2, "", "TributoValor", 1, 16, 2, v.*t.valor);
    Gerador.wGrupoNFSe("/Reg30Item");
    ++QtdReg30;
    ValReg30 += (v.*t.valor).ToDouble();
  }
  Gerador.wGrupoNFSe("/Reg30");
}

}  // namespace vorn
