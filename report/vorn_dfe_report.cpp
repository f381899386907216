/*
 * Implements the report base's setters, the PDF folder's resolution and the formatting of
 * quantities and unit values. Numbers go through FormatFloatBr with either the user's mask or a
 * mask built from a clamped decimal count, both kept in the owned TCasasDecimais.
 */
#include "report/vorn_dfe_report.h"

#include <algorithm>
#include <cmath>

#include "platform/base/files.h"
#include "platform/base/format_float_br.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

// ",0.00" for 2 decimals; no grouping for none.
std::string MascaraDeCasas(int casas) {
  // Example: 3 decimals give ",0.000", whose leading comma asks for thousands grouping; 0 or fewer
  // give "0", with no grouping and no decimals.
  return casas <= 0 ? "0" : ",0." + std::string(static_cast<size_t>(casas), '0');
}

}  // namespace

// Example: 7 is stored as 4 and -1 as 0.
void TCasasDecimais::SetqCom(int AValue) { FqCom = std::clamp(AValue, 0, 4); }

void TCasasDecimais::SetvUnCom(int AValue) { FvUnCom = std::clamp(AValue, 0, 10); }

TVornDFeReport::TVornDFeReport() : FCasasDecimais(std::make_unique<TCasasDecimais>()) {}

void TVornDFeReport::SetNumCopias(int AValue) {
  // Zero copies is accepted; only negative values are dropped.
  if (AValue >= 0) FNumCopias = AValue;
}

std::string TVornDFeReport::PathPDF() {
  std::string p = Trim(FPathPDF);
  // A blank stored folder falls back to "pdf/" under the program's folder.
  if (p.empty()) p = IncludeTrailingSlash(ProgramFolder()) + "pdf/";
  if (UsaSeparadorPathPDF) p = IncludeTrailingSlash(AplicarSeparadorPathPDF(p));
  return p;
}

void TVornDFeReport::SetPathPDF(const std::string& AValue) {
  FPathPDF = IncludeTrailingSlash(Trim(AValue));
}

std::string TVornDFeReport::AplicarSeparadorPathPDF(const std::string& aPath) { return aPath; }

std::string TVornDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) {
  // Example: 2.5 leaves 0.5 and is masked; -2.5 leaves -0.5, since trunc goes toward zero, and 3.0
  // leaves 0, so both print through FloatToStr.
  if (dValor - std::trunc(dValor) > 0 || dForcarDecimais) {
    const TCasasDecimais& c = *FCasasDecimais;
    return FormatFloatBr(
        dValor, c.Formato == TDetFormato::tdetMascara ? c.MaskqCom : MascaraDeCasas(c.qCom()));
  }
  return FloatToStr(dValor);
}

std::string TVornDFeReport::FormatarValorUnitario(double dValor) {
  const TCasasDecimais& c = *FCasasDecimais;
  return FormatFloatBr(
      dValor, c.Formato == TDetFormato::tdetMascara ? c.MaskvUnCom : MascaraDeCasas(c.vUnCom()));
}

}  // namespace vorn
