#ifndef VORN_FRAMEWORK_VORN_DFE_CERTIFICADO_H_
#define VORN_FRAMEWORK_VORN_DFE_CERTIFICADO_H_

#include <memory>
#include <string>
#include <vector>

#include "framework/vorn_dfe_ssl_types.h"
#include "platform/base/datetime.h"

namespace vorn {

// Holder's CNPJ (or CPF) written after the ":" of the subject's common name,
// empty when those digits are neither a valid CNPJ nor a valid CPF.
std::string GetCNPJFromSubjectName(const std::string& SubjectName);
// Holder's name: the common name up to its ":" (or the next ",").
std::string GetRazaoSocialFromSubjectName(const std::string& SubjectName);
// Issuing authority: the issuer's common name up to "RFB" (or the next ","),
// trimmed.
std::string GetCertificadoraFromIssuerName(const std::string& SubjectName);

// The data of one certificate, as a cryptographic library reads it. Setting
// the subject or the issuer derives the holder's name and CNPJ or the
// issuing authority.
class TDadosCertificado {
 public:
  TDadosCertificado() = default;

  void Clear();

  const std::string& ThumbPrint() const { return FThumbPrint; }
  void SetThumbPrint(const std::string& v) { FThumbPrint = v; }
  const std::string& Certificadora() const { return FCertificadora; }
  void SetCertificadora(const std::string& v) { FCertificadora = v; }
  const std::string& CNPJ() const { return FCNPJ; }
  void SetCNPJ(const std::string& v) { FCNPJ = v; }
  TDateTime DataVenc() const { return FDataVenc; }
  void SetDataVenc(TDateTime v) { FDataVenc = v; }
  const std::string& IssuerName() const { return FIssuerName; }
  void SetIssuerName(const std::string& v);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  void SetNumeroSerie(const std::string& v) { FNumeroSerie = v; }
  const std::string& RazaoSocial() const { return FRazaoSocial; }
  void SetRazaoSocial(const std::string& v) { FRazaoSocial = v; }
  const std::string& SubjectName() const { return FSubjectName; }
  void SetSubjectName(const std::string& v);
  TSSLTipoCertificado Tipo() const { return FTipo; }
  void SetTipo(TSSLTipoCertificado v) { FTipo = v; }
  const std::string& DERBase64() const { return FDERBase64; }
  void SetDERBase64(const std::string& v) { FDERBase64 = v; }

 private:
  std::string FThumbPrint;
  std::string FCertificadora;
  std::string FCNPJ;
  TDateTime FDataVenc;
  std::string FIssuerName;
  std::string FNumeroSerie;
  std::string FRazaoSocial;
  std::string FSubjectName;
  TSSLTipoCertificado FTipo = TSSLTipoCertificado::tpcDesconhecido;
  std::string FDERBase64;
};

// The certificates found by a store listing; owns its records.
class TListaCertificados {
 public:
  // Appends a cleared record and returns it.
  TDadosCertificado& New();
  // Appends a record and returns its index.
  int Add(std::unique_ptr<TDadosCertificado> Obj);
  // Raise vorn::Exception for an index out of range.
  TDadosCertificado& GetObject(int Index) const;
  void SetObject(int Index, std::unique_ptr<TDadosCertificado> Item);
  TDadosCertificado& operator[](int Index) const { return GetObject(Index); }

  int Count() const { return static_cast<int>(FItens.size()); }
  void Clear() { FItens.clear(); }

 private:
  void ChecarIndice(int Index) const;

  std::vector<std::unique_ptr<TDadosCertificado>> FItens;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_CERTIFICADO_H_
