#include "nfse/readers/pnfs_limpeza_resposta.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_namespaces.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

constexpr std::array<std::string_view, 18> kPrefixos = {
    "ns1:",  "ns2:",  "ns3:",    "ns4:",      "ns5:", "tc:", "ii:", "p1:", "env:",
    "nfse:", "soap:", "soap12:", "SOAP-ENV:", "tin:", "a:",  "b:",  "s:",  "tipos:"};

// Providers whose answers wrap values in CDATA and write amounts with "R$".
constexpr ConjuntoProvedores kProvedoresComCData{TnfseProvedor::proNFSeBrasil,
                                                 TnfseProvedor::proSigCorp};

const std::array<std::string, 7> kDeclaracoesXmlns = {
    " xmlns=\"\"",
    " xmlns=\"http://www.sistema.com.br/Nfse/arquivos/nfse_3.xsd\"",
    " xmlns=\"http://www.issnetonline.com.br/webserviceabrasf/vsd/"
    "servico_enviar_lote_rps_resposta.xsd\"",
    " xmlns=\"" + std::string(kNamespaceIssNetTiposComplexos) + "\"",
    " xmlns=\"" + std::string(kNamespaceAbrasfV1) + "\"",
    " xmlns=\"" + std::string(kNamespaceAbrasfNacional) + "\"",
    " xmlns=\"FISS-LEX\"",
};

bool EndsTagName(char c) {
  return static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == '/' || c == '=' ||
         c == '"' || c == '\'';
}

// Governa's answers carry "tc"/"ts" inside their tag names ("tsNumNot").
// Only the name run after "<" or "</" is touched, so contents and attribute
// values ("Watson") keep their letters. The input may also be a bare "<" and
// a name, as the web-service operations pass it.
std::string RemoverTcTsDosNomes(std::string_view xml) {
  std::string out;
  out.reserve(xml.size());
  size_t i = 0;
  while (i < xml.size()) {
    char c = xml[i];
    out.push_back(c);
    ++i;
    if (c != '<') continue;
    if (i < xml.size() && xml[i] == '/') {
      out.push_back('/');
      ++i;
    }
    size_t fim = i;
    while (fim < xml.size() && !EndsTagName(xml[fim])) ++fim;
    out += ReplaceAll(ReplaceAll(xml.substr(i, fim - i), "tc", ""), "ts", "");
    i = fim;
  }
  return out;
}

// Decimal text left-padded with "0" to `width`; a longer text keeps its
// first characters.
std::string ZerosOuCorte(std::string texto, size_t width) {
  if (texto.size() >= width) return texto.substr(0, width);
  return std::string(width - texto.size(), '0') + texto;
}

}  // namespace

std::string RemoverPrefixosXml(std::string_view xml, TnfseProvedor provedor) {
  // The result of removing, prefix after prefix in table order, every "<p"
  // and then every "</p" in its own pass, made in one pass. The passes act
  // on each "<" alone (no prefix holds "<"), so each "<" runs through them
  // here: a removal can bring a later prefix, or a "/", up to the "<" (as in
  // "<ns1:ns2:" or "<ns1:/tc:"), never an earlier one.
  std::string out;
  out.reserve(xml.size());
  size_t i = 0;
  while (i < xml.size()) {
    const size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) break;
    out.append(xml, i, lt + 1 - i);
    size_t pos = lt + 1;
    bool barra = false;  // a "/" kept after the "<" while prefixes went after it
    for (std::string_view prefixo : kPrefixos) {
      if (!barra && xml.substr(pos).starts_with(prefixo)) pos += prefixo.size();
      if (barra) {
        if (xml.substr(pos).starts_with(prefixo)) pos += prefixo.size();
      } else if (pos < xml.size() && xml[pos] == '/' && xml.substr(pos + 1).starts_with(prefixo)) {
        barra = true;
        pos += 1 + prefixo.size();
      }
    }
    if (barra) out.push_back('/');
    i = pos;
  }
  if (i < xml.size()) out.append(xml, i, std::string_view::npos);
  if (kProvedoresComCData.Contem(provedor)) {
    out = ReplaceAll(out, "<![CDATA[", "");
    out = ReplaceAll(out, "]]>", "");
    out = ReplaceAll(out, "R$", "");
  }
  if (provedor == TnfseProvedor::proGoverna) out = RemoverTcTsDosNomes(out);
  return out;
}

std::string RemoverAtributoXmlLang(std::string_view xml, TnfseProvedor /*provedor*/) {
  return ReplaceAll(xml, " xml:lang=\"pt-BR\"", "");
}

std::string RemoverDeclaracoesXmlns(std::string_view xml) {
  // The declarations hold one blank, at their start, and none begins
  // another, so those of the text never overlap and one pass removes them
  // all. Passes declaration after declaration differ only where a removal
  // joins text into a new declaration; there they are taken literally.
  constexpr std::string_view kInicio = " xmlns=\"";
  std::string out;
  out.reserve(xml.size());
  std::vector<size_t> juncoes;
  size_t i = 0;
  for (size_t achado; (achado = xml.find(kInicio, i)) != std::string_view::npos;) {
    out.append(xml, i, achado - i);
    i = achado;
    const std::string_view resto = xml.substr(achado);
    auto declaracao = std::find_if(kDeclaracoesXmlns.begin(), kDeclaracoesXmlns.end(),
                                   [&](const std::string& d) { return resto.starts_with(d); });
    if (declaracao == kDeclaracoesXmlns.end()) {
      out.push_back(' ');
      i += 1;
      continue;
    }
    juncoes.push_back(out.size());
    i += declaracao->size();
  }
  out.append(xml, i, std::string_view::npos);
  for (size_t juncao : juncoes) {
    for (const std::string& d : kDeclaracoesXmlns) {
      const size_t de = juncao >= d.size() ? juncao - d.size() + 1 : 0;
      const size_t achado = out.find(d, de);
      if (achado != std::string::npos && achado < juncao) {
        std::string literal(xml);
        for (std::string_view dd : kDeclaracoesXmlns) literal = ReplaceAll(literal, dd, "");
        return literal;
      }
    }
  }
  return out;
}

std::string RemoverEspacosEntreTags(std::string_view xml) {
  // The repeated passes of " <", CR "<", "> ", ">" CR settle on this: a whole
  // run of blanks and CRs goes when a ">" precedes it or a "<" follows it.
  std::string out;
  out.reserve(xml.size());
  size_t i = 0;
  while (i < xml.size()) {
    char c = xml[i];
    if (c != ' ' && c != '\r') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t fim = i;
    while (fim < xml.size() && (xml[fim] == ' ' || xml[fim] == '\r')) ++fim;
    bool apos_tag = i > 0 && xml[i - 1] == '>';
    bool antes_tag = fim < xml.size() && xml[fim] == '<';
    if (!apos_tag && !antes_tag) out.append(xml, i, fim - i);
    i = fim;
  }
  return out;
}

std::string VersaoXmlPorConteudo(std::string_view xml) {
  return xml.find("<Cidade>") != std::string_view::npos ? "1" : "2";
}

std::string MontarChaveNFSe(int codigo_uf, std::string_view cnpj, int modelo,
                            TDateTime data_emissao, int64_t numero) {
  int ano = 0, mes = 0, dia = 0;
  data_emissao.DecodeDate(ano, mes, dia);
  int aa = ((ano % 100) + 100) % 100;
  std::string aamm = ZerosOuCorte(std::to_string(aa), 2) + ZerosOuCorte(std::to_string(mes), 2);
  return ZerosOuCorte(std::to_string(codigo_uf), 2) + aamm + std::string(cnpj) +
         ZerosOuCorte(std::to_string(modelo), 2) + ZerosOuCorte(std::to_string(numero), 15);
}

}  // namespace vorn
