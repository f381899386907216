#ifndef VORN_TESTS_TABLES_FAIXAS_DOS_ESTADOS_H_
#define VORN_TESTS_TABLES_FAIXAS_DOS_ESTADOS_H_

#include <array>
#include <cstdint>

namespace vorn {

// The 27 states in the order of their IBGE codes, with the range of their
// municipality codes and their row counts in the name, SIAFI and reverse
// SIAFI tables.
struct EstadoEsperado {
  const char* uf;
  int32_t primeiro;
  int32_t ultimo;
  int nomes;
  int siafi;
  int chaves_siafi;
};

inline constexpr std::array<EstadoEsperado, 27> kEstados = {{
    {"RO", 1100015, 1101807, 52, 52, 52},    {"AC", 1200013, 1200807, 22, 22, 22},
    {"AM", 1300029, 1304401, 62, 62, 62},    {"RR", 1400027, 1400704, 15, 15, 15},
    {"PA", 1500107, 1508407, 143, 143, 143}, {"AP", 1600055, 1600808, 16, 16, 16},
    {"TO", 1700251, 1722107, 139, 139, 139}, {"MA", 2100055, 2114007, 217, 217, 217},
    {"PI", 2200053, 2211704, 223, 223, 222}, {"CE", 2300101, 2314102, 184, 184, 184},
    {"RN", 2400109, 2415008, 167, 167, 167}, {"PB", 2500106, 2517407, 223, 223, 223},
    {"PE", 2600054, 2616506, 185, 185, 184}, {"AL", 2700102, 2709400, 102, 102, 102},
    {"SE", 2800100, 2807600, 75, 75, 75},    {"BA", 2900108, 2933604, 417, 417, 417},
    {"MG", 3100104, 3172202, 853, 853, 853}, {"ES", 3200102, 3205309, 78, 78, 78},
    {"RJ", 3300100, 3306305, 92, 92, 92},    {"SP", 3500105, 3557303, 645, 645, 645},
    {"PR", 4100103, 4128807, 399, 399, 399}, {"SC", 4200051, 4219853, 293, 293, 293},
    {"RS", 4300034, 4323804, 497, 496, 496}, {"MS", 5000203, 5008404, 79, 79, 78},
    {"MT", 5100102, 5108956, 141, 141, 139}, {"GO", 5200050, 5222302, 246, 246, 245},
    {"DF", 5300108, 5300108, 1, 1, 1},
}};

// Every code that can hold a row lies below this bound.
inline constexpr int32_t kAcimaDeTodosOsCodigos = 5400000;

}  // namespace vorn

#endif  // VORN_TESTS_TABLES_FAIXAS_DOS_ESTADOS_H_
