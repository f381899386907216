// The real program on a machine whose zone is not the municipality's, its
// clock moved by libfaketime to the last evening of a year: the invoice's
// dates, the month folder of its saved files and the dates in their names
// are the municipality's. Without the system's zone data the start is
// refused before any trigger, and the fix it names gives a right start.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "programa_na_pasta.h"
#include "tests/support/instante_utc.h"

namespace vorn {
namespace {

using test::Utc;

// The text of the first element `tag` of a request, its XML escaped or not.
std::string Valor(const std::string& corpo, const std::string& tag) {
  const std::string xml = ReplaceAll(ReplaceAll(corpo, "&lt;", "<"), "&gt;", ">");
  const size_t inicio = xml.find("<" + tag + ">");
  if (inicio == std::string::npos) return "<none>";
  const size_t valor = inicio + tag.size() + 2;
  return xml.substr(valor, xml.find("</" + tag + ">", valor) - valor);
}

class FusoPontaAPonta : public ProgramaNaPasta {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileExists(VORN_FAKETIME)) << "scripts/setup installs libfaketime";
  }

  // The program's clock at `instante` (UTC), counting on from it, its
  // machine in zone `tz`; a nonempty `tzdir` is the zone data it is given.
  void NoRelogio(int64_t instante, const std::string& tz, const std::string& tzdir = "") {
    no_filho_ = [instante, tz, tzdir] {
      const int64_t adiante = instante - static_cast<int64_t>(std::time(nullptr));
      setenv("LD_PRELOAD", VORN_FAKETIME, 1);
      setenv("FAKETIME", ("+" + std::to_string(adiante)).c_str(), 1);
      // Waits and time-outs keep the real pace.
      setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
      setenv("TZ", tz.c_str(), 1);
      if (tzdir.empty())
        unsetenv("TZDIR");
      else
        setenv("TZDIR", tzdir.c_str(), 1);
    };
  }

  // Every file saved below Docs, by its path from there.
  std::vector<std::string> Salvos() const {
    std::vector<std::string> nomes;
    for (const std::string& f : ArquivosEm(pasta_ + "Docs"))
      nomes.push_back(f.substr((pasta_ + "Docs/").size()));
    return nomes;
  }

  // Each lot's month, by its number, as its RPS is dated.
  std::map<std::string, std::string> MesesDosLotes() const {
    std::map<std::string, std::string> meses;
    for (const auto& pedido : servidor_->Records()) {
      const std::string lote = Valor(pedido.body, "NumeroLote");
      const std::string data = Valor(pedido.body, "DataEmissao");
      if (lote == "<none>" || data == "<none>") continue;
      meses[lote] = data.substr(0, 4) + data.substr(5, 2);
    }
    return meses;
  }
};

// 31 December, 23:30 in São Paulo (02:30 UTC on 1 January), or 1 January,
// 00:30 there (03:30 UTC): the municipality's date, whatever the machine's.
TEST_F(FusoPontaAPonta, InvoiceDatesAndMonthFolderAreTheMunicipalitys) {
  struct Case {
    const char* nome;
    Municipio municipio;
    const char* roteiro;
    const char* tz;  // the machine's zone
    int64_t instante;
    const char* data_emissao;  // what the RPS carries, up to the minute
    const char* competencia;   // "<none>" where the layout has none
    const char* mes;           // the month folder of the saved files
  };
  const int64_t vespera = Utc(2027, 1, 1, 2, 30);
  const int64_t ano_novo = Utc(2027, 1, 1, 3, 30);
  const Case cases[] = {
      {"ABRASF 1 on a machine at UTC", kCiga, "abrasf1_enviar.json", "UTC", vespera,
       "2026-12-31T23:30", "<none>", "202612"},
      {"ABRASF 2 on a machine at UTC", kBelford, "abrasf2_enviar.json", "UTC", vespera,
       "2026-12-31", "2026-12-31", "202612"},
      {"ABRASF 2 on a machine in Tokyo", kBelford, "abrasf2_enviar.json", "Asia/Tokyo", vespera,
       "2026-12-31", "2026-12-31", "202612"},
      {"ABRASF 1 on a machine in Manaus, past midnight in the municipality", kCiga,
       "abrasf1_enviar.json", "America/Manaus", ano_novo, "2027-01-01T00:30", "<none>", "202701"},
      {"ABRASF 1 on a machine in the municipality's zone", kCiga, "abrasf1_enviar.json",
       "America/Sao_Paulo", vespera, "2026-12-31T23:30", "<none>", "202612"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(k.municipio, Imediato(Roteiro(k.roteiro)));
    NoRelogio(k.instante, k.tz);
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_NE(Saida().find("Datas das notas no fuso horário do município: America/Sao_Paulo"),
              std::string::npos)
        << Saida();
    EXPECT_TRUE(FileExists(pasta_ + "XML/AUTORIZADAS/123.txt")) << Saida();

    const auto pedidos = servidor_->Records();
    ASSERT_FALSE(pedidos.empty());
    // Seconds go on while the program runs: the minute is the check.
    EXPECT_EQ(Valor(pedidos[0].body, "DataEmissao").substr(0, std::string(k.data_emissao).size()),
              k.data_emissao)
        << pedidos[0].body;
    EXPECT_EQ(Valor(pedidos[0].body, "Competencia"), k.competencia) << pedidos[0].body;

    const std::string mes = k.mes;
    bool rps = false;
    for (const std::string& s : Salvos()) {
      EXPECT_TRUE(s.starts_with(mes + "/")) << s;
      if (s.find("/Recibos/") == std::string::npos) continue;
      rps = true;
      EXPECT_NE(s.find("/" + mes + "/NFSe/Recibos/"), std::string::npos) << s;
      // The RPS file's name carries the year and month after the state.
      EXPECT_EQ(ExtractFileName(s).substr(2, 4), mes.substr(2)) << s;
    }
    EXPECT_TRUE(rps) << "no RPS saved";
  }
}

// A run started at 23:59:45 on 30 June in the municipality (02:59:45 UTC on
// 1 July, the machine at UTC) that passes midnight: each invoice's lot,
// receipt and queries are saved in the folder of the month its RPS is dated
// in, as its RPS is, whatever month the run started in: the first (as a
// rule) June's, the one dropped after midnight July's.
TEST_F(FusoPontaAPonta, RunPastAMonthsEndSavesEachInvoiceUnderItsMonth) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const int64_t inicio = Utc(2027, 7, 1, 2, 59) + 45;
  const int64_t meia_noite = Utc(2027, 7, 1, 3, 0);
  NoRelogio(inicio, "UTC");
  Disparar("123.txt");
  const auto lancado = std::chrono::steady_clock::now();
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  // Past midnight on the program's clock.
  std::this_thread::sleep_until(lancado + std::chrono::seconds(meia_noite - inicio + 1));
  Disparar("211.txt");
  ASSERT_TRUE(AguardarResultados({"211.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();

  std::map<std::string, std::string> meses = MesesDosLotes();
  ASSERT_EQ(meses.size(), 2u);
  // Dropped after midnight: July's.
  EXPECT_EQ(meses["211"], "202707");
  // Each file of a lot (its request, receipt, queries and RPS, named by
  // its number) in its month's folder.
  std::map<std::string, int> arquivos;
  for (const std::string& s : Salvos()) {
    const std::string nome = ExtractFileName(s);
    for (const auto& [numero, mes] : meses) {
      if (!nome.starts_with(numero + "-") && !nome.starts_with("PROT" + numero + "-") &&
          !nome.starts_with("PROT-" + numero + "-") && !nome.ends_with(numero + "-rps.xml"))
        continue;
      ++arquivos[numero];
      EXPECT_TRUE(s.starts_with(mes + "/")) << s;
    }
  }
  EXPECT_EQ(arquivos["123"], arquivos["211"]);
  EXPECT_GT(arquivos["211"], 1);
}

// Two triggers dropped before a start one minute before midnight on 30 June
// in the municipality: one pass takes both, the first it claims dated in
// June and its lot's query held until midnight is past; the other, claimed
// after midnight in the same pass, is dated and saved under July, not under
// the month the pass started in.
TEST_F(FusoPontaAPonta, TriggerClaimedAfterMidnightInAPassSavesUnderTheNewMonth) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string soltar = SegurarConsultaDoLote();
  const int64_t meia_noite = Utc(2027, 7, 1, 3, 0);
  const int64_t inicio = meia_noite - 60;
  NoRelogio(inicio, "UTC");
  Disparar("123.txt");
  Disparar("211.txt");
  const auto lancado = std::chrono::steady_clock::now();
  Iniciar();
  ASSERT_TRUE(programa_.AguardarSaida(": emissão da nota")) << Saida();
  // Past midnight on the program's clock, the first still in hand.
  std::this_thread::sleep_until(lancado + std::chrono::seconds(meia_noite - inicio + 1));
  EXPECT_FALSE(FileExists(Processada("123.txt")) || FileExists(Processada("211.txt"))) << Saida();
  WriteFileBytes(soltar, "");
  ASSERT_TRUE(AguardarResultados({"123.txt", "211.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();

  std::map<std::string, std::string> meses = MesesDosLotes();
  ASSERT_EQ(meses.size(), 2u);
  const std::string segundo = meses["123"] == "202706" ? "211" : "123";
  EXPECT_EQ(meses[segundo == "211" ? "123" : "211"], "202706");
  EXPECT_EQ(meses[segundo], "202707");
  // Each file of the second lot in July's folder.
  int arquivos = 0;
  for (const std::string& s : Salvos()) {
    const std::string nome = ExtractFileName(s);
    if (!nome.starts_with(segundo + "-") && !nome.starts_with("PROT" + segundo + "-") &&
        !nome.starts_with("PROT-" + segundo + "-") && !nome.ends_with(segundo + "-rps.xml"))
      continue;
    ++arquivos;
    EXPECT_TRUE(s.starts_with("202707/")) << s;
  }
  EXPECT_GT(arquivos, 1);
}

// The zone data missing: the start is refused before any trigger, saying
// what to install or unset; nothing goes out and the trigger stays. Done as
// said (the variable removed, as the package is installed), the next start
// dates the invoice right.
TEST_F(FusoPontaAPonta, UnreadableZoneDataRefusesTheStartWithItsFix) {
  const int64_t vespera = Utc(2027, 1, 1, 2, 30);
  struct Case {
    const char* nome;
    const char* tzdir;     // below the run's root
    const char* conteudo;  // of America/Sao_Paulo there, or nullptr for none
    const char* motivo;
  };
  const Case cases[] = {
      {"no zone data", "sem-fusos", nullptr, "America/Sao_Paulo não pode ser lido em "},
      {"a zone file that is not zone data", "fusos-estragados", "nada disto",
       "não contém dados de fuso horário"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string tzdir = raiz_ + k.tzdir;
    ForceDirectories(tzdir + "/America");
    if (k.conteudo != nullptr) WriteFileBytes(tzdir + "/America/Sao_Paulo", k.conteudo);
    NoRelogio(vespera, "UTC", tzdir);
    Disparar("123.txt");
    Iniciar();
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("Falha na inicialização: "), std::string::npos) << Saida();
    EXPECT_NE(Saida().find(k.motivo), std::string::npos) << Saida();
    EXPECT_NE(Saida().find("instale o pacote tzdata (apt-get install tzdata) ou remova a variável "
                           "TZDIR, que indica " +
                           tzdir),
              std::string::npos)
        << Saida();
    EXPECT_TRUE(servidor_->Records().empty());
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    EXPECT_FALSE(FileExists(Processada("123.txt")));

    NoRelogio(vespera, "UTC");
    Iniciar("saida-2.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    const auto pedidos = servidor_->Records();
    ASSERT_FALSE(pedidos.empty());
    EXPECT_EQ(Valor(pedidos[0].body, "DataEmissao").substr(0, 16), "2026-12-31T23:30")
        << pedidos[0].body;
  }
}

}  // namespace
}  // namespace vorn
