// Reads invoice-list answers of thousands of invoices: the time per invoice
// must stay flat as the answer grows (linear reading).
#include <benchmark/benchmark.h>

#include <string>

#include "nfse/readers/pnfs_ret_nfse.h"

namespace vorn {
namespace {

// Builds an answer of `notas` invoices with the same layout, each numbered `i` in its Id, Numero,
// CodigoVerificacao and RPS Numero, so no two invoices are alike and the text grows in proportion
// to `notas`; with zero it is an empty ListaNfse.
std::string Resposta(int notas) {
  std::string texto = "<ConsultarLoteRpsResposta><NumeroLote>7</NumeroLote><ListaNfse>";
  for (int i = 1; i <= notas; ++i) {
    const std::string n = std::to_string(i);
    texto += "<CompNfse><Nfse><InfNfse Id=\"n" + n + "\"><Numero>" + n +
             "</Numero><CodigoVerificacao>CV" + n +
             "</CodigoVerificacao><DataEmissao>2024-03-05T10:00:00</DataEmissao>"
             "<IdentificacaoRps><Numero>" +
             n +
             "</Numero><Serie>A</Serie><Tipo>1</Tipo></IdentificacaoRps><Servico><Valores>"
             "<ValorServicos>100.00</ValorServicos><Aliquota>5</Aliquota></Valores>"
             "<ItemListaServico>17.01</ItemListaServico><Discriminacao>Servicos prestados no mes"
             "</Discriminacao><CodigoMunicipio>3550308</CodigoMunicipio></Servico>"
             "<PrestadorServico><IdentificacaoPrestador><Cnpj>11222333000181</Cnpj>"
             "<InscricaoMunicipal>123</InscricaoMunicipal></IdentificacaoPrestador><RazaoSocial>"
             "Vorn Sistemas</RazaoSocial></PrestadorServico></InfNfse></Nfse></CompNfse>";
  }
  return texto + "</ListaNfse></ConsultarLoteRpsResposta>";
}

// The answer is built once, outside the loop, so only the reading is timed; the items counter
// gives the per-invoice rate, which should not change from 1000 to 20000 invoices.
void BM_RespostaComNotas(benchmark::State& state) {
  const std::string texto = Resposta(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh reader each iteration, so no list carried over from the last pass adds to the count
    // checked below.
    TRetornoNFSe leitor;
    leitor.Provedor = TnfseProvedor::proGINFES;
    // Handing over the text happens inside the timed loop, so whatever SetArquivo does with it is
    // part of every figure.
    leitor.Leitor().SetArquivo(texto);
    benchmark::DoNotOptimize(leitor.LerXml());
    // Stops the run if the reader did not end with exactly one item per invoice written.
    if (leitor.ListaNFSe().CompNFSe.Count() != state.range(0)) state.SkipWithError("notas");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(texto.size()));
}
BENCHMARK(BM_RespostaComNotas)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
