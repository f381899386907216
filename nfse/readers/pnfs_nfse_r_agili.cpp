// The Agili readers: the RPS as its writer lays it out, and the invoice as
// the Agili web service returns it. Version 1 (ve100) reads the layout's
// negative codes from Codigo groups; other versions read plain elements.

#include <cstdint>

#include "nfse/model/codigos_agili.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "tables/item_servico.h"

namespace vorn {

namespace {

// The RPS reader's service-list code: sub-item 01 when none is given, then
// "NN.NN" ("1.07" -> "01.07", "7" -> "07.01", "" -> "00.01"). Worked on the
// digit text, so no code is too long to convert.
std::string NormalizarCodLCServ(std::string_view texto) {
  std::string n = SomenteDigitos(texto);
  n.erase(0, n.find_first_not_of('0'));
  if (n.size() <= 2) n += n.empty() ? "001" : "01";  // N < 100: N * 100 + 1
  if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
  return n.substr(0, 2) + "." + n.substr(2, 2);
}

// a / b rounded half away from zero to four decimals; b must not be zero.
Currency DividirMoeda(Currency a, Currency b) {
  __int128 p = static_cast<__int128>(a.Raw()) * Currency::kScale;
  __int128 q = p / b.Raw();
  __int128 resto = p % b.Raw();
  if (resto < 0) resto = -resto;
  __int128 divisor = b.Raw() < 0 ? -static_cast<__int128>(b.Raw()) : b.Raw();
  if (resto * 2 >= divisor) q += (p < 0) != (b.Raw() < 0) ? -1 : 1;
  if (q > INT64_MAX || q < INT64_MIN) throw EConvertError("Valor fora do limite permitido");
  return Currency::FromRaw(static_cast<int64_t>(q));
}

std::string Texto(TLeitor& leitor, std::string_view tag) {
  return leitor.rCampoStr(std::string(tag));
}

// The description of the service-list item, from "TabServicos.txt" or the
// built-in list.
void DescreverItemListaServico(TDadosServico& servico, bool tab_servicos_ext) {
  const std::string codigo = SomenteDigitos(servico.ItemListaServico);
  servico.xItemListaServico =
      tab_servicos_ext ? DescricaoItemServicoDoArquivo(codigo) : DescricaoItemServico(codigo);
}

// An absent yes/no element reads as "yes", so it counts as withheld.
void AplicarIssRetido(TLeitor& leitor, TValores& v, std::string_view tag) {
  const bool retido = Converter(TextoParaSimNaoAgili, Texto(leitor, tag)) == TnfseSimNao::snSim;
  v.ValorIssRetido = retido ? v.ValorIss : Currency();
}

void LerIdentificacaoRpsAgili(TLeitor& leitor, TIdentificacaoRps& rps, bool versao1) {
  rps.Numero = Texto(leitor, "Numero");
  rps.Serie = Texto(leitor, "Serie");
  rps.Tipo = versao1 ? Converter(TextoParaTipoRPSAgili, Texto(leitor, "Tipo"))
                     : Converter(TextoParaTipoRPS, Texto(leitor, "Tipo"));
}

// Name and address of the taker group; an empty UF takes the provider's.
void LerDadosTomador(TLeitor& leitor, TNFSe& nfse, bool versao1) {
  TDadosTomador& tomador = nfse.Tomador;
  TEndereco& e = tomador.Endereco;
  tomador.RazaoSocial = Texto(leitor, "RazaoSocial");
  e.TipoLogradouro = Texto(leitor, "TipoLogradouro");
  e.Endereco = Texto(leitor, "Logradouro");
  e.Numero = Texto(leitor, "Numero");
  e.Complemento = Texto(leitor, "Complemento");
  e.Bairro = Texto(leitor, "Bairro");
  e.CodigoMunicipio =
      CompletarCodigoMunicipio(Texto(leitor, versao1 ? "CodigoMunicipioIBGE" : "CodigoMunicipio"));
  e.UF = Texto(leitor, "Uf");
  e.CEP = Texto(leitor, "Cep");
  if (e.UF.empty()) e.UF = nfse.PrestadorServico.Endereco.UF;
  e.xMunicipio = NomeMunicipioDoTexto(e.CodigoMunicipio);
}

void LerCpfCnpjTomador(TLeitor& leitor, TNFSe& nfse) {
  std::string documento = Texto(leitor, "Cpf");
  if (documento.empty()) documento = Texto(leitor, "Cnpj");
  nfse.Tomador.IdentificacaoTomador.CpfCnpj = documento;
}

}  // namespace

bool TNFSeR::LerRpsAgili() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  const bool v1 = VersaoNFSe == TVersaoNFSe::ve100;

  std::string cnae;
  std::string item_lei;
  if (Extrair(1, "ListaServico")) {
    for (int i = 1; ExtrairItem(2, "DadosServico", i); ++i) {
      TItemServicoCollectionItem& item = servico.ItemServico.New();
      item.Descricao = LerTexto("Discriminacao");
      item.Discriminacao = item.Descricao;
      item.ValorServicos = LerDecimal("ValorServico");
      item.DescontoIncondicionado = LerDecimal("ValorDesconto");
      item.Quantidade = LerDecimal("Quantidade");
      if (v1) cnae = LerTexto("CodigoCnae");
      item_lei = LerTexto("ItemLei116");
      item.CodLCServ = NormalizarCodLCServ(item_lei);
    }
  }

  if (v1) {
    if (Extrair(1, "ResponsavelISSQN"))
      servico.ResponsavelRetencao =
          Converter(TextoParaResponsavelRetencaoAgili, LerTexto("Codigo"));
    if (Extrair(1, "RegimeEspecialTributacao"))
      nfse.RegimeEspecialTributacao =
          Converter(TextoParaRegimeEspecialTributacaoAgili, LerTexto("Codigo"));
    if (Extrair(1, "ExigibilidadeISSQN"))
      servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISSAgili, LerTexto("Codigo"));
    if (Extrair(1, "MunicipioIncidencia")) {
      servico.MunicipioIncidencia = LerInteiro("CodigoMunicipioIBGE");
      servico.CodigoMunicipio = std::to_string(servico.MunicipioIncidencia);
      servico.CodigoPais = 1058;
    }
  }

  if (!Extrair(2, "InfDeclaracaoPrestacaoServico") && !Extrair(1, "InfDeclaracaoPrestacaoServico"))
    return true;

  TValores& v = servico.Valores;
  nfse.OptanteSimplesNacional = Converter(TextoParaSimNaoAgili, LerTexto("OptanteSimplesNacional"));
  if (v1) {
    nfse.NfseSubstituida = LerTexto("NfseSubstituida");
    nfse.IncentivadorCultural = Converter(TextoParaSimNaoAgili, LerTexto("IncentivoFiscal"));
  } else {
    nfse.RegimeEspecialTributacao =
        Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
    servico.ResponsavelRetencao =
        Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
    servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISS, LerTexto("ExigibilidadeIss"));
    servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
    servico.CodigoMunicipio = std::to_string(servico.MunicipioIncidencia);
  }
  nfse.Producao = Converter(TextoParaSimNaoAgili, LerTexto("Producao"));
  servico.CodigoTributacaoMunicipio = LerTexto("CodigoAtividadeEconomica");
  servico.CodigoCnae = cnae;
  servico.ItemListaServico = item_lei;
  DescreverItemListaServico(servico, TabServicosExt);

  servico.NumeroProcesso = LerTexto(v1 ? "BeneficioProcesso" : "NumeroProcesso");
  v.ValorServicos = LerDecimal("ValorServicos");
  v.DescontoIncondicionado = LerDecimal("ValorDescontos");
  v.ValorPis = LerDecimal("ValorPis");
  v.ValorCofins = LerDecimal("ValorCofins");
  v.ValorInss = LerDecimal("ValorInss");
  v.ValorIr = LerDecimal(v1 ? "ValorIrrf" : "ValorIr");
  v.ValorCsll = LerDecimal("ValorCsll");
  v.valorOutrasRetencoes = LerDecimal("ValorOutrasRetencoes");
  v.BaseCalculo = LerDecimal(v1 ? "ValorBaseCalculoISSQN" : "ValorBaseCalculoIss");
  v.Aliquota = LerDecimal(v1 ? "AliquotaISSQN" : "Aliquota");
  v.ValorIss = LerDecimal(v1 ? "ValorISSQNCalculado" : "ValorIss");
  AplicarIssRetido(Leitor(), v, v1 ? "ISSQNRetido" : "IssRetido");
  v.ValorLiquidoNfse = LerDecimal("ValorLiquido");
  if (v1) nfse.OutrasInformacoes = LerTexto("Observacao");

  if (Extrair(3, "Rps") || Extrair(2, "Rps")) {
    nfse.DataEmissaoRps = LerData("DataEmissao");
    nfse.DataEmissao = nfse.DataEmissaoRps;
    if (Extrair(3, "IdentificacaoRps")) {
      LerIdentificacaoRpsAgili(Leitor(), nfse.IdentificacaoRps, v1);
      nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
    }
  }

  if (Extrair(3, "IdentificacaoPrestador") || Extrair(2, "IdentificacaoPrestador")) {
    TIdentificacaoPrestador& id = nfse.PrestadorServico.IdentificacaoPrestador;
    id.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    id.ChaveAcesso = LerTexto("ChaveDigital");
    id.Cnpj = LerTexto("Cnpj");
    nfse.Prestador.InscricaoMunicipal = id.InscricaoMunicipal;
    nfse.Prestador.ChaveAcesso = id.ChaveAcesso;
    nfse.Prestador.Cnpj = id.Cnpj;
  }

  if (Extrair(3, "DadosTomador") || Extrair(2, "DadosTomador")) {
    TDadosTomador& tomador = nfse.Tomador;
    tomador.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
    LerDadosTomador(Leitor(), nfse, v1);
    if (Extrair(4, "IdentificacaoTomador") || Extrair(3, "IdentificacaoTomador")) {
      tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      if (Extrair(5, "CpfCnpj") || Extrair(4, "CpfCnpj")) LerCpfCnpjTomador(Leitor(), nfse);
    }
    if (Extrair(4, "Contato") || Extrair(3, "Contato")) {
      tomador.Contato.Telefone = LerTexto("Telefone");
      tomador.Contato.Email = LerTexto("Email");
    }
  }
  return true;
}

bool TNFSeR::LerNotaAgili() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;
  const bool v1 = VersaoNFSe == TVersaoNFSe::ve100;
  const bool v200 = VersaoNFSe == TVersaoNFSe::ve200;

  auto extrair_declaracao = [this] {
    return Extrair(1, "InfDeclaracaoPrestacaoServico") || Extrair(1, "DeclaracaoPrestacaoServico");
  };

  if (extrair_declaracao()) v.ValorServicos = LerDecimal("ValorServicos");

  std::string cnae;
  std::string item_lei;
  if (Extrair(1, "ListaServico")) {
    Currency soma;
    for (int i = 1; ExtrairItem(2, "DadosServico", i); ++i) {
      TItemServicoCollectionItem& item = servico.ItemServico.New();
      item.Descricao = LerTexto("Discriminacao");
      item.Discriminacao = item.Descricao;
      item.ValorServicos = LerDecimal("ValorServico");
      item.DescontoIncondicionado = LerDecimal("ValorDesconto");
      item.Quantidade = LerDecimal("Quantidade");
      if (v1) cnae = LerTexto("CodigoCnae");
      item_lei = LerTexto("ItemLei116");
      item.CodLCServ = item_lei;
      soma = SomarMoeda(soma, item.ValorServicos);
    }
    // Items adding up to the invoice's value carry line totals; otherwise
    // they carry unit values.
    const bool totais = v.ValorServicos == soma;
    for (int i = 0; i < servico.ItemServico.Count(); ++i) {
      TItemServicoCollectionItem& item = servico.ItemServico[i];
      if (totais) {
        item.ValorTotal = item.ValorServicos;
        item.ValorUnitario = item.Quantidade == Currency()
                                 ? Currency()
                                 : DividirMoeda(item.ValorServicos, item.Quantidade);
      } else {
        item.ValorUnitario = item.ValorServicos;
        item.ValorTotal = MultiplicarMoeda(item.ValorUnitario, item.Quantidade);
      }
    }
  }

  if (Extrair(1, "Nfse")) {
    nfse.Numero = LerTexto("Numero");
    nfse.CodigoVerificacao = LerTexto("CodigoAutenticidade");
    nfse.DataEmissao = LerDataHora("DataEmissao");
    if (v200) {
      nfse.NfseSubstituida = LerTexto("NfseSubstituida");
      nfse.OutrasInformacoes = LerTexto("Observacao");
    }
  }

  if (Extrair(1, "SituacaoNfse")) {
    nfse.Situacao = LerTexto("Codigo");
    // An empty code is missing data; only a present, unreadable one raises.
    const int64_t situacao = nfse.Situacao.empty() ? 0 : StrToInt(nfse.Situacao);
    if (situacao == -8) {
      nfse.Cancelada = TnfseSimNao::snNao;
    } else if (situacao == -2) {
      nfse.Cancelada = TnfseSimNao::snSim;
      nfse.MotivoCancelamento = LerTexto("MotivoCancelamento");
    }
  }

  if (Extrair(1, "IdentificacaoOrgaoGerador")) {
    nfse.OrgaoGerador.CodigoMunicipio = LerTexto(v1 ? "CodigoMunicipioIBGE" : "CodigoMunicipio");
    nfse.OrgaoGerador.Uf = LerTexto("Uf");
  }

  if (Extrair(1, "DadosPrestador")) {
    TDadosPrestador& prestador = nfse.PrestadorServico;
    TEndereco& e = prestador.Endereco;
    prestador.RazaoSocial = LerTexto("RazaoSocial");
    prestador.NomeFantasia = LerTexto("NomeFantasia");
    e.TipoLogradouro = LerTexto("TipoLogradouro");
    e.Endereco = LerTexto("Logradouro");
    e.Numero = LerTexto("Numero");
    e.Complemento = LerTexto("Complemento");
    e.Bairro = LerTexto("Bairro");
    e.CodigoMunicipio = LerTexto(v1 ? "CodigoMunicipioIBGE" : "CodigoMunicipio");
    e.CodigoPais = LerInteiro(v1 ? "CodigoPaisBacen" : "CodigoPais");
    e.UF = LerTexto("Uf");
    e.CEP = LerTexto("Cep");
    e.CodigoMunicipio = CompletarCodigoMunicipio(e.CodigoMunicipio);
    e.xMunicipio = NomeMunicipioDoTexto(e.CodigoMunicipio);
    if (Extrair(2, "Contato")) {
      prestador.Contato.Telefone = LerTexto("Telefone");
      prestador.Contato.Email = LerTexto("Email");
    }
  }

  TIdentificacaoPrestador& id = nfse.PrestadorServico.IdentificacaoPrestador;
  if (Extrair(1, "IdentificacaoPrestador")) {
    id.ChaveAcesso = std::string(32, '*');
    id.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    id.Cnpj = LerTexto("Cnpj");
    if (id.Cnpj.empty() && Extrair(2, "CpfCnpj")) {
      id.Cnpj = LerTexto("Cpf");
      if (id.Cnpj.empty()) id.Cnpj = LerTexto("Cnpj");
    }
  }
  nfse.Prestador.Cnpj = id.Cnpj;
  nfse.Prestador.InscricaoMunicipal = id.InscricaoMunicipal;
  nfse.Prestador.Senha = id.Senha;
  nfse.Prestador.FraseSecreta = id.FraseSecreta;
  nfse.Prestador.cUF = id.cUF;
  nfse.Prestador.InscricaoEstadual = id.InscricaoEstadual;
  nfse.Prestador.ChaveAcesso = id.ChaveAcesso;

  if (v1) {
    if (Extrair(1, "RegimeEspecialTributacao"))
      nfse.RegimeEspecialTributacao =
          Converter(TextoParaRegimeEspecialTributacaoAgili, LerTexto("Codigo"));
    if (Extrair(1, "ResponsavelISSQN"))
      servico.ResponsavelRetencao =
          Converter(TextoParaResponsavelRetencaoAgili, LerTexto("Codigo"));
    if (Extrair(1, "ExigibilidadeISSQN"))
      servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISSAgili, LerTexto("Codigo"));
    if (Extrair(1, "MunicipioIncidencia")) {
      servico.MunicipioIncidencia = LerInteiro("CodigoMunicipioIBGE");
      servico.CodigoMunicipio = std::to_string(servico.MunicipioIncidencia);
    }
  }

  if (extrair_declaracao()) {
    if (!v1) {
      nfse.RegimeEspecialTributacao =
          Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
      servico.ResponsavelRetencao =
          Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
      servico.ExigibilidadeISS =
          Converter(TextoParaExigibilidadeISSAgili, LerTexto("ExigibilidadeIss"));
      servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
      servico.CodigoMunicipio = std::to_string(servico.MunicipioIncidencia);
    } else {
      nfse.NfseSubstituida = LerTexto("NfseSubstituida");
    }
    servico.CodigoTributacaoMunicipio = LerTexto("CodigoAtividadeEconomica");
    servico.CodigoCnae = cnae;
    servico.ItemListaServico = item_lei;
    DescreverItemListaServico(servico, TabServicosExt);
    servico.NumeroProcesso = LerTexto(v1 ? "BeneficioProcesso" : "NumeroProcesso");

    TValoresNfse& vn = nfse.ValoresNfse;
    vn.BaseCalculo = LerDecimal(v1 ? "ValorBaseCalculoISSQN" : "ValorBaseCalculoIss");
    vn.Aliquota = LerDecimal(v1 ? "AliquotaISSQN" : "Aliquota");
    for (int i = 0; i < servico.ItemServico.Count(); ++i)
      servico.ItemServico[i].Aliquota = vn.Aliquota;
    vn.ValorIss = LerDecimal(v1 ? "ValorISSQNRecolher" : "ValorIss");
    vn.ValorLiquidoNfse = LerDecimal("ValorLiquido");

    v.ValorServicos = LerDecimal("ValorServicos");
    v.DescontoIncondicionado = LerDecimal("ValorDescontos");
    v.DescontoCondicionado = Currency();
    v.ValorDeducoes = Currency();
    v.ValorPis = LerDecimal("ValorPis");
    v.ValorCofins = LerDecimal("ValorCofins");
    v.ValorInss = LerDecimal("ValorInss");
    v.ValorIr = LerDecimal("ValorIrrf");
    v.ValorCsll = LerDecimal("ValorCsll");
    v.OutrasRetencoes = LerDecimal("ValorOutrasRetencoes");
    v.ValorIr = LerDecimal(v1 ? "ValorIrrf" : "ValorIr");
    v.BaseCalculo = LerDecimal(v1 ? "ValorBaseCalculoISSQN" : "ValorBaseCalculoIss");
    v.Aliquota = LerDecimal(v1 ? "AliquotaISSQN" : "Aliquota");
    v.ValorIss = LerDecimal(v1 ? "ValorISSQNCalculado" : "ValorIss");
    v.ValorLiquidoNfse = LerDecimal("ValorLiquido");

    v.ValorIssRetido = Currency();
    if (v1) AplicarIssRetido(Leitor(), v, "ISSQNRetido");
    if (v200) AplicarIssRetido(Leitor(), v, "IssRetido");

    if (v.ValorLiquidoNfse == Currency()) {
      Currency liquido = v.ValorServicos;
      for (Currency menos :
           {v.DescontoIncondicionado, v.DescontoCondicionado, v.ValorPis, v.ValorCofins, v.ValorIr,
            v.ValorInss, v.ValorCsll, v.OutrasRetencoes, v.ValorIssRetido})
        liquido = SubtrairMoeda(liquido, menos);
      v.ValorLiquidoNfse = liquido;
    }
    if (v.BaseCalculo == Currency()) {
      v.BaseCalculo =
          SubtrairMoeda(SubtrairMoeda(v.ValorServicos, v.ValorDeducoes), v.DescontoIncondicionado);
    }
    const char separador = CurrentRegionalSettings().date_separator;
    nfse.Competencia = FormatDateTime(std::string("mm") + separador + "yyyy", nfse.DataEmissao);

    nfse.OptanteSimplesNacional =
        Converter(TextoParaSimNaoAgili, LerTexto("OptanteSimplesNacional"));
    if (v1) nfse.OutrasInformacoes = LerTexto("Observacao");
  }

  if (Extrair(2, "Rps")) {
    nfse.DataEmissaoRps = LerData("DataEmissao");
    if (Extrair(3, "IdentificacaoRps")) {
      LerIdentificacaoRpsAgili(Leitor(), nfse.IdentificacaoRps, v1);
      if (nfse.InfID.ID.empty())
        nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
    }
  }

  if (Extrair(2, "DadosTomador")) {
    TDadosTomador& tomador = nfse.Tomador;
    LerDadosTomador(Leitor(), nfse, v1);
    if (Extrair(2, "IdentificacaoTomador")) {
      tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      if (Extrair(3, "CpfCnpj")) LerCpfCnpjTomador(Leitor(), nfse);
    }
    if (Extrair(2, "Contato")) {
      tomador.Contato.Telefone = LerTexto("Telefone");
      tomador.Contato.Email = LerTexto("Email");
    }
  }
  return true;
}

}  // namespace vorn
