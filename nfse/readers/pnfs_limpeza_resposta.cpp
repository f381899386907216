#include "nfse/readers/pnfs_limpeza_resposta.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_namespaces.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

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

// The prefixes bound in scope, nearest last: a signature keeps its own
// prefix, so that an invoice saved as the municipality signed it still
// verifies, while the same prefix bound to another namespace outside the
// signature's scope is the writer's choice and goes.
class LigacoesDePrefixos {
 public:
  // The start tag's declarations, from `de` (just past its name) to its
  // ">"; returns where the tag ends and whether it closes itself.
  size_t Abrir(std::string_view xml, size_t de, bool& vazio) {
    ++nivel_;
    size_t i = de;
    char aspa = 0;
    for (; i < xml.size(); ++i) {
      const char c = xml[i];
      if (aspa != 0) {
        if (c == aspa) aspa = 0;
        continue;
      }
      if (c == '"' || c == '\'') {
        aspa = c;
      } else if (c == '>') {
        break;
      } else if (xml.compare(i, 7, " xmlns:") == 0) {
        const size_t nome = i + 7;
        const size_t igual = xml.find('=', nome);
        if (igual == std::string_view::npos || igual + 1 >= xml.size()) continue;
        const char q = xml[igual + 1];
        ligacoes_.push_back({nivel_, std::string(xml.substr(nome, igual - nome)),
                             (q == '"' || q == '\'') && xml.substr(igual + 2).starts_with(
                                                            std::string(kNamespaceXmlDSig) + q)});
      }
    }
    vazio = i > de && i < xml.size() && xml[i - 1] == '/';
    return i;
  }
  void Fechar() {
    while (!ligacoes_.empty() && ligacoes_.back().nivel >= nivel_) ligacoes_.pop_back();
    if (nivel_ > 0) --nivel_;
  }
  bool DeAssinatura(std::string_view prefixo) const {
    for (auto it = ligacoes_.rbegin(); it != ligacoes_.rend(); ++it)
      if (it->prefixo == prefixo) return it->assinatura;
    return false;
  }

 private:
  struct Ligacao {
    int nivel;
    std::string prefixo;
    bool assinatura;
  };
  std::vector<Ligacao> ligacoes_;
  int nivel_ = 0;
};

}  // namespace

std::string RemoverPrefixosXml(std::string_view xml, TnfseProvedor provedor) {
  // A prefix is the answer writer's choice (numbered, "q1", "tns"): each
  // tag name loses whatever stands before its first ":", but a signature's.
  // Declarations, comments and CDATA ("<?", "<!") are no tags.
  LigacoesDePrefixos ligacoes;
  std::string out;
  out.reserve(xml.size());
  size_t i = 0;
  while (i < xml.size()) {
    const size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) break;
    size_t nome = lt + 1;
    const bool fecha = nome < xml.size() && xml[nome] == '/';
    if (fecha) ++nome;
    out.append(xml, i, nome - i);
    i = nome;
    if (nome >= xml.size() || xml[nome] == '!' || xml[nome] == '?') continue;
    size_t fim = nome;
    while (fim < xml.size() && !EndsTagName(xml[fim]) && xml[fim] != ':') ++fim;
    size_t fim_nome = fim;
    while (fim_nome < xml.size() && !EndsTagName(xml[fim_nome])) ++fim_nome;
    bool vazio = false;
    if (!fecha) ligacoes.Abrir(xml, fim_nome, vazio);
    if (fim > nome && fim < xml.size() && xml[fim] == ':' &&
        !ligacoes.DeAssinatura(xml.substr(nome, fim - nome)))
      i = fim + 1;
    if (fecha || vazio) ligacoes.Fechar();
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
  std::string texto(xml);
  RemoverAtributoXmlLangNoLugar(texto);
  return texto;
}

void RemoverAtributoXmlLangNoLugar(std::string& xml) {
  // What is kept moves left over what was removed; the search only reads
  // what lies ahead, untouched yet.
  constexpr std::string_view kAtributo = " xml:lang=\"pt-BR\"";
  size_t escrita = xml.find(kAtributo);
  if (escrita == std::string::npos) return;
  size_t leitura = escrita + kAtributo.size();
  for (;;) {
    const size_t achado = xml.find(kAtributo, leitura);
    const size_t fim = achado == std::string::npos ? xml.size() : achado;
    std::memmove(&xml[escrita], &xml[leitura], fim - leitura);
    escrita += fim - leitura;
    if (achado == std::string::npos) break;
    leitura = achado + kAtributo.size();
  }
  xml.resize(escrita);
}

std::string RemoverDeclaracoesXmlns(std::string_view xml) {
  std::string texto(xml);
  RemoverDeclaracoesXmlnsNoLugar(texto);
  return texto;
}

void RemoverDeclaracoesXmlnsNoLugar(std::string& xml) {
  // The declarations hold one blank, at their start, and none begins
  // another, so those of the text never overlap and one pass removes them
  // all. Passes declaration after declaration differ only where a removal
  // joins text into a new declaration; there they are taken literally.
  constexpr std::string_view kInicio = " xmlns=\"";
  struct Juncao {
    size_t posicao;  // in the result
    const std::string* removida;
  };
  std::vector<Juncao> juncoes;
  size_t escrita = 0, leitura = 0;
  auto manter = [&](size_t ate) {
    if (escrita != leitura) std::memmove(&xml[escrita], &xml[leitura], ate - leitura);
    escrita += ate - leitura;
    leitura = ate;
  };
  for (size_t achado; (achado = xml.find(kInicio, leitura)) != std::string::npos;) {
    manter(achado);
    const std::string_view resto = std::string_view(xml).substr(achado);
    auto declaracao = std::find_if(kDeclaracoesXmlns.begin(), kDeclaracoesXmlns.end(),
                                   [&](const std::string& d) { return resto.starts_with(d); });
    if (declaracao == kDeclaracoesXmlns.end()) {
      manter(achado + 1);
      continue;
    }
    juncoes.push_back({escrita, &*declaracao});
    leitura += declaracao->size();
  }
  manter(xml.size());
  xml.resize(escrita);

  for (const Juncao& j : juncoes) {
    for (const std::string& d : kDeclaracoesXmlns) {
      // Only a declaration that starts before the junction and ends after it.
      const size_t de = j.posicao >= d.size() ? j.posicao - d.size() + 1 : 0;
      const std::string_view janela =
          std::string_view(xml).substr(de, j.posicao + d.size() - 1 - de);
      const size_t achado = janela.find(d);
      if (achado != std::string_view::npos && de + achado < j.posicao) {
        // Back to the text as it came, then the literal passes.
        std::string literal;
        literal.reserve(xml.size());
        size_t copiado = 0;
        for (const Juncao& r : juncoes) {
          literal.append(xml, copiado, r.posicao - copiado);
          literal += *r.removida;
          copiado = r.posicao;
        }
        literal.append(xml, copiado, std::string::npos);
        for (std::string_view dd : kDeclaracoesXmlns) literal = ReplaceAll(literal, dd, "");
        xml = std::move(literal);
        return;
      }
    }
  }
}

std::string RemoverEspacosEntreTags(std::string_view xml) {
  std::string texto(xml);
  RemoverEspacosEntreTagsNoLugar(texto);
  return texto;
}

void RemoverEspacosEntreTagsNoLugar(std::string& xml) {
  // The repeated passes of " <", CR "<", "> ", ">" CR settle on this: a whole
  // run of blanks and CRs goes when a ">" precedes it or a "<" follows it.
  const size_t n = xml.size();
  size_t escrita = 0, i = 0;
  char anterior = '\0';  // the character before i as it came
  while (i < n) {
    const char c = xml[i];
    if (c != ' ' && c != '\r') {
      xml[escrita++] = c;
      anterior = c;
      ++i;
      continue;
    }
    size_t fim = i;
    while (fim < n && (xml[fim] == ' ' || xml[fim] == '\r')) ++fim;
    const bool apos_tag = i > 0 && anterior == '>';
    const bool antes_tag = fim < n && xml[fim] == '<';
    if (!apos_tag && !antes_tag)
      for (size_t k = i; k < fim; ++k) xml[escrita++] = xml[k];
    anterior = xml[fim - 1];
    i = fim;
  }
  xml.resize(escrita);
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
