// Writes a lot of RPS-sized groups and reads thousands of groups back out of
// a multi-megabyte answer, the two loads the invoice readers and writers put
// on the XML engines.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/pcn_gerador.h"
#include "framework/pcn_leitor.h"

namespace vorn {
namespace {

using T = TpcnTipoCampo;

// Appends one RPS group to g, each wGrupo opening having its matching "/" closing so the nesting
// balances; n makes the Id, Numero and ValorServicos differ per group. The text fields carry
// accented letters, a double blank and an ampersand, so each group gives the writer's text
// handling real work.
void EscreverRps(TGerador& g, int n) {
  g.wGrupo("Rps");
  g.wGrupo("InfRps Id=\"R" + std::to_string(n) + "\"");
  g.wGrupo("IdentificacaoRps");
  g.wCampo(T::tcInt, "", "Numero", 1, 15, 1, int64_t{n});
  g.wCampo(T::tcStr, "", "Serie", 1, 5, 1, "A1");
  g.wCampo(T::tcInt, "", "Tipo", 1, 1, 1, int64_t{1});
  g.wGrupo("/IdentificacaoRps");
  g.wCampo(T::tcDatHor, "", "DataEmissao", 19, 19, 1,
           TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9));
  g.wCampo(T::tcStr, "", "NaturezaOperacao", 1, 1, 1, "1");
  g.wGrupo("Servico");
  g.wGrupo("Valores");
  // The raw value grows by one per group, so no two groups carry the same amount.
  g.wCampo(T::tcDe2, "", "ValorServicos", 1, 15, 1, Currency::FromRaw(1234500 + n));
  g.wCampo(T::tcDe2, "", "ValorDeducoes", 1, 15, 0, 0.0);
  g.wCampo(T::tcDe2, "", "ValorIss", 1, 15, 1, 61.725);
  g.wCampo(T::tcDe4, "", "Aliquota", 1, 5, 1, 0.05);
  g.wGrupo("/Valores");
  g.wCampo(T::tcStr, "", "ItemListaServico", 1, 5, 1, "17.01");
  g.wCampo(T::tcStr, "", "Discriminacao", 1, 2000, 1,
           "Serviços de contabilidade referentes ao mês de março,  conforme contrato & aditivo");
  g.wCampo(T::tcInt, "", "CodigoMunicipio", 7, 7, 1, int64_t{3550308});
  g.wGrupo("/Servico");
  g.wGrupo("Prestador");
  g.wCampoCNPJCPF("", "", "11222333000181");
  g.wCampo(T::tcStr, "", "InscricaoMunicipal", 1, 15, 1, "123456");
  g.wGrupo("/Prestador");
  g.wGrupo("Tomador");
  g.wGrupo("IdentificacaoTomador");
  g.wGrupo("CpfCnpj");
  g.wCampoCNPJCPF("", "", "52998224725");
  g.wGrupo("/CpfCnpj");
  g.wGrupo("/IdentificacaoTomador");
  g.wCampo(T::tcStr, "", "RazaoSocial", 1, 115, 1, "João da Silva Comércio Ltda");
  g.wGrupo("Endereco");
  g.wCampo(T::tcStr, "", "Endereco", 1, 125, 1, "Rua das Flores");
  g.wCampo(T::tcStr, "", "Numero", 1, 10, 1, "100");
  g.wCampo(T::tcStr, "", "Bairro", 1, 60, 1, "Centro");
  g.wCampo(T::tcInt, "", "CodigoMunicipio", 7, 7, 1, int64_t{3550308});
  g.wCampo(T::tcStr, "", "Uf", 2, 2, 1, "SP");
  g.wCampo(T::tcStr, "", "Cep", 8, 8, 1, "01001000");
  g.wGrupo("/Endereco");
  g.wGrupo("/Tomador");
  g.wGrupo("/InfRps");
  g.wGrupo("/Rps");
}

// Each iteration builds a fresh TGerador, so the timing covers construction plus the whole lot of
// 50 RPS groups inside ListaRps, LoteRps and the root.
void BM_EscreverLote50Rps(benchmark::State& state) {
  for (auto _ : state) {
    TGerador g;
    g.wGrupo("EnviarLoteRpsEnvio xmlns=\"http://www.abrasf.org.br/nfse.xsd\"");
    g.wGrupo("LoteRps Id=\"L1\"");
    g.wCampo(T::tcInt, "", "NumeroLote", 1, 15, 1, int64_t{1});
    g.wGrupo("ListaRps");
    for (int i = 1; i <= 50; ++i) EscreverRps(g, i);
    g.wGrupo("/ListaRps");
    g.wGrupo("/LoteRps");
    g.wGrupo("/EnviarLoteRpsEnvio");
    // Keeps the output text observable so the writing cannot be optimized away; the bytes counter
    // reports the size of the last lot written.
    benchmark::DoNotOptimize(g.ArquivoFormatoXML);
    state.counters["bytes"] = static_cast<double>(g.ArquivoFormatoXML.size());
  }
}
BENCHMARK(BM_EscreverLote50Rps)->Unit(benchmark::kMillisecond);

// Built once as input for the read benchmark: each group comes from its own TGerador and is
// appended, and the root and list tags are written by hand around them. Because the RPS is written
// inside InfNfse, each group holds two Numero elements, the Nfse's and the RPS's, both equal to i.
std::string RespostaGrande(int grupos) {
  std::string xml = "<ConsultarLoteRpsResposta><ListaNfse>";
  for (int i = 1; i <= grupos; ++i) {
    TGerador g;
    g.wGrupo("CompNfse");
    g.wGrupo("Nfse versao=\"2.02\"");
    g.wGrupo("InfNfse Id=\"N" + std::to_string(i) + "\"");
    g.wCampo(T::tcInt, "", "Numero", 1, 15, 1, int64_t{i});
    g.wCampo(T::tcStr, "", "CodigoVerificacao", 1, 15, 1, "AB12CD34");
    EscreverRps(g, i);
    g.wGrupo("/InfNfse");
    g.wGrupo("/Nfse");
    g.wGrupo("/CompNfse");
    xml += g.ArquivoFormatoXML;
  }
  return xml + "</ListaNfse></ConsultarLoteRpsResposta>";
}

// The answer is built before the loop, so only reading is timed. Occurrences of CompNfse are taken
// by index from 1 until rExtrai returns empty, which happens after the 5000th; the numbers given
// to rExtrai rise with the nesting, CompNfse, InfNfse, Valores, before the fields of each are
// read.
void BM_Ler5000Grupos(benchmark::State& state) {
  const std::string xml = RespostaGrande(5000);
  for (auto _ : state) {
    TLeitor l;
    l.SetArquivo(xml);
    int64_t soma = 0;
    for (int i = 1;; ++i) {
      if (l.rExtrai(1, "CompNfse", "", i).empty()) break;
      l.rExtrai(2, "InfNfse");
      // Both Numero elements in a group hold i, so whichever the reader finds, soma ends each
      // iteration at 1 + 2 + ... + 5000 = 12502500.
      soma += l.rCampoInt("Numero");
      benchmark::DoNotOptimize(l.rAtributo("Id", "InfNfse"));
      benchmark::DoNotOptimize(l.rCampoStr("CodigoVerificacao"));
      benchmark::DoNotOptimize(l.rCampoData(T::tcDatHor, "DataEmissao"));
      l.rExtrai(3, "Valores");
      benchmark::DoNotOptimize(l.rCampoDec("ValorServicos"));
      benchmark::DoNotOptimize(l.rCampoDec("ValorIss"));
    }
    benchmark::DoNotOptimize(soma);
  }
  // Set once outside the loop, since the input text does not change between iterations.
  state.counters["bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_Ler5000Grupos)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

// Supplies main, so this benchmark builds as its own executable.
BENCHMARK_MAIN();
