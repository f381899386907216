/*
 * Holds the frame the layout writers share. The constructor sets the generator's ignore list,
 * IniciarGeracao clears output and alerts and sets the prefix, a layout writes its groups, and
 * FinalizarGeracao closes the Rps root and lays out the records by the note's Id. Helpers build
 * namespace and identifying attributes, the default Id and file name, and fields several layouts
 * write alike. Every helper that reads NFSe expects it to be set; only ExigirNFSe, IniciarGeracao
 * and NomeArquivoPadrao check for it.
 */
#include "nfse/writers/pnfs_nfse_w_class.h"

#include "framework/pcn_aux.h"
#include "framework/vorn_dfe_exception.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// Pipe-separated tag names handed to the generator in every constructor.
constexpr char kIgnorarTagNivel[] = "|?xml version|NFSe xmlns|infNFSe versao|obsCont|obsFisco|";

}  // namespace

TNFSeWClass::TNFSeWClass(TNFSeW* owner) : owner_(owner) {
  Gerador.FIgnorarTagNivel = kIgnorarTagNivel;
}

std::string TNFSeWClass::ObterNomeArquivo() {
  // The base raises with the concrete ClassName, so a layout without a writer names itself in the
  // message.
  throw EVornDFeException(std::string(ClassName()) + ".ObterNomeArquivo, não implementado");
}

bool TNFSeWClass::GerarXml() {
  throw EVornDFeException(std::string(ClassName()) + ".GerarXml, não implementado");
}

std::string TNFSeWClass::AtributoIdentificador(std::string_view nome, std::string_view valor) {
  // A blank or all-space name gives an empty string.
  if (Trim(nome).empty()) return "";
  return " " + std::string(nome) + "=\"" + EscaparXml(valor) + "\"";
}

void TNFSeWClass::IniciarGeracao() {
  ExigirNFSe("GerarXml");
  Gerador.ListaDeAlertas.Clear();
  Gerador.ArquivoFormatoXML.clear();
  // Trimmed: the group tags are written as given, so blanks around the
  // prefix would break every tag (a blank prefix means no prefix).
  Gerador.Prefixo = Trim(Prefixo4);
}

std::string TNFSeWClass::MontarAtributo(std::string_view def_tipos) const {
  std::string ns = URL;
  if (!def_tipos.empty()) {
    // One slash joins URL and suffix: "base" with "tipos" gives "base/tipos", "base/" gives the
    // same, and an empty URL gives "/tipos".
    if (ns.empty() || ns.back() != '/') ns += '/';
    ns += def_tipos;
  }
  std::string nome = Trim(Prefixo4);
  if (nome.empty()) return " xmlns=\"" + EscaparXml(ns) + "\"";
  // Only the first colon is taken out, so a prefix "ns2:" declares xmlns:ns2.
  if (const auto p = nome.find(':'); p != std::string::npos) nome.erase(p, 1);
  return " xmlns:" + nome + "=\"" + EscaparXml(ns) + "\"";
}

void TNFSeWClass::ExigirNFSe(const char* operacao) const {
  if (NFSe == nullptr) {
    throw EVornDFeException(std::string(ClassName()) + "." + operacao +
                            ", nenhuma NFS-e associada");
  }
}

std::string TNFSeWClass::IdRpsPadrao() const {
  // Numero "00.123" with Serie "A" gives "00123A".
  return SomenteDigitos(NFSe->IdentificacaoRps.Numero) + NFSe->IdentificacaoRps.Serie;
}

std::string TNFSeWClass::NomeArquivoPadrao() const {
  ExigirNFSe("ObterNomeArquivo");
  // Only the Id's digits are kept: an Id "RPS-00123A" gives "00123.xml".
  return SomenteDigitos(NFSe->InfID.ID) + ".xml";
}

bool TNFSeWClass::FinalizarGeracao() {
  // Assumes the layout opened an Rps group; closing it before laying out the records keeps the
  // tree complete.
  Gerador.wGrupo("/Rps");
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  return Gerador.ListaDeAlertas.Empty();
}

bool TNFSeWClass::TomadorVazio() const {
  const auto& t = NFSe->Tomador;
  return t.IdentificacaoTomador.CpfCnpj.empty() && t.RazaoSocial.empty() &&
         t.Endereco.Endereco.empty() && t.Contato.Telefone.empty() && t.Contato.Email.empty();
}

void TNFSeWClass::GerarRegimeEspecialTributacao() {
  // retNenhum writes nothing at all.
  if (NFSe->RegimeEspecialTributacao == TnfseRegimeEspecialTributacao::retNenhum) return;
  Gerador.wCampoNFSe(TpcnTipoCampo::tcStr, "#6", "RegimeEspecialTributacao", 1, 1, 0,
                     RegimeEspecialTributacaoParaTexto(NFSe->RegimeEspecialTributacao),
                     "Regime Especial de Tributação do ISSQN");
}

void TNFSeWClass::GerarRetencoesFederais(const TValores& v, int ocorrencias) {
  using enum TpcnTipoCampo;
  Gerador.wCampoNFSe(tcDe2, "#15", "ValorPis", 1, 15, ocorrencias, v.ValorPis, "Valor do PIS");
  Gerador.wCampoNFSe(tcDe2, "#16", "ValorCofins", 1, 15, ocorrencias, v.ValorCofins,
                     "Valor do COFINS");
  Gerador.wCampoNFSe(tcDe2, "#17", "ValorInss", 1, 15, ocorrencias, v.ValorInss, "Valor do INSS");
  Gerador.wCampoNFSe(tcDe2, "#18", "ValorIr", 1, 15, ocorrencias, v.ValorIr, "Valor do IR");
  Gerador.wCampoNFSe(tcDe2, "#19", "ValorCsll", 1, 15, ocorrencias, v.ValorCsll, "Valor do CSLL");
}

void TNFSeWClass::GerarDiscriminacao(const std::string& discriminacao) {
  // With the default QuebradeLinha of ";", the text is left as it is.
  Gerador.wCampoNFSe(TpcnTipoCampo::tcStr, "#32", "Discriminacao", 1, 2000, 1,
                     ReplaceAll(discriminacao, ";", QuebradeLinha), "Discriminação do Serviço");
}

}  // namespace vorn
