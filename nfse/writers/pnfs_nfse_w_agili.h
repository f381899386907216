#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_AGILI_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_AGILI_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the Agili layout. Version 1 (VersaoNFSe ve100) codes
// most choices with the layout's negative codes inside Codigo/Descricao
// groups; any other version writes the national codes as plain elements.
class TNFSeW_Agili : public TNFSeWClass {
 public:
  explicit TNFSeW_Agili(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_Agili"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

  // The CNAE as the layout shows it: seven digits get the version's
  // separators ("62.0.1-5.01" or "6201-501"), anything else is digits only.
  std::string FormatarCnae(const std::string& cnae) const;

 private:
  bool Versao1() const { return VersaoNFSe == TVersaoNFSe::ve100; }

  void GerarInfDeclaracaoPrestacaoServico();
  void GerarRps();
  void GerarIdentificacaoRps();
  void GerarPrestador();
  void GerarTomador();
  void GerarEndereco();
  void GerarEnderecoExterior();
  void GerarIntermediarioServico();
  void GerarConstrucaoCivil();
  void GerarRegimeEspecialTributacao();
  void GerarResponsavelRetencao();
  void GerarExigibilidadeISS();
  void GerarMunicipioIncidencia();
  void GerarValores();
  void GerarListaServicos();
  // CpfCnpj group: Cnpj for more than 11 digits, else Cpf.
  void GerarCpfCnpj(const std::string& documento, const char* id);
  // A version 1 code group: Codigo, and a Descricao that is never filled.
  void GerarGrupoCodigo(const char* grupo, const std::string& codigo, int ocorrencias);
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_AGILI_H_
