// Signing lots and reading answers against their floors: a 50-RPS lot
// written and signed with each signature library, as a ratio to 51 raw RSA
// signatures made with the same key in the same run; the lot signature alone
// for growing lots; and answers of 1, 5 and 20 MB cleaned up and read
// invoice by invoice, per MB.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <malloc.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/pcn_leitor.h"
#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/dfe_ssl_xml_sign_msxml.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_ssl.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/framework/security/facade_do_kit.h"
#include "tests/support/cert_kit.h"
#include "tests/support/nota_teste.h"

namespace vorn {
namespace {

// Time the thread spent running: the figures stay those of the code, not of
// whatever else the machine runs at the same time.
struct Relogio {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Relogio>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
  }
};

// Bytes live on the heap, and their high-water mark since it was last reset.
std::atomic<int64_t> g_vivo{0};
std::atomic<int64_t> g_pico{0};

void Contar(int64_t bytes) {
  const int64_t agora = g_vivo.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  int64_t pico = g_pico.load(std::memory_order_relaxed);
  while (agora > pico && !g_pico.compare_exchange_weak(pico, agora, std::memory_order_relaxed)) {
  }
}

const testing::CertKit& Kit() { return testing::TestCertKit(); }

// One ABRASF 2 RPS as the writer writes it, numbered `numero`.
std::string EscreverRps(int numero) {
  auto nfse = teste::Modelo({teste::ComTomadorCnpj, teste::ComDeducoes});
  nfse->IdentificacaoRps.Numero = std::to_string(numero);
  TNFSeW escritor(nfse.get());
  escritor.SetLayOutXML(LayoutPorProvedor(TnfseProvedor::proWebISSv2));
  TNFSeWClass& w = escritor.NFSeWClass();
  w.Provedor = TnfseProvedor::proWebISSv2;
  w.Identificador = "Id";
  w.URL = "http://www.exemplo.gov.br/nfse";
  bool ok = false;
  w.VersaoNFSe = TextoParaVersaoNFSe(ok, "2.00");
  w.DefTipos = "tipos.xsd";
  w.ServicoEnviar = "envio.xsd";
  w.VersaoDados = "1.0";
  w.Gerador.Opcoes.RetirarAcentos = true;
  w.Gerador.Opcoes.RetirarEspacos = true;
  escritor.GerarXml();
  return w.Gerador.ArquivoFormatoXML;
}

std::string Lote(const std::vector<std::string>& rps_assinados) {
  std::string lote =
      "<EnviarLoteRpsEnvio xmlns=\"http://www.exemplo.gov.br/nfse/envio.xsd\">"
      "<LoteRps Id=\"lote1\" versao=\"2.00\"><NumeroLote>1</NumeroLote>"
      "<CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj><InscricaoMunicipal>12345"
      "</InscricaoMunicipal><QuantidadeRps>" +
      std::to_string(rps_assinados.size()) + "</QuantidadeRps><ListaRps>";
  for (const std::string& rps : rps_assinados) lote += rps;
  return lote + "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";
}

// The lot as the program sends it: each RPS written and signed, then the lot.
std::string GerarEAssinarLote(TDFeSSL& ssl, int quantidade) {
  std::vector<std::string> rps;
  for (int i = 1; i <= quantidade; ++i)
    rps.push_back(ssl.Assinar(EscreverRps(i), "Rps", "InfDeclaracaoPrestacaoServico"));
  return ssl.Assinar(Lote(rps), "EnviarLoteRpsEnvio", "LoteRps");
}

// The floor: `n` RSA signatures of the same key, loaded once.
class RsaCru {
 public:
  RsaCru() {
    const std::string pfx = Kit().Read("cnpj.pfx");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pfx.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.size()));
    X509* cert = nullptr;
    PKCS12_parse(p12, testing::CertKit::kPassword, &chave_, &cert, nullptr);
    X509_free(cert);
    PKCS12_free(p12);
  }
  ~RsaCru() { EVP_PKEY_free(chave_); }
  double Segundos(int n) const {
    const std::string dados(600, 'x');
    unsigned char assinatura[1024];
    const auto inicio = Relogio::now();
    for (int i = 0; i < n; ++i) {
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      size_t tamanho = sizeof assinatura;
      EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, chave_);
      EVP_DigestSign(ctx, assinatura, &tamanho,
                     reinterpret_cast<const unsigned char*>(dados.data()), dados.size());
      EVP_MD_CTX_free(ctx);
    }
    return std::chrono::duration<double>(Relogio::now() - inicio).count();
  }

 private:
  EVP_PKEY* chave_ = nullptr;
};

// A 50-RPS lot written and signed; "ratio" is the time over 51 raw RSA
// signatures timed in the same iteration.
void BM_LoteGerarEAssinar(benchmark::State& state, TSSLXmlSignLib lib) {
  auto ssl = testing::FacadeDoKit(lib);
  GerarEAssinarLote(*ssl, 1);  // loads the certificate
  const RsaCru rsa;
  double lote = 0, cru = 0;
  for (auto _ : state) {
    const auto inicio = Relogio::now();
    benchmark::DoNotOptimize(GerarEAssinarLote(*ssl, 50));
    const double s = std::chrono::duration<double>(Relogio::now() - inicio).count();
    state.SetIterationTime(s);
    lote += s;
    cru += rsa.Segundos(51);
  }
  state.counters["ratio_to_raw_rsa"] = lote / cru;
  state.counters["raw_rsa_ms"] = 1000 * cru / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_LoteGerarEAssinar, libxml2, TSSLXmlSignLib::xsLibXml2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoteGerarEAssinar, msxml, TSSLXmlSignLib::xsMsXml)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoteGerarEAssinar, xmlsec, TSSLXmlSignLib::xsXmlSec)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The lot signature alone, for lots of growing size.
void BM_AssinaturaDoLote(benchmark::State& state) {
  auto ssl = testing::FacadeDoKit(TSSLXmlSignLib::xsLibXml2);
  std::vector<std::string> rps;
  for (int i = 1; i <= state.range(0); ++i)
    rps.push_back(ssl->Assinar(EscreverRps(i), "Rps", "InfDeclaracaoPrestacaoServico"));
  const std::string lote = Lote(rps);
  for (auto _ : state) {
    const auto inicio = Relogio::now();
    benchmark::DoNotOptimize(ssl->Assinar(lote, "EnviarLoteRpsEnvio", "LoteRps"));
    state.SetIterationTime(std::chrono::duration<double>(Relogio::now() - inicio).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(lote.size()) * state.iterations());
}
BENCHMARK(BM_AssinaturaDoLote)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// An invoice-list answer of about `megabytes` MB, prefixed and namespaced as
// municipal servers write them.
std::string Resposta(int megabytes) {
  std::ifstream in(std::string(VORN_TEST_DATA) + "/nota_abrasf2_declaracao.xml", std::ios::binary);
  const std::string nota((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t a = nota.find("<CompNfse>");
  const size_t b = nota.rfind("</CompNfse>") + 11;
  std::string comp = nota.substr(a, b - a);
  std::string prefixado;
  for (size_t i = 0; i < comp.size(); ++i) {
    prefixado += comp[i];
    if (comp[i] == '<') prefixado += comp[i + 1] == '/' ? (++i, "/ns2:") : "ns2:";
  }
  std::string r =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"http://schemas."
      "xmlsoap.org/soap/envelope/\"><soap:Body><ns2:ConsultarLoteRpsResposta "
      "xmlns=\"http://www.abrasf.org.br/nfse.xsd\" xml:lang=\"pt-BR\"><ns2:ListaNfse>";
  const size_t alvo = static_cast<size_t>(megabytes) << 20;
  while (r.size() < alvo) r += prefixado + "\r\n  ";
  return r + "</ns2:ListaNfse></ns2:ConsultarLoteRpsResposta></soap:Body></soap:Envelope>";
}

// The answer cleaned up into one copy of it, then read invoice by invoice.
// Gives the number of invoices read.
int64_t LerResposta(const std::string& resposta) {
  const TnfseProvedor p = TnfseProvedor::proABRASFv2;
  std::string texto = RemoverPrefixosXml(resposta, p);
  RemoverAtributoXmlLangNoLugar(texto);
  RemoverDeclaracoesXmlnsNoLugar(texto);
  RemoverEspacosEntreTagsNoLugar(texto);
  TLeitor leitor;
  leitor.SetArquivo(std::move(texto));
  int64_t notas = 0;
  for (int i = 1;; ++i) {
    const std::string_view comp = leitor.rExtrai(1, "CompNfse", "", i);
    if (comp.empty()) break;
    TNFSe nfse;
    TNFSeR r(nfse);
    r.Provedor = p;
    r.Leitor().SetArquivo(std::string(comp));
    r.LerXml();
    ++notas;
  }
  return notas;
}

void BM_LerResposta(benchmark::State& state) {
  const std::string resposta = Resposta(static_cast<int>(state.range(0)));
  int64_t notas = 0;
  double segundos = 0;
  for (auto _ : state) {
    const auto inicio = Relogio::now();
    notas = LerResposta(resposta);
    segundos += std::chrono::duration<double>(Relogio::now() - inicio).count();
  }
  state.counters["invoices"] = static_cast<double>(notas);
  state.counters["ms_per_MB"] =
      1000 * segundos / static_cast<double>(state.iterations() * state.range(0));
}
BENCHMARK(BM_LerResposta)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// Peak heap while reading an answer of `megabytes` MB, on top of what was
// live before (the answer itself): bench_nfse --memoria 20
int MedirMemoria(int megabytes) {
  const std::string resposta = Resposta(megabytes);
  const int64_t antes = g_vivo.load();
  g_pico.store(antes);
  const int64_t notas = LerResposta(resposta);
  const double mb = 1024.0 * 1024.0;
  const double extra = static_cast<double>(g_pico.load() - antes);
  std::printf("answer %.1f MB, %lld invoices: peak heap %.1f MB on top of the answer (%.2fx)\n",
              static_cast<double>(resposta.size()) / mb, static_cast<long long>(notas), extra / mb,
              extra / static_cast<double>(resposta.size()));
  return 0;
}

}  // namespace
}  // namespace vorn

// Every C++ allocation of this program counted, for the peak of MedirMemoria.
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  vorn::Contar(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  vorn::Contar(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--memoria")
    return vorn::MedirMemoria(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
