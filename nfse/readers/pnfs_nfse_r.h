#ifndef VORN_NFSE_READERS_PNFS_NFSE_R_H_
#define VORN_NFSE_READERS_PNFS_NFSE_R_H_

#include <memory>
#include <string>
#include <string_view>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "platform/base/currency.h"
#include "platform/base/datetime.h"

namespace vorn {

// Paths kept for the callers' configuration; nothing reads them.
struct TLeitorOpcoes {
  std::string PathArquivoMunicipios;
  std::string PathArquivoTabServicos;
};

// Reads one RPS or one invoice (NFS-e) from XML text into a TNFSe: picks the
// RPS or the invoice dispatcher by fixed root texts, finds the provider
// (from "Cidades.ini" when none is set), derives layout and version, and
// hands over to the layout's reader.
//
// The caller sets the properties and Leitor().Arquivo, then calls LerXml.
// Nothing is reset between two readings with the same reader, and the
// reader never clears the TNFSe it fills: it assigns what it reads and
// appends to its collections, so each reading wants a fresh TNFSe.
//
// Answers come from outside: no text makes a reader crash or hang. A value
// that is present but cannot be converted raises EConvertError; a missing
// "Cidades.ini", when the provider search needs it, raises vorn::Exception.
class TNFSeR {
 public:
  explicit TNFSeR(TNFSe& nfse);
  ~TNFSeR();
  TNFSeR(const TNFSeR&) = delete;
  TNFSeR& operator=(const TNFSeR&) = delete;

  TLeitor& Leitor() { return *leitor_; }
  TNFSe& NFSe() { return *nfse_; }
  TLeitorOpcoes& Opcoes() { return opcoes_; }

  std::string VersaoXML;
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;
  bool TabServicosExt = false;
  TnfseProvedor ProvedorConf = TnfseProvedor::proNenhum;
  std::string PathIniCidades;
  TVersaoNFSe VersaoNFSe = TVersaoNFSe::ve100;
  TLayOutXML LayoutXML = TLayOutXML::loNone;

  // The only public way in: root dispatch over the fixed texts.
  bool LerXml();
  bool LerRps();
  bool LerNota();

  // The provider named under "Provedor" in the section `codigo_municipio`
  // of "Cidades.ini" in PathIniCidades; proNenhum when there is none.
  TnfseProvedor ProvedorPorMunicipio(const std::string& codigo_municipio);

  // Reads and normalises the service-list item of the current group into
  // NFSe().Servico (the code by provider, and its description).
  void LerItemListaServico();

  // Layout readers. Each runs on what the dispatcher left in Leitor() and
  // returns False only where its layout says so.
  bool LerRpsABRASFv1();
  bool LerNotaABRASFv1();

  // Readers of the other layouts and of the two roots read directly. Each
  // is defined in its own source file once its layout is built, and its row
  // of the dispatch tables (pnfs_nfse_r.cpp) then points at it; until then
  // the row is empty and reading that layout gives False.
  bool LerRpsABRASFv2();
  bool LerNotaABRASFv2();
  bool LerRpsEL();
  bool LerNotaEL();
  bool LerRpsEquiplano();
  bool LerNotaEquiplano();
  bool LerNotaInfisc();
  // The two versions of the Infisc invoice, chosen by LerNotaInfisc.
  bool LerNotaInfiscV10();
  bool LerNotaInfiscV11();
  bool LerRpsISSDSF();
  bool LerNotaISSDSF();
  bool LerRpsGoverna();
  bool LerNotaGoverna();
  bool LerRpsSP();
  bool LerNotaSP();
  bool LerNotaCONAM();
  bool LerRpsAgili();
  bool LerNotaAgili();
  bool LerNotaSMARAPD();
  bool LerNotaIPM();
  bool LerNotaSigIss();
  bool LerNotaElotech();
  bool LerRpsAssessorPublico();
  bool LerNotaRaizNotaFiscal();

 protected:
  // Typed reads of the current group (Leitor().Grupo()); an absent element
  // gives the empty value of its type.
  std::string LerTexto(std::string_view tag);
  int LerInteiro(std::string_view tag);
  Currency LerDecimal(std::string_view tag);
  TDateTime LerData(std::string_view tag);
  TDateTime LerDataHora(std::string_view tag);

  // True when the group was found (it is then level `nivel` and Grupo).
  bool Extrair(int nivel, std::string_view tag);
  // The `item`-th group of that name at `nivel` (closed by the same name).
  // TLeitor remembers how far it skipped, so walking item = 1, 2, ... until
  // one is missing stays linear in the text.
  bool ExtrairItem(int nivel, std::string_view tag, int item);

  // The address elements of the current provider or taker group:
  // "EnderecoDescricao" else "Endereco" (street repaired), "Numero",
  // "Complemento", "Bairro", "CodigoMunicipio" else "Cidade", "Uf" else
  // "Estado", "Cep". The code is stored as read.
  void LerEnderecoDoGrupo(TEndereco& endereco);
  // The taker's address of the current group into NFSe().Tomador: read as
  // above, the code completed, the UF of the provider when none is given,
  // and the municipality name.
  void LerEnderecoDoTomador();
  // "Numero", "Serie" and "Tipo" of the current group.
  void LerIdentificacaoRps(TIdentificacaoRps& rps);
  // "Telefone" and "Email" of the current group.
  void LerContatoDoGrupo(TContato& contato);
  // "ValorPis", "ValorCofins", "ValorInss", "ValorIr" and "ValorCsll".
  void LerRetencoesFederais(TValores& valores);
  // "Cpf" of the current group, else its "Cnpj".
  std::string LerCpfCnpj();
  // Net value and calculation base, when the text gave none.
  static void DerivarValores(TValores& valores);

  // Level at which LerNota found the invoice group (see LerNota).
  int FNivel = 0;

 private:
  // The group readers of the ABRASF 1, ABRASF 2 and Agili layouts
  // (pnfs_nfse_r_grupos.h) read through this reader.
  friend class LeitorDeGrupos;

  void LerCabecalhoNota();
  TDateTime LerDataEmissaoNota();
  // The description of NFSe().Servico's service-list item, from
  // "TabServicos.txt" or the built-in list.
  void DescreverItemListaServico();
  // A date written month first with a time ("M" of AM/PM), as an ISO
  // date-time ("T"), as an ISO date ("-"), or else day first.
  TDateTime LerDataEmFormatoLivre(std::string_view tag);

  // EL: the groups shared by its RPS and its full invoice, and one address.
  void LerGruposEL();
  void LerEnderecoEL(TEndereco& endereco);

  // Governa: an amount written with the regional decimal separator; empty
  // gives 0, unreadable raises EConvertError.
  Currency LerMoedaRegional(std::string_view tag);

  std::unique_ptr<TLeitor> leitor_;
  TNFSe* nfse_;
  TLeitorOpcoes opcoes_;
};

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_NFSE_R_H_
