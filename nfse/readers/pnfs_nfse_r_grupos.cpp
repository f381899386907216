// Groups that the layout readers read alike.

#include "nfse/readers/pnfs_nfse_r_grupos.h"

#include "framework/pcn_conversao.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/date_format.h"

namespace vorn {

// Only the number is reduced to digits, so number "00-12" with series "A" gives "0012A".
std::string IdDoRps(const TIdentificacaoRps& rps) { return SomenteDigitos(rps.Numero) + rps.Serie; }

std::string CompetenciaDataHora(TDateTime data) {
  // A zero date gives an empty text. Any other date gives its local date-time text from
  // DateTimeToStr.
  return data.IsZero() ? std::string() : DateTimeToStr(data);
}

// Levels are tried in the order given, and the first one holding the tag wins and stays current.
// An empty list gives false.
bool LeitorDeGrupos::Extrair(std::initializer_list<int> niveis, std::string_view tag) {
  for (int nivel : niveis)
    if (Extrair(nivel, tag)) return true;
  return false;
}

void LeitorDeGrupos::LerOrgaoGerador(std::string_view tag_municipio) {
  // Both tags come from the current group: only the municipality tag varies, and "Uf" is fixed.
  NFSe().OrgaoGerador.CodigoMunicipio = LerTexto(tag_municipio);
  NFSe().OrgaoGerador.Uf = LerTexto("Uf");
}

void LeitorDeGrupos::LerConstrucaoCivil() {
  NFSe().ConstrucaoCivil.CodigoObra = LerTexto("CodigoObra");
  NFSe().ConstrucaoCivil.Art = LerTexto("Art");
}

void LeitorDeGrupos::LerIdentificacaoTomador(std::initializer_list<int> niveis_cpf_cnpj) {
  TIdentificacaoTomador& identificacao = NFSe().Tomador.IdentificacaoTomador;
  // InscricaoMunicipal must be read before Extrair, which makes "CpfCnpj" current. Without that
  // group, CpfCnpj keeps its previous value.
  identificacao.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  if (Extrair(niveis_cpf_cnpj, "CpfCnpj")) identificacao.CpfCnpj = LerCpfCnpj();
}

void TNFSeR::LerEnderecoDoGrupo(TEndereco& endereco) {
  std::string rua = LerTexto("EnderecoDescricao");
  // The street falls back to "Endereco" when "EnderecoDescricao" is empty, and either text passes
  // through RepararLogradouro.
  if (rua.empty()) rua = LerTexto("Endereco");
  endereco.Endereco = RepararLogradouro(rua);
  endereco.Numero = LerTexto("Numero");
  endereco.Complemento = LerTexto("Complemento");
  endereco.Bairro = LerTexto("Bairro");
  endereco.CodigoMunicipio = LerTexto("CodigoMunicipio");
  // Municipality and state each fall back to an alternative tag when the usual one is empty.
  if (endereco.CodigoMunicipio.empty()) endereco.CodigoMunicipio = LerTexto("Cidade");
  endereco.UF = LerTexto("Uf");
  if (endereco.UF.empty()) endereco.UF = LerTexto("Estado");
  endereco.CEP = LerTexto("Cep");
}

void TNFSeR::LerEnderecoDoTomador() {
  TEndereco& endereco = NFSe().Tomador.Endereco;
  LerEnderecoDoGrupo(endereco);
  // The raw code is completed first, so the municipality name below is looked up from the
  // completed code.
  endereco.CodigoMunicipio = CompletarCodigoMunicipio(endereco.CodigoMunicipio);
  // An absent state falls back to the provider's, so the provider's address must be read before
  // this call.
  if (endereco.UF.empty()) endereco.UF = NFSe().PrestadorServico.Endereco.UF;
  endereco.xMunicipio = NomeMunicipioDoTexto(endereco.CodigoMunicipio);
}

void TNFSeR::LerIdentificacaoRps(TIdentificacaoRps& rps) {
  rps.Numero = LerTexto("Numero");
  rps.Serie = LerTexto("Serie");
  rps.Tipo = Converter(TextoParaTipoRPS, LerTexto("Tipo"));
}

void TNFSeR::LerContatoDoGrupo(TContato& contato) {
  contato.Telefone = LerTexto("Telefone");
  contato.Email = LerTexto("Email");
}

void TNFSeR::LerRetencoesFederais(TValores& v) {
  v.ValorPis = LerDecimal("ValorPis");
  v.ValorCofins = LerDecimal("ValorCofins");
  v.ValorInss = LerDecimal("ValorInss");
  v.ValorIr = LerDecimal("ValorIr");
  v.ValorCsll = LerDecimal("ValorCsll");
}

std::string TNFSeR::LerCpfCnpj() {
  std::string documento = LerTexto("Cpf");
  // A CPF wins when both tags are present; the CNPJ is read only when the CPF is empty.
  if (documento.empty()) documento = LerTexto("Cnpj");
  return documento;
}

void TNFSeR::DerivarValores(TValores& v) {
  // Only a zero net is derived; a net sent in the file stays. For example, services of 1000.00
  // with PIS 6.50, COFINS 30.00, retained ISS 20.00 and the rest zero give 943.50.
  if (v.ValorLiquidoNfse == Currency()) {
    Currency liquido = v.ValorServicos;
    for (Currency menos :
         {v.DescontoIncondicionado, v.DescontoCondicionado, v.ValorPis, v.ValorCofins, v.ValorIr,
          v.ValorInss, v.ValorCsll, v.OutrasRetencoes, v.ValorIssRetido}) {
      liquido = SubtrairMoeda(liquido, menos);
    }
    v.ValorLiquidoNfse = liquido;
  }
  if (v.BaseCalculo == Currency()) {
    // Only a zero base is derived. For example, services of 1000.00, deductions of 100.00 and an
    // unconditional discount of 50.00 give 850.00.
    v.BaseCalculo =
        SubtrairMoeda(SubtrairMoeda(v.ValorServicos, v.ValorDeducoes), v.DescontoIncondicionado);
  }
}

}  // namespace vorn
