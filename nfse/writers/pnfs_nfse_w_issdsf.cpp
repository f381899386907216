/*
 * Turns one note into an ISSDSF RPS element through a fixed sequence of writers that all append to
 * Gerador. GerarXml first resolves the taker's and the service's municipalities to SIAFI codes,
 * then GerarRPS writes the digest of TextoAssinatura, the provider, the RPS identification, the
 * taker, the service, the phones, the cancellation reason, the intermediary and the deduction and
 * item lists. While writing, GerarRPS sets Situacao and GerarServico sets TipoRecolhimento on the
 * object, so both reflect the last run. Helpers in the unnamed namespace map enums to the layout's
 * letters and texts and format dates, amounts and phone numbers.
 */
#include "nfse/writers/pnfs_nfse_w_issdsf.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/crypto/digest.h"
#include "tables/codigo_siafi.h"
#include "tables/nome_municipio.h"

namespace vorn {

namespace {

using enum TnfseProvedor;
using enum TpcnTipoCampo;

// Providers that get DocTomadorEstrangeiro in the taker; any other provider using this writer
// omits the element.
constexpr ConjuntoProvedores kProvedoresDocTomadorEstrangeiro{proIssDSF};
// Providers that get CodigoServico after CodigoAtividade.
constexpr ConjuntoProvedores kProvedoresCodigoServico{proCTA};

// The substituted RPS number may be as long as the RPS number itself.
constexpr int kMaximoNumeroSubstituido = 12;

// Formats a date as a four-digit year, a two-digit month and a two-digit day with no separators,
// giving the eight characters the signed text expects.
std::string DataSemSeparadores(TDateTime data) {
  int ano = 0, mes = 0, dia = 0;
  data.DecodeDate(ano, mes, dia);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", ano, mes, dia);
  return buf;
}

// One letter for the signed text. Any situation other than retention or normal adds nothing, so
// the text comes out one character shorter.
std::string LetraIssRetido(TnfseSituacaoTributaria s) {
  switch (s) {
    case TnfseSituacaoTributaria::stRetencao:
      return "S";
    case TnfseSituacaoTributaria::stNormal:
      return "N";
    default:
      return "";
  }
}

// The TipoRecolhimento code: A for normal, R for retention, and empty for anything else.
std::string TextoTipoRecolhimento(TnfseSituacaoTributaria s) {
  switch (s) {
    case TnfseSituacaoTributaria::stNormal:
      return "A";
    case TnfseSituacaoTributaria::stRetencao:
      return "R";
    default:
      return "";
  }
}

std::string TextoDeducaoPor(TnfseDeducaoPor d) {
  switch (d) {
    case TnfseDeducaoPor::dpPercentual:
      return "Percentual";
    case TnfseDeducaoPor::dpValor:
      return "Valor";
    default:
      return "";
  }
}

std::string TextoTipoDeducao(TnfseTipoDeducao t) {
  switch (t) {
    case TnfseTipoDeducao::tdMateriais:
      return "Despesas com Materiais";
    case TnfseTipoDeducao::tdSubEmpreitada:
      return "Despesas com Sub-empreitada";
    default:
      return "";
  }
}

// The SIAFI code of an IBGE code text. A blank code has none (its element
// then alerts as missing); any other text must be a number, else the run
// stops with EConvertError.
std::string SiafiDoCodigoIbge(const std::string& codigo_ibge) {
  // Text that is blank after trimming gives an empty code and is never parsed.
  if (Trim(codigo_ibge).empty()) return "";
  const int64_t codigo = StrToInt(Trim(codigo_ibge));
  // A number above the 32-bit range cannot be looked up in the table and yields an empty code.
  if (codigo > std::numeric_limits<int32_t>::max()) return "";
  if (codigo < std::numeric_limits<int32_t>::min()) return std::to_string(codigo);
  return CodigoSiafiPorCodigoIbge(static_cast<int32_t>(codigo));
}

// Looks up the municipality name for an IBGE code text. Text that is not a number, or a number
// outside 32 bits, gives an empty name instead of stopping the run.
std::string NomeDoCodigoIbge(const std::string& codigo_ibge) {
  int64_t codigo = 0;
  if (!TryStrToInt(codigo_ibge, codigo) || codigo < std::numeric_limits<int32_t>::min() ||
      codigo > std::numeric_limits<int32_t>::max()) {
    return "";
  }
  return NomeMunicipioPorCodigo(static_cast<int32_t>(codigo));
}

// The digits of a - b with two decimals ("1400.00" -> "140000"), worked out
// wide so that no pair of amounts can overflow.
std::string DigitosDaDiferenca(Currency a, Currency b) {
  // Raw() keeps two more decimal places than cents. The subtraction is done in 128 bits and the
  // sign is then dropped, so 100.00 - 140.00 gives the same digits as 140.00 - 100.00.
  __int128 diferenca = static_cast<__int128>(a.Raw()) - b.Raw();
  if (diferenca < 0) diferenca = -diferenca;
  // Adding 50 before dividing by 100 rounds the two extra places half up to whole cents.
  __int128 centavos = (diferenca + 50) / 100;
  std::string digitos;
  do {
    digitos.insert(digitos.begin(), static_cast<char>('0' + static_cast<int>(centavos % 10)));
    centavos /= 10;
  } while (centavos > 0);
  while (digitos.size() < 3) digitos.insert(digitos.begin(), '0');
  return digitos;
}

struct Telefone {
  std::string ddd;
  std::string numero;
};

// 11 digits carry a leading "0" before the area code, 10 digits do not; the
// number is always the last eight digits.
Telefone SepararTelefone(const std::string& telefone) {
  // For (019) 3322-1100, the eleven digits give ddd 019 and numero 33221100. Nine or twelve digits
  // give no ddd at all.
  const std::string digitos = SomenteDigitos(telefone);
  Telefone t;
  if (digitos.size() == 11) t.ddd = digitos.substr(0, 3);
  if (digitos.size() == 10) t.ddd = digitos.substr(0, 2);
  t.numero = digitos.size() > 8 ? digitos.substr(digitos.size() - 8) : digitos;
  return t;
}

}  // namespace

// The provider argument is not used, so every provider on this layout reads a note the same way.
// Item values come from each item's ValorTotal.
LeituraLeiaute TNFSeW_ISSDSF::Leitura(TnfseProvedor) {
  using Item = LeituraLeiaute::Item;
  LeituraLeiaute l;
  l.nome = "ISSDSF";
  l.data_emissao_rps = true;
  l.valor_item = &Item::ValorTotal;
  l.desconto_incondicionado = false;
  // Only TipoRecolhimento, and its letter in the signed text, tells the ISS
  // retained.
  l.iss_retido_so_indicado = true;
  l.dados_prestador = true;
  return l;
}

std::string TNFSeW_ISSDSF::ObterNomeArquivo() { return NomeArquivoPadrao(); }

std::string TNFSeW_ISSDSF::TextoAssinatura() const {
  // Checked before NFSe is dereferenced below.
  ExigirNFSe("TextoAssinatura");
  const TNFSe& n = *NFSe;
  const TValores& v = n.Servico.Valores;
  std::string texto;
  // The order and the widths are fixed: 11, 5, 12 and 8 characters, the taxation code and a blank,
  // the status letter, the ISS letter, then 15, 15, 10 and 14.
  texto += PreencherZerosEsquerda(n.Prestador.InscricaoMunicipal, 11);
  texto += PreencherBrancosDireita(n.IdentificacaoRps.Serie, 5);
  texto += PreencherZerosEsquerda(n.IdentificacaoRps.Numero, 12);
  texto += DataSemSeparadores(n.DataEmissaoRps);
  texto += TributacaoParaTexto(n.Servico.Tributacao) + " ";
  texto += n.Status == TnfseStatusRPS::srCancelado ? "C" : "N";
  texto += LetraIssRetido(v.IssRetido);
  // The first amount is services minus deductions. For example, 1500.00 - 100.00 gives 140000,
  // which is padded to 000000000140000.
  texto += PreencherZerosEsquerda(DigitosDaDiferenca(v.ValorServicos, v.ValorDeducoes), 15);
  texto += PreencherZerosEsquerda(DigitosDoValor(v.ValorDeducoes), 15);
  // Only the digits of the CNAE and of the CPF or CNPJ count, so punctuation in either never
  // shifts the widths.
  texto += PreencherZerosEsquerda(SomenteDigitos(n.Servico.CodigoCnae), 10);
  texto += PreencherZerosEsquerda(SomenteDigitos(n.Tomador.IdentificacaoTomador.CpfCnpj), 14);
  return texto;
}

bool TNFSeW_ISSDSF::GerarXml() {
  IniciarGeracao();

  // Both codes are stored on the object and read later by GerarTomador and GerarServico.
  cidade_tomador_ = SiafiDoCodigoIbge(NFSe->Tomador.Endereco.CodigoMunicipio);
  municipio_prestacao_ = SiafiDoCodigoIbge(NFSe->Servico.CodigoMunicipio);

  // The namespace comes from the send-lot schema (DefTipos, the caller's,
  // stays as set); the attribute is built for callers only, the RPS element
  // carries none.
  Atributo = MontarAtributo(ServicoEnviar);

  // The RPS number becomes the note's ID. It is used both for the RPS identifier attribute and for
  // gtAjustarRegistros.
  NFSe->InfID.ID = NFSe->IdentificacaoRps.Numero;

  GerarRPS();

  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  // Any alert raised during generation, such as a required field left empty, makes the result
  // false.
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_ISSDSF::GerarRPS() {
  // Cleared before the first group so that no element of this layout carries a prefix.
  Gerador.Prefixo.clear();
  Gerador.wGrupo("RPS" + AtributoIdentificador(Identificador, "rps:" + NFSe->InfID.ID));

  // Set before GerarIdentificacaoRPS, which writes it as SituacaoRPS.
  Situacao = NFSe->Status == TnfseStatusRPS::srCancelado ? "C" : "N";
  // The signed text is converted to Windows-1252 before hashing, so each accented character hashes
  // as a single byte. The SHA-1 goes out as lower-case hex.
  const std::string assinatura = LowerCase(BytesToHex(Sha1(Utf8ToWindows1252(TextoAssinatura()))));
  Gerador.wCampo(tcStr, "", "Assinatura", 1, 2000, 1, assinatura);

  // These calls write the RPS children in the order the layout expects; moving a call moves its
  // elements in the output.
  GerarPrestador();
  GerarIdentificacaoRPS();
  GerarTomador();
  GerarServico();

  // Each phone is split into an area code and an eight-digit number. A phone with neither 10 nor
  // 11 digits leaves the DDD empty.
  const Telefone prestador = SepararTelefone(NFSe->PrestadorServico.Contato.Telefone);
  Gerador.wCampo(tcStr, "", "DDDPrestador", 0, 3, 1, prestador.ddd);
  Gerador.wCampo(tcStr, "", "TelefonePrestador", 0, 8, 1, prestador.numero);
  const Telefone tomador = SepararTelefone(NFSe->Tomador.Contato.Telefone);
  Gerador.wCampo(tcStr, "", "DDDTomador", 0, 3, 1, tomador.ddd);
  Gerador.wCampo(tcStr, "", "TelefoneTomador", 0, 8, 1, tomador.numero);

  // A cancelled RPS must carry a reason of at least one character; otherwise the reason may be
  // empty.
  if (NFSe->Status == TnfseStatusRPS::srCancelado) {
    Gerador.wCampo(tcStr, "", "MotCancelamento", 1, 80, 1, NFSe->MotivoCancelamento);
  } else {
    Gerador.wCampo(tcStr, "", "MotCancelamento", 0, 80, 0, NFSe->MotivoCancelamento);
  }

  GerarIntermediarioServico();
  GerarDeducoesEItens();

  Gerador.wGrupo("/RPS");
}

void TNFSeW_ISSDSF::GerarPrestador() {
  Gerador.wCampo(tcStr, "", "InscricaoMunicipalPrestador", 1, 11, 1,
                 NFSe->Prestador.InscricaoMunicipal);
  Gerador.wCampo(tcStr, "", "RazaoSocialPrestador", 1, 120, 1, NFSe->PrestadorServico.RazaoSocial);
}

void TNFSeW_ISSDSF::GerarIdentificacaoRPS() {
  const auto& rps = NFSe->IdentificacaoRps;
  Gerador.wCampo(tcStr, "", "TipoRPS", 1, 20, 1, std::string("RPS"));
  // An empty series is sent as NF.
  Gerador.wCampo(tcStr, "", "SerieRPS", 1, 2, 1, rps.Serie.empty() ? "NF" : rps.Serie);
  Gerador.wCampo(tcStr, "", "NumeroRPS", 1, 12, 1, rps.Numero, "Numero do RPS");
  Gerador.wCampo(tcDatHor, "", "DataEmissaoRPS", 1, 21, 1, NFSe->DataEmissaoRps);
  Gerador.wCampo(tcStr, "", "SituacaoRPS", 1, 1, 1, Situacao);

  GerarRPSSubstituido();

  // An empty SeriePrestacao is sent as 99.
  Gerador.wCampo(tcInt, "", "SeriePrestacao", 1, 2, 1,
                 NFSe->SeriePrestacao.empty() ? "99" : NFSe->SeriePrestacao);
}

void TNFSeW_ISSDSF::GerarRPSSubstituido() {
  const auto& rps = NFSe->RpsSubstituido;
  // Without a substituted RPS number, none of the three elements is written.
  if (rps.Numero.empty()) return;
  Gerador.wCampo(tcStr, "", "SerieRPSSubstituido", 0, 2, 1, rps.Serie.empty() ? "NF" : rps.Serie);
  // The published lot schema puts the RPS number before the invoice number.
  Gerador.wCampo(tcStr, "", "NumeroRPSSubstituido", 0, kMaximoNumeroSubstituido, 1, rps.Numero);
  Gerador.wCampo(tcStr, "", "NumeroNFSeSubstituida", 0, kMaximoNumeroSubstituido, 1, rps.Numero);
}

void TNFSeW_ISSDSF::GerarTomador() {
  const auto& t = NFSe->Tomador;
  const auto& e = t.Endereco;
  // Sent empty for a person or a taker without registration, as the
  // municipality's own samples do.
  Gerador.wCampo(tcStr, "", "InscricaoMunicipalTomador", 0, 11, 1,
                 t.IdentificacaoTomador.InscricaoMunicipal);
  Gerador.wCampo(tcStr, "", "CPFCNPJTomador", 1, 14, 1,
                 SomenteDigitos(t.IdentificacaoTomador.CpfCnpj));
  Gerador.wCampo(tcStr, "", "RazaoSocialTomador", 1, 120, 1, t.RazaoSocial);
  if (kProvedoresDocTomadorEstrangeiro.Contem(Provedor)) {
    Gerador.wCampo(tcStr, "", "DocTomadorEstrangeiro", 0, 20, 1,
                   t.IdentificacaoTomador.DocTomadorEstrangeiro);
  }
  Gerador.wCampo(tcStr, "", "TipoLogradouroTomador", 0, 10, 1, e.TipoLogradouro);
  Gerador.wCampo(tcStr, "", "LogradouroTomador", 1, 50, 1, e.Endereco);
  Gerador.wCampo(tcStr, "", "NumeroEnderecoTomador", 1, 9, 1, e.Numero);
  Gerador.wCampo(tcStr, "", "ComplementoEnderecoTomador", 1, 30, 0, e.Complemento);
  Gerador.wCampo(tcStr, "", "TipoBairroTomador", 0, 10, 1, e.TipoBairro);
  Gerador.wCampo(tcStr, "", "BairroTomador", 1, 50, 1, e.Bairro);
  Gerador.wCampo(tcStr, "", "CidadeTomador", 1, 10, 1, cidade_tomador_);
  Gerador.wCampo(tcStr, "", "CidadeTomadorDescricao", 1, 50, 1,
                 Trim(e.xMunicipio).empty() ? NomeDoCodigoIbge(e.CodigoMunicipio) : e.xMunicipio);
  Gerador.wCampo(tcStr, "", "CEPTomador", 1, 8, 1, SomenteDigitos(e.CEP));
  Gerador.wCampo(tcStr, "", "EmailTomador", 1, 60, 1, t.Contato.Email);
}

void TNFSeW_ISSDSF::GerarServico() {
  const auto& s = NFSe->Servico;
  const auto& v = s.Valores;
  Gerador.wCampo(tcStr, "", "CodigoAtividade", 1, 9, 1, s.CodigoCnae);
  if (kProvedoresCodigoServico.Contem(Provedor)) {
    // Only the digits of the service list item are sent, so 14.01 becomes 1401.
    Gerador.wCampo(tcInt, "", "CodigoServico", 4, 5, 1, SomenteDigitos(s.ItemListaServico));
  }
  Gerador.wCampo(tcDe4, "", "AliquotaAtividade", 1, 11, 1, v.Aliquota);

  // Kept on the object as well as written, so a caller can read it after the run.
  TipoRecolhimento = TextoTipoRecolhimento(v.IssRetido);
  Gerador.wCampo(tcStr, "", "TipoRecolhimento", 1, 1, 1, TipoRecolhimento);
  Gerador.wCampo(tcStr, "", "MunicipioPrestacao", 1, 10, 1, municipio_prestacao_);
  // Unlike the taker's city, this name always comes from the code table, never from a name on the
  // note.
  Gerador.wCampo(tcStr, "", "MunicipioPrestacaoDescricao", 1, 30, 1,
                 NomeDoCodigoIbge(s.CodigoMunicipio));
  Gerador.wCampo(tcStr, "", "Operacao", 1, 1, 1, OperacaoParaTexto(s.Operacao));
  Gerador.wCampo(tcStr, "", "Tributacao", 1, 1, 1, TributacaoParaTexto(s.Tributacao));
  Gerador.wCampo(tcDe2, "", "ValorPIS", 1, 15, 1, v.ValorPis);
  Gerador.wCampo(tcDe2, "", "ValorCOFINS", 1, 15, 1, v.ValorCofins);
  Gerador.wCampo(tcDe2, "", "ValorINSS", 1, 15, 1, v.ValorInss);
  Gerador.wCampo(tcDe2, "", "ValorIR", 1, 15, 1, v.ValorIr);
  Gerador.wCampo(tcDe2, "", "ValorCSLL", 1, 15, 1, v.ValorCsll);
  Gerador.wCampo(tcDe4, "", "AliquotaPIS", 1, 6, 1, v.AliquotaPis);
  Gerador.wCampo(tcDe4, "", "AliquotaCOFINS", 1, 6, 1, v.AliquotaCofins);
  Gerador.wCampo(tcDe4, "", "AliquotaINSS", 1, 6, 1, v.AliquotaInss);
  Gerador.wCampo(tcDe4, "", "AliquotaIR", 1, 6, 1, v.AliquotaIr);
  Gerador.wCampo(tcDe4, "", "AliquotaCSLL", 1, 6, 1, v.AliquotaCsll);
  Gerador.wCampo(tcStr, "", "DescricaoRPS", 0, 1500, 1, NFSe->OutrasInformacoes);
}

void TNFSeW_ISSDSF::GerarIntermediarioServico() {
  Gerador.wCampo(tcStr, "", "CPFCNPJIntermediario", 0, 14, 0,
                 SomenteDigitos(NFSe->IntermediarioServico.CpfCnpj));
}

void TNFSeW_ISSDSF::GerarDeducoesEItens() {
  const auto& deducoes = NFSe->Servico.Deducao;
  // The Deducoes group is omitted entirely when there are no deductions, and the Itens group
  // likewise when there are no items.
  if (deducoes.Count() > 0) {
    Gerador.wGrupo("Deducoes");
    for (int i = 0; i < deducoes.Count(); ++i) {
      const auto& d = deducoes[i];
      Gerador.wGrupo("Deducao");
      Gerador.wCampo(tcStr, "", "DeducaoPor", 1, 20, 1, TextoDeducaoPor(d.DeducaoPor));
      Gerador.wCampo(tcStr, "", "TipoDeducao", 0, 255, 1, TextoTipoDeducao(d.TipoDeducao));
      Gerador.wCampo(tcStr, "", "CPFCNPJReferencia", 0, 14, 1, SomenteDigitos(d.CpfCnpjReferencia));
      Gerador.wCampo(tcStr, "", "NumeroNFReferencia", 0, 10, 1, d.NumeroNFReferencia);
      Gerador.wCampo(tcDe2, "", "ValorTotalReferencia", 0, 18, 1, d.ValorTotalReferencia);
      Gerador.wCampo(tcDe2, "", "PercentualDeduzir", 0, 18, 1, d.PercentualDeduzir);
      Gerador.wCampo(tcDe2, "", "ValorDeduzir", 0, 8, 1, d.ValorDeduzir);
      Gerador.wGrupo("/Deducao");
    }
    Gerador.wGrupo("/Deducoes");
  }

  const auto& itens = NFSe->Servico.ItemServico;
  if (itens.Count() > 0) {
    Gerador.wGrupo("Itens");
    for (int i = 0; i < itens.Count(); ++i) {
      const auto& item = itens[i];
      Gerador.wGrupo("Item");
      Gerador.wCampo(tcStr, "", "DiscriminacaoServico", 1, 80, 1, item.Descricao);
      Gerador.wCampo(tcDe4, "", "Quantidade", 1, 15, 1, item.Quantidade);
      Gerador.wCampo(tcDe2, "", "ValorUnitario", 1, 20, 1, item.ValorUnitario);
      Gerador.wCampo(tcDe2, "", "ValorTotal", 1, 18, 1, item.ValorTotal);
      Gerador.wCampo(tcStr, "", "Tributavel", 1, 1, 0, SimNaoParaLetra(item.Tributavel));
      Gerador.wGrupo("/Item");
    }
    Gerador.wGrupo("/Itens");
  }
}

}  // namespace vorn
