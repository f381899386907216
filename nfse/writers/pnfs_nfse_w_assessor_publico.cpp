/*
 * Writes the note as one flat NOTA record for the AssessorPublico layout. GerarXml clears the
 * generator's output and alerts through the base frame. GerarNota then writes every leaf in a
 * fixed order through two local helpers, one for text and one for two-place amounts, and ends with
 * the SERVICOS list built from the note's items. Success is judged only by the generator's alert
 * list being empty after the run.
 */
#include "nfse/writers/pnfs_nfse_w_assessor_publico.h"

#include <string>

#include "platform/base/date_format.h"

namespace vorn {

namespace {

// The layout states the rate as a percentage with two places.
constexpr TpcnTipoCampo kTipoAliquota = TpcnTipoCampo::tcDe2;

using enum TpcnTipoCampo;

// Every leaf is mandatory (minimum 1, always written); the maxima are ours,
// wide enough for the values the layout carries.
constexpr int kMin = 1;
constexpr int kOcorrencias = 1;
constexpr int kMaxValor = 15;

}  // namespace

LeituraLeiaute TNFSeW_AssesorPublico::Leitura(TnfseProvedor) {
  // No place for a discount.
  LeituraLeiaute l;
  l.nome = "AssessorPublico";
  // CasasDoCampo(tcDe2) gives 2, so the reader expects the rate with two places, matching
  // ALIQUOTAAPLICADA below.
  l.aliquota.casas_no_rps = CasasDoCampo(kTipoAliquota);
  l.desconto_incondicionado = false;
  return l;
}

std::string TNFSeW_AssesorPublico::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_AssesorPublico::GerarXml() {
  // Raises when no note is attached, before anything is written.
  IniciarGeracao();
  // The layout has no namespace and builds no Id; DefTipos would only feed
  // the namespace, so the caller's value is left alone.
  GerarNota();
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_AssesorPublico::GerarNota() {
  const TNFSe& n = *NFSe;
  const TDadosServico& s = n.Servico;
  const TValores& v = s.Valores;
  const auto& t = n.Tomador;

  // A missing date is reported as missing, not written as 30/12/1899.
  const std::string data =
      n.DataEmissao.DateOnly().IsZero() ? std::string() : DateToStr(n.DataEmissao);
  // The service's municipality code, as text, is compared with MunicipioIncidencia turned into
  // text. "1234567" against 1234567 gives "D"; any other value gives "F", including the same code
  // with blanks or leading zeros.
  const char* local = s.CodigoMunicipio == std::to_string(s.MunicipioIncidencia) ? "D" : "F";
  // Only stRetencao is written "S"; every other situation is "N".
  const char* retido = v.IssRetido == TnfseSituacaoTributaria::stRetencao ? "S" : "N";

  auto texto = [this](const char* tag, int max, const std::string& valor) {
    Gerador.wCampoNFSe(tcStr, "", tag, kMin, max, kOcorrencias, valor, "");
  };
  auto valor = [this](const char* tag, Currency quantia) {
    Gerador.wCampoNFSe(tcDe2, "", tag, kMin, kMaxValor, kOcorrencias, quantia, "");
  };

  Gerador.wGrupo("NOTA");
  texto("LOTE", 15, n.NumeroLote);
  texto("SEQUENCIA", 15, n.IdentificacaoRps.Numero);
  texto("DATAEMISSAO", 10, data);
  // The time comes from DataEmissao even when the date above was left empty.
  Gerador.wCampoNFSe(tcHor, "", "HORAEMISSAO", kMin, 8, kOcorrencias, n.DataEmissao, "");
  texto("LOCAL", 1, local);
  texto("SITUACAO", 1, "1");
  texto("RETIDO", 1, retido);
  texto("ATIVIDADE", 10, s.ItemListaServico);
  // Written with kTipoAliquota so its places agree with what Leitura declares.
  Gerador.wCampoNFSe(kTipoAliquota, "", "ALIQUOTAAPLICADA", kMin, kMaxValor, kOcorrencias,
                     v.Aliquota, "");
  valor("DEDUCAO", v.ValorDeducoes);
  valor("IMPOSTO", v.valorOutrasRetencoes);
  valor("RETENCAO", v.ValorIssRetido);
  texto("OBSERVACAO", 2000, s.Discriminacao);
  texto("CPFCNPJ", 18, t.IdentificacaoTomador.CpfCnpj);
  texto("RGIE", 20, t.IdentificacaoTomador.InscricaoEstadual);
  texto("NOMERAZAO", 150, t.RazaoSocial);
  texto("NOMEFANTASIA", 150, t.RazaoSocial);
  texto("MUNICIPIO", 7, t.Endereco.CodigoMunicipio);
  texto("BAIRRO", 60, t.Endereco.Bairro);
  texto("CEP", 9, t.Endereco.CEP);
  texto("PREFIXO", 10, "RUA");
  texto("LOGRADOURO", 150, t.Endereco.Endereco);
  texto("COMPLEMENTO", 60, t.Endereco.Complemento);
  texto("NUMERO", 10, t.Endereco.Numero);
  texto("DENTROPAIS", 1, "S");
  valor("PIS", v.ValorPis);
  valor("COFINS", v.ValorCofins);
  valor("INSS", v.ValorInss);
  valor("IR", v.ValorIr);
  valor("CSLL", v.ValorCsll);
  GerarServicos();
  Gerador.wGrupo("/NOTA");
}

void TNFSeW_AssesorPublico::GerarServicos() {
  Gerador.wGrupo("SERVICOS");
  const auto& itens = NFSe->Servico.ItemServico;
  // Each item becomes one SERVICO with a description, a two-place unit value and a four-place
  // quantity. With no items, the SERVICOS group is written empty.
  for (int i = 0; i < itens.Count(); ++i) {
    const auto& item = itens[i];
    Gerador.wGrupo("SERVICO");
    Gerador.wCampoNFSe(tcStr, "", "DESCRICAO", kMin, 150, kOcorrencias, item.Descricao, "");
    Gerador.wCampoNFSe(tcDe2, "", "VALORUNIT", kMin, kMaxValor, kOcorrencias, item.ValorUnitario,
                       "");
    Gerador.wCampoNFSe(tcDe4, "", "QUANTIDADE", kMin, kMaxValor, kOcorrencias, item.Quantidade, "");
    Gerador.wGrupo("/SERVICO");
  }
  Gerador.wGrupo("/SERVICOS");
}

}  // namespace vorn
