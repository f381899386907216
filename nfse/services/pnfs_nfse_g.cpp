/*
 * Works out the attribute texts and lot id that each request body starts from, and provides the
 * small writing helpers the bodies share. PrepararAtributos runs at the start of each body's
 * frame. It reads the provider, version, identifier and lot data, then leaves fa_versao_,
 * fa_namespace_, id_lote_ and the identifier attributes for the body methods to splice into their
 * opening tags. Each helper writes through Gerador, so its alerts and its current prefix are
 * shared state, and a helper that changes the prefix changes it for the elements written after it.
 * Provider choices come from constant tables searched by LinhaDoProvedor, with a fallback row for
 * unlisted providers.
 */
#include "nfse/services/pnfs_nfse_g.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "framework/pcn_aux.h"
#include "nfse/services/pnfs_nfse_g_provedores.h"
#include "platform/base/date_format.h"
#include "platform/base/text.h"
#include "tables/codigo_siafi.h"

namespace vorn {
namespace {

using enum TnfseProvedor;
using namespace provedores_g;

// How the lot id is built. kNumero, the plain lot number, applies to any provider that no row of
// kRegrasIdLote holds.
enum class RegraIdLote { kNumero, kWebISS, kMinusculo, kAbaco, kSaatri, kTecnos, kEL, kSiam };

struct LinhaIdLote {
  ConjuntoProvedores provedores;
  RegraIdLote regra;
};

// Searched by LinhaDoProvedor. A provider should sit in one row only, so that the rule it gets
// does not depend on the search order.
constexpr LinhaIdLote kRegrasIdLote[] = {
    {kIdLoteWebISS, RegraIdLote::kWebISS}, {kIdLoteMinusculo, RegraIdLote::kMinusculo},
    {{proAbaco}, RegraIdLote::kAbaco},     {{proSaatri}, RegraIdLote::kSaatri},
    {{ProTecnos}, RegraIdLote::kTecnos},   {{proEL}, RegraIdLote::kEL},
    {{proSiam}, RegraIdLote::kSiam},
};
// Returned for every provider that no row lists; its empty set is never searched.
constexpr LinhaIdLote kIdLoteDemais{{}, RegraIdLote::kNumero};

// The municipality whose Abaco lots carry the "L".
constexpr int kMunicipioAbacoComL = 1302603;

// The lot number as a non-negative integer; 1 for any other text.
int64_t NumeroLoteTecnos(const std::string& numero_lote) {
  // Surrounding blanks are ignored, so " 42 " reads as 42.
  const std::string t = Trim(numero_lote);
  int64_t n = 0;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), n);
  // from_chars must consume the whole trimmed text. "", "12a", "-3" and a value too large for
  // int64_t all fall back to 1.
  if (t.empty() || erro != std::errc() || fim != t.data() + t.size() || n < 0) return 1;
  return n;
}

// Date and time of the Siam lot id. The regional short date and long time
// formats are fixed at their Brazilian defaults, so the id never depends on
// the machine.
std::string DataHoraSiam(TDateTime agora) {
  // "dd/mm/yyyy_hh:nn:ss" loses its slashes and colons, leaving "ddmmyyyy_hhnnss". The id changes
  // every second.
  std::string texto = FormatDateTime("dd/mm/yyyy", agora) + "_" + FormatDateTime("hh:nn:ss", agora);
  std::string sem_separadores;
  for (char c : texto)
    if (c != '/' && c != ':') sem_separadores += c;
  return sem_separadores;
}

std::string Aspas(const std::string& valor) { return "\"" + valor + "\""; }

struct LinhaEquiplano {
  int codigo_ibge;
  const char* id_entidade;
};

// Searched linearly by IdEntidadeEquiplano; a code missing from the table gives an empty id.
constexpr LinhaEquiplano kEntidadesEquiplano[] = {
    {4102307, "23"},  {4104501, "50"}, {4104659, "141"}, {4107207, "68"},
    {4107736, "140"}, {4108403, "35"}, {4109807, "332"}, {4113304, "53"},
    {4119608, "104"}, {4120606, "28"}, {4122008, "19"},  {4123501, "54"},
    {4125209, "163"}, {4126306, "61"}, {4127106, "260"}, {4127700, "136"},
};

}  // namespace

// Formatting is dropped, so "1.2/3-4" is stored as "1234".
void TNFSeG::SetCNPJ(std::string_view valor) { cnpj_ = SomenteDigitos(valor); }
void TNFSeG::SetCNPJPrefeitura(std::string_view valor) { cnpj_prefeitura_ = SomenteDigitos(valor); }
void TNFSeG::SetCNPJTomador(std::string_view valor) { cnpj_tomador_ = SomenteDigitos(valor); }
void TNFSeG::SetCNPJInter(std::string_view valor) { cnpj_inter_ = SomenteDigitos(valor); }

void TNFSeG::PrepararAtributos() {
  const TDateTime agora = Now();

  // Cleared first so that a provider without the attribute does not inherit the text of an earlier
  // body.
  fa_versao_.clear();
  // VersaoDados "2.02" gives ` versao="2.02"`, or ` Versao="2.02"` for the providers in
  // kVersaoMaiuscula.
  if (!VersaoDados.empty() && !kSemAtributoVersao.Contem(Provedor))
    fa_versao_ = std::string(kVersaoMaiuscula.Contem(Provedor) ? " Versao=" : " versao=") +
                 Aspas(VersaoDados);

  fa_namespace_ = kComNameSpace.Contem(Provedor) ? " " + NameSpaceDad : std::string();

  switch (LinhaDoProvedor(kRegrasIdLote, Provedor, kIdLoteDemais).regra) {
    case RegraIdLote::kNumero:
      id_lote_ = NumeroLote;
      break;
    case RegraIdLote::kWebISS:
      // cnpj_ "111", IM "22" and lot "5" give "Lote111225".
      id_lote_ = "Lote" + cnpj_ + IM + NumeroLote;
      break;
    case RegraIdLote::kMinusculo:
      id_lote_ = "lote" + NumeroLote;
      break;
    case RegraIdLote::kAbaco:
      id_lote_ = CodMunicipio == kMunicipioAbacoComL ? "L" + NumeroLote : NumeroLote;
      break;
    case RegraIdLote::kSaatri:
      id_lote_ = "Lote_" + NumeroLote + "_" + cnpj_;
      break;
    case RegraIdLote::kTecnos:
      // "1", then the four-digit current year, the CNPJ, and the lot padded to 16 digits. Lot "42"
      // ends in "0000000000000042".
      id_lote_ = "1" + FormatDateTime("yyyy", agora) + cnpj_ +
                 Utf8PadLeft(std::to_string(NumeroLoteTecnos(NumeroLote)), 16, '0');
      break;
    case RegraIdLote::kEL:
      // Fifteen zeros are added in front and the last 15 characters kept. RPS "R-12" with series
      // "A" becomes twelve zeros followed by "12A"; a longer value loses its leading characters.
      id_lote_ = Utf8Right(std::string(15, '0') + SomenteDigitos(NumeroRps) + SerieRps, 15);
      break;
    case RegraIdLote::kSiam:
      id_lote_ = "Lote_" + NumeroLote + "_" + DataHoraSiam(agora);
      break;
  }

  // Built after the switch because it quotes id_lote_.
  fa_identificador_.clear();
  if (!Identificador.empty() && !kSemIdentificadorLote.Contem(Provedor))
    fa_identificador_ = " " + Identificador + "=" + Aspas(id_lote_);

  // Unlike the lot identifier, this one is not skipped for kSemIdentificadorLote.
  fa_identificador_canc_ =
      Identificador.empty() ? std::string() : " " + Identificador + "=" + Aspas(IdCanc);

  // Clearing is permanent, so later bodies of this generator see an empty Prefixo3 even if
  // Provedor is changed.
  if (kSemPrefixo3.Contem(Provedor)) Prefixo3.clear();
}

void TNFSeG::GerarCpfCnpj(const std::string& CpfCnpj, bool ComGrupo) {
  if (!ComGrupo) {
    Texto("Cnpj", 14, 14, CpfCnpj);
    return;
  }
  Abrir("CpfCnpj");
  // A value of 14 digits goes under Cnpj and one of 11 under Cpf. A length outside the 14/14 or
  // 11/11 range raises an alert but still writes the element.
  if (Utf8Length(CpfCnpj) > 11)
    Texto("Cnpj", 14, 14, CpfCnpj);
  else
    Texto("Cpf", 11, 11, CpfCnpj);
  Fechar("CpfCnpj");
}

std::string TNFSeG::IdEntidadeEquiplano(int CodigoMunicipio) {
  for (const LinhaEquiplano& linha : kEntidadesEquiplano)
    if (linha.codigo_ibge == CodigoMunicipio) return linha.id_entidade;
  return "";
}

void TNFSeG::Campo(TpcnTipoCampo tipo, const std::string& tag, int min, int max, int ocorrencias,
                   const TValorCampo& valor) {
  Gerador.wCampoNFSe(tipo, "", tag, min, max, ocorrencias, valor);
}

void TNFSeG::Texto(const std::string& tag, int min, int max, const std::string& valor) {
  Campo(TpcnTipoCampo::tcStr, tag, min, max, 1, valor);
}

void TNFSeG::Segredo(const std::string& tag, int min, int max, const std::string& valor) {
  Gerador.wCampoNFSe(TpcnTipoCampo::tcStr, "", tag, min, max, 1, valor, "", true, "", true);
}

void TNFSeG::ElementoBruto(const std::string& tag, const std::string& valor) {
  Bruto("<" + tag + ">" + EscaparXml(valor) + "</" + tag + ">");
}

void TNFSeG::DocumentoEmissor(const ConjuntoProvedores& agrupados) {
  // The document is grouped in every version other than ve100; under ve100 only the providers in
  // `agrupados` get the group.
  GerarCpfCnpj(cnpj_, VersaoNFSe != TVersaoNFSe::ve100 || agrupados.Contem(Provedor));
}

void TNFSeG::InscricaoMunicipalEmissor() {
  // Every other provider writes the element even when it is empty.
  if (Provedor == proBetha && IM.empty()) return;
  Texto("InscricaoMunicipal", 1, 15, IM);
}

void TNFSeG::ListaRpsBruta() {
  // Notas is already XML, so it is appended unescaped inside the raw list tags.
  Bruto("<" + Prefixo4 + "ListaRps>" + Notas + "</" + Prefixo4 + "ListaRps>");
}

std::string TNFSeG::CodigoSiafi() const { return CodigoSiafiPorCodigoIbge(CodMunicipio); }

void TNFSeG::AbrirCabecalhoSP() {
  // The attribute text travels inside the tag string, and xmlns="" clears the default namespace.
  // Cabecalho stays open, so the caller must close it.
  Abrir("Cabecalho" + fa_versao_ + " xmlns=\"\"");
  Abrir("CPFCNPJRemetente");
  Gerador.wCampoCNPJCPF("", "", cnpj_);
  Fechar("CPFCNPJRemetente");
}

void TNFSeG::CredenciaisSigep() {
  // Leaves the writer's prefix at Prefixo4 for whatever follows.
  UsarPrefixo(Prefixo4);
  Abrir("credenciais");
  Texto("usuario", 1, 15, UserWeb);
  Segredo("senha", 1, 5, SenhaWeb);
  Segredo("chavePrivada", 1, 1, ChaveAcessoPrefeitura);
  Fechar("credenciais");
}

}  // namespace vorn
