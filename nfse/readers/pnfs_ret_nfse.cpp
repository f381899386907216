#include "nfse/readers/pnfs_ret_nfse.h"

#include <string_view>
#include <vector>

#include "framework/pcn_aux.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_ret_estruturas.h"
#include "nfse/readers/pnfs_ret_nfse_campos.h"
#include "nfse/readers/pnfs_ret_preparacao.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// Roots tried in this order, the name matched exactly ("listaNfse" is not
// "ListaNfse"); "CompNfse" is a root for DataSmart only.
constexpr std::string_view kRaizes[] = {
    "GerarNfseResposta",
    "GerarNfseResponse",
    "GerarNotaFiscalResult",
    "RecepcionarLoteRpsResult",
    "EnviarLoteRpsSincronoResposta",
    "ConsultarLoteRpsResposta",
    "ConsultarLoteRpsResult",
    "ConsultarNfseRpsResposta",
    "ConsultarNfsePorRpsResult",
    "ConsultarNfseResposta",
    "ConsultarNfseResponse",
    "ConsultarNfseFaixaResposta",
    "ConsultarNfseServicoPrestadoResponse",
    "resPedidoLoteNFSe",
    "CancelarNfseResult",
    "RetornoConsultaRPS",
    "listaNfse",
    "ListaNfse",
    "nfse",
    "NFSE",
    "RetornoConsultaLote",
    "RetornoConsultaNFSeRPS",
    "RetornoEnvioRPS",
    "Sdt_consultanotasprotocoloout",
    "WS_ConsultaNfsePorRps.ExecuteResponse",
    "RecepcionarConsultaNotaCanceladaResult",
    "RespostaLoteRps",
    "RespostaConsultaNFSE",
    "RetornoConsulta",
    "RetornoConsultaNotas",
    "notasFiscais",
    "nfeRpsNotaFiscal",
    "nfdok",
    "retorno",
};
constexpr std::string_view kRaizDataSmart = "CompNfse";

// Invoice element names tried for every provider, then by provider.
constexpr std::string_view kNomesComuns[] = {"tcCompNfse",         "CompNfse", "ComplNfse",
                                             "RetornoConsultaRPS", "NFe",      "Reg20Item"};
struct NomesDoProvedor {
  ConjuntoProvedores provedores;
  std::vector<std::string_view> nomes;
};
const NomesDoProvedor kNomesPorProvedor[] = {
    {{P::proAgili, P::proAgiliv2, P::proDataSmart}, {"Nfse"}},
    {{P::proEquiplano}, {"nfse"}},
    {{P::proNFSeBrasil}, {"nota"}},
    {{P::proIssDSF}, {"ConsultaNFSe", "NotasConsultadas"}},
    {{P::proInfisc, P::proInfiscv11}, {"resPedidoLoteNFSe"}},
    {{P::proGoverna}, {"InfRetConsultaNotCan"}},
    {{P::proCTA}, {"Nota"}},
    {{P::proEL}, {"notasFiscais", "nfeRpsNotaFiscal"}},
    {{P::proSMARAPD}, {"nfdok"}},
    {{P::proAssessorPublico}, {"NOTA"}},
    {{P::proIPM}, {"nfse"}},
};
const NomesDoProvedor kSemNomes{{}, {}};

// Where an invoice's XML is taken from: the content of the first of these
// elements it holds (case and prefix ignored), else its whole "Nota".
constexpr std::string_view kElementosDoXml[] = {
    "tcCompNfse",   "CompNfse",         "ComplNfse", "RetornoConsultaRPS", "NFe", "Nfse", "nfse",
    "ConsultaNFSe", "NotasConsultadas", "NFS-e",     "Reg20Item",          "xml"};
constexpr ConjuntoProvedores kProvedoresXmlInteiro{P::proAgili, P::proSMARAPD};

// What rExtrai could find as an opening tag of `nome`.
bool PodeConter(std::string_view texto, std::string_view nome) {
  const std::string abre = "<" + std::string(nome);
  for (size_t p = texto.find(abre); p != std::string_view::npos; p = texto.find(abre, p + 1)) {
    const size_t depois = p + abre.size();
    if (depois < texto.size() &&
        (texto[depois] == '>' || texto[depois] == ' ' || texto[depois] == ':'))
      return true;
  }
  return false;
}

}  // namespace

TRetornoNFSe::TRetornoNFSe()
    : leitor_(std::make_unique<TLeitor>()), lista_(std::make_unique<TListaNFSe>()) {}

bool TRetornoNFSe::LerXml() {
  PrepararLeitor(Leitor(), Provedor);
  versao_xml_ = VersaoXmlPorConteudo(Leitor().Arquivo());
  bool resultado = true;
  // An invoice that failed to read keeps the answer from counting as read,
  // whatever a later section says.
  bool falhou = false;
  try {
    Resposta resposta;
    LerRaizENotas(resposta, resultado, falhou);
    if (resposta.tem_raiz) LerSecoesDaRaiz(resposta, resultado);
    Leitor().SetGrupo(Leitor().Arquivo());
    LerSecoesDaResposta(resultado);
  } catch (const Exception&) {
    resultado = false;
  }
  return resultado && !falhou;
}

bool TRetornoNFSe::LerRaizENotas(Resposta& resposta, bool& resultado, bool& falhou) {
  TLeitor& leitor = Leitor();

  // Views into the answer: the root holds nearly all of it.
  std::string_view raiz;
  for (std::string_view nome : kRaizes) {
    raiz = leitor.rExtrai(1, std::string(nome));
    if (!raiz.empty()) break;
  }
  if (raiz.empty() && Provedor == P::proDataSmart)
    raiz = leitor.rExtrai(1, std::string(kRaizDataSmart));
  if (raiz.empty()) return false;
  resposta.tem_raiz = true;

  resposta.lote = Trim(leitor.rCampoStr("NumeroLote"));
  if (resposta.lote.empty()) resposta.lote = "0";
  resposta.data = leitor.rCampoData(TpcnTipoCampo::tcDatHor, "DataRecebimento");
  if (resposta.data.IsZero())
    resposta.data = leitor.rCampoData(TpcnTipoCampo::tcDatHor, "DataEnvioLote");
  resposta.protocolo = leitor.rCampoStr("Protocolo");
  if (Provedor == P::proNFSeBrasil &&
      UpperCase(resposta.protocolo) == "NAO FOI GERADO NUMERO DE PROTOCOLO PARA ESSA TRANSACAO.")
    resposta.protocolo.clear();
  if (Trim(resposta.protocolo).empty()) resposta.protocolo = "0";
  Protocolo = resposta.protocolo;
  Situacao = leitor.rCampoStr("Situacao");
  if (Trim(Situacao).empty()) Situacao = "4";

  // The level the invoices are cut at, and the text they are cut from.
  int nivel = 2;
  std::string_view origem = raiz;
  std::string_view lista = leitor.rExtrai(2, "ListaNfse");
  if (lista.empty()) lista = leitor.rExtrai(2, "notas");
  if (!lista.empty()) {
    nivel = 3;
    origem = lista;
  }
  lista = leitor.rExtrai(2, "RetornoConsultaCancelamento");
  if (!lista.empty()) {
    nivel = 3;
    origem = lista;
    resposta.data = Now().DateOnly();
  }
  if (!leitor.rExtrai(2, "NFe").empty()) {
    nivel = 2;
    origem = raiz;
    resposta.data = leitor.rCampoData(TpcnTipoCampo::tcDatHor, "DataEmissaoNFe");
  }
  if (Provedor == P::proDataSmart && !leitor.rExtrai(1, "NFSe").empty()) {
    nivel = 1;
    origem = leitor.Arquivo();
  }

  // Names the list does not hold are left out once here, so that walking
  // thousands of invoices never rescans the answer for them.
  nomes_da_nota_.clear();
  auto considerar = [&](std::string_view nome) {
    if (PodeConter(origem, nome)) nomes_da_nota_.push_back({std::string(nome), false});
  };
  for (std::string_view nome : kNomesComuns) considerar(nome);
  // Actcon's invoice sits one level deeper, in what the list level last held.
  if (Provedor == P::proActcon) nomes_da_nota_.push_back({"Nfse", true});
  for (std::string_view nome : LinhaDoProvedor(kNomesPorProvedor, Provedor, kSemNomes).nomes)
    considerar(nome);

  for (int r = 1;; ++r) {
    std::string nome;
    const std::string_view elemento = ElementoDaNota(nivel, r, nome);
    if (elemento.empty()) break;
    LerNota(elemento, nome, r, resposta, resultado, falhou);
  }
  return true;
}

std::string_view TRetornoNFSe::ElementoDaNota(int nivel, int r, std::string& nome) {
  TLeitor& leitor = Leitor();
  for (const NomeDaNota& n : nomes_da_nota_) {
    const std::string_view nota = n.um_nivel_abaixo ? leitor.rExtrai(nivel + 1, n.nome, n.nome, r)
                                                    : leitor.rExtrai(nivel, n.nome, n.nome, r);
    if (!nota.empty()) {
      nome = n.nome;
      return nota;
    }
  }
  return std::string_view();
}

void TRetornoNFSe::LerNota(std::string_view elemento, const std::string& nome, int r,
                           const Resposta& resposta, bool& resultado, bool& falhou) {
  TLerListaNFSeCollection& notas = ListaNFSe().CompNFSe;
  const int antes = notas.Count();
  // The element just cut out is Grupo.
  const std::string lote = Provedor == P::proCTA ? Leitor().rCampoStr("NumeroLote") : resposta.lote;
  try {
    // A fresh model per invoice: the invoice reader never clears what it
    // fills.
    auto lida = std::make_unique<TNFSe>();
    TNFSeR leitor_nota(*lida);
    leitor_nota.VersaoXML = versao_xml_;
    leitor_nota.Provedor = Provedor;
    leitor_nota.TabServicosExt = TabServicosExt;
    leitor_nota.PathIniCidades = PathIniCidades;
    leitor_nota.Leitor().SetArquivo(std::string(elemento));
    resultado = leitor_nota.LerXml();
    if (!resultado) return;

    TLerListaNFSeCollectionItem& novo = notas.New();
    novo.Elemento = nome;
    novo.Posicao = r;
    TNFSe& item = novo.NFSe;
    item.XML = EscolherXml(elemento);
    item.NumeroLote = lote == "0" ? lida->NumeroLote : lote;
    item.Protocolo = resposta.protocolo;
    item.Situacao = Situacao;
    CopiarNotaLida(*lida, item);
  } catch (const Exception& e) {
    // The invoices after it were issued all the same: drop only this one,
    // say so, and go on.
    if (notas.Count() > antes) notas.Delete(antes);
    AdicionarMensagem(ListaNFSe().MsgRetorno, "",
                      "Falha ao ler a NFS-e " + std::to_string(r) + " da resposta: " + e.Message());
    falhou = true;
  }
}

std::string TRetornoNFSe::EscolherXml(std::string_view elemento) const {
  if (kProvedoresXmlInteiro.Contem(Provedor)) return std::string(elemento);
  if (Provedor == P::proEL) {
    std::string xml = ElementoXmlCompleto(elemento, "notasFiscais");
    if (xml.empty()) xml = ElementoXmlCompleto(elemento, "nfeRpsNotaFiscal");
    return xml;
  }
  std::string xml;
  for (std::string_view nome : kElementosDoXml) {
    xml = ConteudoElementoXml(elemento, nome);
    if (!xml.empty()) break;
  }
  if (xml.empty()) xml = ElementoXmlCompleto(elemento, "Nota");
  if (xml.empty() && Provedor == P::proAssessorPublico) xml = std::string(elemento);
  return xml;
}

TNFSe& TRetornoNFSe::PrimeiraNota() {
  TLerListaNFSeCollection& notas = ListaNFSe().CompNFSe;
  if (notas.Count() == 0) notas.New();
  return notas[0].NFSe;
}

}  // namespace vorn
