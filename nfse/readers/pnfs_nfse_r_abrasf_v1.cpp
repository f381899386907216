// The ABRASF 1 readers: the RPS as its writer lays it out, and the invoice
// ("InfNfse" inside "Nfse", usually inside "CompNfse") as its providers
// return it.

#include "framework/pcn_conversao.h"
#include "nfse/model/grupos_abrasf_v1.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

}  // namespace

bool TNFSeR::LerRpsABRASFv1() {
  TNFSe& nfse = NFSe();
  if (!Extrair(2, "InfRps") && !Extrair(1, "Rps")) return true;
  nfse.DataEmissaoRps = LerData("DataEmissao");
  if (Extrair(1, "InfRps")) nfse.DataEmissao = LerDataHora("DataEmissao");

  nfse.NaturezaOperacao = Converter(TextoParaNaturezaOperacao, LerTexto("NaturezaOperacao"));
  nfse.RegimeEspecialTributacao =
      Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
  nfse.OptanteSimplesNacional = Converter(TextoParaSimNao, LerTexto("OptanteSimplesNacional"));
  nfse.IncentivadorCultural = Converter(TextoParaSimNao, LerTexto("IncentivadorCultural"));
  nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
  nfse.OutrasInformacoes = LerTexto("OutrasInformacoes");

  if (Extrair(3, "IdentificacaoRps") || Extrair(2, "IdentificacaoRps")) {
    LerIdentificacaoRps(nfse.IdentificacaoRps);
    nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
  }

  if (Extrair(3, "RpsSubstituido") || Extrair(2, "RpsSubstituido")) {
    LerIdentificacaoRps(nfse.RpsSubstituido);
  }

  TDadosServico& servico = nfse.Servico;
  if (Extrair(3, "Servico") || Extrair(2, "Servico")) {
    servico.CodigoCnae = LerTexto("CodigoCnae");
    servico.CodigoTributacaoMunicipio = LerTexto("CodigoTributacaoMunicipio");
    servico.Discriminacao = LerTexto("Discriminacao");
    servico.CodigoMunicipio = LerTexto("MunicipioPrestacaoServico");
    if (servico.CodigoMunicipio.empty()) servico.CodigoMunicipio = LerTexto("CodigoMunicipio");
    LerItemListaServico();
    servico.CodigoMunicipio = CompletarCodigoMunicipio(servico.CodigoMunicipio);
  }

  if (Extrair(4, "Valores") || Extrair(3, "Valores")) {
    TValores& v = servico.Valores;
    v.ValorServicos = LerDecimal("ValorServicos");
    v.ValorDeducoes = LerDecimal("ValorDeducoes");
    v.ValorTotalRecebido = LerDecimal("ValorTotalRecebido");
    LerRetencoesFederais(v);
    v.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
    v.ValorIss = LerDecimal("ValorIss");
    v.OutrasRetencoes = LerDecimal("OutrasRetencoes");
    v.BaseCalculo = LerDecimal("BaseCalculo");
    v.Aliquota = LerDecimal("Aliquota");
    v.ValorLiquidoNfse = LerDecimal("ValorLiquidoNfse");
    v.ValorIssRetido = LerDecimal("ValorIssRetido");
    v.DescontoCondicionado = LerDecimal("DescontoCondicionado");
    v.DescontoIncondicionado = LerDecimal("DescontoIncondicionado");
  }

  if (Provedor == P::proSimplISS) {
    for (int i = 1; ExtrairItem(4, "ItensServico", i); ++i) {
      TItemServicoCollectionItem& item = servico.ItemServico.New();
      item.Descricao = LerTexto("Descricao");
      item.Quantidade = LerDecimal("Quantidade");
      item.ValorUnitario = LerDecimal("ValorUnitario");
      item.ValorTotal = LerDecimal("ValorTotal");
      if (item.ValorTotal == Currency())
        item.ValorTotal = MultiplicarMoeda(item.Quantidade, item.ValorUnitario);
    }
  }

  if (Extrair(3, "Prestador") || Extrair(2, "Prestador")) {
    nfse.Prestador.Cnpj = LerTexto("Cnpj");
    nfse.PrestadorServico.IdentificacaoPrestador.Cnpj = nfse.Prestador.Cnpj;
    nfse.Prestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  }

  if (Extrair(3, "Tomador") || Extrair(3, "TomadorServico") || Extrair(2, "Tomador") ||
      Extrair(2, "TomadorServico")) {
    TDadosTomador& tomador = nfse.Tomador;
    tomador.RazaoSocial = LerTexto("RazaoSocial");
    tomador.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
    LerEnderecoDoTomador();

    if (Extrair(4, "IdentificacaoTomador") || Extrair(3, "IdentificacaoTomador")) {
      tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      if (Extrair(5, "CpfCnpj")) {
        tomador.IdentificacaoTomador.CpfCnpj = LerCpfCnpj();
      }
    }
    if (Extrair(4, "Contato")) {
      LerContatoDoGrupo(tomador.Contato);
    }
  }

  if (Extrair(3, "IntermediarioServico")) {
    TIdentificacaoIntermediarioServico& intermediario = nfse.IntermediarioServico;
    intermediario.RazaoSocial = LerTexto("RazaoSocial");
    intermediario.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    if (Extrair(4, "CpfCnpj")) {
      intermediario.CpfCnpj = LerCpfCnpj();
    }
  }

  if (Extrair(3, "ConstrucaoCivil") ||
      (kProvedoresContrucaoCivil.Contem(Provedor) && Extrair(3, "ContrucaoCivil"))) {
    nfse.ConstrucaoCivil.CodigoObra = LerTexto("CodigoObra");
    nfse.ConstrucaoCivil.Art = LerTexto("Art");
  }
  return true;
}

bool TNFSeR::LerNotaABRASFv1() {
  TNFSe& nfse = NFSe();
  const int n = FNivel;

  if (Provedor == P::proNFSeBrasil) {
    nfse.IdentificacaoRps.Numero = LerTexto("NumeroRps");
  } else if (Extrair(n + 1, "IdentificacaoRps")) {
    LerIdentificacaoRps(nfse.IdentificacaoRps);
  }
  if (nfse.InfID.ID.empty())
    nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;

  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;
  if (Extrair(n + 1, "Servico")) {
    LerItemListaServico();
    servico.CodigoCnae = LerTexto("CodigoCnae");
    servico.CodigoTributacaoMunicipio = LerTexto("CodigoTributacaoMunicipio");
    servico.Discriminacao = LerTexto("Discriminacao");
    servico.CodigoMunicipio =
        LerTexto(Provedor == P::proISSNET ? "MunicipioPrestacaoServico" : "CodigoMunicipio");

    if (Extrair(n + 2, "Valores")) {
      v.ValorServicos = LerDecimal("ValorServicos");
      v.ValorDeducoes = LerDecimal("ValorDeducoes");
      LerRetencoesFederais(v);
      v.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
      v.ValorIss = LerDecimal("ValorIss");
      v.OutrasRetencoes = LerDecimal("OutrasRetencoes");
      v.BaseCalculo = LerDecimal("BaseCalculo");
      v.Aliquota = LerDecimal("Aliquota");
      if (v.Aliquota == Currency()) v.Aliquota = LerDecimal("AliquotaServicos");
      v.ValorLiquidoNfse = LerDecimal("ValorLiquidoNfse");
      v.ValorIssRetido = LerDecimal("ValorIssRetido");
      v.DescontoCondicionado = LerDecimal("DescontoCondicionado");
      v.DescontoIncondicionado = LerDecimal("DescontoIncondicionado");
    }
  }
  DerivarValores(v);

  if (Provedor == P::proSimplISS) {
    for (int i = 1; ExtrairItem(n + 2, "ItensServico", i); ++i) {
      TItemServicoCollectionItem& item = servico.ItemServico.New();
      item.Descricao = LerTexto("Descricao");
      item.Quantidade = LerDecimal("Quantidade");
      item.ValorUnitario = LerDecimal("ValorUnitario");
      item.ValorTotal = MultiplicarMoeda(item.Quantidade, item.ValorUnitario);
    }
  }

  if (Extrair(n + 1, "PrestadorServico")) {
    TDadosPrestador& prestador = nfse.PrestadorServico;
    prestador.RazaoSocial = LerTexto("RazaoSocial");
    prestador.NomeFantasia = LerTexto("NomeFantasia");
    LerEnderecoDoGrupo(prestador.Endereco);
    prestador.Endereco.CodigoMunicipio =
        CompletarCodigoMunicipio(prestador.Endereco.CodigoMunicipio);
    prestador.Endereco.xMunicipio = NomeMunicipioDoTexto(prestador.Endereco.CodigoMunicipio);

    if (Extrair(n + 2, "IdentificacaoPrestador")) {
      prestador.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      prestador.IdentificacaoPrestador.Cnpj = SomenteDigitos(LerTexto("Cnpj"));
      if (prestador.IdentificacaoPrestador.Cnpj.empty() && Extrair(n + 3, "CpfCnpj")) {
        std::string documento = SomenteDigitos(LerTexto("Cpf"));
        if (documento.empty()) documento = SomenteDigitos(LerTexto("Cnpj"));
        prestador.IdentificacaoPrestador.Cnpj = documento;
      }
    }
    if (Extrair(n + 2, "Contato")) {
      LerContatoDoGrupo(prestador.Contato);
    }
  }

  if (Extrair(n + 1, "Tomador") || Extrair(n + 1, "TomadorServico")) {
    TDadosTomador& tomador = nfse.Tomador;
    tomador.RazaoSocial = LerTexto("RazaoSocial");
    tomador.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
    LerEnderecoDoTomador();

    if (Extrair(n + 2, "IdentificacaoTomador")) {
      tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      if (Extrair(n + 3, "CpfCnpj")) {
        std::string documento = LerCpfCnpj();
        // Some providers write the number straight into "CpfCnpj".
        if (documento.empty()) documento = LerTexto("CpfCnpj");
        tomador.IdentificacaoTomador.CpfCnpj = SomenteDigitos(documento);
      }
    }
    if (Extrair(n + 2, "Contato")) {
      LerContatoDoGrupo(tomador.Contato);
    }
  }

  if (Extrair(n + 1, "IntermediarioServico")) {
    TIdentificacaoIntermediarioServico& intermediario = nfse.IntermediarioServico;
    intermediario.RazaoSocial = LerTexto("RazaoSocial");
    intermediario.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    if (Extrair(n + 2, "CpfCnpj")) {
      intermediario.CpfCnpj = SomenteDigitos(LerCpfCnpj());
    }
  }

  if (Extrair(n + 1, "OrgaoGerador")) {
    nfse.OrgaoGerador.CodigoMunicipio = LerTexto("CodigoMunicipio");
    nfse.OrgaoGerador.Uf = LerTexto("Uf");
  }

  if (Extrair(n + 1, "ConstrucaoCivil") ||
      (kProvedoresContrucaoCivil.Contem(Provedor) && Extrair(n + 1, "ContrucaoCivil"))) {
    nfse.ConstrucaoCivil.CodigoObra = LerTexto("CodigoObra");
    nfse.ConstrucaoCivil.Art = LerTexto("Art");
  }

  if (Provedor == P::proBetha && Extrair(n + 1, "CondicaoPagamento")) {
    TCondicaoPagamento& condicao = nfse.CondicaoPagamento;
    condicao.Condicao = Converter(TextoParaCondicaoPagamento, LerTexto("Condicao"));
    condicao.QtdParcela = LerInteiro("QtdParcela");
    condicao.Parcelas.Clear();
    for (int i = 1; ExtrairItem(n + 2, "Parcelas", i); ++i) {
      TParcelasCollectionItem& parcela = condicao.Parcelas.New();
      parcela.Parcela = LerInteiro("Parcela");
      parcela.DataVencimento = LerDataHora("DataVencimento");
      parcela.Valor = LerDecimal("Valor");
    }
  }
  return true;
}

}  // namespace vorn
