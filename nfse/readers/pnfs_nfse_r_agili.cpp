// The Agili readers: the RPS as its writer lays it out, and the invoice as
// the Agili web service returns it. Version 1 (ve100) reads the layout's
// negative codes from Codigo groups; other versions read plain elements.

#include <cstdint>

#include "nfse/model/codigos_agili.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_grupos.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"

namespace vorn {

namespace {

// The RPS reader's service-list code: sub-item 01 when none is given, then
// "NN.NN" ("1.07" -> "01.07", "7" -> "07.01", "" -> "00.01"). Worked on the
// digit text, so no code is too long to convert.
std::string NormalizarCodLCServ(std::string_view texto) {
  std::string n = SomenteDigitos(texto);
  n.erase(0, n.find_first_not_of('0'));
  if (n.size() <= 2) n += n.empty() ? "001" : "01";  // N < 100: N * 100 + 1
  if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
  return n.substr(0, 2) + "." + n.substr(2, 2);
}

// a / b rounded half away from zero to four decimals; b must not be zero.
Currency DividirMoeda(Currency a, Currency b) {
  // The product is taken in 128 bits so that a raw value times kScale cannot overflow before
  // dividing. Two thirds, for example, truncates to a raw quotient ending in 6666 with a remainder
  // of two thirds of the divisor, so it rounds up to 6667.
  __int128 p = static_cast<__int128>(a.Raw()) * Currency::kScale;
  __int128 q = p / b.Raw();
  // C++ division truncates toward zero and the remainder takes the dividend's sign, so magnitudes
  // are compared here and in the next line.
  __int128 resto = p % b.Raw();
  if (resto < 0) resto = -resto;
  __int128 divisor = b.Raw() < 0 ? -static_cast<__int128>(b.Raw()) : b.Raw();
  // The quotient moves one unit away from zero, in the direction of the result's sign, when the
  // remainder is at least half the divisor.
  if (resto * 2 >= divisor) q += (p < 0) != (b.Raw() < 0) ? -1 : 1;
  // A quotient that does not fit in 64 bits raises EConvertError instead of wrapping.
  if (q > INT64_MAX || q < INT64_MIN) throw EConvertError("Valor fora do limite permitido");
  return Currency::FromRaw(static_cast<int64_t>(q));
}

// Reads both the RPS and the returned invoice into the NFSe owned by the wrapped TNFSeR. cnae_ and
// item_lei_ carry values from the service list to the declaration, so the list must be read first.
class LeitorAgili : public LeitorDeGrupos {
 public:
  explicit LeitorAgili(TNFSeR& leitor)
      : LeitorDeGrupos(leitor),
        v1_(Versao() == TVersaoNFSe::ve100),
        v200_(Versao() == TVersaoNFSe::ve200) {}

  bool LerRps();
  bool LerNota();

 private:
  // One "DadosServico" item; keeps its CNAE (version 1) and its item code.
  TItemServicoCollectionItem& LerDadosServico();
  // The coded groups of version 1 at level 1; true when the incidence
  // municipality was among them.
  bool LerCodigosV1();
  void LerDeclaracaoRps();
  void LerValoresRps();
  void LerRpsRps();
  void LerIdentificacaoPrestadorRps();
  void LerDadosTomadorRps();

  bool ExtrairDeclaracaoNota();
  void LerListaServicoNota();
  void LerNfse();
  void LerSituacaoNfse();
  void LerDadosPrestadorNota();
  void LerIdentificacaoPrestadorNota();
  void LerDeclaracaoNota();
  void LerValoresNota();
  void LerRpsNota();
  void LerDadosTomadorNota();

  // "Numero", "Serie" and "Tipo" (version 1: the layout's own type codes).
  void LerIdentificacaoRpsAgili(TIdentificacaoRps& rps);
  // Name and address of the taker group; an empty UF takes the provider's.
  void LerDadosTomador();
  // An absent yes/no element reads as "yes", so it counts as withheld.
  void AplicarIssRetido(std::string_view tag);

  // Fixed at construction from Versao(); v1_ selects the Codigo groups and the long element names.
  const bool v1_;
  const bool v200_;
  // Hold the last DadosServico item's CNAE and item code; each item overwrites them. cnae_ changes
  // only in version 1.
  std::string cnae_;
  std::string item_lei_;
};

bool LeitorAgili::LerRps() {
  TNFSe& nfse = NFSe();
  // The list comes before the declaration because LerDeclaracaoRps copies cnae_ and item_lei_ into
  // the service.
  if (Extrair(1, "ListaServico")) {
    for (int i = 1; ExtrairItem(2, "DadosServico", i); ++i) {
      TItemServicoCollectionItem& item = LerDadosServico();
      // The RPS normalizes the item code to "NN.NN". LerListaServicoNota keeps the invoice's text
      // unchanged.
      item.CodLCServ = NormalizarCodLCServ(item_lei_);
    }
  }
  // The country code is set only when the version 1 incidence municipality group was present.
  // Otherwise CodigoPais is left as it was.
  if (v1_ && LerCodigosV1()) nfse.Servico.CodigoPais = 1058;
  // The declaration is looked for at level 2 first, then level 1. Without it, the RPS is still
  // accepted with only the list and the codes read.
  if (!Extrair(2, "InfDeclaracaoPrestacaoServico") && !Extrair(1, "InfDeclaracaoPrestacaoServico"))
    return true;
  LerDeclaracaoRps();
  if (Extrair({3, 2}, "Rps")) LerRpsRps();
  if (Extrair({3, 2}, "IdentificacaoPrestador")) LerIdentificacaoPrestadorRps();
  if (Extrair({3, 2}, "DadosTomador")) LerDadosTomadorRps();
  return true;
}

TItemServicoCollectionItem& LeitorAgili::LerDadosServico() {
  // Appends a new item to the service collection and fills it in place. The returned reference
  // lets callers set CodLCServ, each in their own way.
  TItemServicoCollectionItem& item = NFSe().Servico.ItemServico.New();
  item.Descricao = LerTexto("Discriminacao");
  // The single Discriminacao element feeds both the item's description and its discrimination.
  item.Discriminacao = item.Descricao;
  item.ValorServicos = LerDecimal("ValorServico");
  item.DescontoIncondicionado = LerDecimal("ValorDesconto");
  item.Quantidade = LerDecimal("Quantidade");
  if (v1_) cnae_ = LerTexto("CodigoCnae");
  item_lei_ = LerTexto("ItemLei116");
  return item;
}

bool LeitorAgili::LerCodigosV1() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  // Each group is optional. An absent group leaves its field unchanged, and a present one is
  // converted from its Codigo child through the Agili tables.
  if (Extrair(1, "ResponsavelISSQN"))
    servico.ResponsavelRetencao = Converter(TextoParaResponsavelRetencaoAgili, LerTexto("Codigo"));
  if (Extrair(1, "RegimeEspecialTributacao"))
    nfse.RegimeEspecialTributacao =
        Converter(TextoParaRegimeEspecialTributacaoAgili, LerTexto("Codigo"));
  if (Extrair(1, "ExigibilidadeISSQN"))
    servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISSAgili, LerTexto("Codigo"));
  // When there is no incidence group, neither MunicipioIncidencia nor CodigoMunicipio is touched.
  if (!Extrair(1, "MunicipioIncidencia")) return false;
  servico.MunicipioIncidencia = LerInteiro("CodigoMunicipioIBGE");
  // CodigoMunicipio holds the same number as text, so a missing or zero code becomes "0".
  servico.CodigoMunicipio = std::to_string(servico.MunicipioIncidencia);
  return true;
}

void LeitorAgili::LerDeclaracaoRps() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  nfse.OptanteSimplesNacional = Converter(TextoParaSimNaoAgili, LerTexto("OptanteSimplesNacional"));
  // Version 1 takes regime, retention, exigibility and incidence from LerCodigosV1. The other
  // versions read them here as plain elements through the generic tables.
  if (v1_) {
    nfse.NfseSubstituida = LerTexto("NfseSubstituida");
    nfse.IncentivadorCultural = Converter(TextoParaSimNaoAgili, LerTexto("IncentivoFiscal"));
  } else {
    nfse.RegimeEspecialTributacao =
        Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
    servico.ResponsavelRetencao =
        Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
    servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISS, LerTexto("ExigibilidadeIss"));
    servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
    servico.CodigoMunicipio = std::to_string(servico.MunicipioIncidencia);
  }
  nfse.Producao = Converter(TextoParaSimNaoAgili, LerTexto("Producao"));
  servico.CodigoTributacaoMunicipio = LerTexto("CodigoAtividadeEconomica");
  servico.CodigoCnae = cnae_;
  servico.ItemListaServico = item_lei_;
  // Runs only after ItemListaServico and CodigoCnae have been stored from the list.
  DescreverItemListaServico();
  servico.NumeroProcesso = LerTexto(v1_ ? "BeneficioProcesso" : "NumeroProcesso");
  LerValoresRps();
  if (v1_) nfse.OutrasInformacoes = LerTexto("Observacao");
}

void LeitorAgili::LerValoresRps() {
  TValores& v = NFSe().Servico.Valores;
  v.ValorServicos = LerDecimal("ValorServicos");
  v.DescontoIncondicionado = LerDecimal("ValorDescontos");
  v.ValorPis = LerDecimal("ValorPis");
  v.ValorCofins = LerDecimal("ValorCofins");
  v.ValorInss = LerDecimal("ValorInss");
  v.ValorIr = LerDecimal(v1_ ? "ValorIrrf" : "ValorIr");
  v.ValorCsll = LerDecimal("ValorCsll");
  v.valorOutrasRetencoes = LerDecimal("ValorOutrasRetencoes");
  v.BaseCalculo = LerDecimal(v1_ ? "ValorBaseCalculoISSQN" : "ValorBaseCalculoIss");
  v.Aliquota = LerDecimal(v1_ ? "AliquotaISSQN" : "Aliquota");
  v.ValorIss = LerDecimal(v1_ ? "ValorISSQNCalculado" : "ValorIss");
  // This must follow the ValorIss read, because the withheld amount is copied from ValorIss.
  AplicarIssRetido(v1_ ? "ISSQNRetido" : "IssRetido");
  v.ValorLiquidoNfse = LerDecimal("ValorLiquido");
}

void LeitorAgili::LerRpsRps() {
  TNFSe& nfse = NFSe();
  nfse.DataEmissaoRps = LerData("DataEmissao");
  // The RPS has no invoice date of its own, so the RPS issue date fills both.
  nfse.DataEmissao = nfse.DataEmissaoRps;
  if (Extrair(3, "IdentificacaoRps")) {
    LerIdentificacaoRpsAgili(nfse.IdentificacaoRps);
    // The RPS ID is always replaced here. LerRpsNota only fills it when it is empty.
    nfse.InfID.ID = IdDoRps(nfse.IdentificacaoRps);
  }
}

void LeitorAgili::LerIdentificacaoPrestadorRps() {
  TNFSe& nfse = NFSe();
  TIdentificacaoPrestador& id = nfse.PrestadorServico.IdentificacaoPrestador;
  id.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  id.ChaveAcesso = LerTexto("ChaveDigital");
  id.Cnpj = LerTexto("Cnpj");
  // The identification is mirrored into Prestador so that both structures hold the same values.
  nfse.Prestador.InscricaoMunicipal = id.InscricaoMunicipal;
  nfse.Prestador.ChaveAcesso = id.ChaveAcesso;
  nfse.Prestador.Cnpj = id.Cnpj;
}

void LeitorAgili::LerDadosTomadorRps() {
  TDadosTomador& tomador = NFSe().Tomador;
  // InscricaoEstadual is read only for the RPS taker. LerDadosTomadorNota does not read it.
  tomador.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
  LerDadosTomador();
  if (Extrair({4, 3}, "IdentificacaoTomador")) LerIdentificacaoTomador({5, 4});
  if (Extrair({4, 3}, "Contato")) LerContatoDoGrupo(tomador.Contato);
}

bool LeitorAgili::LerNota() {
  TNFSe& nfse = NFSe();
  if (ExtrairDeclaracaoNota()) nfse.Servico.Valores.ValorServicos = LerDecimal("ValorServicos");
  if (Extrair(1, "ListaServico")) LerListaServicoNota();
  if (Extrair(1, "Nfse")) LerNfse();
  if (Extrair(1, "SituacaoNfse")) LerSituacaoNfse();
  if (Extrair(1, "IdentificacaoOrgaoGerador"))
    LerOrgaoGerador(v1_ ? "CodigoMunicipioIBGE" : "CodigoMunicipio");
  // The provider address must be read before the taker, because LerDadosTomador falls back to the
  // provider's UF.
  if (Extrair(1, "DadosPrestador")) LerDadosPrestadorNota();

  TIdentificacaoPrestador& id = nfse.PrestadorServico.IdentificacaoPrestador;
  if (Extrair(1, "IdentificacaoPrestador")) LerIdentificacaoPrestadorNota();
  // The copy runs even when the identification group is absent, so Prestador then gets whatever
  // the identification already held.
  nfse.Prestador.Cnpj = id.Cnpj;
  nfse.Prestador.InscricaoMunicipal = id.InscricaoMunicipal;
  nfse.Prestador.Senha = id.Senha;
  nfse.Prestador.FraseSecreta = id.FraseSecreta;
  nfse.Prestador.cUF = id.cUF;
  nfse.Prestador.InscricaoEstadual = id.InscricaoEstadual;
  nfse.Prestador.ChaveAcesso = id.ChaveAcesso;

  // The result is ignored here. For the invoice, CodigoPais is not set from the incidence group.
  if (v1_) LerCodigosV1();
  if (ExtrairDeclaracaoNota()) LerDeclaracaoNota();
  // Rps and DadosTomador are looked up at level 2, after the declaration has been extracted.
  if (Extrair(2, "Rps")) LerRpsNota();
  if (Extrair(2, "DadosTomador")) LerDadosTomadorNota();
  return true;
}

bool LeitorAgili::ExtrairDeclaracaoNota() {
  // InfDeclaracaoPrestacaoServico is tried first, then DeclaracaoPrestacaoServico.
  return Extrair(1, "InfDeclaracaoPrestacaoServico") || Extrair(1, "DeclaracaoPrestacaoServico");
}

void LeitorAgili::LerListaServicoNota() {
  TDadosServico& servico = NFSe().Servico;
  // Default-constructed, so the sum starts at zero. With no items it stays zero, and no item loop
  // runs.
  Currency soma;
  for (int i = 1; ExtrairItem(2, "DadosServico", i); ++i) {
    TItemServicoCollectionItem& item = LerDadosServico();
    item.CodLCServ = item_lei_;
    soma = SomarMoeda(soma, item.ValorServicos);
  }
  // Items adding up to the invoice's value carry line totals; otherwise
  // they carry unit values.
  const bool totais = servico.Valores.ValorServicos == soma;
  for (int i = 0; i < servico.ItemServico.Count(); ++i) {
    TItemServicoCollectionItem& item = servico.ItemServico[i];
    if (totais) {
      item.ValorTotal = item.ValorServicos;
      // A zero quantity gives a zero unit value, which also keeps DividirMoeda away from a zero
      // divisor.
      item.ValorUnitario = item.Quantidade == Currency()
                               ? Currency()
                               : DividirMoeda(item.ValorServicos, item.Quantidade);
    } else {
      item.ValorUnitario = item.ValorServicos;
      item.ValorTotal = MultiplicarMoeda(item.ValorUnitario, item.Quantidade);
    }
  }
}

void LeitorAgili::LerNfse() {
  TNFSe& nfse = NFSe();
  nfse.Numero = LerTexto("Numero");
  nfse.CodigoVerificacao = LerTexto("CodigoAutenticidade");
  // Unlike the RPS, the invoice date keeps its time of day. The competence in LerDeclaracaoNota is
  // derived from it later.
  nfse.DataEmissao = LerDataHora("DataEmissao");
  // Only version 2.00 reads these two elements here. Version 1 reads the substitute invoice, and
  // its observation, in LerDeclaracaoNota.
  if (v200_) {
    nfse.NfseSubstituida = LerTexto("NfseSubstituida");
    nfse.OutrasInformacoes = LerTexto("Observacao");
  }
}

void LeitorAgili::LerSituacaoNfse() {
  TNFSe& nfse = NFSe();
  nfse.Situacao = LerTexto("Codigo");
  // An empty code is missing data; only a present, unreadable one raises.
  const int64_t situacao = nfse.Situacao.empty() ? 0 : StrToInt(nfse.Situacao);
  // Only -8 and -2 change Cancelada, and only -2 reads the reason. Any other code, including the 0
  // used for empty, leaves Cancelada and the reason unchanged.
  if (situacao == -8) {
    nfse.Cancelada = TnfseSimNao::snNao;
  } else if (situacao == -2) {
    nfse.Cancelada = TnfseSimNao::snSim;
    nfse.MotivoCancelamento = LerTexto("MotivoCancelamento");
  }
}

void LeitorAgili::LerDadosPrestadorNota() {
  TDadosPrestador& prestador = NFSe().PrestadorServico;
  TEndereco& e = prestador.Endereco;
  prestador.RazaoSocial = LerTexto("RazaoSocial");
  prestador.NomeFantasia = LerTexto("NomeFantasia");
  e.TipoLogradouro = LerTexto("TipoLogradouro");
  e.Endereco = LerTexto("Logradouro");
  e.Numero = LerTexto("Numero");
  e.Complemento = LerTexto("Complemento");
  e.Bairro = LerTexto("Bairro");
  e.CodigoMunicipio = LerTexto(v1_ ? "CodigoMunicipioIBGE" : "CodigoMunicipio");
  e.CodigoPais = LerInteiro(v1_ ? "CodigoPaisBacen" : "CodigoPais");
  e.UF = LerTexto("Uf");
  e.CEP = LerTexto("Cep");
  // The code is completed only after all address elements are read. The municipality name is then
  // looked up from the completed code.
  e.CodigoMunicipio = CompletarCodigoMunicipio(e.CodigoMunicipio);
  e.xMunicipio = NomeMunicipioDoTexto(e.CodigoMunicipio);
  if (Extrair(2, "Contato")) LerContatoDoGrupo(prestador.Contato);
}

void LeitorAgili::LerIdentificacaoPrestadorNota() {
  TIdentificacaoPrestador& id = NFSe().PrestadorServico.IdentificacaoPrestador;
  // No key is read from the invoice. The field is filled with 32 asterisks, and LerNota copies
  // them into Prestador.
  id.ChaveAcesso = std::string(32, '*');
  id.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  id.Cnpj = LerTexto("Cnpj");
  // The CpfCnpj group is consulted only when the plain Cnpj element is empty.
  if (id.Cnpj.empty() && Extrair(2, "CpfCnpj")) id.Cnpj = LerCpfCnpj();
}

void LeitorAgili::LerDeclaracaoNota() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  // Here the non-version-1 exigibility is converted with the Agili table, while LerDeclaracaoRps
  // uses the generic one.
  if (!v1_) {
    nfse.RegimeEspecialTributacao =
        Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
    servico.ResponsavelRetencao =
        Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
    servico.ExigibilidadeISS =
        Converter(TextoParaExigibilidadeISSAgili, LerTexto("ExigibilidadeIss"));
    servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
    servico.CodigoMunicipio = std::to_string(servico.MunicipioIncidencia);
  } else {
    nfse.NfseSubstituida = LerTexto("NfseSubstituida");
  }
  servico.CodigoTributacaoMunicipio = LerTexto("CodigoAtividadeEconomica");
  servico.CodigoCnae = cnae_;
  servico.ItemListaServico = item_lei_;
  DescreverItemListaServico();
  servico.NumeroProcesso = LerTexto(v1_ ? "BeneficioProcesso" : "NumeroProcesso");
  LerValoresNota();
  const char separador = CurrentRegionalSettings().date_separator;
  // The competence is formatted as month, the current regional date separator, and four-digit
  // year. It is taken from the DataEmissao read by LerNfse, so an absent Nfse group leaves it
  // based on whatever date was already there.
  nfse.Competencia = FormatDateTime(std::string("mm") + separador + "yyyy", nfse.DataEmissao);
  nfse.OptanteSimplesNacional = Converter(TextoParaSimNaoAgili, LerTexto("OptanteSimplesNacional"));
  if (v1_) nfse.OutrasInformacoes = LerTexto("Observacao");
}

void LeitorAgili::LerValoresNota() {
  TDadosServico& servico = NFSe().Servico;
  TValoresNfse& vn = NFSe().ValoresNfse;
  // ValoresNfse and Valores read mostly the same elements. In version 1, ValoresNfse takes the ISS
  // to be collected, while Valores takes the calculated ISS.
  vn.BaseCalculo = LerDecimal(v1_ ? "ValorBaseCalculoISSQN" : "ValorBaseCalculoIss");
  vn.Aliquota = LerDecimal(v1_ ? "AliquotaISSQN" : "Aliquota");
  // The invoice-wide rate is copied onto every item read from the list.
  for (int i = 0; i < servico.ItemServico.Count(); ++i)
    servico.ItemServico[i].Aliquota = vn.Aliquota;
  vn.ValorIss = LerDecimal(v1_ ? "ValorISSQNRecolher" : "ValorIss");
  vn.ValorLiquidoNfse = LerDecimal("ValorLiquido");

  TValores& v = servico.Valores;
  v.ValorServicos = LerDecimal("ValorServicos");
  v.DescontoIncondicionado = LerDecimal("ValorDescontos");
  v.DescontoCondicionado = Currency();
  v.ValorDeducoes = Currency();
  v.ValorPis = LerDecimal("ValorPis");
  v.ValorCofins = LerDecimal("ValorCofins");
  v.ValorInss = LerDecimal("ValorInss");
  v.ValorIr = LerDecimal("ValorIrrf");
  v.ValorCsll = LerDecimal("ValorCsll");
  v.OutrasRetencoes = LerDecimal("ValorOutrasRetencoes");
  v.ValorIr = LerDecimal(v1_ ? "ValorIrrf" : "ValorIr");
  v.BaseCalculo = LerDecimal(v1_ ? "ValorBaseCalculoISSQN" : "ValorBaseCalculoIss");
  v.Aliquota = LerDecimal(v1_ ? "AliquotaISSQN" : "Aliquota");
  v.ValorIss = LerDecimal(v1_ ? "ValorISSQNCalculado" : "ValorIss");
  v.ValorLiquidoNfse = LerDecimal("ValorLiquido");

  // The withheld amount is reset first. Only versions 1 and 2.00 then set it from the withheld
  // flag, so every other version ends with zero.
  v.ValorIssRetido = Currency();
  if (v1_) AplicarIssRetido("ISSQNRetido");
  if (v200_) AplicarIssRetido("IssRetido");
  // Runs last, once every value and the withheld ISS are in place.
  DerivarValores(v);
}

void LeitorAgili::LerRpsNota() {
  TNFSe& nfse = NFSe();
  nfse.DataEmissaoRps = LerData("DataEmissao");
  if (Extrair(3, "IdentificacaoRps")) {
    LerIdentificacaoRpsAgili(nfse.IdentificacaoRps);
    // The ID is built from the RPS identification only when no ID has been set yet.
    if (nfse.InfID.ID.empty()) nfse.InfID.ID = IdDoRps(nfse.IdentificacaoRps);
  }
}

void LeitorAgili::LerDadosTomadorNota() {
  TDadosTomador& tomador = NFSe().Tomador;
  LerDadosTomador();
  // For the invoice, the taker identification sits one level under DadosTomador, at level 3.
  if (Extrair(2, "IdentificacaoTomador")) LerIdentificacaoTomador({3});
  if (Extrair(2, "Contato")) LerContatoDoGrupo(tomador.Contato);
}

void LeitorAgili::LerIdentificacaoRpsAgili(TIdentificacaoRps& rps) {
  rps.Numero = LerTexto("Numero");
  rps.Serie = LerTexto("Serie");
  // Version 1 maps the layout's own type codes. Other versions use the generic RPS type table.
  rps.Tipo = v1_ ? Converter(TextoParaTipoRPSAgili, LerTexto("Tipo"))
                 : Converter(TextoParaTipoRPS, LerTexto("Tipo"));
}

void LeitorAgili::LerDadosTomador() {
  TNFSe& nfse = NFSe();
  TDadosTomador& tomador = nfse.Tomador;
  TEndereco& e = tomador.Endereco;
  tomador.RazaoSocial = LerTexto("RazaoSocial");
  e.TipoLogradouro = LerTexto("TipoLogradouro");
  e.Endereco = LerTexto("Logradouro");
  e.Numero = LerTexto("Numero");
  e.Complemento = LerTexto("Complemento");
  e.Bairro = LerTexto("Bairro");
  e.CodigoMunicipio =
      CompletarCodigoMunicipio(LerTexto(v1_ ? "CodigoMunicipioIBGE" : "CodigoMunicipio"));
  e.UF = LerTexto("Uf");
  e.CEP = LerTexto("Cep");
  // An empty taker UF takes the provider's UF, which holds whatever has been read into
  // PrestadorServico by this point.
  if (e.UF.empty()) e.UF = nfse.PrestadorServico.Endereco.UF;
  e.xMunicipio = NomeMunicipioDoTexto(e.CodigoMunicipio);
}

void LeitorAgili::AplicarIssRetido(std::string_view tag) {
  TValores& v = NFSe().Servico.Valores;
  const bool retido = Converter(TextoParaSimNaoAgili, LerTexto(tag)) == TnfseSimNao::snSim;
  // When the flag is not yes, the withheld amount is zero. Otherwise it equals the ISS already
  // read into ValorIss.
  v.ValorIssRetido = retido ? v.ValorIss : Currency();
}

}  // namespace

// A new reader is built for each call, so cnae_ and item_lei_ start empty for every document.
bool TNFSeR::LerRpsAgili() { return LeitorAgili(*this).LerRps(); }

bool TNFSeR::LerNotaAgili() { return LeitorAgili(*this).LerNota(); }

}  // namespace vorn
