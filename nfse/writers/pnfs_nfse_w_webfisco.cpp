/*
 * Writes a WebFisco EnvNfe message by walking kCampos, a table whose rows give each element's tag,
 * type, length limits and a Fonte function that computes the content. GerarEnvNfe builds one
 * Contexto per message from the note, the homologation credentials, the environment and the
 * Simples Nacional option, then asks every row for its Valor in table order. The production flag
 * decides whether the credential and identity rows read the provider's own data or
 * TWebFiscoHomologacao. Most rows return fixed empty or zero placeholders. GerarXml refuses a note
 * without service items before any of this runs, because a row indexes the first item unchecked.
 */
#include "nfse/writers/pnfs_nfse_w_webfisco.h"

#include <iterator>
#include <string>

#include "framework/vorn_dfe_exception.h"
#include "nfse/model/pnfs_namespaces.h"
#include "platform/base/date_format.h"
#include "platform/base/regional_settings.h"

namespace vorn {

namespace {

// The layout states the rate as a percentage with two places.
constexpr TpcnTipoCampo kTipoAliquota = TpcnTipoCampo::tcDe2;
// Places for services: item1-item3, aliq1-aliq3, val1-val3.
constexpr int kServicos = 3;

using enum TpcnTipoCampo;

// Added as an attribute to every element whose Valor keeps tipado; Local and Retido can return
// values without it.
constexpr char kTipoString[] = "xsi:type=\"xsd:string\"";

// Credentials never show in an alert.
constexpr bool kSegredo = true;

// Built once in GerarEnvNfe and holding references, so it must not outlive the note or the
// writer's Homologacao.
struct Contexto {
  const TNFSe& n;
  const TWebFiscoHomologacao& homologacao;
  // True only for taProducao; every other environment reads the homologation credentials.
  bool producao;
  // Chooses between the option and non-option test credentials, and decides whether the revenue
  // and start-date rows carry data.
  bool optante;
};

// One element's content and whether it carries the string type attribute.
struct Valor {
  TValorCampo valor;
  // Defaults to typed; a Valor built with false drops the type attribute.
  bool tipado = true;
};

using Fonte = Valor (*)(const Contexto&);

// One element of the message, in the layout's order.
struct Campo {
  const char* tag;
  TpcnTipoCampo tipo;
  int min;
  int max;
  Fonte fonte;
  // Rows marked true are passed as secret to wCampoNFSe.
  bool segredo = false;
};

Valor Texto(const std::string& texto) { return {texto}; }
// Vazio and Zero are the placeholders of rows the writer never fills; they ignore the context.
Valor Vazio(const Contexto&) { return {std::string()}; }
Valor Zero(const Contexto&) { return {Currency()}; }

// The user code and the password are sent as the text they are, so a
// leading zero or a letter survives; the layout types them as integers.
Valor Usuario(const Contexto& c) {
  // In production the user code comes from Prestador.Usuario through std::to_string; in
  // homologation it is chosen by the Simples Nacional option.
  if (c.producao) return Texto(std::to_string(c.n.Prestador.Usuario));
  return Texto(c.optante ? c.homologacao.UsuarioOptante : c.homologacao.UsuarioNaoOptante);
}

Valor Senha(const Contexto& c) {
  return Texto(c.producao ? c.n.Prestador.Senha : c.homologacao.Senha);
}

Valor CnpjPrefeitura(const Contexto& c) {
  return Texto(c.producao ? c.n.Prestador.CNPJ_Prefeitura : c.homologacao.CnpjPrefeitura);
}

Valor CnpjContribuinte(const Contexto& c) {
  if (c.producao) return Texto(c.n.Prestador.Cnpj);
  return Texto(c.optante ? c.homologacao.CnpjOptante : c.homologacao.CnpjNaoOptante);
}

Valor ItemLista(const Contexto& c) { return Texto(c.n.Servico.ItemListaServico); }
Valor Aliquota(const Contexto& c) { return {c.n.Servico.Valores.Aliquota}; }

// The services of the note go to the places numbered 1 to kServicos, in
// their order; a place without a service keeps its placeholder.
template <int N>
bool TemServico(const Contexto& c) {
  // N is a zero-based index, so TemServico<1> holds with two or more items and TemServico<2> with
  // three or more.
  return N < c.n.Servico.ItemServico.Count();
}
template <int N>
Valor ItemDoServico(const Contexto& c) {
  // The item code and rate repeated in the later places are the note's own, not the Nth item's.
  // With two items, item2 gets ItemListaServico and item3 stays empty.
  return TemServico<N>(c) ? ItemLista(c) : Vazio(c);
}
template <int N>
Valor AliquotaDoServico(const Contexto& c) {
  return TemServico<N>(c) ? Aliquota(c) : Zero(c);
}
template <int N>
Valor ValorDoServico(const Contexto& c) {
  // Indexes the item only after TemServico has checked it exists; with two items val2 reads
  // ItemServico[1] and val3 is zero.
  return TemServico<N>(c) ? Valor{c.n.Servico.ItemServico[N].ValorUnitario} : Zero(c);
}

// Every service's description, in order.
Valor Descricoes(const Contexto& c) {
  const TItemServicoCollection& itens = c.n.Servico.ItemServico;
  std::string texto;
  // Joins with "; " between items: descriptions "A" and "B" give "A; B", and a single item adds no
  // separator.
  for (int i = 0; i < itens.Count(); ++i) {
    if (i > 0) texto += "; ";
    texto += itens[i].Descricao;
  }
  return Texto(texto);
}
Valor ValorServicos(const Contexto& c) { return {c.n.Servico.Valores.ValorServicos}; }

// "0000" for a service taxed where the provider is; otherwise the service's
// municipality, then without the type attribute.
Valor Local(const Contexto& c) {
  // An exact text comparison of the incidence municipality's decimal form with the provider's
  // address code, so any padding or punctuation in the address code makes them differ.
  if (std::to_string(c.n.Servico.MunicipioIncidencia) ==
      c.n.PrestadorServico.Endereco.CodigoMunicipio)
    return Texto("0000");
  return {c.n.Servico.CodigoMunicipio, false};
}

Valor Retido(const Contexto& c) {
  // Only stRetencao gives "SIM", untyped; any other situation gives "NAO", typed.
  if (c.n.Servico.Valores.IssRetido == TnfseSituacaoTributaria::stRetencao)
    return {std::string("SIM"), false};
  return Texto("NAO");
}

Valor ReceitaBruta(const Contexto& c) {
  // Zero for a non-option taxpayer, even when the provider has a revenue figure.
  return {c.optante ? c.n.Prestador.ValorReceitaBruta : Currency()};
}

Valor InicioAtividade(const Contexto& c) {
  // A non-option taxpayer gets a single blank rather than an empty element.
  if (!c.optante) return Texto(" ");
  // The separator is taken from the current regional settings, so with '/' the date reads
  // dd/mm/yyyy and the result changes with the machine's settings.
  const char sep = CurrentRegionalSettings().date_separator;
  return Texto(FormatDateTime(std::string("dd") + sep + "mm" + sep + "yyyy",
                              c.n.Prestador.DataInicioAtividade));
}

// The row order is the element order of the message, and every row is written, so each placeholder
// appears even when empty or zero. The val1 row reads ItemServico[0] without a check; only
// GerarXml's refusal of an itemless note keeps that index valid.
const Campo kCampos[] = {
    {"usuario", tcStr, 1, 6, Usuario, kSegredo},
    {"pass", tcStr, 1, 6, Senha, kSegredo},
    {"prf", tcStr, 1, 18, CnpjPrefeitura},
    {"usr", tcStr, 1, 18, CnpjContribuinte},
    {"ctr", tcStr, 1, 8, [](const Contexto& c) { return Texto(c.n.IdentificacaoRps.Numero); }},
    {"cnpj", tcStr, 1, 18,
     [](const Contexto& c) { return Texto(c.n.Tomador.IdentificacaoTomador.CpfCnpj); }},
    {"cnpjn", tcStr, 1, 60, [](const Contexto& c) { return Texto(c.n.Tomador.RazaoSocial); }},
    {"ie", tcStr, 1, 20,
     [](const Contexto& c) { return Texto(c.n.Tomador.IdentificacaoTomador.InscricaoEstadual); }},
    {"im", tcStr, 1, 15,
     [](const Contexto& c) { return Texto(c.n.Tomador.IdentificacaoTomador.InscricaoMunicipal); }},
    {"lgr", tcStr, 1, 60, [](const Contexto& c) { return Texto(c.n.Tomador.Endereco.Endereco); }},
    {"num", tcStr, 1, 6, [](const Contexto& c) { return Texto(c.n.Tomador.Endereco.Numero); }},
    {"cpl", tcStr, 1, 20,
     [](const Contexto& c) { return Texto(c.n.Tomador.Endereco.Complemento); }},
    {"bai", tcStr, 1, 40, [](const Contexto& c) { return Texto(c.n.Tomador.Endereco.Bairro); }},
    {"cid", tcStr, 1, 40, [](const Contexto& c) { return Texto(c.n.Tomador.Endereco.xMunicipio); }},
    {"est", tcStr, 1, 2, [](const Contexto& c) { return Texto(c.n.Tomador.Endereco.UF); }},
    {"cep", tcStr, 1, 8, [](const Contexto& c) { return Texto(c.n.Tomador.Endereco.CEP); }},
    {"fon", tcStr, 1, 12, [](const Contexto& c) { return Texto(c.n.Tomador.Contato.Telefone); }},
    {"mail", tcStr, 1, 50, [](const Contexto& c) { return Texto(c.n.Tomador.Contato.Email); }},
    {"dat", tcDatVcto, 1, 10, [](const Contexto& c) { return Valor{c.n.DataEmissao}; }},
    {"f1n", tcStr, 1, 15, Vazio},
    {"f1d", tcStr, 1, 10, Vazio},
    {"f1v", tcDe2, 1, 12, Zero},
    {"f2n", tcStr, 1, 15, Vazio},
    {"f2d", tcStr, 1, 10, Vazio},
    {"f2v", tcDe2, 1, 12, Zero},
    {"f3n", tcStr, 1, 15, Vazio},
    {"f3d", tcStr, 1, 10, Vazio},
    {"f3v", tcDe2, 1, 12, Zero},
    {"f4n", tcStr, 1, 15, Vazio},
    {"f4d", tcStr, 1, 10, Vazio},
    {"f4v", tcDe2, 1, 12, Zero},
    {"f5n", tcStr, 1, 15, Vazio},
    {"f5d", tcStr, 1, 10, Vazio},
    {"f5v", tcDe2, 1, 12, Zero},
    {"f6n", tcStr, 1, 15, Vazio},
    {"f6d", tcStr, 1, 10, Vazio},
    {"f6v", tcDe2, 1, 12, Zero},
    {"item1", tcStr, 1, 5, ItemLista},
    {"item2", tcStr, 1, 5, ItemDoServico<1>},
    {"item3", tcStr, 1, 5, ItemDoServico<2>},
    {"aliq1", kTipoAliquota, 1, 5, Aliquota},
    {"aliq2", kTipoAliquota, 1, 5, AliquotaDoServico<1>},
    {"aliq3", kTipoAliquota, 1, 5, AliquotaDoServico<2>},
    {"val1", tcDe2, 1, 12,
     [](const Contexto& c) { return Valor{c.n.Servico.ItemServico[0].ValorUnitario}; }},
    {"val2", tcDe2, 1, 12, ValorDoServico<1>},
    {"val3", tcDe2, 1, 12, ValorDoServico<2>},
    {"loc", tcStr, 1, 4, Local},
    {"ret", tcStr, 1, 3, Retido},
    {"txt", tcStr, 1, 720, Descricoes},
    {"val", tcDe2, 1, 12, ValorServicos},
    {"valtrib", tcDe2, 1, 12, ValorServicos},
    {"iss", tcDe2, 1, 12, [](const Contexto& c) { return Valor{c.n.Servico.Valores.ValorIss}; }},
    {"issret", tcDe2, 1, 12,
     [](const Contexto& c) { return Valor{c.n.Servico.Valores.ValorIssRetido}; }},
    {"desci", tcDe2, 1, 12,
     [](const Contexto& c) { return Valor{c.n.Servico.Valores.DescontoIncondicionado}; }},
    {"desco", tcDe2, 1, 12,
     [](const Contexto& c) { return Valor{c.n.Servico.Valores.DescontoCondicionado}; }},
    {"binss", tcDe2, 1, 12, Zero},
    {"birrf", tcDe2, 1, 12, Zero},
    {"bcsll", tcDe2, 1, 12, Zero},
    {"bpis", tcDe2, 1, 12, Zero},
    {"bcofins", tcDe2, 1, 12, Zero},
    {"ainss", tcDe2, 1, 6, Zero},
    {"airrf", tcDe2, 1, 6, Zero},
    {"acsll", tcDe2, 1, 6, Zero},
    {"apis", tcDe2, 1, 6, Zero},
    {"acofins", tcDe2, 1, 6, Zero},
    {"inss", tcDe2, 1, 12, [](const Contexto& c) { return Valor{c.n.Servico.Valores.ValorInss}; }},
    {"irrf", tcDe2, 1, 12, [](const Contexto& c) { return Valor{c.n.Servico.Valores.ValorIr}; }},
    {"csll", tcDe2, 1, 12, [](const Contexto& c) { return Valor{c.n.Servico.Valores.ValorCsll}; }},
    {"pis", tcDe2, 1, 12, [](const Contexto& c) { return Valor{c.n.Servico.Valores.ValorPis}; }},
    {"cofins", tcDe2, 1, 12,
     [](const Contexto& c) { return Valor{c.n.Servico.Valores.ValorCofins}; }},
    {"item4", tcStr, 1, 5, Vazio},
    {"item5", tcStr, 1, 5, Vazio},
    {"item6", tcStr, 1, 5, Vazio},
    {"item7", tcStr, 1, 5, Vazio},
    {"item8", tcStr, 1, 5, Vazio},
    {"aliq4", tcDe2, 1, 5, Zero},
    {"aliq5", tcDe2, 1, 5, Zero},
    {"aliq6", tcDe2, 1, 5, Zero},
    {"aliq7", tcDe2, 1, 5, Zero},
    {"aliq8", tcDe2, 1, 5, Zero},
    {"val4", tcDe2, 1, 12, Zero},
    {"val5", tcDe2, 1, 12, Zero},
    {"val6", tcDe2, 1, 12, Zero},
    {"val7", tcDe2, 1, 12, Zero},
    {"val8", tcDe2, 1, 12, Zero},
    {"iteser1", tcStr, 1, 5, ItemLista},
    {"iteser2", tcStr, 1, 5, Vazio},
    {"iteser3", tcStr, 1, 5, Vazio},
    {"iteser4", tcStr, 1, 5, Vazio},
    {"iteser5", tcStr, 1, 5, Vazio},
    {"iteser6", tcStr, 1, 5, Vazio},
    {"iteser7", tcStr, 1, 5, Vazio},
    {"iteser8", tcStr, 1, 5, Vazio},
    {"alqser1", tcDe2, 1, 5, Aliquota},
    {"alqser2", tcDe2, 1, 5, Zero},
    {"alqser3", tcDe2, 1, 5, Zero},
    {"alqser4", tcDe2, 1, 5, Zero},
    {"alqser5", tcDe2, 1, 5, Zero},
    {"alqser6", tcDe2, 1, 5, Zero},
    {"alqser7", tcDe2, 1, 5, Zero},
    {"alqser8", tcDe2, 1, 5, Zero},
    {"valser1", tcDe2, 1, 12, ValorServicos},
    {"valser2", tcDe2, 1, 12, Zero},
    {"valser3", tcDe2, 1, 12, Zero},
    {"valser4", tcDe2, 1, 12, Zero},
    {"valser5", tcDe2, 1, 12, Zero},
    {"valser6", tcDe2, 1, 12, Zero},
    {"valser7", tcDe2, 1, 12, Zero},
    {"valser8", tcDe2, 1, 12, Zero},
    {"paisest", tcStr, 1, 60, Vazio},
    {"sssrecbr", tcDe2, 1, 12, ReceitaBruta},
    {"ssanexo", tcStr, 1, 15, Vazio},
    {"ssdtini", tcStr, 1, 10, InicioAtividade},
    {"percded", tcStr, 1, 6, Vazio},
    {"itemsac1", tcStr, 1, 60, Vazio},
    {"itemsaq1", tcStr, 1, 60, Vazio},
    {"itemsav1", tcStr, 1, 60, Vazio},
    {"itemsac2", tcStr, 1, 60, Vazio},
    {"itemsaq2", tcStr, 1, 60, Vazio},
    {"itemsav2", tcStr, 1, 60, Vazio},
    {"itemsac3", tcStr, 1, 60, Vazio},
    {"itemsaq3", tcStr, 1, 60, Vazio},
    {"itemsav3", tcStr, 1, 60, Vazio},
    {"itemsac4", tcStr, 1, 60, Vazio},
    {"itemsaq4", tcStr, 1, 60, Vazio},
    {"itemsav4", tcStr, 1, 60, Vazio},
    {"itemsac5", tcStr, 1, 60, Vazio},
    {"itemsaq5", tcStr, 1, 60, Vazio},
    {"itemsav5", tcStr, 1, 60, Vazio},
};
// Adding or removing a row breaks the build until this count is changed, keeping the table at the
// 129 elements the class promises.
static_assert(std::size(kCampos) == 129);

}  // namespace

// The provider is ignored. The decimal places come from kTipoAliquota, so changing the rate type
// changes what is read, and three service places match item1-item3.
LeituraLeiaute TNFSeW_WebFisco::Leitura(TnfseProvedor) {
  LeituraLeiaute l;
  l.nome = "WebFisco";
  l.aliquota.casas_no_rps = CasasDoCampo(kTipoAliquota);
  l.servicos = kServicos;
  return l;
}

std::string TNFSeW_WebFisco::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_WebFisco::GerarXml() {
  IniciarGeracao();
  // Two elements come from the first service item: a note without one is
  // refused before anything is written.
  if (NFSe->Servico.ItemServico.Count() == 0) throw EVornDFeException("RPS sem itens de serviço");
  // Reached only with at least one service item.
  GerarEnvNfe();
  // True only when no row raised an alert, for instance none for an empty "usr" in homologation.
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_WebFisco::GerarEnvNfe() {
  // Every empty element is written as an opening and a closing tag.
  Gerador.Opcoes.TagVaziaNoFormatoResumido = false;
  // The environment and the Simples Nacional option are read once here, so every row of the
  // message sees the same choice.
  const Contexto contexto{*NFSe, Homologacao, Ambiente == TpcnTipoAmbiente::taProducao,
                          NFSe->OptanteSimplesNacional == TnfseSimNao::snSim};

  // The root declares the two prefixes every element's type uses: without
  // them no namespace-aware reader takes the message.
  Gerador.wGrupo("EnvNfe xmlns:xsi=\"" + std::string(kNamespaceXmlSchemaInstance) +
                 "\" xmlns:xsd=\"" + std::string(kNamespaceXmlSchema) + "\"");
  // Each row's Fonte is called just before its element is written, in table order.
  for (const Campo& campo : kCampos) {
    const Valor v = campo.fonte(contexto);
    // Every element is written with occurrence 1, so it appears even when its content is empty;
    // the type attribute is added only when tipado is set, and the row's secret flag is passed on.
    Gerador.wCampoNFSe(campo.tipo, "", campo.tag, campo.min, campo.max, 1, v.valor, "", true,
                       v.tipado ? kTipoString : "", campo.segredo);
  }
  Gerador.wGrupo("/EnvNfe");
}

}  // namespace vorn
