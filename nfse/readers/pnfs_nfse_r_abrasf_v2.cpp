// The ABRASF 2 readers: the RPS as its writer lays it out (the declaration of
// service provision inside "Rps"), and the invoice as its providers return it
// inside "CompNfse", with or without the declaration wrapper.

#include <cstdint>

#include "framework/pcn_conversao.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/date_format.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// Retained ISS is the ISS value itself when the service is withheld.
constexpr ConjuntoProvedores kProvedoresIssRetidoPeloValorIssRps{
    P::proISSe,     P::proFiorilli,        P::proEReceita, P::proNEAInformatica,
    P::proPronimv2, P::proVersaTecnologia, P::proSigCorp};
constexpr ConjuntoProvedores kProvedoresIssRetidoPeloValorIssNota{
    P::proISSe,          P::proGovDigital,     P::proFiorilli,  P::proVitoria,
    P::ProTecnos,        P::proNEAInformatica, P::proPronimv2,  P::proVersaTecnologia,
    P::proSmarAPDABRASF, P::proActconv202,     P::proDataSmart, P::proRLZ,
    P::proSigCorp};
// The invoice values also stand for the service values.
constexpr ConjuntoProvedores kProvedoresValoresNfseNoServico{
    P::proWebISSv2, P::proCoplan, P::proTiplanv2, P::proCenti, P::proRLZ};
// The provider's number comes from its CpfCnpj group, not a plain Cnpj.
constexpr ConjuntoProvedores kProvedoresPrestadorCpfCnpjRps{P::proDigifred};
constexpr ConjuntoProvedores kProvedoresPrestadorCpfCnpjNota{P::proDigifred, P::proGoiania,
                                                             P::proFiorilli, P::proVirtual,
                                                             P::ProTecnos,   P::proNEAInformatica};
constexpr ConjuntoProvedores kProvedoresCompetenciaDataHora{P::ProTecnos};
constexpr ConjuntoProvedores kProvedoresCompetenciaAnoMes{P::proSigCorp};
constexpr ConjuntoProvedores kProvedoresDatasPorTexto{P::proSigCorp};
constexpr ConjuntoProvedores kProvedoresTagExigibilidade{P::proABase};
// The RPS identification straight in the declaration, not in an Rps group.
constexpr ConjuntoProvedores kProvedoresRpsSemGrupo{P::proABase};
constexpr ConjuntoProvedores kProvedoresIdDaDeclaracao{P::proSystemPro};
constexpr ConjuntoProvedores kProvedoresAliquotaFracao{P::proActconv202};
constexpr ConjuntoProvedores kProvedoresIssRetidoCalculado{P::proGoiania};
constexpr ConjuntoProvedores kProvedoresIssRetidoDoValorIss{P::proSystemPro};
constexpr ConjuntoProvedores kProvedoresPrestadorRazaoSocial{P::ProTecnos};

constexpr int kMaximoServicosDaLista = 10;

// A competence read as a date-time is kept as the local date-time text; an
// absent one stays empty.
std::string CompetenciaDataHora(TDateTime data) {
  return data.IsZero() ? std::string() : DateTimeToStr(data);
}

// "yyyy" + "/" + the month of a "yyyymm" or "yyyym" text.
std::string CompetenciaAnoMes(const std::string& texto) {
  if (texto.empty()) return texto;
  std::string mes = Copy(texto, 5, 2);
  if (Utf8Length(mes) == 1) mes = "0" + mes;
  return Copy(texto, 1, 4) + "/" + mes;
}

}  // namespace

bool TNFSeR::LerRpsABRASFv2() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;

  if (Extrair(2, "ValoresServico")) {
    v.ValorServicos = LerDecimal("ValorServicos");
    v.ValorLiquidoNfse = LerDecimal("ValorLiquidoNfse");
    v.ValorIss = LerDecimal("ValorIss");
  }

  if (Extrair(2, "ListaServicos")) {
    v.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
    servico.ResponsavelRetencao =
        Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
    LerItemListaServico();
    servico.CodigoMunicipio = LerTexto("CodigoMunicipio");
    servico.CodigoPais = LerInteiro("CodigoPais");
    servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISS, LerTexto("ExigibilidadeISS"));
    servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
    v.Aliquota = LerDecimal("Aliquota");

    for (int i = 1; i <= kMaximoServicosDaLista && ExtrairItem(2, "Servico", i); ++i) {
      TItemServicoCollectionItem& item = servico.ItemServico.New();
      item.Descricao = LerTexto("Discriminacao");
      if (Extrair(3, "Valores")) {
        item.ValorServicos = LerDecimal("ValorServicos");
        item.ValorDeducoes = LerDecimal("ValorDeducoes");
        item.ValorIss = LerDecimal("ValorIss");
        item.Aliquota = LerDecimal("Aliquota");
        item.BaseCalculo = LerDecimal("BaseCalculo");
      }
    }
  }

  if (!Extrair(2, "InfDeclaracaoPrestacaoServico") && !Extrair(1, "InfDeclaracaoPrestacaoServico"))
    return true;

  if (kProvedoresCompetenciaDataHora.Contem(Provedor)) {
    nfse.Competencia = CompetenciaDataHora(LerDataHora("Competencia"));
  } else {
    nfse.Competencia = LerTexto("Competencia");
  }
  nfse.RegimeEspecialTributacao =
      Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
  nfse.OptanteSimplesNacional = Converter(TextoParaSimNao, LerTexto("OptanteSimplesNacional"));
  nfse.IncentivadorCultural = Converter(TextoParaSimNao, LerTexto("IncentivoFiscal"));
  nfse.Producao = Converter(TextoParaSimNao, LerTexto("Producao"));

  if (Extrair(3, "Rps") || Extrair(2, "Rps")) {
    nfse.DataEmissaoRps = LerData("DataEmissao");
    nfse.DataEmissao = nfse.DataEmissaoRps;
    nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
    if (Extrair(3, "IdentificacaoRps")) {
      LerIdentificacaoRps(nfse.IdentificacaoRps);
      nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
    }
  }

  if (Extrair(3, "Servico") || Extrair(2, "Servico")) {
    v.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
    servico.ResponsavelRetencao =
        Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
    servico.CodigoCnae = LerTexto("CodigoCnae");
    LerItemListaServico();
    servico.Discriminacao = LerTexto("Discriminacao");
    servico.Descricao.clear();
    servico.CodigoMunicipio = LerTexto("CodigoMunicipio");
    servico.CodigoPais = LerInteiro("CodigoPais");
    servico.ExigibilidadeISS =
        Converter(TextoParaExigibilidadeISS,
                  LerTexto(kProvedoresTagExigibilidade.Contem(Provedor) ? "Exigibilidade"
                                                                        : "ExigibilidadeISS"));
    servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
    servico.CodigoTributacaoMunicipio = LerTexto("CodigoTributacaoMunicipio");

    if (Extrair(4, "Valores") || Extrair(3, "Valores")) {
      v.ValorServicos = LerDecimal("ValorServicos");
      v.ValorDeducoes = LerDecimal("ValorDeducoes");
      v.ValorPis = LerDecimal("ValorPis");
      v.ValorIss = LerDecimal("ValorIss");
      v.Aliquota = LerDecimal("Aliquota");
      v.OutrasRetencoes = LerDecimal("OutrasRetencoes");
      v.ValorCofins = LerDecimal("ValorCofins");
      v.ValorInss = LerDecimal("ValorInss");
      v.ValorIr = LerDecimal("ValorIr");
      v.ValorCsll = LerDecimal("ValorCsll");
      v.DescontoIncondicionado = LerDecimal("DescontoIncondicionado");
      v.DescontoCondicionado = LerDecimal("DescontoCondicionado");
      if (kProvedoresIssRetidoPeloValorIssRps.Contem(Provedor)) {
        v.ValorIssRetido = v.IssRetido == TnfseSituacaoTributaria::stRetencao
                               ? LerDecimal("ValorIss")
                               : Currency();
      } else {
        v.ValorIssRetido = LerDecimal("ValorIssRetido");
      }
      DerivarValores(v);
    }
  }

  if (Extrair(3, "Prestador") || Extrair(2, "Prestador")) {
    TIdentificacaoPrestador& identificacao = nfse.PrestadorServico.IdentificacaoPrestador;
    identificacao.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    nfse.Prestador.InscricaoMunicipal = identificacao.InscricaoMunicipal;
    if (VersaoNFSe != TVersaoNFSe::ve100 && !kProvedoresPrestadorCpfCnpjRps.Contem(Provedor)) {
      identificacao.Cnpj = LerTexto("Cnpj");
    } else if (Extrair(4, "CpfCnpj") || Extrair(3, "CpfCnpj")) {
      identificacao.Cnpj = LerCpfCnpj();
    }
    nfse.Prestador.Cnpj = identificacao.Cnpj;
  }

  if (Extrair(3, "Tomador") || Extrair(3, "TomadorServico") || Extrair(2, "Tomador") ||
      Extrair(2, "TomadorServico")) {
    TDadosTomador& tomador = nfse.Tomador;
    TEndereco& endereco = tomador.Endereco;
    tomador.RazaoSocial = LerTexto("RazaoSocial");
    tomador.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
    endereco.Endereco = RepararLogradouro(LerTexto("Endereco"));
    endereco.Numero = LerTexto("Numero");
    endereco.Complemento = LerTexto("Complemento");
    endereco.Bairro = LerTexto("Bairro");
    endereco.CodigoMunicipio = LerTexto("CodigoMunicipio");
    if (endereco.CodigoMunicipio.empty()) endereco.CodigoMunicipio = LerTexto("Cidade");
    if (endereco.CodigoMunicipio.empty())
      endereco.CodigoMunicipio = LerTexto("CodigoMunicipioIBGE");
    endereco.UF = LerTexto("Uf");
    if (endereco.UF.empty()) endereco.UF = LerTexto("Estado");
    endereco.CEP = LerTexto("Cep");
    endereco.CodigoMunicipio = CompletarCodigoMunicipio(endereco.CodigoMunicipio);
    if (endereco.UF.empty()) endereco.UF = nfse.PrestadorServico.Endereco.UF;
    endereco.xMunicipio = NomeMunicipioDoTexto(endereco.CodigoMunicipio);
    endereco.CodigoPais = LerInteiro("CodigoPais");

    if (Extrair(4, "IdentificacaoTomador") || Extrair(3, "IdentificacaoTomador")) {
      tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      if (Extrair(5, "CpfCnpj") || Extrair(4, "CpfCnpj")) {
        tomador.IdentificacaoTomador.CpfCnpj = LerCpfCnpj();
      }
    }
    if (Extrair(4, "Contato") || Extrair(3, "Contato")) {
      LerContatoDoGrupo(tomador.Contato);
    }
  }
  return true;
}

bool TNFSeR::LerNotaABRASFv2() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;
  TDadosPrestador& prestador = nfse.PrestadorServico;

  if (Extrair(3, "ValoresNfse")) {
    nfse.ValoresNfse.BaseCalculo = LerDecimal("BaseCalculo");
    nfse.ValoresNfse.Aliquota = LerDecimal("Aliquota");
    nfse.ValoresNfse.ValorIss = LerDecimal("ValorIss");
    nfse.ValoresNfse.ValorLiquidoNfse = LerDecimal("ValorLiquidoNfse");
    if (kProvedoresValoresNfseNoServico.Contem(Provedor)) {
      v.BaseCalculo = nfse.ValoresNfse.BaseCalculo;
      v.Aliquota = nfse.ValoresNfse.Aliquota;
      v.ValorIss = nfse.ValoresNfse.ValorIss;
      v.ValorLiquidoNfse = nfse.ValoresNfse.ValorLiquidoNfse;
    }
  }

  auto ler_endereco_prestador = [&] {
    LerEnderecoDoGrupo(prestador.Endereco);
    prestador.Endereco.CodigoPais = LerInteiro("CodigoPais");
    prestador.Endereco.CodigoMunicipio =
        CompletarCodigoMunicipio(prestador.Endereco.CodigoMunicipio);
    prestador.Endereco.xMunicipio = NomeMunicipioDoTexto(prestador.Endereco.CodigoMunicipio);
  };

  if (Extrair(3, "PrestadorServico") || Extrair(3, "DadosPrestador")) {
    prestador.RazaoSocial = LerTexto("RazaoSocial");
    prestador.NomeFantasia = LerTexto("NomeFantasia");
    ler_endereco_prestador();
    if (Extrair(4, "IdentificacaoPrestador")) {
      prestador.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      prestador.IdentificacaoPrestador.Cnpj = LerTexto("Cnpj");
      if (prestador.IdentificacaoPrestador.Cnpj.empty() && Extrair(5, "CpfCnpj")) {
        prestador.IdentificacaoPrestador.Cnpj = LerCpfCnpj();
      }
    }
    if (Extrair(4, "Contato")) {
      LerContatoDoGrupo(prestador.Contato);
    }
  }
  if (Extrair(3, "EnderecoPrestadorServico")) ler_endereco_prestador();
  if (Extrair(3, "ContatoPrestadorServico")) {
    LerContatoDoGrupo(prestador.Contato);
  }
  if (Extrair(3, "OrgaoGerador")) {
    nfse.OrgaoGerador.CodigoMunicipio = LerTexto("CodigoMunicipio");
    nfse.OrgaoGerador.Uf = LerTexto("Uf");
  }
  if (Extrair(3, "ConstrucaoCivil")) {
    nfse.ConstrucaoCivil.CodigoObra = LerTexto("CodigoObra");
    nfse.ConstrucaoCivil.Art = LerTexto("Art");
  }
  if (Extrair(3, "Intermediario")) nfse.IntermediarioServico.CpfCnpj = LerTexto("Cnpj");

  const bool com_declaracao =
      Extrair(3, "InfDeclaracaoPrestacaoServico") || Extrair(3, "DeclaracaoPrestacaoServico");
  const int p = com_declaracao ? 4 : 3;
  // Grupo is now the declaration group, or empty without one. Fields are
  // never read from the empty text a failed search leaves: that would
  // overwrite what the invoice header read with empty values.

  if (kProvedoresIdDaDeclaracao.Contem(Provedor)) {
    nfse.InfID.ID = Leitor().rAtributo("Id=");
    if (nfse.InfID.ID.empty()) nfse.InfID.ID = Leitor().rAtributo("id=");
  }

  if (com_declaracao) {
    if (kProvedoresCompetenciaDataHora.Contem(Provedor)) {
      nfse.Competencia = CompetenciaDataHora(LerDataHora("Competencia"));
    } else if (kProvedoresCompetenciaAnoMes.Contem(Provedor)) {
      nfse.Competencia = CompetenciaAnoMes(LerTexto("Competencia"));
    } else {
      nfse.Competencia = LerTexto("Competencia");
    }
    nfse.RegimeEspecialTributacao =
        Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
    nfse.OptanteSimplesNacional = Converter(TextoParaSimNao, LerTexto("OptanteSimplesNacional"));
    nfse.IncentivadorCultural = Converter(TextoParaSimNao, LerTexto("IncentivoFiscal"));
  }

  auto id_pelo_rps = [&] {
    if (nfse.InfID.ID.empty())
      nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
  };

  if (!kProvedoresRpsSemGrupo.Contem(Provedor) && Extrair(p, "Rps")) {
    if (kProvedoresDatasPorTexto.Contem(Provedor)) {
      const std::string texto = LerTexto("DataEmissao");
      if (texto.find('M') != std::string::npos) {
        nfse.DataEmissaoRps = LerDataPorOrdem(texto, OrdemData::kMesDiaAno);
      } else if (texto.find('T') != std::string::npos) {
        nfse.DataEmissaoRps = LerDataHora("DataEmissao");
      } else if (texto.find('-') != std::string::npos) {
        nfse.DataEmissaoRps = LerData("DataEmissao");
      } else {
        nfse.DataEmissaoRps = LerDataPorOrdem(texto, OrdemData::kDiaMesAno);
      }
    } else {
      nfse.DataEmissaoRps = LerData("DataEmissao");
    }
    nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
    if (Extrair(p + 1, "IdentificacaoRps")) {
      nfse.IdentificacaoRps.Numero = LerTexto("Numero");
      nfse.IdentificacaoRps.Serie = LerTexto("Serie");
      nfse.IdentificacaoRps.Tipo = kProvedoresDatasPorTexto.Contem(Provedor)
                                       ? TnfseTipoRPS::trRPS
                                       : Converter(TextoParaTipoRPS, LerTexto("Tipo"));
      id_pelo_rps();
    }
    if (Extrair(p + 1, "RpsSubstituido")) LerIdentificacaoRps(nfse.RpsSubstituido);
  } else {
    if (!Leitor().Grupo().empty()) {
      nfse.DataEmissaoRps = LerData("DataEmissao");
      nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
    }
    if (Extrair(p, "IdentificacaoRps")) {
      LerIdentificacaoRps(nfse.IdentificacaoRps);
      id_pelo_rps();
    }
    if (Extrair(p, "RpsSubstituido")) LerIdentificacaoRps(nfse.RpsSubstituido);
  }

  if (Extrair(p, "Servico")) {
    v.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
    servico.ResponsavelRetencao =
        Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
    LerItemListaServico();
    servico.CodigoCnae = LerTexto("CodigoCnae");
    servico.CodigoTributacaoMunicipio = LerTexto("CodigoTributacaoMunicipio");
    servico.Discriminacao = LerTexto("Discriminacao");
    servico.Descricao = LerTexto("Descricao");
    servico.CodigoMunicipio = LerTexto("CodigoMunicipio");
    servico.CodigoPais = LerInteiro("CodigoPais");
    servico.ExigibilidadeISS =
        Converter(TextoParaExigibilidadeISS,
                  LerTexto(kProvedoresTagExigibilidade.Contem(Provedor) ? "Exigibilidade"
                                                                        : "ExigibilidadeISS"));
    servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
    if (servico.MunicipioIncidencia == 0)
      servico.MunicipioIncidencia = LerInteiro("CodigoMunicipio");

    if (Extrair(p + 1, "Valores")) {
      v.ValorServicos = LerDecimal("ValorServicos");
      v.ValorDeducoes = LerDecimal("ValorDeducoes");
      LerRetencoesFederais(v);
      v.OutrasRetencoes = LerDecimal("OutrasRetencoes");
      if (v.ValorIss == Currency()) v.ValorIss = LerDecimal("ValorIss");
      if (v.Aliquota == Currency()) v.Aliquota = LerDecimal("Aliquota");
      if (v.Aliquota == Currency()) v.Aliquota = LerDecimal("AliquotaServicos");
      if (kProvedoresAliquotaFracao.Contem(Provedor))
        v.Aliquota = MultiplicarMoeda(v.Aliquota, Currency::FromInt(100));

      if (kProvedoresIssRetidoPeloValorIssNota.Contem(Provedor)) {
        v.ValorIssRetido = v.IssRetido == TnfseSituacaoTributaria::stRetencao
                               ? LerDecimal("ValorIss")
                               : Currency();
      } else {
        v.ValorIssRetido = LerDecimal("ValorIssRetido");
      }
      v.DescontoCondicionado = LerDecimal("DescontoCondicionado");
      v.DescontoIncondicionado = LerDecimal("DescontoIncondicionado");

      if (v.ValorIssRetido == Currency() && v.IssRetido == TnfseSituacaoTributaria::stRetencao) {
        if (kProvedoresIssRetidoCalculado.Contem(Provedor))
          v.ValorIssRetido = PercentualDe(v.ValorServicos, v.Aliquota);
        if (kProvedoresIssRetidoDoValorIss.Contem(Provedor)) v.ValorIssRetido = v.ValorIss;
        v.ValorIss = Currency();
      }
      DerivarValores(v);
    }
  }

  if (Extrair(p, "Prestador")) {
    nfse.Prestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    if (VersaoNFSe != TVersaoNFSe::ve100 && !kProvedoresPrestadorCpfCnpjNota.Contem(Provedor)) {
      // The first "Cnpj" is the one inside "CpfCnpj" for a company; a person
      // has a "Cpf" there instead.
      std::string documento = LerTexto("Cnpj");
      if (documento.empty() && Extrair(p + 1, "CpfCnpj")) documento = LerCpfCnpj();
      // A number read before is never replaced by an empty one.
      if (!documento.empty()) {
        nfse.Prestador.Cnpj = documento;
        prestador.IdentificacaoPrestador.Cnpj = documento;
      }
      prestador.IdentificacaoPrestador.InscricaoMunicipal = nfse.Prestador.InscricaoMunicipal;
    } else {
      prestador.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
      if (kProvedoresPrestadorRazaoSocial.Contem(Provedor))
        prestador.RazaoSocial = LerTexto("RazaoSocial");
      if (Extrair(p + 1, "CpfCnpj")) {
        prestador.IdentificacaoPrestador.Cnpj = LerCpfCnpj();
      }
      nfse.Prestador.Cnpj = prestador.IdentificacaoPrestador.Cnpj;
    }
  }

  if (!Extrair(p, "TomadorServico") && !Extrair(p, "Tomador")) return true;
  TDadosTomador& tomador = nfse.Tomador;
  tomador.RazaoSocial = LerTexto("RazaoSocial");
  LerEnderecoDoTomador();

  if (Extrair(p + 1, "IdentificacaoTomador")) {
    tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    if (Extrair(p + 2, "CpfCnpj")) {
      tomador.IdentificacaoTomador.CpfCnpj = LerCpfCnpj();
    }
  }
  if (Extrair(p + 1, "Contato")) {
    LerContatoDoGrupo(tomador.Contato);
  }
  return true;
}

}  // namespace vorn
