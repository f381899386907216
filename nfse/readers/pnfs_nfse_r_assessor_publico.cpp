// The AssessorPublico reader: the NOTA document as the provider's service
// returns it (invoice number, link, provider and taker, SERVICOS list).

#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/text.h"

namespace vorn {

bool TNFSeR::LerRpsAssessorPublico() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;

  // Without a NOTA group every read below sees the empty text.
  Extrair(1, "NOTA");

  nfse.Link = LerTexto("LINK");
  nfse.NumeroLote = LerTexto("LOTE");
  nfse.Numero = LerTexto("COD");
  nfse.IdentificacaoRps.Numero = LerTexto("RPS");
  nfse.IdentificacaoRps.Serie = LerTexto("SEQUENCIA");
  // The competence is built as month text, "/", year text. When both are absent it is just "/".
  nfse.Competencia = LerTexto("MESCOMP") + "/" + LerTexto("ANOCOMP");

  // Day-month-year date and hh:nn:ss time; a missing date is no date.
  const std::string data = Trim(LerTexto("DATA"));
  const std::string hora = Trim(LerTexto("HORA"));
  // When HORA is present it is appended after a space, so the date is parsed with its time.
  // Otherwise only the day-month-year date is parsed.
  nfse.DataEmissao = data.empty() ? TDateTime()
                                  : LerDataPorOrdem(hora.empty() ? data : data + " " + hora,
                                                    OrdemData::kDiaMesAno);

  servico.Discriminacao = LerTexto("OBSSERVICO");
  servico.ItemListaServico = LerTexto("ATIVCOD");
  servico.xItemListaServico = LerTexto("ATIVDESC");
  v.BaseCalculo = LerDecimal("BASECALC");
  v.ValorServicos = LerDecimal("VALORTOTALSERVICOS");
  v.ValorIss = LerDecimal("IMPOSTO");
  v.ValorDeducoes = LerDecimal("DEDUCAO");
  v.valorOutrasRetencoes = LerDecimal("RETENCAO");
  v.ValorPis = LerDecimal("PIS");
  v.ValorCofins = LerDecimal("COFINS");
  v.ValorInss = LerDecimal("INSS");
  v.ValorIr = LerDecimal("IR");
  v.ValorCsll = LerDecimal("CSLL");
  // The six tax elements below are added onto whatever OutrasRetencoes already holds. An absent
  // element adds its LerDecimal value.
  Currency outras = v.OutrasRetencoes;
  for (const char* tag : {"ICMS", "IOF", "CIDE", "OUTROSTRIBUTOS", "OUTRASRETENCOES", "IPI"})
    outras = SomarMoeda(outras, LerDecimal(tag));
  v.OutrasRetencoes = outras;
  v.Aliquota = LerDecimal("ALIQUOTA");

  // As the writer marks it: "S" withheld, "N" not; anything else changes nothing.
  const std::string retido = LerTexto("RETIDO");
  // RETIDO only sets the withholding status. It does not touch ValorIssRetido.
  if (retido == "S") v.IssRetido = TnfseSituacaoTributaria::stRetencao;
  if (retido == "N") v.IssRetido = TnfseSituacaoTributaria::stNormal;

  servico.CodigoMunicipio = LerTexto("TOMMUNICIPIOCOD");
  // The same element fills both the text code and its integer form.
  servico.MunicipioIncidencia = LerInteiro("TOMMUNICIPIOCOD");

  nfse.Prestador.InscricaoMunicipal = LerTexto("PRESTCODMOBILIARIO");
  nfse.Prestador.Cnpj = LerTexto("PRESTCPFCNPJ");
  TDadosPrestador& prestador = nfse.PrestadorServico;
  prestador.IdentificacaoPrestador.InscricaoMunicipal = nfse.Prestador.InscricaoMunicipal;
  prestador.IdentificacaoPrestador.Cnpj = nfse.Prestador.Cnpj;
  prestador.RazaoSocial = LerTexto("PRESTNOMERAZAO");
  // The trade name is a copy of the company name, since only one name element is read.
  prestador.NomeFantasia = prestador.RazaoSocial;
  // The address is joined as "<prefix> <street>, <number>". The space and comma stay even when
  // parts are empty.
  prestador.Endereco.Endereco = LerTexto("PRESTPREFIXODESC") + " " + LerTexto("PRESTLOGDESC") +
                                ", " + LerTexto("PRESTNUMERO");
  prestador.Endereco.Bairro = LerTexto("PRESTBAIRRODESC");
  prestador.Endereco.CodigoMunicipio = LerTexto("PRESTMUNICIPIOCOD");
  prestador.Endereco.xMunicipio = LerTexto("PRESTMUNICIPIODESC");
  prestador.Endereco.UF = LerTexto("PRESTMUNICIPIOUF");
  prestador.Endereco.CEP = LerTexto("PRESTCEP");
  // Only "S" means opted in. Any other or absent value reads as no.
  nfse.OptanteSimplesNacional =
      LerTexto("PRESTSUPERSIMP") == "S" ? TnfseSimNao::snSim : TnfseSimNao::snNao;

  TDadosTomador& tomador = nfse.Tomador;
  tomador.IdentificacaoTomador.CpfCnpj = LerTexto("TOMCPFCNPJ");
  tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("TOMINSCRICAOMUN");
  tomador.RazaoSocial = LerTexto("TOMNOMERAZAO");
  tomador.Endereco.Endereco = LerTexto("TOMLOGDESC");
  tomador.Endereco.Numero = LerTexto("TOMNUMERO");
  // The complement, telephone and e-mail are cleared, since the document gives none for the taker.
  tomador.Endereco.Complemento.clear();
  tomador.Endereco.Bairro = LerTexto("TOMBAIRRODESC");
  tomador.Endereco.CodigoMunicipio = LerTexto("TOMMUNICIPIOCOD");
  tomador.Endereco.UF = LerTexto("TOMMUNICIPIOUF");
  tomador.Endereco.CEP = LerTexto("TOMCEP");
  tomador.Contato.Telefone.clear();
  tomador.Contato.Email.clear();

  if (Extrair(1, "SERVICOS")) {
    for (int n = 1; ExtrairItem(1, "SERVICO", n); ++n) {
      auto& item = servico.ItemServico.New();
      item.Codigo = LerTexto("CODIGO");
      item.Descricao = LerTexto("DESCRICAO");
      item.Quantidade = LerDecimal("QUANTIDADE");
      item.ValorUnitario = LerDecimal("VALOR");
      // The item total is derived as unit value times quantity. No total element is read.
      item.ValorTotal = MultiplicarMoeda(item.ValorUnitario, item.Quantidade);
      item.Tributavel = TnfseSimNao::snSim;
    }
  }

  // The net value is services minus deductions, both discounts and the withheld ISS. For example,
  // 1000 of services with a 100 deduction and the rest zero gives 900.
  v.ValorLiquidoNfse = SubtrairMoeda(
      v.ValorServicos, SomarMoeda(SomarMoeda(v.ValorDeducoes, v.DescontoCondicionado),
                                  SomarMoeda(v.DescontoIncondicionado, v.ValorIssRetido)));
  return true;
}

}  // namespace vorn
