#ifndef VORN_NFSE_SERVICES_VORN_NFSE_NOTAS_FISCAIS_H_
#define VORN_NFSE_SERVICES_VORN_NFSE_NOTAS_FISCAIS_H_

#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/vorn_dfe.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "platform/base/string_list.h"

namespace vorn {

class TNFSeR;
class TNFSeW;
class TNotasFiscais;
class TVornNFSe;

// The elements an RPS signature goes into (docElement) and covers
// (infElement), by layout version and then provider.
struct ElementosAssinaturaRps {
  std::string docElement;
  std::string infElement;
};
ElementosAssinaturaRps ElementosParaAssinarRps(TnfseProvedor Provedor, TVersaoNFSe Versao,
                                               const std::string& Prefixo4);

// One note of the invoice component: an RPS, or an invoice returned by the
// municipality, with its XML texts, file names and state. Notes are created
// by their collection and reach the component through it.
class NotaFiscal {
 public:
  explicit NotaFiscal(TNotasFiscais& AColecao);
  ~NotaFiscal();
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  TNFSe& NFSe() { return *FNFSe; }
  const TNFSe& NFSe() const { return *FNFSe; }

  // Writes the RPS with the configured provider's layout; returns it.
  std::string GerarXML();
  // Reads the note from XML; the reader's verdict (what it read stays).
  bool LerXML(const std::string& AXML);
  // Saves XMLOriginal (generated first when empty) as NomeArqRps.
  TGravacao GravarXML(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
  // Replaces the stream's content by XMLOriginal (generated first when empty).
  bool GravarStream(std::stringstream& AStream);
  // Through the component's report; raise without one.
  void Imprimir();
  void ImprimirPDF();
  // Mails the note's XML, with its PDF when asked. Without ManterPDFSalvo the
  // PDF is removed afterwards, also when sending fails.
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                   const TStringList* sMensagem = nullptr, bool EnviaPDF = true,
                   const TStringList* sCC = nullptr, const TStringList* Anexos = nullptr,
                   const TStringList* sReplyTo = nullptr, bool ManterPDFSalvo = true);
  bool VerificarAssinatura() const { return true; }
  bool ValidarRegrasdeNegocios() {
    FErroRegrasdeNegocios.clear();
    return true;
  }

  const std::string& XMLNFSe() const { return FXMLNFSe; }
  void SetXMLNFSe(const std::string& v) { FXMLNFSe = v; }
  const std::string& XMLAssinado() const { return FXMLAssinado; }
  void SetXMLAssinado(const std::string& v) { FXMLAssinado = v; }
  const std::string& XMLOriginal() const { return FXMLOriginal; }
  // Also sets XMLAssinado: the text when it holds a signature, else empty.
  void SetXMLOriginal(const std::string& v);
  const std::string& Alertas() const { return FAlertas; }
  const std::string& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }
  const std::string& NomeArq() const { return FNomeArq; }
  void SetNomeArq(const std::string& v) { FNomeArq = v; }
  const std::string& NomeArqRps() const { return FNomeArqRps; }
  void SetNomeArqRps(const std::string& v) { FNomeArqRps = v; }
  bool Confirmada() const { return FConfirmada; }
  void SetConfirmada(bool v) { FConfirmada = v; }
  // The municipality's alerts beside the answers about this note, each once.
  const std::vector<std::string>& AlertasRetorno() const { return FAlertasRetorno; }
  void AdicionarAlertaRetorno(const std::string& Alerta);
  // What the answers held that the note did not take (another RPS's
  // invoice), each once, for the log.
  const std::vector<std::string>& AvisosRetorno() const { return FAvisosRetorno; }
  void AdicionarAvisoRetorno(const std::string& Aviso);
  const std::string& XML() const { return FXMLOriginal; }
  void SetXML(const std::string& v) { LerXML(v); }
  bool Processada() const { return true; }
  std::string Msg() const { return {}; }

 private:
  friend class TNotasFiscais;

  TVornNFSe& Componente() const;
  // The SP signature of the RPS into NFSe().Assinatura.
  void MontarAssinaturaSP();
  // Generates, signs (with Assina) and saves the RPS.
  void GerarEAssinarRps(bool Assina);
  std::string NomeArquivoRps() const;
  std::string PastaArquivoRps() const;
  std::string CaminhoArquivoRps(const std::string& Nome, const std::string& Pasta) const;
  // The path a save to `Caminho` really writes, so NomeArqRps names it.
  std::string DestinoReal(const std::string& Caminho) const;
  void ExigirDANFSE() const;

  TNotasFiscais& FColecao;
  std::unique_ptr<TNFSe> FNFSe;
  std::unique_ptr<TNFSeW> FNFSeW;
  std::unique_ptr<TNFSeR> FNFSeR;
  std::string FXMLNFSe;
  std::string FXMLAssinado;
  std::string FXMLOriginal;
  std::string FAlertas;
  std::string FErroRegrasdeNegocios;
  std::string FNomeArq;
  std::string FNomeArqRps;
  bool FConfirmada = false;
  std::vector<std::string> FAlertasRetorno;
  std::vector<std::string> FAvisosRetorno;
};

// The invoice component's notes, with the lot number and the lot's texts:
// generate, sign, validate, print, load and save.
class TNotasFiscais {
 public:
  explicit TNotasFiscais(TVornNFSe& AVornNFSe);
  ~TNotasFiscais();
  TNotasFiscais(const TNotasFiscais&) = delete;
  TNotasFiscais& operator=(const TNotasFiscais&) = delete;

  NotaFiscal& Add();
  NotaFiscal& Insert(int Index);
  int Count() const { return static_cast<int>(FItems.size()); }
  // A wrong index raises EVornNFSeException.
  NotaFiscal& Items(int Index) const;
  NotaFiscal& operator[](int Index) const { return Items(Index); }
  void Delete(int Index);
  void Clear() { FItems.clear(); }

  void GerarNFSe();
  // SP and NotaBlu notes get their signature text first.
  void Assinar(bool Assina);
  std::string AssinarLote(const std::string& XMLLote, const std::string& docElemento,
                          const std::string& infElemento, bool Assina,
                          const std::string& SignatureNode = "",
                          const std::string& SelectionNamespaces = "",
                          const std::string& IdSignature = "");
  // An empty text gives an empty text; the lot texts are not touched.
  std::string AssinarXML(const std::string& AXML, const std::string& docElemento,
                         const std::string& infElemento, bool Assina,
                         const std::string& SignatureNode = "",
                         const std::string& SelectionNamespaces = "",
                         const std::string& IdSignature = "");
  // Raises EVornNFSeException when the lot does not pass the schema.
  void ValidarLote(const std::string& XMLLote, const std::string& NomeArqSchema);
  bool VerificarAssinatura(std::string& Erros) const;
  bool ValidarRegrasdeNegocios(std::string& Erros);
  void Imprimir();
  void ImprimirPDF();

  // Add the notes of the text (several invoices or RPS are split); true
  // when the collection holds any note afterwards.
  bool LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFSe = false);
  bool LoadFromStream(std::istream& AStream, bool AGerarNFSe = false);
  bool LoadFromString(const std::string& AXMLString, bool AGerarNFSe = false);
  // Saves every note; with a file name the first note takes it and the later
  // ones "stem-2.ext", "stem-3.ext" ... gvGravado when every note was
  // saved, gvAdiado when some wait for their folder, gvNaoGravado when one
  // failed (the notes after it are not saved).
  TGravacao GravarXML(const std::string& PathNomeArquivo = "");

  TVornNFSe& VornNFSe() const { return FVornNFSe; }
  bool Transacao = false;
  std::string NumeroLote;
  const std::string& XMLLoteOriginal() const { return FXMLLoteOriginal; }
  void SetXMLLoteOriginal(const std::string& v) { FXMLLoteOriginal = v; }
  const std::string& XMLLoteAssinado() const { return FXMLLoteAssinado; }
  void SetXMLLoteAssinado(const std::string& v) { FXMLLoteAssinado = v; }
  const std::string& ErroValidacao() const { return FErroValidacao; }
  const std::string& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
  const std::string& Alertas() const { return FAlertas; }

 private:
  void ExigirDANFSE() const;
  std::string AssinarTexto(const std::string& XML, const std::string& docElemento,
                           const std::string& infElemento, const std::string& SignatureNode,
                           const std::string& SelectionNamespaces, const std::string& IdSignature);

  TVornNFSe& FVornNFSe;
  std::vector<std::unique_ptr<NotaFiscal>> FItems;
  std::string FXMLLoteOriginal;
  std::string FXMLLoteAssinado;
  std::string FErroValidacao;
  std::string FErroValidacaoCompleto;
  std::string FAlertas;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_VORN_NFSE_NOTAS_FISCAIS_H_
