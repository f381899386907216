/*
 * Writes one note in the IPM layout. GerarXml sets the note's ID to the RPS number, and GerarNfse
 * then builds a root "nfse" with a decimal comma and no prefix. The children come in a fixed
 * order: test flag, rps, nf, provider, taker, items and, for a normal note only, the payment form.
 * Payment conditions map to this layout's codes through a small table. Leitura tells a reader how
 * item bases and ISS are taken for this layout. The run succeeds only when the generator collected
 * no alerts.
 */
#include "nfse/writers/pnfs_nfse_w_ipm.h"

#include <cstdint>
#include <string>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using enum TpcnTipoCampo;
using CP = TnfseCondicaoPagamento;

// This layout numbers the payment forms its own way.
struct CodigoPagamento {
  CP condicao;
  const char* codigo;
};

// Lookup is a linear scan returning the first match. The table is not in code order. A condition
// missing from it yields an empty tipo_pagamento.
constexpr CodigoPagamento kCodigosPagamento[] = {
    {CP::cpAVista, "1"},       {CP::cpNaApresentacao, "3"}, {CP::cpAPrazo, "2"},
    {CP::cpCartaoDebito, "4"}, {CP::cpCartaoCredito, "5"},
};

std::string CodigoDoPagamento(CP condicao) {
  for (const CodigoPagamento& linha : kCodigosPagamento)
    if (linha.condicao == condicao) return linha.codigo;
  return "";
}

// The rps group is written only for an RPS number that is a whole number
// above zero.
bool NumeroRpsValido(const std::string& numero) {
  // "12" passes, but "0" or "-5" fail the n > 0 test and no rps group is written.
  int64_t n = 0;
  return TryStrToInt(numero, n) && n > 0;
}

}  // namespace

// The provider is ignored, so every provider gets the same reading.
LeituraLeiaute TNFSeW_IPM::Leitura(TnfseProvedor) {
  using Item = LeituraLeiaute::Item;
  // Each item is taxed on its value after its share of the discount, and
  // its ISS is its share of the retained ISS (valor_issrf). A taker goes
  // only with a CPF or CNPJ: a foreigner needs a document of its own.
  LeituraLeiaute l;
  l.nome = "IPM";
  l.data_emissao_rps = true;
  l.aliquota.casas_no_rps = 2;
  l.aliquota_nos_itens = true;
  // Pointers to members choose which item fields a reader fills: the base from ValorServicos and
  // the retained ISS from ValorIss.
  l.base_item = &Item::ValorServicos;
  l.iss_retido_item = &Item::ValorIss;
  l.municipio_prestador = true;
  l.tomador_sem_documento = false;
  return l;
}

std::string TNFSeW_IPM::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_IPM::GerarXml() {
  IniciarGeracao();
  // Built as every layout builds it; this layout writes it nowhere.
  Atributo = MontarAtributo(ServicoEnviar);
  // Must be set before GerarNfse, since the root's identifier attribute and gtAjustarRegistros
  // both use this ID.
  NFSe->InfID.ID = NFSe->IdentificacaoRps.Numero;
  GerarNfse();
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_IPM::GerarNfse() {
  // Every decimal in this layout's output uses a comma, for example 150,00.
  Gerador.Opcoes.DecimalChar = ',';
  Gerador.Prefixo.clear();
  Gerador.wGrupoNFSe("nfse" + AtributoIdentificador(Identificador, NFSe->InfID.ID));
  GerarTeste();
  GerarRps();
  GerarNf();
  GerarPrestador();
  GerarTomador();
  GerarItens();
  // A cancelled note carries no payment form. A normal note always does, even without instalments.
  if (NFSe->Status == TnfseStatusRPS::srNormal) GerarFormaPagamento();
  Gerador.wGrupoNFSe("/nfse");
}

void TNFSeW_IPM::GerarTeste() {
  // The note's own flag, whatever environment the office is configured for.
  if (NFSe->Producao == TnfseSimNao::snNao)
    Gerador.wCampoNFSe(tcStr, "", "nfse_teste", 1, 1, 1, std::string("1"), "1");
}

void TNFSeW_IPM::GerarRps() {
  if (!NumeroRpsValido(NFSe->IdentificacaoRps.Numero)) return;
  const TDateTime emissao = NFSe->DataEmissaoRps;
  Gerador.wGrupoNFSe("rps");
  Gerador.wCampoNFSe(tcStr, "", "nro_recibo_provisorio", 1, 12, 1, NFSe->IdentificacaoRps.Numero,
                     "Numero do RPS");
  Gerador.wCampoNFSe(tcStr, "", "serie_recibo_provisorio", 1, 2, 1, NFSe->IdentificacaoRps.Serie,
                     "Serie do RPS");
  Gerador.wCampoNFSe(tcStr, "", "data_emissao_recibo_provisorio", 1, 10, 1,
                     FormatDateTime("dd/mm/yyyy", emissao), "Data de emissão");
  Gerador.wCampoNFSe(tcStr, "", "hora_emissao_recibo_provisorio", 1, 8, 1,
                     FormatDateTime("hh:nn:ss", emissao), "Hora de emissão");
  Gerador.wGrupoNFSe("/rps");
}

void TNFSeW_IPM::GerarNf() {
  const TValores& v = NFSe->Servico.Valores;
  Gerador.wGrupoNFSe("nf");
  // Only a cancelled note names its situation and number, ahead of the values.
  if (NFSe->Status == TnfseStatusRPS::srCancelado) {
    Gerador.wCampoNFSe(tcStr, "", "situacao", 1, 1, 1, std::string("C"));
    Gerador.wCampoNFSe(tcStr, "", "numero", 0, 9, 1, NFSe->Numero);
  }
  Gerador.wCampoNFSe(tcDe2, "", "valor_total", 1, 15, 1, v.ValorServicos, "Valor do Serviço");
  Gerador.wCampoNFSe(tcDe2, "", "valor_desconto", 1, 15, 0, v.DescontoIncondicionado,
                     "Valor do desconto");
  Gerador.wCampoNFSe(tcDe2, "", "valor_ir", 1, 15, 0, v.ValorIr);
  Gerador.wCampoNFSe(tcDe2, "", "valor_inss", 1, 15, 0, v.ValorInss);
  Gerador.wCampoNFSe(tcDe2, "", "valor_contribuicao_social", 1, 15, 0, v.ValorCsll);
  // valor_rps is always zero and optional, so it is never written.
  Gerador.wCampoNFSe(tcDe2, "", "valor_pis", 1, 15, 0, v.ValorPis, "Valor do PIS");
  Gerador.wCampoNFSe(tcDe2, "", "valor_cofins", 1, 15, 0, v.ValorCofins, "Valor do COFINS");
  Gerador.wCampoNFSe(tcStr, "", "observacao", 1, 1000, 0, NFSe->OutrasInformacoes,
                     "Outras Informações");
  Gerador.wGrupoNFSe("/nf");
}

void TNFSeW_IPM::GerarPrestador() {
  Gerador.wGrupoNFSe("prestador");
  // The provider's document goes out as digits only, with 11 to 14 characters.
  Gerador.wCampoNFSe(tcStr, "", "cpfcnpj", 11, 14, 1, SomenteDigitos(NFSe->Prestador.Cnpj),
                     "CNPJ(MF)");
  Gerador.wCampoNFSe(tcStr, "", "cidade", 1, 9, 1, NFSe->PrestadorServico.Endereco.CodigoMunicipio);
  Gerador.wGrupoNFSe("/prestador");
}

void TNFSeW_IPM::GerarTomador() {
  const TDadosTomador& t = NFSe->Tomador;
  const std::string documento = SomenteDigitos(t.IdentificacaoTomador.CpfCnpj);
  const std::string estrangeiro = Trim(t.IdentificacaoTomador.DocTomadorEstrangeiro);

  Gerador.wGrupoNFSe("tomador");
  // Left out for cancelled notes.
  if (NFSe->Status != TnfseStatusRPS::srCancelado) {
    // Read from the provider's address flag, as the layout has it.
    Gerador.wCampoNFSe(tcStr, "", "endereco_informado", 1, 1, 0,
                       std::string(NFSe->PrestadorServico.Endereco.EnderecoInformado ? "S" : "N"));
  }
  // A non-blank foreign document makes the taker type "E", with an empty state and the address's
  // country. Otherwise 14 digits give "J" and any other count, 11 or even 0, gives "F". cpfcnpj is
  // written in both cases.
  if (!estrangeiro.empty()) {
    Gerador.wCampoNFSe(tcStr, "", "identificador", 1, 20, 1, estrangeiro);
    Gerador.wCampoNFSe(tcStr, "", "tipo", 1, 1, 1, std::string("E"));
    Gerador.wCampoNFSe(tcStr, "", "estado", 1, 100, 1, std::string());
    Gerador.wCampoNFSe(tcStr, "", "pais", 1, 100, 1, t.Endereco.xPais);
  } else {
    Gerador.wCampoNFSe(tcStr, "", "tipo", 1, 1, 1, std::string(documento.size() == 14 ? "J" : "F"));
  }
  Gerador.wCampoNFSe(tcStr, "", "cpfcnpj", 1, 14, 1, documento, "CNPJ(MF)");
  Gerador.wCampoNFSe(tcStr, "", "ie", 0, 16, 1,
                     SomenteDigitos(t.IdentificacaoTomador.InscricaoEstadual),
                     "Inscrição Estadual");
  Gerador.wCampoNFSe(tcStr, "", "nome_razao_social", 1, 100, 1, t.RazaoSocial,
                     "Razão Social ou Nome");
  Gerador.wCampoNFSe(tcStr, "", "sobrenome_nome_fantasia", 0, 100, 1, std::string());
  Gerador.wCampoNFSe(tcStr, "", "logradouro", 1, 70, 0, t.Endereco.Endereco, "Logradouro");
  Gerador.wCampoNFSe(tcStr, "", "email", 1, 100, 0, t.Contato.Email);
  Gerador.wCampoNFSe(tcStr, "", "numero_residencia", 1, 8, 0, t.Endereco.Numero, "Número");
  Gerador.wCampoNFSe(tcStr, "", "complemento", 0, 50, 0, t.Endereco.Complemento,
                     "Complemento (Endereço)");
  // ponto_referencia is always empty and optional, so it is never written.
  Gerador.wCampoNFSe(tcStr, "", "bairro", 0, 30, 0, t.Endereco.Bairro, "Bairro");
  Gerador.wCampoNFSe(tcStr, "", "cidade", 1, 9, 0, t.Endereco.CodigoMunicipio);
  Gerador.wCampoNFSe(tcStr, "", "cep", 1, 8, 0, SomenteDigitos(t.Endereco.CEP));
  Gerador.wCampoNFSe(tcStr, "", "ddd_fone_comercial", 0, 3, 0, t.Contato.DDD, "DDD");
  Gerador.wCampoNFSe(tcStr, "", "fone_comercial", 0, 9, 0, t.Contato.Telefone);
  // The residential and fax numbers are always empty and optional.
  Gerador.wGrupoNFSe("/tomador");
}

void TNFSeW_IPM::GerarItens() {
  const TDadosServico& s = NFSe->Servico;
  // Compares the provider's code text with the incidence number in decimal. "4205407" against
  // 4205407 gives "1", but a code with spaces or a leading zero gives "0".
  const bool tributa_no_prestador =
      NFSe->PrestadorServico.Endereco.CodigoMunicipio == std::to_string(s.MunicipioIncidencia);
  // Decided once for the whole note: each item's valor_issrf is its own ISS only when the note's
  // withheld ISS is positive, and zero otherwise.
  const bool retido = s.Valores.ValorIssRetido > Currency();

  Gerador.wGrupoNFSe("itens");
  for (int i = 0; i < s.ItemServico.Count(); ++i) {
    const TItemServicoCollectionItem& item = s.ItemServico[i];
    Gerador.wGrupoNFSe("lista");
    Gerador.wCampoNFSe(tcStr, "", "tributa_municipio_prestador", 1, 1, 1,
                       std::string(tributa_no_prestador ? "1" : "0"));
    Gerador.wCampoNFSe(tcStr, "", "codigo_local_prestacao_servico", 1, 9, 1, s.CodigoMunicipio);
    Gerador.wCampoNFSe(tcStr, "", "unidade_codigo", 1, 9, 0, UnidadeParaTexto(item.TipoUnidade));
    Gerador.wCampoNFSe(tcDe3, "", "unidade_quantidade", 1, 15, 0, item.Quantidade);
    Gerador.wCampoNFSe(tcDe6, "", "unidade_valor_unitario", 1, 30, 0, item.ValorUnitario);
    // The service list code is the note's, reduced to digits, so every item carries the same one.
    Gerador.wCampoNFSe(tcStr, "", "codigo_item_lista_servico", 1, 9, 1,
                       SomenteDigitos(s.ItemListaServico));
    // An item without a description falls back to the note's discrimination, and an item rate of
    // zero falls back to the note's rate.
    Gerador.wCampoNFSe(tcStr, "", "descritivo", 1, 1000, 1,
                       item.Descricao.empty() ? s.Discriminacao : item.Descricao);
    Gerador.wCampoNFSe(tcDe2, "", "aliquota_item_lista_servico", 1, 15, 1,
                       item.Aliquota == Currency() ? s.Valores.Aliquota : item.Aliquota);
    Gerador.wCampoNFSe(tcStr, "", "situacao_tributaria", 1, 4, 1,
                       NaturezaOperacaoParaTexto(NFSe->NaturezaOperacao));
    Gerador.wCampoNFSe(tcDe2, "", "valor_tributavel", 1, 15, 1, item.ValorServicos);
    Gerador.wCampoNFSe(tcDe2, "", "valor_deducao", 1, 15, 0, item.ValorDeducoes);
    Gerador.wCampoNFSe(tcDe2, "", "valor_issrf", 1, 15, 0, retido ? item.ValorIss : Currency(),
                       "Valor do Imposto sobre Serviço");
    Gerador.wGrupoNFSe("/lista");
  }
  Gerador.wGrupoNFSe("/itens");
}

void TNFSeW_IPM::GerarFormaPagamento() {
  const TCondicaoPagamento& cp = NFSe->CondicaoPagamento;
  Gerador.wGrupoNFSe("forma_pagamento");
  Gerador.wCampoNFSe(tcStr, "", "tipo_pagamento", 1, 9, 1, CodigoDoPagamento(cp.Condicao));
  // The group depends on QtdParcela, while the loop walks the Parcelas collection. A positive
  // count with no instalments writes an empty parcelas group, and a zero count writes none
  // whatever the collection holds.
  if (cp.QtdParcela > 0) {
    Gerador.wGrupoNFSe("parcelas");
    for (int i = 0; i < cp.Parcelas.Count(); ++i) {
      const TParcelasCollectionItem& p = cp.Parcelas[i];
      Gerador.wGrupoNFSe("parcela");
      // Each instalment writes its own number, a 10-character due date and its value, all under
      // the id "#55".
      Gerador.wCampoNFSe(tcInt, "#55", "numero", 1, 3, 1, static_cast<int64_t>(p.Parcela));
      Gerador.wCampoNFSe(tcDatVcto, "#55", "data_vencimento", 10, 10, 1, p.DataVencimento);
      Gerador.wCampoNFSe(tcDe2, "#55", "valor", 1, 18, 1, p.Valor);
      Gerador.wGrupoNFSe("/parcela");
    }
    Gerador.wGrupoNFSe("/parcelas");
  }
  Gerador.wGrupoNFSe("/forma_pagamento");
}

}  // namespace vorn
