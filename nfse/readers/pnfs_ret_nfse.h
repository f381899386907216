#ifndef VORN_NFSE_READERS_PNFS_RET_NFSE_H_
#define VORN_NFSE_READERS_PNFS_RET_NFSE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_colecao.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_mensagem.h"
#include "platform/base/datetime.h"

namespace vorn {

// One invoice an answer carries, as far as the merge needs it.
class TLerListaNFSeCollectionItem : public TColecaoItem {
 public:
  TNFSe NFSe;
  // The element it was read from: its name and its place among the
  // answer's elements of that name (from 1).
  std::string Elemento;
  int Posicao = 0;
  // Created empty and never filled by the reader.
  TConfirmacaoCancelamento NFSeCancelamento;
  TSubstituicaoNfse NFSeSubstituicao;
};
using TLerListaNFSeCollection = TColecao<TLerListaNFSeCollectionItem>;

using TMsgRetornoNFSeCollectionItem = TMsgRetornoItem;
using TMsgRetornoNFSeCollection = TMsgRetornoColecao;

struct TListaNFSe {
  TLerListaNFSeCollection CompNFSe;
  TMsgRetornoNFSeCollection MsgRetorno;
  std::string Sucesso;
  // One invoice and RPS key for the whole answer (some providers).
  TChaveNFeRPS ChaveNFeRPS;
};

// Reads every answer that may carry invoices (lot query, invoice queries,
// direct generation, synchronous send): the answer's lot, protocol and
// situation, one item per invoice read by TNFSeR, then the provider's
// messages and sections. The caller sets Leitor().Arquivo (the answer cut
// out of its envelope), Provedor, TabServicosExt and PathIniCidades, calls
// LerXml once and takes ListaNFSe(), Protocolo and Situacao.
//
// An invoice that fails to read leaves no item but a message naming its
// position, and the reading goes on with the next one. No answer text makes
// the reader crash, hang or raise.
class TRetornoNFSe {
 public:
  TRetornoNFSe();
  TRetornoNFSe(const TRetornoNFSe&) = delete;
  TRetornoNFSe& operator=(const TRetornoNFSe&) = delete;

  TLeitor& Leitor() { return *leitor_; }
  // Once read: the reader's copy of the answer, and every view into it, go.
  void LiberarLeitor() { leitor_ = std::make_unique<TLeitor>(); }
  TListaNFSe& ListaNFSe() { return *lista_; }

  TnfseProvedor Provedor = TnfseProvedor::proNenhum;
  bool TabServicosExt = false;
  std::string PathIniCidades;
  std::string Protocolo;
  std::string Situacao;

  // False when an invoice could not be read, when the last invoice element
  // was not recognised, or where a provider section says so.
  bool LerXml();

  // The layout version handed to every invoice reader of the answer ("1"
  // when the answer names a "<Cidade>", else "2").
  const std::string& VersaoXML() const { return versao_xml_; }

 private:
  // What the answer's root says, used by the items and the sections.
  struct Resposta {
    bool tem_raiz = false;
    std::string lote;
    std::string protocolo;
    TDateTime data;
  };

  bool LerRaizENotas(Resposta& resposta, bool& resultado, bool& falhou);
  // The r-th invoice element of the answer; empty when there is none.
  std::string_view ElementoDaNota(int nivel, int r, std::string& nome);
  void LerNota(std::string_view elemento, const std::string& nome, int r, const Resposta& resposta,
               bool& resultado, bool& falhou);
  std::string EscolherXml(std::string_view elemento) const;

  void LerSecoesDaRaiz(const Resposta& resposta, bool& resultado);
  void LerSecoesDaResposta(bool& resultado);
  void LerSecaoIPM(bool& resultado);
  void LerSecaoWebFisco();
  // The first item of CompNFSe, appended when the list is empty.
  TNFSe& PrimeiraNota();

  std::unique_ptr<TLeitor> leitor_;
  std::unique_ptr<TListaNFSe> lista_;
  // Names of invoice elements the current list holds at all, chosen once
  // per answer so that absent names never cost a scan per invoice.
  struct NomeDaNota {
    std::string nome;
    bool um_nivel_abaixo;
  };
  std::vector<NomeDaNota> nomes_da_nota_;
  std::string versao_xml_;
};

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_NFSE_H_
