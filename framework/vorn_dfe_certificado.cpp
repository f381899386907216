/*
 * Reads the holder's name, CNPJ or CPF, and the issuing authority out of certificate name strings,
 * and keeps certificate records in a list. TDadosCertificado fills its derived fields only when
 * the subject or issuer text actually changes. TListaCertificados owns its records through
 * unique_ptr, so a record keeps its address while it stays in the list. Indexed access is checked
 * before use.
 */
#include "framework/vorn_dfe_certificado.h"

#include "framework/pcn_aux.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

// Position of the first `fim` (or, failing that, of `alternativa`) at or
// after `de`; the end of the text when neither occurs.
size_t FimDoNome(const std::string& s, size_t de, const char* fim, const char* alternativa) {
  size_t p = s.find(fim, de);
  if (p == std::string::npos) p = s.find(alternativa, de);
  return p == std::string::npos ? s.size() : p;
}

}  // namespace

// For example, "CN=EMPRESA X:12345678901, OU=..." takes the first 14 UTF-8 characters after the
// ":", "12345678901, O", and keeps only the digits, "12345678901".
std::string GetCNPJFromSubjectName(const std::string& SubjectName) {
  const size_t cn = SubjectName.find("CN=");
  if (cn == std::string::npos) return "";
  const size_t dois_pontos = SubjectName.find(':', cn);
  if (dois_pontos == std::string::npos) return "";
  std::string digitos;
  for (char c : Utf8Substr(SubjectName.substr(dois_pontos + 1), 0, 14)) {
    if (c >= '0' && c <= '9') digitos += c;
  }
  // The digits must pass CNPJValido or CPFValido; anything else yields an empty string rather than
  // partial digits.
  if (!CNPJValido(digitos) && !CPFValido(digitos)) return "";
  return digitos;
}

std::string GetRazaoSocialFromSubjectName(const std::string& SubjectName) {
  const size_t cn = SubjectName.find("CN=");
  if (cn == std::string::npos) return "";
  const size_t fim = FimDoNome(SubjectName, cn, ":", ",");
  // For "CN=EMPRESA X:123..." the name is "EMPRESA X". With neither ":" nor "," after the CN, it
  // runs to the end of the text.
  return SubjectName.substr(cn + 3, fim - (cn + 3));
}

std::string GetCertificadoraFromIssuerName(const std::string& SubjectName) {
  const size_t cn = SubjectName.find("CN=");
  if (cn == std::string::npos) return "";
  const size_t fim = FimDoNome(SubjectName, cn, "RFB", ",");
  return Trim(SubjectName.substr(cn + 3, fim < cn + 3 ? 0 : fim - (cn + 3)));
}

// Assigning a default-constructed record resets every field, including Tipo back to
// tpcDesconhecido.
void TDadosCertificado::Clear() { *this = TDadosCertificado(); }

void TDadosCertificado::SetSubjectName(const std::string& v) {
  // An unchanged subject returns early, so values given to SetRazaoSocial or SetCNPJ are
  // overwritten only when the subject really changes.
  if (v == FSubjectName) return;
  FSubjectName = v;
  FRazaoSocial = GetRazaoSocialFromSubjectName(v);
  FCNPJ = GetCNPJFromSubjectName(v);
}

void TDadosCertificado::SetIssuerName(const std::string& v) {
  if (v == FIssuerName) return;
  FIssuerName = v;
  FCertificadora = GetCertificadoraFromIssuerName(v);
}

TDadosCertificado& TListaCertificados::New() {
  FItens.push_back(std::make_unique<TDadosCertificado>());
  return *FItens.back();
}

int TListaCertificados::Add(std::unique_ptr<TDadosCertificado> Obj) {
  // A null argument is replaced by an empty record, so the list never holds a null entry and
  // GetObject can always dereference.
  if (!Obj) Obj = std::make_unique<TDadosCertificado>();
  FItens.push_back(std::move(Obj));
  return Count() - 1;
}

void TListaCertificados::ChecarIndice(int Index) const {
  if (Index < 0 || Index >= Count()) {
    throw Exception("Índice da lista de certificados fora dos limites (" + std::to_string(Index) +
                    ")");
  }
}

TDadosCertificado& TListaCertificados::GetObject(int Index) const {
  ChecarIndice(Index);
  return *FItens[static_cast<size_t>(Index)];
}

void TListaCertificados::SetObject(int Index, std::unique_ptr<TDadosCertificado> Item) {
  ChecarIndice(Index);
  // Same rule as Add: the slot receives an empty record rather than a null one.
  if (!Item) Item = std::make_unique<TDadosCertificado>();
  FItens[static_cast<size_t>(Index)] = std::move(Item);
}

}  // namespace vorn
