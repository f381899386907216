#include "app/monta_nfse.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "nfse/model/aliquota_iss.h"
#include "nfse/model/leitura_leiaute.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {

namespace fb = platform::firebird;

namespace {

constexpr int32_t kCodigoPaisBrasil = 1058;

bool EhCuritiba(const fb::Result& escritorio) {
  return UpperCase(escritorio.FieldByName("CIDADE").AsString()) == "CURITIBA";
}

int32_t TextoParaInteiro(const std::string& texto) {
  int64_t n = StrToIntDef(texto, 0);
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(n);
}

// Curitiba takes the rate as a fraction, the other cities as a percentage;
// the note carries four places.
FormaAliquota FormaDoEscritorio(const fb::Result& escritorio) {
  return {.fracao = EhCuritiba(escritorio), .casas = 4};
}

// The rate the RPS states for the office's percentage, read as the office
// typed it; none without a percentage. A rate the RPS cannot state raises:
// rounded, it would charge an ISS that the stated rate does not give.
Currency AliquotaDoEscritorio(const fb::Result& escritorio, const LeituraLeiaute& leitura) {
  const fb::Field perc_iss = escritorio.FieldByName("Perc_iss");
  if (perc_iss.AsFloat() <= 0) return Currency();
  if (EhCuritiba(escritorio))
    return AliquotaNaForma(perc_iss.AsDecimal(), FormaDoEscritorio(escritorio));
  // Checked as the layout's RPS states it, held as a percentage: a rate
  // that the RPS states in full is one the note holds in full.
  AliquotaNaForma(perc_iss.AsDecimal(),
                  {.fracao = leitura.aliquota.no_rps == UnidadeAliquota::kFracao,
                   .casas = leitura.aliquota.casas_no_rps});
  return AliquotaNaForma(perc_iss.AsDecimal(), FormaDoEscritorio(escritorio));
}

// A cancellation names an invoice already issued: a rate the RPS cannot
// state does not stop it, and its note keeps the nearest one.
Currency AliquotaArredondada(const fb::Result& escritorio) {
  const double perc_iss = escritorio.FieldByName("Perc_iss").AsFloat();
  if (!(perc_iss > 0)) return Currency();
  return Currency::FromDouble(EhCuritiba(escritorio) ? perc_iss / 100 : perc_iss);
}

// What an issue needs before anything is taken for it (the lot counter, a
// note): its row, the client's taker and a rate the RPS can state.
struct Conferencia {
  int64_t cliente = 0;
  std::unique_ptr<TConsulta> tomador;
  Currency aliquota;
  // The row's receivables, each a service of the note.
  std::unique_ptr<fb::Result> receitas;
};

// The receivables of the row's client and month that go on the invoice.
std::unique_ptr<fb::Result> ReceitasDaNota(fb::Connection& pelnar, const fb::Result& nota) {
  const int64_t mes = nota.FieldByName("MES").AsInteger();
  // December also takes the months numbered above 12 of its year.
  const std::string operador = mes >= 12 ? ">=" : "=";
  return pelnar.Query(
      "select * from receitas_receber r join plano p on r.plano = p.plano where cliente = ? "
      "and p.nota = 'S' and r.tipo <> 'B' and mes " +
          operador + " ? and ano = ?",
      {nota.FieldByName("CLIENTE").AsInteger(), mes, nota.FieldByName("ANO").AsInteger()});
}

int Contar(fb::Result& linhas) {
  int n = 0;
  for (linhas.First(); !linhas.Eof(); linhas.Next()) ++n;
  linhas.First();
  return n;
}

// The client company that takes the service. A client the registry lacks,
// or one with neither a name nor a document, would go out as an empty
// taker.
std::unique_ptr<TConsulta> TomadorDoCliente(TdtmBD& dtmBD, int64_t cliente) {
  auto tomador = dtmBD.buscaTom(cliente);
  const fb::Result& empresa = **tomador;
  const std::string id = std::to_string(cliente);
  if (empresa.Eof()) throw Exception("Cliente " + id + " não encontrado na tabela EMPRESA");
  if (Trim(empresa.FieldByName("NOME").AsString()).empty() &&
      Trim(empresa.FieldByName("CNPJ").AsString()).empty())
    throw Exception("Cliente " + id + " sem NOME nem CNPJ na tabela EMPRESA");
  return tomador;
}

std::string Reais(Currency valor) { return valor.Format(2, ','); }

// An amount of the row as the RPS states it. A column of more places
// (DOUBLE, NUMERIC(15,3)) would otherwise leave the base, the ISS and the
// net worked out from amounts other than those the RPS states.
Currency Centavos(const fb::Result& linha, const char* coluna) {
  return AoCentavo(linha.FieldByName(coluna).AsCurrency());
}

Currency IssRetidoDaLinha(const fb::Result& nota) {
  return nota.FieldByName("iss_retido").AsFloat() > 0 ? Centavos(nota, "iss_retido") : Currency();
}

// An issue whose row has a value the layout would drop: the invoice would
// state another value than the row.
void ConferirLugares(const fb::Result& nota, const LeituraLeiaute& leitura, int64_t numero,
                     Currency aliquota, FormaAliquota forma, int servicos) {
  const Currency desconto = Centavos(nota, "DESCONTO");
  const Currency iss_retido = IssRetidoDaLinha(nota);
  const std::string texto = "Nota " + std::to_string(numero) + ": o leiaute ";
  if (leitura.servicos > 0 && servicos > leitura.servicos)
    throw Exception(texto + leitura.nome + " só tem lugar para " +
                    std::to_string(leitura.servicos) + " serviços, e a nota tem " +
                    std::to_string(servicos) + "; a nota não foi enviada");
  if (desconto != Currency() && !leitura.desconto_incondicionado)
    throw Exception(texto + leitura.nome + " não tem onde informar o desconto incondicionado de " +
                    Reais(desconto) + "; a nota não foi enviada");
  if (iss_retido != Currency() && !leitura.iss_retido)
    throw Exception(texto + leitura.nome + " não tem onde informar o ISS retido de " +
                    Reais(iss_retido) + "; a nota não foi enviada");
  if (iss_retido != Currency() && leitura.iss_retido_so_indicado) {
    // The ISS as PreencherValores works it out.
    const Currency base = Centavos(nota, "total_bruto") - desconto;
    const Currency iss = IssDaAliquota(base, aliquota, forma);
    if (iss_retido != iss)
      throw Exception(texto + leitura.nome + " só informa o ISS retido como o ISS da nota (" +
                      Reais(iss) + "), não o ISS retido de " + Reais(iss_retido) +
                      "; a nota não foi enviada");
  }
}

// A provider whose layout has no writer, or a taker its RPS cannot name.
void ConferirLeiaute(const LeituraLeiaute& leitura, const std::string& provedor, int64_t numero,
                     const fb::Result& tomador) {
  const std::string texto = "Nota " + std::to_string(numero) + ": ";
  if (!leitura.escritor)
    throw Exception(texto + "o provedor " + provedor +
                    " não tem leiaute de RPS neste programa; a nota não foi enviada");
  if (!leitura.tomador_sem_documento && Trim(tomador.FieldByName("CNPJ").AsString()).empty())
    throw Exception(texto + "o leiaute " + leitura.nome +
                    " não tem como informar um tomador sem CPF nem CNPJ (" +
                    Trim(tomador.FieldByName("NOME").AsString()) + "); a nota não foi enviada");
}

Conferencia Conferir(TdtmBD& dtmBD, int64_t iNumero, bool lCancelamento, const fb::Result& nota,
                     const fb::Result& escritorio, const LeituraLeiaute& leitura,
                     const std::string& provedor) {
  // A missing row or one without its keys would find no receivables and
  // send an empty note.
  if (nota.Eof())
    throw Exception("Nota " + std::to_string(iNumero) + " não encontrada na tabela NFSE");
  if (nota.FieldByName("CLIENTE").IsNull() || nota.FieldByName("MES").IsNull() ||
      nota.FieldByName("ANO").IsNull())
    throw Exception("Nota " + std::to_string(iNumero) + " sem CLIENTE, MES ou ANO");
  Conferencia c;
  c.cliente = nota.FieldByName("CLIENTE").AsInteger();
  c.receitas = ReceitasDaNota(dtmBD.cntPelnar(), nota);
  // A cancellation names an invoice already issued, whose send checked its
  // taker and values: it is not refused for them.
  if (lCancelamento) {
    c.tomador = dtmBD.buscaTom(c.cliente);
    c.aliquota = AliquotaArredondada(escritorio);
    return c;
  }
  c.tomador = TomadorDoCliente(dtmBD, c.cliente);
  ConferirLeiaute(leitura, provedor, iNumero, **c.tomador);
  c.aliquota = AliquotaDoEscritorio(escritorio, leitura);
  ConferirLugares(nota, leitura, iNumero, c.aliquota, FormaDoEscritorio(escritorio),
                  Contar(*c.receitas));
  return c;
}

void PreencherValores(TNFSe& nfse, const fb::Result& nota, const fb::Result& escritorio,
                      Currency aliquota) {
  TValores& v = nfse.Servico.Valores;
  v.ValorServicos = Centavos(nota, "total_bruto");
  v.ValorDeducoes = Currency();
  v.ValorPis = Centavos(nota, "pis");
  v.ValorCofins = Centavos(nota, "cofins");
  v.ValorInss = Centavos(nota, "inss");
  v.ValorIr = Centavos(nota, "irrf");
  v.ValorCsll = Centavos(nota, "csl");
  v.ValorIssRetido = IssRetidoDaLinha(nota);
  // Every writer takes its retention flag from here: an amount retained
  // beside a flag that says not retained is wrong either way.
  v.IssRetido = v.ValorIssRetido > Currency() ? TnfseSituacaoTributaria::stRetencao
                                              : TnfseSituacaoTributaria::stNormal;
  v.OutrasRetencoes = Currency();
  v.DescontoIncondicionado = Centavos(nota, "DESCONTO");
  v.DescontoCondicionado = Currency();
  v.BaseCalculo = v.ValorServicos - v.ValorDeducoes - v.DescontoIncondicionado;

  // The ISS is the base at the rate the RPS states, in every city.
  v.Aliquota = aliquota;
  v.ValorIss = IssDaAliquota(v.BaseCalculo, v.Aliquota, FormaDoEscritorio(escritorio));
  v.ValorLiquidoNfse = ValorLiquido(v);
}

void PreencherTomador(TNFSe& nfse, const fb::Result& empresa) {
  auto texto = [&](const char* coluna) { return empresa.FieldByName(coluna).AsString(); };
  TDadosTomador& t = nfse.Tomador;
  t.IdentificacaoTomador.CpfCnpj = texto("CNPJ");
  t.IdentificacaoTomador.InscricaoMunicipal = texto("CMC");
  t.IdentificacaoTomador.InscricaoEstadual = texto("IE");
  t.RazaoSocial = texto("NOME");
  t.Endereco.Endereco = texto("ENDERECO");
  t.Endereco.Numero = texto("NUMERO");
  t.Endereco.Complemento = texto("COMPLEMENTO");
  t.Endereco.Bairro = texto("BAIRRO");
  t.Endereco.CodigoMunicipio = texto("COD_MUN_IBGE");
  t.Endereco.UF = texto("UF");
  t.Endereco.CEP = texto("CEP");
  t.Endereco.CodigoPais = kCodigoPaisBrasil;
  t.Endereco.xPais = "BRASIL";
  t.Contato.Telefone = texto("FONE");
  t.Contato.Email = texto("E_MAIL");
}

// The issuer as the office's settings name it.
void PreencherPrestador(TNFSe& nfse, const CamposEmitente& campos) {
  TDadosPrestador& p = nfse.PrestadorServico;
  p.RazaoSocial = campos.edtEmitRazao;
  p.NomeFantasia = campos.edtEmitFantasia;
  p.Endereco.Endereco = campos.edtEmitLogradouro;
  p.Endereco.Numero = campos.edtEmitNumero;
  p.Endereco.Complemento = campos.edtEmitComp;
  p.Endereco.Bairro = campos.edtEmitBairro;
  p.Endereco.UF = campos.edtEmitUF;
  p.Endereco.CEP = campos.edtEmitCEP;
  p.Endereco.CodigoPais = kCodigoPaisBrasil;
  p.Endereco.xPais = "BRASIL";
  p.Contato.Telefone = campos.edtEmitFone;
}

// `total`, to the cent, in shares proportional to `pesos` that add up to it:
// each share rounded down to the cent, the cents left one each to the
// largest remainders (the first of equal ones). Without weights the first
// share takes it all.
std::vector<Currency> Repartir(Currency total, const std::vector<Currency>& pesos) {
  std::vector<Currency> partes(pesos.size());
  if (pesos.empty()) return partes;
  const bool negativo = total < Currency();
  const int64_t centavos = (negativo ? -AoCentavo(total).Raw() : AoCentavo(total).Raw()) / 100;
  __int128 soma = 0;
  for (const Currency& p : pesos) soma += std::max<int64_t>(p.Raw(), 0);
  std::vector<int64_t> cota(pesos.size());
  std::vector<__int128> resto(pesos.size());
  int64_t repartidos = 0;
  if (soma == 0) {
    cota[0] = centavos;
    repartidos = centavos;
  }
  for (size_t i = 0; soma != 0 && i < pesos.size(); ++i) {
    const __int128 parte = static_cast<__int128>(centavos) * std::max<int64_t>(pesos[i].Raw(), 0);
    cota[i] = static_cast<int64_t>(parte / soma);
    resto[i] = parte % soma;
    repartidos += cota[i];
  }
  // Fewer cents are left than there are shares.
  std::vector<size_t> ordem(pesos.size());
  for (size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t a, size_t b) { return resto[a] > resto[b]; });
  for (size_t k = 0; repartidos < centavos; ++k, ++repartidos) ++cota[ordem[k % ordem.size()]];
  for (size_t i = 0; i < pesos.size(); ++i)
    partes[i] = Currency::FromRaw((negativo ? -cota[i] : cota[i]) * 100);
  return partes;
}

// Fills what the configured layout reads beyond what every layout reads, in
// its unit. The note's discount goes to the items in their order; the
// note's ISS, retained ISS and federal retentions are split over the items'
// bases, so that the items' add up to the note's.
void AjustarAoLeiaute(TNFSe& nfse, const LeituraLeiaute& leitura, const CamposEmitente& campos) {
  using Item = TItemServicoCollectionItem;
  TValores& v = nfse.Servico.Valores;
  if (leitura.data_emissao_rps) nfse.DataEmissaoRps = nfse.DataEmissao;
  if (leitura.dados_prestador) PreencherPrestador(nfse, campos);
  // The office issues in the municipality it is configured for.
  if (leitura.municipio_prestador || leitura.dados_prestador)
    nfse.PrestadorServico.Endereco.CodigoMunicipio = nfse.Servico.CodigoMunicipio;
  if (leitura.descricao_servico)
    nfse.Servico.*leitura.descricao_servico = nfse.Servico.Discriminacao;
  const int n = nfse.Servico.ItemServico.Count();
  std::vector<Currency> bases(n);
  Currency desconto = v.DescontoIncondicionado;
  for (int i = 0; i < n; ++i) {
    Item& item = nfse.Servico.ItemServico[i];
    const Currency valor = item.ValorUnitario;
    const Currency parte = desconto > Currency() ? std::min(desconto, valor) : Currency();
    desconto = desconto - parte;
    bases[i] = valor - parte;
    if (leitura.descricao_item) item.*leitura.descricao_item = item.Descricao;
    if (leitura.valor_item) item.*leitura.valor_item = valor;
    if (leitura.desconto_item) item.*leitura.desconto_item = parte;
    if (leitura.base_item) item.*leitura.base_item = bases[i];
  }
  // Each item's share of a note's amount, into the item field `campo`.
  auto repartir = [&](Currency total, Currency Item::*campo) {
    if (!campo) return;
    const std::vector<Currency> partes = Repartir(total, bases);
    for (int i = 0; i < n; ++i) nfse.Servico.ItemServico[i].*campo = partes[i];
  };
  repartir(v.ValorIss, leitura.iss_item);
  repartir(v.ValorIssRetido, leitura.iss_retido_item);
  if (leitura.retencoes == LugarRetencoes::kItens) {
    repartir(v.ValorPis, &Item::ValorPis);
    repartir(v.ValorCofins, &Item::ValorCofins);
    repartir(v.ValorInss, &Item::ValorInss);
    repartir(v.ValorIr, &Item::ValorIr);
    repartir(v.ValorCsll, &Item::ValorCsll);
  }
  v.Aliquota = AliquotaNaUnidade(v.Aliquota, leitura.aliquota.na_nota);
  if (leitura.aliquota_nos_itens)
    for (int i = 0; i < n; ++i) nfse.Servico.ItemServico[i].Aliquota = v.Aliquota;
}

}  // namespace

Currency ValorLiquido(const TValores& v) {
  return v.ValorServicos - v.ValorPis - v.ValorCofins - v.ValorInss - v.ValorIr - v.ValorCsll -
         v.OutrasRetencoes - v.ValorIssRetido - v.DescontoIncondicionado - v.DescontoCondicionado;
}

int64_t getNumLote(TdtmBD& dtmBD) {
  fb::Transaction transacao = dtmBD.cntPelnar().StartTransaction();
  int64_t n =
      transacao.Query("SELECT NUM_LOTE FROM ESCRITORIO")->FieldByName("NUM_LOTE").AsInteger() + 1;
  transacao.Execute("UPDATE ESCRITORIO SET NUM_LOTE = ?", {n});
  transacao.Commit();
  return n;
}

std::unique_ptr<TConsulta> montaNFSe(TdtmBD& dtmBD, int64_t iNumero, bool lCancelamento,
                                     const CamposEmitente& campos,
                                     const std::string& pasta_programa, TNotasFiscais& notas) {
  // Raises without the office record, before a lot number is taken.
  dtmBD.ReabrirTblEsc();
  const fb::Result& escritorio = dtmBD.tblEsc();
  fb::Connection& pelnar = dtmBD.cntPelnar();
  auto linha = std::make_unique<TConsulta>(
      pelnar.Query("SELECT FIRST 1 * FROM NFSE WHERE NUMERONF = ?", {iNumero}));
  const fb::Result& nota = **linha;
  // Refused before the lot counter moves and before a note is added.
  const auto& geral = notas.VornNFSe().Configuracoes().Geral();
  const LeituraLeiaute leitura = LeituraDoProvedor(geral.Provedor());
  const Conferencia conferida =
      Conferir(dtmBD, iNumero, lCancelamento, nota, escritorio, leitura, geral.xProvedor());

  int64_t lote = EhCuritiba(escritorio) ? getNumLote(dtmBD) : iNumero;
  notas.NumeroLote = std::to_string(lote);
  notas.Transacao = true;

  TNFSe& nfse = notas.Add().NFSe();
  if (lCancelamento) nfse.MotivoCancelamento = nota.FieldByName("MOTIVO_CANCELAMENTO").AsString();
  nfse.NumeroLote = notas.NumeroLote;
  nfse.IdentificacaoRps.Numero = std::to_string(nota.FieldByName("NUMERONF").AsInteger());
  nfse.IdentificacaoRps.Serie = "UNICA";
  nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
  nfse.DataEmissao = Now();
  nfse.NaturezaOperacao = TnfseNaturezaOperacao::no1;
  nfse.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retNenhum;
  nfse.OptanteSimplesNacional =
      UpperCase(escritorio.FieldByName("REGIME_TRIBUTARIO").AsString()) == "SIMPLES"
          ? TnfseSimNao::snSim
          : TnfseSimNao::snNao;
  nfse.IncentivadorCultural = TnfseSimNao::snNao;
  nfse.Producao = FileExists(PathJoin(pasta_programa, "producao_nfse.txt")) ? TnfseSimNao::snSim
                                                                            : TnfseSimNao::snNao;
  nfse.Status = TnfseStatusRPS::srNormal;
  PreencherValores(nfse, nota, escritorio, conferida.aliquota);
  nfse.Servico.ResponsavelRetencao = TnfseResponsavelRetencao::ptTomador;

  fb::Result* receitas = conferida.receitas.get();

  auto plano = dtmBD.buscaPlano(receitas->FieldByName("PLANO").AsString());
  std::string tipo_servico = (*plano)->FieldByName("TIPO_SERVICO").AsString();
  if (!tipo_servico.empty()) nfse.Servico.ItemListaServico = tipo_servico;

  nfse.Servico.Discriminacao = receitas->FieldByName("DESCRICAO").AsString();
  nfse.Servico.CodigoMunicipio = campos.edtCodCidade;
  nfse.Servico.ExigibilidadeISS = TnfseExigibilidadeISS::exiExigivel;
  nfse.Servico.CodigoPais = kCodigoPaisBrasil;
  nfse.Servico.MunicipioIncidencia = TextoParaInteiro(campos.edtCodCidade);

  for (receitas->First(); !receitas->Eof(); receitas->Next()) {
    TItemServicoCollectionItem& item = nfse.Servico.ItemServico.Add();
    item.Descricao = receitas->FieldByName("DESCRICAO").AsString();
    item.Quantidade = Currency::FromInt(1);
    item.ValorUnitario = Centavos(*receitas, "VALOR");
  }

  nfse.Prestador.Cnpj = campos.edtEmitCNPJ;
  nfse.Prestador.InscricaoMunicipal = campos.edtEmitIM;

  PreencherTomador(nfse, **conferida.tomador);
  // A layout that cancels by sending the note again (IPM) sends it as its
  // send did.
  AjustarAoLeiaute(nfse, leitura, campos);
  return linha;
}

}  // namespace vorn
