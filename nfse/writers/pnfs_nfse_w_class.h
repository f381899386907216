#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_CLASS_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_CLASS_H_

#include <string>
#include <string_view>

#include "framework/pcn_conversao.h"
#include "framework/pcn_gerador.h"
#include "nfse/model/leitura_leiaute.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"

namespace vorn {

class TNFSeW;

// The places a decimal field of `tipo` states (2 for tcDe2); 4, the note's,
// for any other.
constexpr int CasasDoCampo(TpcnTipoCampo tipo) {
  const int casas = CasasDecimais(tipo);
  return casas > 0 ? casas : 4;
}

// Writer options; set at creation and read by no layout writer.
struct TNFSeWOpcoes {
  bool AjustarTagNro = true;
  bool NormatizarMunicipios = false;
  TnfseTagAssinatura GerarTagAssinatura = TnfseTagAssinatura::taSomenteSeAssinada;
  std::string PathArquivoMunicipios;
  bool ValidarInscricoes = false;
  bool ValidarListaServicos = false;
};

// Base of the RPS layout writers. The caller (the note's generation) sets the
// public properties from the provider definition, then calls GerarXml; the
// layout writer appends the RPS to Gerador and collects its alerts there.
// A plain TNFSeWClass stands for a layout that has no writer: it raises.
class TNFSeWClass {
 public:
  explicit TNFSeWClass(TNFSeW* owner);
  virtual ~TNFSeWClass() = default;

  TNFSeWClass(const TNFSeWClass&) = delete;
  TNFSeWClass& operator=(const TNFSeWClass&) = delete;

  virtual const char* ClassName() const { return "TNFSeWClass"; }
  // File name of the RPS.
  virtual std::string ObterNomeArquivo();
  // Writes the RPS; true when no alert was collected.
  virtual bool GerarXml();

  TGerador Gerador;
  TNFSeWOpcoes Opcoes;
  TNFSe* NFSe = nullptr;  // not owned
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;
  std::string Atributo;
  std::string Prefixo3;
  std::string Prefixo4;
  std::string Identificador;
  std::string URL;
  TVersaoNFSe VersaoNFSe = TVersaoNFSe::ve100;
  std::string DefTipos;
  std::string ServicoEnviar;
  std::string QuebradeLinha = ";";
  std::string VersaoDados = "1.0";
  TpcnTipoAmbiente Ambiente = TpcnTipoAmbiente::taProducao;

  TNFSeW* Owner() const { return owner_; }

  // Shared by the layout writers.

  // " nome="valor"" with the value escaped; empty when the name is blank, so a
  // provider without an identifying attribute never gets a nameless one.
  static std::string AtributoIdentificador(std::string_view nome, std::string_view valor);

 protected:
  // Raises when the writer was given no model to write.
  void ExigirNFSe(const char* operacao) const;
  // Frame steps 1 and 2: empty output and alerts, prefix from Prefixo4.
  // Raises when there is no model.
  void IniciarGeracao();
  // The namespace attribute text for the given type-definition suffix:
  // " xmlns:p="URL/suffix"" with a prefix, else " xmlns="URL/suffix"".
  std::string MontarAtributo(std::string_view def_tipos) const;
  // The usual RPS Id: digits of the RPS number, then the series unchanged.
  std::string IdRpsPadrao() const;
  // Digits of the RPS Id followed by ".xml".
  std::string NomeArquivoPadrao() const;
  // Closes the root Rps and lays out the records; true when no alert was
  // collected.
  bool FinalizarGeracao();

  // Groups and fields written alike by the layouts.

  // True when the taker has no document, name, street, phone or e-mail.
  bool TomadorVazio() const;
  // RegimeEspecialTributacao, only when a regime was chosen.
  void GerarRegimeEspecialTributacao();
  // ValorPis, ValorCofins, ValorInss, ValorIr and ValorCsll.
  void GerarRetencoesFederais(const TValores& valores, int ocorrencias);
  // Discriminacao, with each ";" turned into QuebradeLinha.
  void GerarDiscriminacao(const std::string& discriminacao);

 private:
  TNFSeW* owner_;  // the facade that created it
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_CLASS_H_
