#include "platform/base/time_zone.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "tests/support/instante_utc.h"

namespace vorn {
namespace {

using test::Utc;

// A zone file of the system with its closing rule replaced by `regra`.
std::string ComRegra(const std::string& zona, const std::string& regra) {
  std::string bytes = ReadFileBytes(ZoneDataFolder() + "/" + zona);
  const size_t fim = bytes.rfind('\n', bytes.size() - 2);
  return bytes.substr(0, fim + 1) + regra + "\n";
}

// The offsets of the system's zone data, before, between and after the
// transitions its files list (after the last one the file's closing rule
// tells, summer time included, in either hemisphere).
TEST(TimeZoneTest, OffsetOfTheSystemsZones) {
  struct Case {
    const char* nome;
    const char* zona;
    int64_t instante;
    int esperado;
  };
  const Case cases[] = {
      {"Sao Paulo now", "America/Sao_Paulo", Utc(2027, 1, 1, 2, 30), -3 * 3600},
      {"Sao Paulo's summer time of 2018", "America/Sao_Paulo", Utc(2018, 12, 1, 12, 0), -2 * 3600},
      {"Sao Paulo before its first transition", "America/Sao_Paulo", Utc(1900, 1, 1, 0, 0),
       -(3 * 3600 + 6 * 60 + 28)},
      {"Noronha", "America/Noronha", Utc(2027, 1, 1, 2, 30), -2 * 3600},
      {"Manaus", "America/Manaus", Utc(2027, 1, 1, 2, 30), -4 * 3600},
      {"western Amazonas", "America/Eirunepe", Utc(2027, 1, 1, 2, 30), -5 * 3600},
      {"western Amazonas in 2010", "America/Eirunepe", Utc(2010, 6, 1, 12, 0), -4 * 3600},
      {"New York's summer after its last transition", "America/New_York", Utc(2045, 7, 1, 12, 0),
       -4 * 3600},
      {"New York's winter after its last transition", "America/New_York", Utc(2045, 1, 15, 12, 0),
       -5 * 3600},
      {"Sydney's summer after its last transition", "Australia/Sydney", Utc(2045, 1, 15, 12, 0),
       11 * 3600},
      {"Sydney's winter after its last transition", "Australia/Sydney", Utc(2045, 7, 1, 12, 0),
       10 * 3600},
      {"UTC", "UTC", Utc(2027, 1, 1, 2, 30), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(TimeZone::Load(k.zona)->OffsetAt(k.instante), k.esperado);
  }
}

// At the very second of a transition the new offset holds, and the old one
// until the second before: listed transitions and the closing rule's alike,
// in either hemisphere.
TEST(TimeZoneTest, AtTheSecondOfATransitionTheNewOffsetHolds) {
  struct Case {
    const char* nome;
    const char* zona;
    int64_t instante;  // of the transition
    int antes, depois;
  };
  const Case cases[] = {
      {"Sao Paulo's summer time begins", "America/Sao_Paulo", Utc(2018, 11, 4, 3, 0), -3 * 3600,
       -2 * 3600},
      {"Sao Paulo's summer time ends", "America/Sao_Paulo", Utc(2019, 2, 17, 2, 0), -2 * 3600,
       -3 * 3600},
      {"western Amazonas takes Manaus's time", "America/Eirunepe", Utc(2008, 6, 24, 5, 0),
       -5 * 3600, -4 * 3600},
      {"western Amazonas takes Acre's time again", "America/Eirunepe", Utc(2013, 11, 10, 4, 0),
       -4 * 3600, -5 * 3600},
      {"Noronha's summer time ends", "America/Noronha", Utc(2002, 2, 17, 1, 0), -1 * 3600,
       -2 * 3600},
      {"New York's summer begins by its rule", "America/New_York", Utc(2040, 3, 11, 7, 0),
       -5 * 3600, -4 * 3600},
      {"New York's summer ends by its rule", "America/New_York", Utc(2040, 11, 4, 6, 0), -4 * 3600,
       -5 * 3600},
      {"Sydney's summer ends by its rule", "Australia/Sydney", Utc(2040, 3, 31, 16, 0), 11 * 3600,
       10 * 3600},
      {"Sydney's summer begins by its rule", "Australia/Sydney", Utc(2040, 10, 6, 16, 0), 10 * 3600,
       11 * 3600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const auto zona = TimeZone::Load(k.zona);
    EXPECT_EQ(zona->OffsetAt(k.instante - 1), k.antes);
    EXPECT_EQ(zona->OffsetAt(k.instante), k.depois);
    EXPECT_EQ(zona->OffsetAt(k.instante + 1), k.depois);
  }
}

// A closing rule with summer time, as the data would give Brazil's should
// it come back: its changes at the given hours, Sundays counted right.
TEST(TimeZoneTest, ClosingRuleWithSummerTime) {
  const auto zona =
      TimeZone::FromBytes("regra", ComRegra("America/Sao_Paulo", "<-03>3<-02>,M11.1.0/0,M2.3.0/0"));
  struct Case {
    const char* nome;
    int64_t instante;
    int esperado;
  };
  // Past the file's last transition (2038); in 2040 the first Sunday of
  // November is the 4th, the third Sunday of February the 19th.
  const Case cases[] = {
      {"before the start", Utc(2040, 11, 4, 2, 59), -3 * 3600},
      {"at the start", Utc(2040, 11, 4, 3, 0), -2 * 3600},
      {"over the new year", Utc(2041, 1, 1, 2, 30), -2 * 3600},
      {"before the end", Utc(2040, 2, 19, 1, 59), -2 * 3600},
      {"at the end", Utc(2040, 2, 19, 2, 0), -3 * 3600},
      {"winter", Utc(2040, 7, 1, 12, 0), -3 * 3600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(zona->OffsetAt(k.instante), k.esperado);
  }
}

// What is not zone data is said so, naming the file; never a zone.
TEST(TimeZoneTest, WhatIsNotZoneDataIsRefused) {
  const std::string sp = ReadFileBytes(ZoneDataFolder() + "/America/Sao_Paulo");
  struct Case {
    const char* nome;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "America/Sao_Paulo\n"},
      {"cut short", sp.substr(0, 60)},
      {"cut in its data", sp.substr(0, sp.size() / 2)},
      {"no closing line", sp.substr(0, sp.size() - 1)},
      {"summer time without its rules", ComRegra("America/Sao_Paulo", "<-03>3<-02>")},
      {"a rule past the month's end", ComRegra("America/Sao_Paulo", "<-03>3<-02>,M13.1.0,M2.3.0")},
      {"words after the rule", ComRegra("America/Sao_Paulo", "<-03>3 e mais")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    try {
      TimeZone::FromBytes("/zonas/Estragada", k.bytes);
      ADD_FAILURE() << "read as a zone";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "O arquivo do fuso horário /zonas/Estragada não contém dados de fuso horário");
    }
  }
}

TEST(TimeZoneTest, MissingZoneNamesItsFileAndWhy) {
  try {
    TimeZone::Load("America/Nao_Existe");
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "O fuso horário America/Nao_Existe não pode ser lido em " +
                               ZoneDataFolder() +
                               "/America/Nao_Existe (No such file or directory)");
  }
}

// What stands at the zone's name and is no zone file is said for what it
// is, naming the zone and the file.
TEST(TimeZoneTest, WhatIsNoFileAtTheZonesNameIsSaid) {
  const std::string dados = std::string(VORN_TEST_TMP) + "/zonas-estranhas";
  ForceDirectories(dados + "/America/Pasta/dentro");
  const std::string fifo = dados + "/America/Fila";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* zona;
    const char* por_que;
  };
  const Case cases[] = {
      {"America/Pasta", "ali há uma pasta, não o arquivo do fuso"},
      {"America/Fila", "ali há algo que não é um arquivo"},
  };
  const char* antes = std::getenv("TZDIR");
  const std::string tzdir_antes = antes != nullptr ? antes : "";
  setenv("TZDIR", dados.c_str(), 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.zona);
    try {
      TimeZone::Load(k.zona);
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), std::string("O fuso horário ") + k.zona + " não pode ser lido em " +
                                 dados + "/" + k.zona + " (" + k.por_que + ")");
    }
  }
  if (antes != nullptr)
    setenv("TZDIR", tzdir_antes.c_str(), 1);
  else
    unsetenv("TZDIR");
}

// The clock's local time is the zone set, whatever the machine's; unset, the
// machine's again.
TEST(TimeZoneTest, LocalTimeIsTheZoneSet) {
  const int64_t instante = Utc(2027, 1, 1, 2, 30) + 4;
  struct Case {
    const char* nome;
    const char* zona;
    TDateTime esperado;
  };
  const Case cases[] = {
      {"Sao Paulo", "America/Sao_Paulo", TDateTime::EncodeDateTime(2026, 12, 31, 23, 30, 4, 250)},
      {"Tokyo", "Asia/Tokyo", TDateTime::EncodeDateTime(2027, 1, 1, 11, 30, 4, 250)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    SetLocalZone(TimeZone::Load(k.zona));
    EXPECT_EQ(LocalDateTimeAt(instante, 250), k.esperado);
  }
  SetLocalZone(nullptr);
  std::time_t t = instante;
  std::tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(LocalDateTimeAt(instante),
            TDateTime::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                      local.tm_hour, local.tm_min, local.tm_sec));
}

}  // namespace
}  // namespace vorn
