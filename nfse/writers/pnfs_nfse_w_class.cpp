#include "nfse/writers/pnfs_nfse_w_class.h"

#include "framework/vorn_dfe_exception.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

constexpr char kIgnorarTagNivel[] = "|?xml version|NFSe xmlns|infNFSe versao|obsCont|obsFisco|";

}  // namespace

TNFSeWClass::TNFSeWClass(TNFSeW* owner) : owner_(owner) {
  Gerador.FIgnorarTagNivel = kIgnorarTagNivel;
}

std::string TNFSeWClass::ObterNomeArquivo() {
  throw EVornDFeException(std::string(ClassName()) + ".ObterNomeArquivo, não implementado");
}

bool TNFSeWClass::GerarXml() {
  throw EVornDFeException(std::string(ClassName()) + ".GerarXml, não implementado");
}

std::string TNFSeWClass::EscaparAtributo(std::string_view valor) {
  std::string out;
  out.reserve(valor.size());
  for (char c : valor) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TNFSeWClass::AtributoIdentificador(std::string_view nome, std::string_view valor) {
  if (Trim(nome).empty()) return "";
  return " " + std::string(nome) + "=\"" + EscaparAtributo(valor) + "\"";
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
    if (ns.empty() || ns.back() != '/') ns += '/';
    ns += def_tipos;
  }
  std::string nome = Trim(Prefixo4);
  if (nome.empty()) return " xmlns=\"" + EscaparAtributo(ns) + "\"";
  if (const auto p = nome.find(':'); p != std::string::npos) nome.erase(p, 1);
  return " xmlns:" + nome + "=\"" + EscaparAtributo(ns) + "\"";
}

void TNFSeWClass::ExigirNFSe(const char* operacao) const {
  if (NFSe == nullptr) {
    throw EVornDFeException(std::string(ClassName()) + "." + operacao + ", nenhuma NFS-e associada");
  }
}

std::string TNFSeWClass::IdRpsPadrao() const {
  return SomenteDigitos(NFSe->IdentificacaoRps.Numero) + NFSe->IdentificacaoRps.Serie;
}

std::string TNFSeWClass::NomeArquivoPadrao() const {
  ExigirNFSe("ObterNomeArquivo");
  return SomenteDigitos(NFSe->InfID.ID) + ".xml";
}

}  // namespace vorn
