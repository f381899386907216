/*
 * Builds the Infisc golden pieces: a configuration factory plus modifiers that each overwrite
 * fields of a TNFSe in place, so a case list applies them in order on top of the basic note.
 */
#include "infisc_modelos.h"

#include "platform/base/currency.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {

// Copies each argument into a fresh configuration and leaves every other field at its default.
ConfiguracaoEscritor CfgInfisc(TnfseProvedor provedor, std::string prefixo4,
                               std::string versao_xml) {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  cfg.prefixo4 = std::move(prefixo4);
  cfg.versao_xml = std::move(versao_xml);
  return cfg;
}

void PrestadorInfiscSemFantasiaNemCnpjLimpo(TNFSe& n) {
  auto& p = n.PrestadorServico;
  p.RazaoSocial = "Vorn Sistemas Ltda";
  p.Endereco.Endereco = "Rua Sinimbu";
  p.Endereco.Numero = "1500";
  p.Endereco.Complemento = "Sala 3";
  p.Endereco.Bairro = "Centro";
  p.Endereco.CodigoMunicipio = "4305108";
  p.Endereco.UF = "RS";
  p.Endereco.CEP = "95020000";
  p.Endereco.CodigoPais = 1058;
  p.Endereco.xPais = "Brasil";
  p.Contato.Telefone = "5432221234";
}

void PrestadorInfisc(TNFSe& n) {
  // The bare issuer goes first so the CNPJ, trade name and regime set below overlay it.
  PrestadorInfiscSemFantasiaNemCnpjLimpo(n);
  n.Prestador.Cnpj = "11222333000181";
  n.PrestadorServico.NomeFantasia = "Vorn";
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retLucroPresumido;
}

void TomadorCnpjInfisc(TNFSe& n) {
  // ComTomadorCnpj must run first; the digits-only document, CEP and telephone then replace its
  // values.
  ComTomadorCnpj(n);
  auto& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "11444777000161";
  t.IdentificacaoTomador.InscricaoMunicipal = "98765";
  t.Endereco.CEP = "01001000";
  t.Contato.Telefone = "1133334444";
}

void TomadorCpfIncompleto(TNFSe& n) {
  // Starts from the basic CPF taker and overwrites only identification and address fields, leaving
  // the rest as ComTomadorCpf set it.
  ComTomadorCpf(n);
  auto& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "12345678909";
  t.Endereco.CodigoMunicipio = "9999999";
  t.Endereco.UF = "RS";
  t.Endereco.CEP = "90000000";
}

void DocumentoInfisc(TNFSe& n) {
  n.Numero = "000123";
  n.SeriePrestacao = "1";
  n.ChaveNFSe = "123456789012345678901234567890ABCDEFGHI";
  n.Servico.MunicipioIncidencia = 4303905;
  n.Servico.CodigoMunicipio = "4305108";
  n.Servico.ItemListaServico = "14.01";
  auto& v = n.Servico.Valores;
  // The total 150.50 equals the two ItensInfisc items, 100.00 plus 50.50, and the net 149.00 is
  // 150.50 minus the 1.50 PIS.
  v.ValorServicos = Valor(150, 50);
  v.ValorPis = Valor(1, 50);
  v.ValorLiquidoNfse = Valor(149);
}

void ItensInfisc(TNFSe& n) {
  auto& a = n.Servico.ItemServico.New();
  a.CodServ = "01";
  a.Descricao = "Conserto";
  a.Quantidade = Valor(2);
  a.ValorUnitario = Valor(50);
  a.ValorServicos = Valor(100);
  a.BaseCalculo = Valor(100);
  a.Aliquota = Valor(2);
  // ISS 2.00 is rate 2 on base 100.00.
  a.ValorIss = Valor(2);
  a.ValorPis = Valor(1, 50);
  auto& b = n.Servico.ItemServico.New();
  b.CodServ = "02";
  b.Descricao = "Revisão";
  b.Quantidade = Valor(1);
  // Set from a raw amount rather than through Valor, so the unit value need not match the 50.50
  // item total.
  b.ValorUnitario = Currency::FromRaw(505050);
  b.ValorServicos = Valor(50, 50);
  b.BaseCalculo = Valor(50, 50);
  b.Aliquota = Valor(2);
  // 1.01 is rate 2 on base 50.50.
  b.ValorIss = Valor(1, 1);
}

void ItemComRetencoes(TNFSe& n) {
  n.SeriePrestacao = "A";
  auto& item = n.Servico.ItemServico.New();
  item.CodServ = "07";
  item.Descricao = "Consultoria";
  item.Quantidade = Valor(1);
  item.ValorUnitario = Valor(1500);
  item.ValorServicos = Valor(1500);
  item.ValorIr = Valor(15);
  item.ValorInss = Valor(11);
  // The totals repeat the item's IR and INSS so both levels agree.
  n.Servico.Valores.ValorIr = Valor(15);
  n.Servico.Valores.ValorInss = Valor(11);
}

void ObraInfisc(TNFSe& n) {
  n.EmpreitadaGlobal = TnfseTEmpreitadaGlobal::EgConstrucaoCivil;
  auto& c = n.ConstrucaoCivil;
  c.CodigoObra = "OB-77";
  c.Art = "ART123";
  c.LogradouroObra = "Rua da Obra";
  c.ComplementoObra = "Lote 5";
  c.NumeroObra = "1234567";
  c.BairroObra = "Industrial";
  c.CEPObra = "95000000";
  c.CodigoMunicipioObra = "4303905";
  c.UFObra = "RS";
  c.CodigoPaisObra = 1058;
  c.xPaisObra = "Brasil";
  c.nProj = "P-9";
}

void TransportadoraInfisc(TNFSe& n) {
  auto& t = n.Transportadora;
  t.xNomeTrans = "Transportes Rápidos";
  t.xCpfCnpjTrans = "22333444000190";
  t.xInscEstTrans = "1234567890";
  t.xPlacaTrans = "ABC1D23";
  t.xEndTrans = "Rodovia 1";
  t.cMunTrans = 4305108;
  t.xMunTrans = "Caxias do Sul";
  t.xUFTrans = "RS";
  t.cPaisTrans = 1058;
  t.xPaisTrans = "Brasil";
  t.vTipoFreteTrans = TnfseFrete::tfTomador;
}

void ObservacaoLonga(TNFSe& n) {
  n.OutrasInformacoes.clear();
  // Cleared first so the result is exactly 15 times 10 characters, 150, whatever the basic note
  // held.
  for (int i = 0; i < 15; ++i) n.OutrasInformacoes += "0123456789";
}

}  // namespace vorn::teste
