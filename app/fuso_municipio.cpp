/*
 * Maps an IBGE municipality code to a time zone name and makes that zone the process's local zone.
 * FusoDoMunicipio tries three rules in order: a short list of municipalities whose time differs
 * from their state's, then the state given by the code's first two digits, then the state
 * abbreviation from the municipality list. AplicarFusoDoMunicipio calls it, loads the zone found
 * and sets it, and turns each failure into a message saying what to correct.
 */
#include "app/fuso_municipio.h"

#include <string_view>

#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/time_zone.h"

namespace vorn {

namespace {

// One row per state: its code prefix, its two-letter abbreviation, and the zone its municipalities
// use unless listed in kZonasDosMunicipios.
struct ZonaDoEstado {
  int32_t codigo;  // the first two digits of the state's IBGE codes
  std::string_view uf;
  const char* zona;
};

// Western Pará has its own zone in the data, with the same time as Belém
// since 2008: the state's one zone dates its invoices alike.
constexpr ZonaDoEstado kZonasDosEstados[] = {
    {11, "RO", "America/Porto_Velho"}, {12, "AC", "America/Rio_Branco"},
    {13, "AM", "America/Manaus"},      {14, "RR", "America/Boa_Vista"},
    {15, "PA", "America/Belem"},       {16, "AP", "America/Belem"},
    {17, "TO", "America/Araguaina"},   {21, "MA", "America/Fortaleza"},
    {22, "PI", "America/Fortaleza"},   {23, "CE", "America/Fortaleza"},
    {24, "RN", "America/Fortaleza"},   {25, "PB", "America/Fortaleza"},
    {26, "PE", "America/Recife"},      {27, "AL", "America/Maceio"},
    {28, "SE", "America/Maceio"},      {29, "BA", "America/Bahia"},
    {31, "MG", "America/Sao_Paulo"},   {32, "ES", "America/Sao_Paulo"},
    {33, "RJ", "America/Sao_Paulo"},   {35, "SP", "America/Sao_Paulo"},
    {41, "PR", "America/Sao_Paulo"},   {42, "SC", "America/Sao_Paulo"},
    {43, "RS", "America/Sao_Paulo"},   {50, "MS", "America/Campo_Grande"},
    {51, "MT", "America/Cuiaba"},      {52, "GO", "America/Sao_Paulo"},
    {53, "DF", "America/Sao_Paulo"},
};

// A municipality, by its full seven-digit code, whose zone replaces its state's.
struct ZonaDoMunicipio {
  int32_t codigo;
  const char* zona;
};

// The municipalities whose time is not their state's.
constexpr ZonaDoMunicipio kZonasDosMunicipios[] = {
    // Western Amazonas keeps Acre's time.
    {1300201, "America/Eirunepe"},  // Atalaia do Norte
    {1300607, "America/Eirunepe"},  // Benjamin Constant
    {1300706, "America/Eirunepe"},  // Boca do Acre
    {1301407, "America/Eirunepe"},  // Eirunepé
    {1301506, "America/Eirunepe"},  // Envira
    {1301654, "America/Eirunepe"},  // Guajará
    {1301803, "America/Eirunepe"},  // Ipixuna
    {1301951, "America/Eirunepe"},  // Itamarati
    {1302306, "America/Eirunepe"},  // Jutaí
    {1302405, "America/Eirunepe"},  // Lábrea
    {1303502, "America/Eirunepe"},  // Pauini
    {1303908, "America/Eirunepe"},  // São Paulo de Olivença
    {1304062, "America/Eirunepe"},  // Tabatinga
    {2605459, "America/Noronha"},   // Fernando de Noronha
};

}  // namespace

// The exact municipality match wins over both state lookups; with no match at all the result is an
// empty string.
std::string FusoDoMunicipio(int32_t codigo, const std::string& uf_da_lista) {
  for (const ZonaDoMunicipio& m : kZonasDosMunicipios)
    if (m.codigo == codigo) return m.zona;
  // Only a seven-digit code carries a state prefix: 3550308 / 100000 is 35, giving
  // America/Sao_Paulo; a shorter, longer or negative code goes straight to the abbreviation.
  if (codigo >= 1000000 && codigo <= 9999999)
    for (const ZonaDoEstado& e : kZonasDosEstados)
      if (e.codigo == codigo / 100000) return e.zona;
  // The abbreviation is trimmed and uppercased first, so " sp" still finds SP.
  const std::string uf = UpperCase(Trim(uf_da_lista));
  for (const ZonaDoEstado& e : kZonasDosEstados)
    if (e.uf == uf) return e.zona;
  return {};
}

// Returns the zone it set. Both failures raise before SetLocalZone runs, so the local zone stays
// as it was.
std::string AplicarFusoDoMunicipio(int32_t codigo, const std::string& uf_da_lista) {
  const std::string zona = FusoDoMunicipio(codigo, uf_da_lista);
  if (zona.empty())
    throw Exception("O fuso horário do município " + std::to_string(codigo) +
                    " não é conhecido: nem o código IBGE nem a UF \"" + uf_da_lista +
                    "\" da lista de municípios indicam um estado. Corrija o código do município "
                    "nas configurações");
  try {
    SetLocalZone(TimeZone::Load(zona));
  } catch (const Exception& e) {
    // A directory standing where the zone file should be leads to advice to remove it and
    // reinstall tzdata, otherwise to install tzdata; a zone data folder other than
    // /usr/share/zoneinfo also names TZDIR as the cause.
    const std::string arquivo = ZoneDataFolder() + "/" + zona;
    throw Exception(e.Message() + ". As datas das notas são as do fuso horário do município (" +
                    zona + "), lido dos dados de fuso horário do sistema: " +
                    (DirectoryExists(arquivo)
                         ? "remova a pasta " + arquivo +
                               " e reinstale o pacote tzdata (apt-get install --reinstall tzdata)"
                         : std::string("instale o pacote tzdata (apt-get install tzdata)")) +
                    (ZoneDataFolder() != "/usr/share/zoneinfo"
                         ? " ou remova a variável TZDIR, que indica " + ZoneDataFolder()
                         : std::string()));
  }
  return zona;
}

}  // namespace vorn
