/*
 * Keeps in one place the invoice fields that an invoice-list answer carries into the merged notes,
 * as a visitor template over a source and a target. For each field, the visitor passes the field's
 * name as a string together with the same member of both objects, so one list can drive any
 * per-field action, such as the copy in CopiarNotaLida. Both objects must expose every listed
 * member path. The template types are deduced, so source and target need not share a type or
 * constness.
 */
#ifndef VORN_NFSE_READERS_PNFS_RET_NFSE_CAMPOS_H_
#define VORN_NFSE_READERS_PNFS_RET_NFSE_CAMPOS_H_

#include "nfse/model/pnfs_nfse.h"

namespace vorn {

// The fields an invoice-list answer keeps of each invoice it reads: what the
// merge later puts into the notes. `f(nome, campo_de, campo_para)` is called
// per field.
// Service items are not kept; parcels are appended by CopiarNotaLida.
template <class De, class Para, class F>
void VisitarCamposCopiados(De& de, Para& para, F&& f) {
// The macro stringizes its argument, so nested members arrive with their dots:
// VORN_CAMPO(InfID.ID) calls f("InfID.ID", de.InfID.ID, para.InfID.ID). It is undefined at the end
// so the short name does not leak into files that include this header.
#define VORN_CAMPO(c) f(#c, de.c, para.c)
  // f is called in the order listed here, and adding a line adds the field to every visitor at
  // once.
  VORN_CAMPO(Numero);
  VORN_CAMPO(SeriePrestacao);
  VORN_CAMPO(CodigoVerificacao);
  VORN_CAMPO(Link);
  VORN_CAMPO(InfID.ID);
  VORN_CAMPO(DataEmissao);
  VORN_CAMPO(DataEmissaoRps);
  VORN_CAMPO(dhRecebimento);
  VORN_CAMPO(NaturezaOperacao);
  VORN_CAMPO(RegimeEspecialTributacao);
  VORN_CAMPO(OptanteSimplesNacional);
  VORN_CAMPO(IncentivadorCultural);
  VORN_CAMPO(Competencia);
  VORN_CAMPO(NfseSubstituida);
  VORN_CAMPO(OutrasInformacoes);
  VORN_CAMPO(ValorCredito);
  VORN_CAMPO(Cancelada);
  VORN_CAMPO(Status);
  VORN_CAMPO(NfseSubstituidora);

  // These are the issued note's totals, kept apart from the service's own values below; both
  // groups have BaseCalculo, Aliquota, ValorIss and ValorLiquidoNfse, and each pair is copied
  // separately.
  VORN_CAMPO(ValoresNfse.BaseCalculo);
  VORN_CAMPO(ValoresNfse.Aliquota);
  VORN_CAMPO(ValoresNfse.ValorIss);
  VORN_CAMPO(ValoresNfse.ValorLiquidoNfse);

  VORN_CAMPO(IdentificacaoRps.Numero);
  VORN_CAMPO(IdentificacaoRps.Serie);
  VORN_CAMPO(IdentificacaoRps.Tipo);
  VORN_CAMPO(RpsSubstituido.Numero);
  VORN_CAMPO(RpsSubstituido.Serie);
  VORN_CAMPO(RpsSubstituido.Tipo);

  VORN_CAMPO(Servico.ItemListaServico);
  VORN_CAMPO(Servico.xItemListaServico);
  VORN_CAMPO(Servico.CodigoCnae);
  VORN_CAMPO(Servico.CodigoTributacaoMunicipio);
  VORN_CAMPO(Servico.Discriminacao);
  VORN_CAMPO(Servico.CodigoMunicipio);
  VORN_CAMPO(Servico.ExigibilidadeISS);

  VORN_CAMPO(Servico.Valores.ValorServicos);
  VORN_CAMPO(Servico.Valores.ValorDeducoes);
  VORN_CAMPO(Servico.Valores.ValorPis);
  VORN_CAMPO(Servico.Valores.ValorCofins);
  VORN_CAMPO(Servico.Valores.ValorInss);
  VORN_CAMPO(Servico.Valores.ValorIr);
  VORN_CAMPO(Servico.Valores.ValorCsll);
  VORN_CAMPO(Servico.Valores.IssRetido);
  VORN_CAMPO(Servico.Valores.ValorIss);
  VORN_CAMPO(Servico.Valores.OutrasRetencoes);
  VORN_CAMPO(Servico.Valores.BaseCalculo);
  VORN_CAMPO(Servico.Valores.Aliquota);
  VORN_CAMPO(Servico.Valores.ValorLiquidoNfse);
  VORN_CAMPO(Servico.Valores.ValorIssRetido);
  VORN_CAMPO(Servico.Valores.DescontoCondicionado);
  VORN_CAMPO(Servico.Valores.DescontoIncondicionado);

  // Prestador holds only the provider's identification; the full record with name, address and
  // contact is PrestadorServico below.
  VORN_CAMPO(Prestador.Cnpj);
  VORN_CAMPO(Prestador.InscricaoMunicipal);

  VORN_CAMPO(PrestadorServico.IdentificacaoPrestador.Cnpj);
  VORN_CAMPO(PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal);
  VORN_CAMPO(PrestadorServico.RazaoSocial);
  VORN_CAMPO(PrestadorServico.NomeFantasia);
  VORN_CAMPO(PrestadorServico.Endereco.Endereco);
  VORN_CAMPO(PrestadorServico.Endereco.Numero);
  VORN_CAMPO(PrestadorServico.Endereco.Complemento);
  VORN_CAMPO(PrestadorServico.Endereco.Bairro);
  VORN_CAMPO(PrestadorServico.Endereco.CodigoMunicipio);
  VORN_CAMPO(PrestadorServico.Endereco.xMunicipio);
  VORN_CAMPO(PrestadorServico.Endereco.UF);
  VORN_CAMPO(PrestadorServico.Endereco.CEP);
  VORN_CAMPO(PrestadorServico.Contato.Telefone);
  VORN_CAMPO(PrestadorServico.Contato.Email);

  VORN_CAMPO(Tomador.IdentificacaoTomador.CpfCnpj);
  VORN_CAMPO(Tomador.IdentificacaoTomador.InscricaoMunicipal);
  VORN_CAMPO(Tomador.RazaoSocial);
  VORN_CAMPO(Tomador.Endereco.Endereco);
  VORN_CAMPO(Tomador.Endereco.Numero);
  VORN_CAMPO(Tomador.Endereco.Complemento);
  VORN_CAMPO(Tomador.Endereco.Bairro);
  VORN_CAMPO(Tomador.Endereco.CodigoMunicipio);
  VORN_CAMPO(Tomador.Endereco.xMunicipio);
  VORN_CAMPO(Tomador.Endereco.UF);
  VORN_CAMPO(Tomador.Endereco.CEP);
  VORN_CAMPO(Tomador.Contato.Telefone);
  VORN_CAMPO(Tomador.Contato.Email);

  VORN_CAMPO(IntermediarioServico.CpfCnpj);
  VORN_CAMPO(IntermediarioServico.InscricaoMunicipal);
  VORN_CAMPO(IntermediarioServico.RazaoSocial);

  VORN_CAMPO(OrgaoGerador.CodigoMunicipio);
  VORN_CAMPO(OrgaoGerador.Uf);
  VORN_CAMPO(ConstrucaoCivil.CodigoObra);
  VORN_CAMPO(ConstrucaoCivil.Art);
  // QtdParcela is copied as read, independent of how many parcel items CopiarNotaLida then
  // appends.
  VORN_CAMPO(CondicaoPagamento.Condicao);
  VORN_CAMPO(CondicaoPagamento.QtdParcela);
  VORN_CAMPO(NfseCancelamento.DataHora);
  VORN_CAMPO(NfseCancelamento.Pedido.CodigoCancelamento);
#undef VORN_CAMPO
}

// Copies the listed fields and appends every parcel (number, due date,
// value) of `lida` to `item`.
void CopiarNotaLida(const TNFSe& lida, TNFSe& item);

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_NFSE_CAMPOS_H_
