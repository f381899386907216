/*
 * Writes one RPS in the Agili layout, which has two forms picked by Versao1(): version 1 uses its
 * own element names, coded groups and formatted codes, while the other form uses the shorter
 * ABRASF-style names and flat fields. GerarXml prepares the generator, opens the Rps element with
 * the namespace attribute and sets the note's ID. It then writes InfDeclaracaoPrestacaoServico
 * through the group writers and closes and adjusts the records under that ID. The group writers
 * all read NFSe and write through Gerador, so the order of the calls is the order of the elements
 * in the output. Leitura gives the readers the settings for reading notes of this layout.
 */
#include "nfse/writers/pnfs_nfse_w_agili.h"

#include "nfse/model/codigos_agili.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// The layout states the rate as a percentage with two places.
constexpr TpcnTipoCampo kTipoAliquota = TpcnTipoCampo::tcDe2;

using enum TpcnTipoCampo;

// The service-list code as the layout wants it: the number without leading
// zeros, with a "." before its last two digits ("01.07" -> "1.07"). Worked
// on the digit text, so no code is too long to convert.
std::string CodigoItemLei116(const std::string& codigo) {
  std::string digitos = SomenteDigitos(codigo);
  digitos.erase(0, digitos.find_first_not_of('0'));
  // No digits, or only zeros, leaves the text empty after the erase (find_first_not_of gives npos,
  // so the whole text goes), and the code becomes "0".
  if (digitos.empty()) return "0";
  // Traced: "01.07" gives digits "0107", then "107" after the erase, then a "." inserted at index
  // 1, giving "1.07". Codes of one or two digits, such as "7", get no dot.
  if (digitos.size() > 2) digitos.insert(digitos.size() - 2, ".");
  return digitos;
}

}  // namespace

// The provider is ignored, so every provider gets the same reading. Item description and discount
// come from Discriminacao and DescontoIncondicionado.
LeituraLeiaute TNFSeW_Agili::Leitura(TnfseProvedor) {
  using Item = LeituraLeiaute::Item;
  LeituraLeiaute l;
  l.nome = "Agili";
  // The decimal places of the rate come from the same field type the writer uses for the rate, so
  // reading and writing agree.
  l.aliquota.casas_no_rps = CasasDoCampo(kTipoAliquota);
  l.descricao_item = &Item::Discriminacao;
  l.desconto_item = &Item::DescontoIncondicionado;
  // Only a flag tells the ISS retained.
  l.iss_retido_so_indicado = true;
  return l;
}

std::string TNFSeW_Agili::ObterNomeArquivo() { return NomeArquivoPadrao(); }

// Only a code of exactly seven digits is formatted; any other length comes back as its bare
// digits.
std::string TNFSeW_Agili::FormatarCnae(const std::string& cnae) const {
  const std::string d = SomenteDigitos(cnae);
  if (d.size() != 7) return d;
  // Version 1 example: "1234567" becomes "12.3.4-5.67". The other form gives "1234-567".
  if (Versao1()) {
    return d.substr(0, 2) + "." + d.substr(2, 1) + "." + d.substr(3, 1) + "-" + d.substr(4, 1) +
           "." + d.substr(5, 2);
  }
  return d.substr(0, 4) + "-" + d.substr(4, 3);
}

bool TNFSeW_Agili::GerarXml() {
  // Must run before anything is written to Gerador.
  IniciarGeracao();

  // The namespace ends in the send-lot schema. Kept local: DefTipos is the
  // caller's and a second run must not see this run's value.
  Atributo = MontarAtributo(ServicoEnviar);
  Gerador.wGrupo("Rps" + Atributo);

  // Set before GerarInfDeclaracaoPrestacaoServico, because GerarRps builds its Id attribute from
  // this ID, and gtAjustarRegistros uses it afterwards.
  NFSe->InfID.ID = IdRpsPadrao();
  GerarInfDeclaracaoPrestacaoServico();

  Gerador.wGrupo("/Rps");
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  // Succeeds only when the generator raised no alert during the run.
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_Agili::GerarInfDeclaracaoPrestacaoServico() {
  const bool v1 = Versao1();
  const auto& servico = NFSe->Servico;
  const auto& valores = servico.Valores;

  Gerador.wGrupoNFSe("InfDeclaracaoPrestacaoServico");

  // The element order differs by version: version 1 puts the provider first, then any substituted
  // note, then the Rps. The other form writes the Rps before the provider.
  if (v1) {
    GerarPrestador();
    const std::string substituida = SomenteDigitos(NFSe->NfseSubstituida);
    // Written only when the substituted note number contains digits.
    if (!substituida.empty())
      Gerador.wCampoNFSe(tcStr, "", "NfseSubstituida", 1, 15, 1, substituida);
    GerarRps();
  } else {
    GerarRps();
    GerarPrestador();
  }

  GerarTomador();

  const auto& intermediario = NFSe->IntermediarioServico;
  // The intermediary group appears only when it has a name or a document.
  if (!intermediario.RazaoSocial.empty() || !intermediario.CpfCnpj.empty())
    GerarIntermediarioServico();
  if (!NFSe->ConstrucaoCivil.CodigoObra.empty()) GerarConstrucaoCivil();

  GerarRegimeEspecialTributacao();

  Gerador.wCampoNFSe(tcStr, "#7", "OptanteSimplesNacional", 1, 1, 1,
                     SimNaoParaTextoAgili(NFSe->OptanteSimplesNacional));
  // Version 1 always declares the provider as not a MEI/SIMEI optant.
  if (v1) Gerador.wCampoNFSe(tcStr, "", "OptanteMEISimei", 1, 1, 1, std::string("0"));

  // Only stRetencao counts as retained; every other situation writes "0".
  const std::string retido = valores.IssRetido == TnfseSituacaoTributaria::stRetencao ? "1" : "0";
  Gerador.wCampoNFSe(tcStr, "", v1 ? "ISSQNRetido" : "IssRetido", 1, 1, 1, retido);

  GerarResponsavelRetencao();

  // The municipal tax code wins. When it is empty, the CNAE is used instead, formatted in version
  // 1 and raw in the other form.
  std::string atividade = servico.CodigoTributacaoMunicipio;
  if (atividade.empty()) atividade = v1 ? FormatarCnae(servico.CodigoCnae) : servico.CodigoCnae;
  Gerador.wCampoNFSe(tcStr, "", "CodigoAtividadeEconomica", 1, 140, 1, atividade);

  // Written only for version ve200, as digits only.
  if (VersaoNFSe == TVersaoNFSe::ve200)
    Gerador.wCampoNFSe(tcStr, "#30", "CodigoCnae", 1, 15, 0, SomenteDigitos(servico.CodigoCnae));

  GerarExigibilidadeISS();
  Gerador.wCampoNFSe(tcStr, "", "BeneficioProcesso", 1, 30, 0, servico.NumeroProcesso);
  GerarMunicipioIncidencia();
  GerarValores();
  GerarListaServicos();

  // Version 1 ends the declaration with a fixed Versao text.
  if (v1) Gerador.wCampoNFSe(tcStr, "", "Versao", 4, 4, 1, std::string("1.00"));

  Gerador.wGrupoNFSe("/InfDeclaracaoPrestacaoServico");
}

void TNFSeW_Agili::GerarRps() {
  // The Id attribute is "rps" followed by InfID.ID, so GerarXml must set the ID first.
  Gerador.wGrupoNFSe("Rps" + AtributoIdentificador(Identificador, "rps" + NFSe->InfID.ID));
  GerarIdentificacaoRps();
  Gerador.wCampoNFSe(tcDat, "#4", "DataEmissao", 10, 10, 1, NFSe->DataEmissao, "Data de emissão");
  Gerador.wGrupoNFSe("/Rps");
}

void TNFSeW_Agili::GerarIdentificacaoRps() {
  const auto& rps = NFSe->IdentificacaoRps;
  const bool v1 = Versao1();
  Gerador.wGrupoNFSe("IdentificacaoRps");
  Gerador.wCampoNFSe(tcStr, "#1", "Numero", 1, 15, 1, SomenteDigitos(rps.Numero), "Numero do RPS");
  Gerador.wCampoNFSe(tcStr, "#2", "Serie", 1, 5, 1, rps.Serie, "Serie do RPS");
  // Version 1 allows two characters and uses the Agili conversion of the RPS type. The other form
  // allows one character and the common conversion.
  Gerador.wCampoNFSe(tcStr, "#3", "Tipo", 1, v1 ? 2 : 1, 1,
                     v1 ? TipoRPSParaTextoAgili(rps.Tipo) : TipoRPSParaTexto(rps.Tipo),
                     "Tipo do RPS");
  Gerador.wGrupoNFSe("/IdentificacaoRps");
}

void TNFSeW_Agili::GerarCpfCnpj(const std::string& documento, const char* id) {
  const std::string digitos = SomenteDigitos(documento);
  Gerador.wGrupoNFSe("CpfCnpj");
  // More than 11 digits goes out as a 14-digit Cnpj; anything shorter, empty included, goes out as
  // a Cpf.
  if (digitos.size() > 11)
    Gerador.wCampoNFSe(tcStr, id, "Cnpj", 14, 14, 1, digitos);
  else
    Gerador.wCampoNFSe(tcStr, id, "Cpf", 11, 11, 1, digitos);
  Gerador.wGrupoNFSe("/CpfCnpj");
}

void TNFSeW_Agili::GerarPrestador() {
  const auto& prestador = NFSe->Prestador;
  Gerador.wGrupoNFSe("IdentificacaoPrestador");
  // The provider's access key is written as a fixed 32-character ChaveDigital.
  Gerador.wCampoNFSe(tcStr, "", "ChaveDigital", 32, 32, 1, prestador.ChaveAcesso);
  GerarCpfCnpj(prestador.Cnpj, "#34");
  Gerador.wCampoNFSe(tcStr, "#35", "InscricaoMunicipal", 1, 15, 0, prestador.InscricaoMunicipal);
  Gerador.wGrupoNFSe("/IdentificacaoPrestador");
}

void TNFSeW_Agili::GerarTomador() {
  const auto& tomador = NFSe->Tomador;
  // A taker with no document, name, street, phone or email gets an empty Tomador field instead of
  // the DadosTomador group.
  if (tomador.IdentificacaoTomador.CpfCnpj.empty() && tomador.RazaoSocial.empty() &&
      tomador.Endereco.Endereco.empty() && tomador.Contato.Telefone.empty() &&
      tomador.Contato.Email.empty()) {
    Gerador.wCampoNFSe(tcStr, "#", "Tomador", 0, 1, 1, std::string());
    return;
  }

  // UF "EX" marks a foreign taker. Such a taker gets no IdentificacaoTomador, LocalEndereco "2"
  // and the foreign address group.
  const bool exterior = tomador.Endereco.UF == "EX";
  const bool v1 = Versao1();
  Gerador.wGrupoNFSe("DadosTomador");
  if (!exterior) {
    Gerador.wGrupoNFSe("IdentificacaoTomador");
    GerarCpfCnpj(tomador.IdentificacaoTomador.CpfCnpj, "#36");
    Gerador.wCampoNFSe(tcStr, "#37", "InscricaoMunicipal", 1, 15, 0,
                       tomador.IdentificacaoTomador.InscricaoMunicipal);
    Gerador.wGrupoNFSe("/IdentificacaoTomador");
  }
  Gerador.wCampoNFSe(tcStr, "#38", "RazaoSocial", 1, 115, 0, tomador.RazaoSocial);
  Gerador.wCampoNFSe(tcStr, "", "LocalEndereco", 1, 1, 1, std::string(exterior ? "2" : "1"));
  if (exterior)
    GerarEnderecoExterior();
  else
    GerarEndereco();

  // Contato is written only when there is a phone or an email.
  if (!tomador.Contato.Telefone.empty() || !tomador.Contato.Email.empty()) {
    Gerador.wGrupoNFSe("Contato");
    // The phone goes as digits only, at most 14 in version 1 and 11 otherwise.
    Gerador.wCampoNFSe(tcStr, "#46", "Telefone", 1, v1 ? 14 : 11, 0,
                       SomenteDigitos(tomador.Contato.Telefone));
    Gerador.wCampoNFSe(tcStr, "#47", "Email", 1, v1 ? 300 : 120, 0, tomador.Contato.Email);
    Gerador.wGrupoNFSe("/Contato");
  }
  Gerador.wGrupoNFSe("/DadosTomador");
}

void TNFSeW_Agili::GerarEndereco() {
  const auto& e = NFSe->Tomador.Endereco;
  const bool v1 = Versao1();
  Gerador.wGrupoNFSe("Endereco");
  Gerador.wCampoNFSe(tcStr, "", "TipoLogradouro", 1, v1 ? 120 : 30, 1, e.TipoLogradouro);
  Gerador.wCampoNFSe(tcStr, "#39", "Logradouro", 1, 120, 1, e.Endereco);
  // Numero is optional in version 1 and required in the other form.
  Gerador.wCampoNFSe(tcStr, "#40", "Numero", 1, v1 ? 10 : 15, v1 ? 0 : 1, e.Numero);
  Gerador.wCampoNFSe(tcStr, "#41", "Complemento", 1, v1 ? 300 : 30, 0, e.Complemento);
  Gerador.wCampoNFSe(tcStr, "#42", "Bairro", 1, v1 ? 120 : 30, 0, e.Bairro);
  // Version 1 nests municipality and country groups with descriptions; the other form writes flat
  // codes.
  if (v1) {
    Gerador.wGrupoNFSe("Municipio");
    Gerador.wCampoNFSe(tcStr, "#43", "CodigoMunicipioIBGE", 7, 7, 0,
                       SomenteDigitos(e.CodigoMunicipio));
    Gerador.wCampoNFSe(tcStr, "", "Descricao", 1, 300, 0, e.xMunicipio);
    Gerador.wCampoNFSe(tcStr, "#44", "Uf", 2, 2, 0, e.UF);
    Gerador.wGrupoNFSe("/Municipio");
    Gerador.wGrupoNFSe("Pais");
    // The numeric country code is written as its decimal text.
    Gerador.wCampoNFSe(tcStr, "", "CodigoPaisBacen", 4, 4, 0, std::to_string(e.CodigoPais));
    Gerador.wCampoNFSe(tcStr, "", "Descricao", 0, 300, 0, e.xPais);
    Gerador.wGrupoNFSe("/Pais");
  } else {
    Gerador.wCampoNFSe(tcStr, "#43", "CodigoMunicipio", 7, 7, 0, SomenteDigitos(e.CodigoMunicipio));
    Gerador.wCampoNFSe(tcStr, "#44", "Uf", 2, 2, 0, e.UF);
    Gerador.wCampoNFSe(tcStr, "", "CodigoPais", 4, 4, 0, std::to_string(e.CodigoPais));
  }
  Gerador.wCampoNFSe(tcStr, "#45", "Cep", 8, 8, 0, SomenteDigitos(e.CEP));
  Gerador.wGrupoNFSe("/Endereco");
}

void TNFSeW_Agili::GerarEnderecoExterior() {
  const auto& e = NFSe->Tomador.Endereco;
  Gerador.wGrupoNFSe("EnderecoExterior");
  Gerador.wCampoNFSe(tcStr, "", "Descricao", 1, 125, 0, e.Endereco);
  Gerador.wGrupoNFSe("Pais");
  Gerador.wCampoNFSe(tcStr, "", "CodigoPaisBacen", 4, 4, 1, std::to_string(e.CodigoPais));
  Gerador.wCampoNFSe(tcStr, "", "Descricao", 0, 300, 0, e.xPais);
  Gerador.wGrupoNFSe("/Pais");
  Gerador.wGrupoNFSe("/EnderecoExterior");
}

void TNFSeW_Agili::GerarIntermediarioServico() {
  const auto& i = NFSe->IntermediarioServico;
  Gerador.wGrupoNFSe("Intermediario");
  Gerador.wGrupoNFSe("IdentificacaoIntermediario");
  GerarCpfCnpj(i.CpfCnpj, "#49");
  Gerador.wCampoNFSe(tcStr, "#50", "InscricaoMunicipal", 1, 15, 0, i.InscricaoMunicipal);
  Gerador.wGrupoNFSe("/IdentificacaoIntermediario");
  Gerador.wCampoNFSe(tcStr, "#48", "RazaoSocial", 1, 115, 0, i.RazaoSocial);
  Gerador.wGrupoNFSe("/Intermediario");
}

void TNFSeW_Agili::GerarConstrucaoCivil() {
  const auto& c = NFSe->ConstrucaoCivil;
  Gerador.wGrupoNFSe("ConstrucaoCivil");
  Gerador.wCampoNFSe(tcStr, "#51", "CodigoObra", 1, 15, 1, c.CodigoObra);
  Gerador.wCampoNFSe(tcStr, "#52", "Art", 1, 15, 1, c.Art);
  Gerador.wGrupoNFSe("/ConstrucaoCivil");
}

// Writes a Codigo with an always-empty Descricao. The caller passes ocorrencias as 1 when the code
// is required and 0 when it is optional.
void TNFSeW_Agili::GerarGrupoCodigo(const char* grupo, const std::string& codigo, int ocorrencias) {
  Gerador.wGrupoNFSe(grupo);
  Gerador.wCampoNFSe(tcStr, "", "Codigo", 1, 2, ocorrencias, codigo);
  Gerador.wCampoNFSe(tcStr, "", "Descricao", 1, 300, 0, std::string());
  Gerador.wGrupoNFSe(std::string("/") + grupo);
}

void TNFSeW_Agili::GerarRegimeEspecialTributacao() {
  if (Versao1()) {
    const std::string codigo =
        RegimeEspecialTributacaoParaTextoAgili(NFSe->RegimeEspecialTributacao);
    // In version 1 the group is left out when the conversion yields no text. The other form always
    // writes a one-character field.
    if (!codigo.empty()) GerarGrupoCodigo("RegimeEspecialTributacao", codigo, 1);
    return;
  }
  Gerador.wCampoNFSe(tcStr, "#6", "RegimeEspecialTributacao", 1, 1, 1,
                     RegimeEspecialTributacaoParaTexto(NFSe->RegimeEspecialTributacao));
}

void TNFSeW_Agili::GerarResponsavelRetencao() {
  const auto& servico = NFSe->Servico;
  if (Versao1()) {
    // In version 1 the responsible party group is always written, with an optional code.
    GerarGrupoCodigo("ResponsavelISSQN",
                     ResponsavelRetencaoParaTextoAgili(servico.ResponsavelRetencao), 0);
    return;
  }
  // In the other form the responsible party is written only when the ISS is not stNormal.
  if (servico.Valores.IssRetido != TnfseSituacaoTributaria::stNormal) {
    Gerador.wCampoNFSe(tcStr, "", "ResponsavelRetencao", 1, 1, 0,
                       ResponsavelRetencaoParaTexto(servico.ResponsavelRetencao));
  }
}

void TNFSeW_Agili::GerarExigibilidadeISS() {
  const auto exigibilidade = NFSe->Servico.ExigibilidadeISS;
  if (Versao1()) {
    GerarGrupoCodigo("ExigibilidadeISSQN", ExigibilidadeISSParaTextoAgili(exigibilidade), 1);
    return;
  }
  Gerador.wCampoNFSe(tcStr, "", "ExigibilidadeIss", 1, 1, 1,
                     ExigibilidadeISSParaTexto(exigibilidade));
}

void TNFSeW_Agili::GerarMunicipioIncidencia() {
  const int municipio = NFSe->Servico.MunicipioIncidencia;
  if (Versao1()) {
    // The group tags of this one group carry no prefix in the layout.
    Gerador.wGrupo("MunicipioIncidencia");
    // Version 1 writes the municipality code as an integer inside its group; the other form writes
    // it as decimal text in a flat field.
    Gerador.wCampoNFSe(tcInt, "#36", "CodigoMunicipioIBGE", 7, 7, 1, municipio);
    Gerador.wCampoNFSe(tcStr, "", "Descricao", 1, 300, 0, std::string());
    Gerador.wCampoNFSe(tcStr, "", "Uf", 2, 2, 0, std::string());
    Gerador.wGrupo("/MunicipioIncidencia");
    return;
  }
  Gerador.wCampoNFSe(tcStr, "", "MunicipioIncidencia", 7, 7, 0, std::to_string(municipio));
}

void TNFSeW_Agili::GerarValores() {
  const bool v1 = Versao1();
  const auto& v = NFSe->Servico.Valores;
  Gerador.wCampoNFSe(tcDe2, "#13", "ValorServicos", 1, 15, 1, v.ValorServicos);
  Gerador.wCampoNFSe(tcDe2, "#14", "ValorDescontos", 1, 15, 1, v.DescontoIncondicionado);
  Gerador.wCampoNFSe(tcDe2, "#15", "ValorPis", 1, 15, 1, v.ValorPis);
  Gerador.wCampoNFSe(tcDe2, "#16", "ValorCofins", 1, 15, 1, v.ValorCofins);
  Gerador.wCampoNFSe(tcDe2, "#17", "ValorInss", 1, 15, 1, v.ValorInss);
  // The same IR value is named ValorIrrf in version 1 and ValorIr otherwise.
  Gerador.wCampoNFSe(tcDe2, "#18", v1 ? "ValorIrrf" : "ValorIr", 1, 15, 1, v.ValorIr);
  Gerador.wCampoNFSe(tcDe2, "#19", "ValorCsll", 1, 15, 1, v.ValorCsll);
  Gerador.wCampoNFSe(tcDe2, "#23", "ValorOutrasRetencoes", 1, 15, 1, v.OutrasRetencoes);
  if (v1) {
    Gerador.wCampoNFSe(tcDe2, "#24", "ValorBaseCalculoISSQN", 1, 15, 0, v.BaseCalculo);
    Gerador.wCampoNFSe(kTipoAliquota, "#25", "AliquotaISSQN", 1, 5, 0, v.Aliquota);
    Gerador.wCampoNFSe(tcDe2, "#21", "ValorISSQNCalculado", 1, 15, 0, v.ValorIss);
    // ValorISSQNRecolher repeats the calculated ISS, and only when the provider is not a Simples
    // Nacional optant.
    if (NFSe->OptanteSimplesNacional == TnfseSimNao::snNao)
      Gerador.wCampoNFSe(tcDe2, "#21", "ValorISSQNRecolher", 1, 15, 0, v.ValorIss);
  } else {
    Gerador.wCampoNFSe(tcDe2, "#24", "ValorBaseCalculoIss", 1, 15, 0, v.BaseCalculo);
    Gerador.wCampoNFSe(kTipoAliquota, "#25", "Aliquota", 1, 5, 0, v.Aliquota);
    Gerador.wCampoNFSe(tcDe2, "#21", "ValorIss", 1, 15, 0, v.ValorIss);
  }
  // The construction deduction is always written as a zero Currency.
  Gerador.wCampoNFSe(tcDe2, "", "ValorDeducaoConstCivil", 1, 15, 1, Currency());
  Gerador.wCampoNFSe(tcDe2, "", "ValorLiquido", 1, 15, 1, v.ValorLiquidoNfse);
  if (v1) {
    // Version 1 carries OutrasInformacoes as Observacao, plus an empty Complemento.
    Gerador.wCampoNFSe(tcStr, "", "Observacao", 1, 4000, 0, NFSe->OutrasInformacoes);
    Gerador.wCampoNFSe(tcStr, "", "Complemento", 1, 3000, 0, std::string());
  }
}

void TNFSeW_Agili::GerarListaServicos() {
  const bool v1 = Versao1();
  const auto& servico = NFSe->Servico;
  Gerador.wGrupoNFSe("ListaServico");
  // One DadosServico group per service item, in list order. An empty list leaves an empty
  // ListaServico.
  for (int i = 0; i < servico.ItemServico.Count(); ++i) {
    const auto& item = servico.ItemServico[i];
    Gerador.wGrupoNFSe("DadosServico");
    // Every ";" in the description becomes a line break.
    Gerador.wCampoNFSe(tcStr, "#32", "Discriminacao", 1, 2000, 1,
                       ReplaceAll(item.Discriminacao, ";", QuebradeLinha));
    if (v1) {
      // The service-level CNAE is repeated in each item, formatted for version 1.
      Gerador.wCampoNFSe(tcStr, "#30", "CodigoCnae", 1, 7, 0, FormatarCnae(servico.CodigoCnae));
      Gerador.wCampoNFSe(tcStr, "#29", "ItemLei116", 1, 140, 1, CodigoItemLei116(item.CodLCServ));
      // Version 1 writes the quantity with four decimal places; the other form uses two.
      Gerador.wCampoNFSe(tcDe4, "#13", "Quantidade", 1, 17, 1, item.Quantidade);
    } else {
      Gerador.wCampoNFSe(tcStr, "#29", "ItemLei116", 1, 15, 0, CodigoItemLei116(item.CodLCServ));
      Gerador.wCampoNFSe(tcDe2, "#13", "Quantidade", 1, 17, 1, item.Quantidade);
    }
    // ValorServico carries the item's unit value, not a line total.
    Gerador.wCampoNFSe(tcDe2, "#13", "ValorServico", 1, 15, 1, item.ValorUnitario);
    Gerador.wCampoNFSe(tcDe2, "#14", "ValorDesconto", 1, 15, 1, item.DescontoIncondicionado);
    Gerador.wGrupoNFSe("/DadosServico");
  }
  Gerador.wGrupoNFSe("/ListaServico");
}

}  // namespace vorn
