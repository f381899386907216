/*
 * Reads an invoice or RPS XML, already loaded into a TLeitor, into the caller's TNFSe. LerXml
 * picks a reader by the first root text the file holds. LerRps and LerNota then settle the
 * provider, from the municipality code looked up in the cities file, from marker texts, or from
 * ProvedorConf. They derive the version and layout from that provider and call the layout's reader
 * from kLeitores. LerNota also reads the common header, status, cancellation and substitution
 * around that layout reader. Field reads follow the group the last extraction selected, so a group
 * is extracted before its tags are read.
 */
#include "nfse/readers/pnfs_nfse_r.h"

#include <map>
#include <memory>
#include <mutex>

#include "framework/pcn_conversao.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/readers/pnfs_nfse_r_grupos.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/text.h"
#include "tables/codigo_siafi.h"
#include "tables/item_servico.h"

namespace vorn {

namespace {

using P = TnfseProvedor;
using LeitorDeLayout = bool (TNFSeR::*)();

// Root texts in the order they are tried; the first one the text holds
// decides. An invoice text is tested first, since an invoice also carries
// its RPS identification.
struct Raiz {
  // Tested with Contem against the whole file, not as a tag name: "<Nfse" also matches
  // "<NfseCancelamento", and "NumNot" matches any text holding those letters.
  std::string_view texto;
  LeitorDeLayout leitor;
};
// The first match ends the search: its reader's result is returned even when false, and later
// roots are not tried, so "<nfdok" and "<notaFiscal" count only when no earlier text occurs.
const Raiz kRaizes[] = {
    {"<Nfse", &TNFSeR::LerNota},
    {"<Notas>", &TNFSeR::LerNota},
    {"<Nota>", &TNFSeR::LerNota},
    {"<NFS-e>", &TNFSeR::LerNota},
    {"<nfse", &TNFSeR::LerNota},
    {"NumNot", &TNFSeR::LerNota},
    {"<ConsultaNFSe>", &TNFSeR::LerNota},
    {"<Reg20Item>", &TNFSeR::LerNota},
    {"<CompNfse", &TNFSeR::LerNota},
    {"<NFe", &TNFSeR::LerNota},
    {"<notasFiscais>", &TNFSeR::LerNota},
    {"<nfeRpsNotaFiscal>", &TNFSeR::LerNota},
    {"<nfs", &TNFSeR::LerNota},
    {"<Rps", &TNFSeR::LerRps},
    {"<rps", &TNFSeR::LerRps},
    {"<RPS", &TNFSeR::LerRps},
    // Read directly, without the provider search.

    {"<nfdok", &TNFSeR::LerNotaSMARAPD},

    {"<notaFiscal", &TNFSeR::LerNotaRaizNotaFiscal},
};

// Layout readers. A layout whose reader is not built yet keeps an empty row
// and reads as False; each row stands apart so that plugging one reader in
// touches that row only.
struct LeitoresDoLayout {
  TLayOutXML layout;
  // LerRps calls rps and LerNota calls nota; a nullptr makes that direction read as false.
  LeitorDeLayout rps;
  LeitorDeLayout nota;
};
// SMARAPD uses its invoice reader for both directions; AssessorPublico reads only RPS.
const LeitoresDoLayout kLeitores[] = {
    {TLayOutXML::loABRASFv1, &TNFSeR::LerRpsABRASFv1, &TNFSeR::LerNotaABRASFv1},

    {TLayOutXML::loABRASFv2, &TNFSeR::LerRpsABRASFv2, &TNFSeR::LerNotaABRASFv2},

    {TLayOutXML::loEL, &TNFSeR::LerRpsEL, &TNFSeR::LerNotaEL},

    {TLayOutXML::loEquiplano, &TNFSeR::LerRpsEquiplano, &TNFSeR::LerNotaEquiplano},

    {TLayOutXML::loInfisc, nullptr, &TNFSeR::LerNotaInfisc},

    {TLayOutXML::loISSDSF, &TNFSeR::LerRpsISSDSF, &TNFSeR::LerNotaISSDSF},

    {TLayOutXML::loGoverna, &TNFSeR::LerRpsGoverna, &TNFSeR::LerNotaGoverna},

    {TLayOutXML::loSP, &TNFSeR::LerRpsSP, &TNFSeR::LerNotaSP},

    {TLayOutXML::loCONAM, nullptr, &TNFSeR::LerNotaCONAM},

    {TLayOutXML::loAgili, &TNFSeR::LerRpsAgili, &TNFSeR::LerNotaAgili},

    {TLayOutXML::loSMARAPD, &TNFSeR::LerNotaSMARAPD, &TNFSeR::LerNotaSMARAPD},

    {TLayOutXML::loIPM, nullptr, &TNFSeR::LerNotaIPM},

    {TLayOutXML::loSigIss, nullptr, &TNFSeR::LerNotaSigIss},

    {TLayOutXML::loElotech, nullptr, &TNFSeR::LerNotaElotech},

    {TLayOutXML::loAssessorPublico, &TNFSeR::LerRpsAssessorPublico, nullptr},
};

// Linear search where the first row of the layout wins; a layout with no row, such as loNone for
// an unknown provider, gives nullptr.
const LeitoresDoLayout* LeitoresPorLayout(TLayOutXML layout) {
  for (const LeitoresDoLayout& l : kLeitores)
    if (l.layout == layout) return &l;
  return nullptr;
}

// Provider branches of the invoice, its header and its service item.
constexpr ConjuntoProvedores kProvedoresNotaNoRetornoConsultaRps{P::proGoverna};
// The status, and with it the cancellation, stands in the whole answer.
constexpr ConjuntoProvedores kProvedoresStatusDaResposta{P::proABase};
// A cancellation group cancels only with its date and time.
constexpr ConjuntoProvedores kProvedoresCancelamentoComDataHora{P::proBetha};
// Read with the date-only field type, dropping any time part.
constexpr ConjuntoProvedores kProvedoresDataEmissaoSemHora{
    P::proFreire, P::proSpeedGov, P::proVitoria, P::proDBSeller, P::proFriburgo, P::proElotech};
// A day-month-year text, parsed by LerDataPorOrdem.
constexpr ConjuntoProvedores kProvedoresDataEmissaoDiaMesAno{P::proNFSeBrasil, P::proSilTecnologia};
// The format is chosen from the text itself by LerDataEmFormatoLivre.
constexpr ConjuntoProvedores kProvedoresDataEmissaoLivre{P::proSigCorp};
constexpr ConjuntoProvedores kProvedoresLinkVisualizacao{P::proPublica};
constexpr ConjuntoProvedores kProvedoresLinkNota{P::ProTecnos, P::proSigCorp};
// The issue date-time also stands for the reception date-time.
constexpr ConjuntoProvedores kProvedoresRecebimentoNaEmissao{P::proVersaTecnologia};
constexpr ConjuntoProvedores kProvedoresDataRpsDiaMesAno{P::proNFSeBrasil};
// Day first too, and an empty date stays unset.
constexpr ConjuntoProvedores kProvedoresDataRpsDiaMesAnoSeHouver{P::proSigCorp};
// Their incentive flag is read from "IncentivoFiscal" instead of "IncentivadorCultural".
constexpr ConjuntoProvedores kProvedoresIncentivoFiscal{P::proVitoria};
// Their NfseSubstituida is cleared, never read.
constexpr ConjuntoProvedores kProvedoresSemNfseSubstituida{P::proISSNET};
// The item is written as a bare number, such as "701" instead of "07.01".
constexpr ConjuntoProvedores kProvedoresItemSemPonto{P::proAbaco};
// The item keeps four digits with no dot, such as "0701".
constexpr ConjuntoProvedores kProvedoresItemQuatroDigitos{P::proRJ, P::proSisPMJP};

}  // namespace

// Only the TNFSe's address is kept, so the TNFSe must outlive this reader.
TNFSeR::TNFSeR(TNFSe& nfse) : leitor_(std::make_unique<TLeitor>()), nfse_(&nfse) {}

TNFSeR::~TNFSeR() = default;

std::string TNFSeR::LerTexto(std::string_view tag) { return Leitor().rCampoStr(std::string(tag)); }

int TNFSeR::LerInteiro(std::string_view tag) {
  // The reader gives 0 for more digits than an int holds.
  return static_cast<int>(Leitor().rCampoInt(std::string(tag)));
}

Currency TNFSeR::LerDecimal(std::string_view tag) {
  return Currency::FromDouble(Leitor().rCampoDec(std::string(tag)));
}

// The field type tells the reader whether a time part is expected.
TDateTime TNFSeR::LerData(std::string_view tag) {
  return Leitor().rCampoData(TpcnTipoCampo::tcDat, std::string(tag));
}

TDateTime TNFSeR::LerDataHora(std::string_view tag) {
  return Leitor().rCampoData(TpcnTipoCampo::tcDatHor, std::string(tag));
}

// An empty extraction counts as absent, the same as a missing group.
bool TNFSeR::Extrair(int nivel, std::string_view tag) {
  return !Leitor().rExtrai(nivel, std::string(tag)).empty();
}

// The name is passed for both of the reader's name parameters, together with the item index.
bool TNFSeR::ExtrairItem(int nivel, std::string_view tag, int item) {
  std::string nome(tag);
  return !Leitor().rExtrai(nivel, nome, nome, item).empty();
}

bool TNFSeR::LerXml() {
  const std::string& arquivo = Leitor().Arquivo();
  for (const Raiz& r : kRaizes) {
    if (!Contem(arquivo, r.texto)) continue;
    return r.leitor != nullptr && (this->*r.leitor)();
  }
  return false;
}

namespace {

// The municipalities file is read once per path while it stays the same
// (the file, its size and times): the provider search runs up to four times
// per RPS, and the file holds a country's municipalities.
std::shared_ptr<const TMemIniFile> IniCidades(const std::string& arquivo) {
  // The file's identity at the time it was parsed; an entry is reused only while the current
  // identity equals it.
  struct Lido {
    FileIdentity identidade;
    std::shared_ptr<const TMemIniFile> ini;
  };
  // Function statics shared by all readers and threads. The mutex guards the map, whose entries
  // are replaced but never removed, one per path.
  static std::mutex mutex;
  static std::map<std::string, Lido> lidos;
  // Looked at as the file is read: through the walk, a trusted link last
  // followed.
  FileIdentity identidade;
  // When the identity cannot be taken, the file is parsed anew and nothing is cached.
  if (FileIdentityError(arquivo, identidade, Links::kFollowed) != 0)
    return std::make_shared<const TMemIniFile>(arquivo);
  // The lock is held through parsing, so the first reads of one path parse it once, while lookups
  // of other paths wait.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = lidos.find(arquivo);
  // Callers hold a shared_ptr, so an ini already handed out stays valid when a changed file
  // replaces the entry.
  if (it != lidos.end() && it->second.identidade == identidade) return it->second.ini;
  auto ini = std::make_shared<const TMemIniFile>(arquivo);
  lidos[arquivo] = Lido{identidade, ini};
  return ini;
}

}  // namespace

// Throws when the cities file is missing. The provider name is read from the municipality's
// section, key "Provedor", and an absent key reads as empty.
TnfseProvedor TNFSeR::ProvedorPorMunicipio(const std::string& codigo_municipio) {
  std::string arquivo = PathJoin(PathIniCidades, "Cidades.ini");
  if (!FileExists(arquivo)) throw Exception("Arquivo de Parâmetro não encontrado: " + arquivo);
  const auto ini = IniCidades(arquivo);
  return Converter(TextoParaProvedor, ini->ReadString(codigo_municipio, "Provedor", ""));
}

// The search runs only while Provedor is proNenhum, and each step only when the earlier ones found
// nothing. A provider set before the call, or by an earlier call on this reader, is kept, while
// version and layout are recomputed each time.
bool TNFSeR::LerRps() {
  if (Provedor == P::proNenhum) {
    if (Extrair(1, "OrgaoGerador")) Provedor = ProvedorPorMunicipio(LerTexto("CodigoMunicipio"));
    if (Provedor == P::proNenhum && Extrair(1, "Servico"))
      Provedor = ProvedorPorMunicipio(LerTexto("CodigoMunicipio"));
    if (Provedor == P::proNenhum && Extrair(1, "PrestadorServico")) {
      // When the code has no digits, the "Cidade" text is passed as it stands.
      std::string codigo = SomenteDigitos(LerTexto("CodigoMunicipio"));
      if (codigo.empty()) codigo = LerTexto("Cidade");
      Provedor = ProvedorPorMunicipio(codigo);
    }
    if (Provedor == P::proNenhum && Extrair(1, "Cabecalho")) {
      // An empty SIAFI code is missing data, not an unreadable one.
      std::string siafi = LerTexto("CodCidade");
      if (!siafi.empty()) Provedor = ProvedorPorMunicipio(CodigoIbgePorCodigoSiafi(siafi));
    }
    if (Provedor == P::proNenhum) Provedor = ProvedorConf;
  }
  VersaoNFSe = VersaoPorProvedor(Provedor);
  LayoutXML = LayoutPorProvedor(Provedor);

  // Short-circuit order picks the group the layout reader starts from; "LoteRps" is tried last,
  // and a text with none of the four groups reads as false whatever the provider.
  if (!Extrair(1, "Rps") && !Extrair(1, "RPS") && !Extrair(1, "rps") && !Extrair(1, "LoteRps"))
    return false;
  const LeitoresDoLayout* leitores = LeitoresPorLayout(LayoutXML);
  // False for a layout without a row or without an RPS reader, such as loInfisc.
  return leitores != nullptr && leitores->rps != nullptr && (this->*leitores->rps)();
}

// The search order differs from LerRps: the marker texts come before "Servico". Since "<nfs" also
// matches "<nfse", any text with "<nfse" left unresolved by the first two steps becomes Equiplano.
bool TNFSeR::LerNota() {
  TLeitor& leitor = Leitor();
  TNFSe& nfse = NFSe();
  if (Provedor == P::proNenhum) {
    if (Extrair(1, "OrgaoGerador")) Provedor = ProvedorPorMunicipio(LerTexto("CodigoMunicipio"));
    if (Provedor == P::proNenhum && Extrair(1, "PrestadorServico")) {
      std::string codigo = SomenteDigitos(LerTexto("CodigoMunicipio"));
      if (codigo.empty()) codigo = LerTexto("Cidade");
      Provedor = ProvedorPorMunicipio(codigo);
    }
    if (Provedor == P::proNenhum && Contem(leitor.Arquivo(), "<numero_nfse>") &&
        Contem(leitor.Arquivo(), "<serie_nfse>"))
      Provedor = P::proIPM;
    if (Provedor == P::proNenhum && Contem(leitor.Arquivo(), "<nfs")) Provedor = P::proEquiplano;
    if (Provedor == P::proNenhum && Extrair(1, "Servico"))
      Provedor = ProvedorPorMunicipio(LerTexto("CodigoMunicipio"));
    if (Provedor == P::proNenhum) Provedor = ProvedorConf;
  }
  VersaoNFSe = VersaoPorProvedor(Provedor);
  LayoutXML = LayoutPorProvedor(Provedor);

  // An "Nfse" whose tag carries a namespace prefix is known by its version.
  if (Extrair(1, "Nfse") || Contem(leitor.Arquivo(), "Nfse versao=\"2.01\"")) {
    // The attribute is tried as "Id=" first, then as "id=".
    nfse.InfID.ID = leitor.rAtributo("Id=", "InfNfse");
    if (nfse.InfID.ID.empty()) nfse.InfID.ID = leitor.rAtributo("id=", "InfNfse");
    FNivel = 0;
    Extrair(2, "InfNfse");
    // FNivel becomes 1 only when one of the groups extracts. A text matched only by the version
    // string, but holding neither group, gets no header read.
    if (Extrair(1, "InfNfse") || Extrair(1, "Nfse")) FNivel = 1;
    if (FNivel > 0) LerCabecalhoNota();
  }

  // Defaults are set before the layout reader runs; that reader may change them, and the steps
  // after it may override again.
  nfse.Cancelada = TnfseSimNao::snNao;
  nfse.Status = TnfseStatusRPS::srNormal;
  // For Governa the layout reader starts inside RetornoConsultaRPS.
  if (kProvedoresNotaNoRetornoConsultaRps.Contem(Provedor)) Extrair(1, "RetornoConsultaRPS");

  const LeitoresDoLayout* leitores = LeitoresPorLayout(LayoutXML);
  bool resultado = leitores != nullptr && leitores->nota != nullptr && (this->*leitores->nota)();

  // Resets the group to the whole file, so the following reads do not depend on where the layout
  // reader left it.
  leitor.SetGrupo(leitor.Arquivo());
  if (kProvedoresStatusDaResposta.Contem(Provedor)) {
    nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
    nfse.Cancelada =
        nfse.Status == TnfseStatusRPS::srCancelado ? TnfseSimNao::snSim : TnfseSimNao::snNao;
  }

  if (Extrair(1, "NfseCancelamento") || Extrair(1, "CancelamentoNfse")) {
    // "DataHoraCancelamento" is tried only when "DataHora" gives a zero date.
    nfse.NfseCancelamento.DataHora = LerDataHora("DataHora");
    if (nfse.NfseCancelamento.DataHora.IsZero())
      nfse.NfseCancelamento.DataHora = LerDataHora("DataHoraCancelamento");
    nfse.NfseCancelamento.Pedido.CodigoCancelamento = LerTexto("CodigoCancelamento");
    if (!kProvedoresCancelamentoComDataHora.Contem(Provedor) ||
        !nfse.NfseCancelamento.DataHora.IsZero()) {
      nfse.Cancelada = TnfseSimNao::snSim;
      nfse.Status = TnfseStatusRPS::srCancelado;
    }
  }

  // Without this group the earlier value of NfseSubstituidora stays.
  if (Extrair(1, "NfseSubstituicao")) nfse.NfseSubstituidora = LerTexto("NfseSubstituidora");
  return resultado;
}

// The first set holding the provider decides; a full date-time is the default.
TDateTime TNFSeR::LerDataEmissaoNota() {
  if (kProvedoresDataEmissaoSemHora.Contem(Provedor)) return LerData("DataEmissao");
  if (kProvedoresDataEmissaoDiaMesAno.Contem(Provedor))
    return LerDataPorOrdem(LerTexto("DataEmissao"), OrdemData::kDiaMesAno);
  if (kProvedoresDataEmissaoLivre.Contem(Provedor)) return LerDataEmFormatoLivre("DataEmissao");
  return LerDataHora("DataEmissao");
}

// The checks run in order. For example, "2021-03-25T10:00:00" has no "M" but has a "T", so it is
// read as a date-time. A text holding both "M" and "T" goes month-first.
TDateTime TNFSeR::LerDataEmFormatoLivre(std::string_view tag) {
  const std::string texto = LerTexto(tag);
  if (Contem(texto, "M")) return LerDataPorOrdem(texto, OrdemData::kMesDiaAno);
  if (Contem(texto, "T")) return LerDataHora(tag);
  if (Contem(texto, "-")) return LerData(tag);
  return LerDataPorOrdem(texto, OrdemData::kDiaMesAno);
}

// A provider in both link sets ends with LinkNota, since it is read later.
void TNFSeR::LerCabecalhoNota() {
  TNFSe& nfse = NFSe();
  if (kProvedoresLinkVisualizacao.Contem(Provedor)) nfse.Link = LerTexto("LinkVisualizacaoNfse");
  if (kProvedoresLinkNota.Contem(Provedor)) nfse.Link = LerTexto("LinkNota");
  nfse.Numero = LerTexto("Numero");
  nfse.SeriePrestacao = LerTexto("Serie");
  nfse.CodigoVerificacao = LerTexto("CodigoVerificacao");
  if (kProvedoresRecebimentoNaEmissao.Contem(Provedor))
    nfse.dhRecebimento = LerDataHora("DataEmissao");
  nfse.DataEmissao = LerDataEmissaoNota();

  // Only the exact text "0000-00-00" skips the read and keeps the earlier value; any other text,
  // empty included, is parsed.
  if (LerTexto("DataEmissaoRps") != "0000-00-00") {
    if (kProvedoresDataRpsDiaMesAno.Contem(Provedor)) {
      nfse.DataEmissaoRps = LerDataPorOrdem(LerTexto("DataEmissaoRps"), OrdemData::kDiaMesAno);
    } else if (kProvedoresDataRpsDiaMesAnoSeHouver.Contem(Provedor)) {
      std::string texto = Trim(LerTexto("DataEmissaoRps"));
      if (!texto.empty()) nfse.DataEmissaoRps = LerDataPorOrdem(texto, OrdemData::kDiaMesAno);
    } else {
      nfse.DataEmissaoRps = LerData("DataEmissaoRps");
    }
  }

  nfse.NaturezaOperacao = Converter(TextoParaNaturezaOperacao, LerTexto("NaturezaOperacao"));
  nfse.RegimeEspecialTributacao =
      Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
  nfse.OptanteSimplesNacional = Converter(TextoParaSimNao, LerTexto("OptanteSimplesNacional"));
  // These providers' Competencia is read as a date-time and converted with CompetenciaDataHora;
  // the others keep the text as given.
  if (kProvedoresCompetenciaDataHora.Contem(Provedor)) {
    nfse.Competencia = CompetenciaDataHora(LerDataHora("Competencia"));
  } else {
    nfse.Competencia = LerTexto("Competencia");
  }
  nfse.OutrasInformacoes = LerTexto("OutrasInformacoes");
  nfse.ValorCredito = LerDecimal("ValorCredito");
  nfse.InformacoesComplementares = LerTexto("InformacoesComplementares");
  nfse.IncentivadorCultural =
      Converter(TextoParaSimNao,
                LerTexto(kProvedoresIncentivoFiscal.Contem(Provedor) ? "IncentivoFiscal"
                                                                     : "IncentivadorCultural"));
  if (kProvedoresSemNfseSubstituida.Contem(Provedor)) {
    nfse.NfseSubstituida.clear();
  } else {
    nfse.NfseSubstituida = LerTexto("NfseSubstituida");
    if (nfse.NfseSubstituida.empty()) nfse.NfseSubstituida = LerTexto("NfseSubstituta");
  }
}

void TNFSeR::LerItemListaServico() {
  TDadosServico& servico = NFSe().Servico;
  servico.ItemListaServico = SomenteDigitos(LerTexto("ItemListaServico"));
  if (servico.ItemListaServico.empty())
    servico.ItemListaServico = SomenteDigitos(LerTexto("CodigoServico"));

  // An item given without its sub-item becomes sub-item 01.
  std::string digitos = servico.ItemListaServico;
  // Leading zeros are stripped first, so the length check counts significant digits only.
  digitos.erase(0, digitos.find_first_not_of('0'));
  // Eighteen digits always fit an int64, so stoll cannot overflow.
  if (digitos.size() > 18)
    throw EConvertError("Item da lista de serviços inválido: " + servico.ItemListaServico);
  int64_t n = digitos.empty() ? 0 : std::stoll(digitos);
  // Examples: "7" gives 701, which becomes "0701" and then "07.01"; empty input gives 1, then
  // "0001" and "00.01". "1401" is left as is. "140101" keeps six digits, and the dotted form uses
  // only its first four, giving "14.01".
  if (n < 100) n = n * 100 + 1;
  std::string t = std::to_string(n);
  if (t.size() < 4) t.insert(0, 4 - t.size(), '0');

  if (kProvedoresItemSemPonto.Contem(Provedor))
    servico.ItemListaServico = std::to_string(n);
  else if (kProvedoresItemQuatroDigitos.Contem(Provedor))
    servico.ItemListaServico = t;
  else
    servico.ItemListaServico = t.substr(0, 2) + "." + t.substr(2, 2);
  // Runs after formatting, so the description follows the final code.
  DescreverItemListaServico();
}

void TNFSeR::DescreverItemListaServico() {
  TDadosServico& servico = NFSe().Servico;
  // Digits only, so "14.01" is looked up as "1401"; TabServicosExt picks the file-based table over
  // the built-in one.
  const std::string codigo = SomenteDigitos(servico.ItemListaServico);
  servico.xItemListaServico =
      TabServicosExt ? DescricaoItemServicoDoArquivo(codigo) : DescricaoItemServico(codigo);
}

}  // namespace vorn
