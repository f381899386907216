// The merge of an answer's invoices into the component's notes: the
// answer's reading and the loop over its invoices; the pieces are in
// mescla_nfse.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/services/mescla_nfse.h"
#include "nfse/services/nfse_original.h"
#include "nfse/services/rps_ja_emitido.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_exception.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "nfse/services/vorn_nfse_web_service.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

constexpr const char* kCRLF = "\r\n";

// The operations of a lot, whose answers may say an RPS is already an
// invoice.
const std::set<TLayOutNFSe> kLayoutsDoLote{
    TLayOutNFSe::LayNfseRecepcaoLote, TLayOutNFSe::LayNfseRecepcaoLoteSincrono,
    TLayOutNFSe::LayNfseGerar, TLayOutNFSe::LayNfseConsultaSitLoteRps,
    TLayOutNFSe::LayNfseConsultaLote};

void Linha(std::string& texto, const char* rotulo, const std::string& valor) {
  texto += rotulo;
  texto += valor;
  texto += kCRLF;
}

std::string Juntar(const std::vector<std::string>& partes, const char* separador) {
  std::string texto;
  for (size_t i = 0; i < partes.size(); ++i) texto += (i == 0 ? "" : separador) + partes[i];
  return texto;
}

}  // namespace

bool TNFSeWebService::AdicionarMensagens(const TMsgRetornoColecao& Mensagens, bool PulaAvisos) {
  bool adicionou = false;
  const std::string metodo = DescricaoLayOutNFSe(Layout);
  const std::string& provedor = ConfiguracoesNFSe().Geral().xProvedor();
  for (int i = 0; i < Mensagens.Count(); ++i) {
    const TMsgRetornoItem& m = Mensagens[i];
    if (PulaAvisos && (m.Codigo == "L000" || m.Codigo == "A0000")) continue;
    adicionou = true;
    // A message may be as large as the answer: kept cut, as the notes' alerts.
    const std::string mensagem = TextoDaPrefeitura(m.Mensagem);
    const std::string correcao = TextoDaPrefeitura(m.Correcao);
    // A message without correction has no empty line for it.
    FPMsg += mensagem + kCRLF;
    if (!Trim(correcao).empty()) FPMsg += correcao + kCRLF;
    Linha(aMsg, "Método..... : ", metodo);
    Linha(aMsg, "Código Erro : ", m.Codigo);
    Linha(aMsg, "Mensagem... : ", mensagem);
    Linha(aMsg, "Correção... : ", correcao);
    Linha(aMsg, "Provedor... : ", provedor);
  }
  if (adicionou && kLayoutsDoLote.count(Layout) > 0) AvisarRpsJaEmitido(Mensagens);
  return adicionou;
}

void TNFSeWebService::AvisarRpsJaEmitido(const TMsgRetornoColecao& Mensagens) {
  const TMsgRetornoItem* m = MensagemRpsJaEmitido(Provedor, Mensagens);
  if (m == nullptr) return;
  RpsJaEmitido = true;
  std::string rps = Trim(m->IdentificacaoRps.Numero);
  if (rps.empty()) rps = Trim(m->ChaveNFeRPS.NumeroRPS);
  for (int i = 0; rps.empty() && NotasFiscais != nullptr && i < NotasFiscais->Count(); ++i) {
    const std::string& numero = NotasFiscais->Items(i).NFSe().IdentificacaoRps.Numero;
    if (!numero.empty()) rps = numero;
  }
  const std::string nota = NotaDoRpsJaEmitido(Provedor, *m);
  FPMsg = (rps.empty() ? std::string("Um RPS do lote") : "O RPS " + rps) +
          " já é uma nota na prefeitura" + (nota.empty() ? "" : " (nota " + nota + ")") +
          kRpsJaEmitidoAviso + kCRLF + FPMsg;
}

void TNFSeWebService::MarcarProcessadoComErros(bool ComErros) {
  for (int i = 0; NotasFiscais != nullptr && i < NotasFiscais->Count(); ++i) {
    std::string& situacao = NotasFiscais->Items(i).NFSe().Situacao;
    if (RpsJaEmitido) {
      if (situacao == "3") situacao.clear();
    } else if (ComErros) {
      situacao = "3";
    }
  }
}

void TNFSeWebService::Clear() {
  TDFeWebService::Clear();
  RetornoNFSe.reset();
  std::string().swap(FPRetornoOriginal);
  FGrupoIsolado.clear();
  FGrupoMsgIsolado.clear();
  RespostaEmDuvida = false;
  RpsJaEmitido = false;
  FalhaDoServidor = false;
}

void TNFSeWebService::LiberarRespostas() {
  TDFeWebService::LiberarRespostas();
  std::string().swap(FPRetornoOriginal);
}

std::string TNFSeWebService::MontarRetornoNFSe(const std::string& XML) const {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  // An empty template would save an empty invoice file.
  std::string modelo = geral.ConfigGeral().RetornoNFSe;
  if (modelo.empty()) modelo = "%DadosNFSe%";
  modelo = ReplaceAll(modelo, "%NomeURL_P%", geral.xNomeURL_P());
  return ReplaceAll(modelo, "%DadosNFSe%", XML);
}

bool TNFSeWebService::ProcessarListaNFSe() {
  if (NotasFiscais == nullptr)
    throw EVornNFSeException("Nenhuma coleção de notas associada a " + std::string(ClassName()));
  TConfiguracoesNFSe& conf = ConfiguracoesNFSe();

  RetornoNFSe = std::make_unique<TRetornoNFSe>();
  TRetornoNFSe& retorno = *RetornoNFSe;
  retorno.Leitor().SetArquivo(FPRetWS);
  retorno.Provedor = Provedor;
  retorno.TabServicosExt = conf.Arquivos().TabServicosExt();
  retorno.PathIniCidades = conf.Geral().PathIniCidades();
  retorno.LerXml();
  // Read: its copy of the answer goes now, not with the next operation.
  retorno.LiberarLeitor();

  // Every answer decides the flag: one without invoices must not keep the
  // flag of an earlier lot. Situacao is empty when the answer had no root.
  LoteNaoProc = retorno.Situacao == "2";

  TListaNFSe& lista = retorno.ListaNFSe();
  const int qtd_nfse = lista.CompNFSe.Count();
  // The notes this operation holds are the RPS it asks about: an invoice of
  // any other RPS is never theirs.
  const bool com_notas = NotasFiscais->Count() > 0;
  std::vector<std::string> de_outros, sem_numero, numero_invalido, de_outro_prestador;
  std::vector<NotaFiscal*> confirmadas;
  // ABRASF's "E92 Lote ainda nao processado" without a situation says the
  // same as situation 2.
  for (int i = 0; qtd_nfse == 0 && i < lista.MsgRetorno.Count(); ++i)
    if (Trim(lista.MsgRetorno[i].Codigo) == "E92") LoteNaoProc = true;
  if (Provedor == P::proEgoverneISS) {
    if (qtd_nfse > 0)
      MesclarEgoverneISS(PrimeiraNota(*NotasFiscais).NFSe(), lista.CompNFSe[0].NFSe);
  } else if (Provedor == P::proIPM) {
    if (qtd_nfse > 0)
      MesclarIPM(PrimeiraNota(*NotasFiscais).NFSe(), lista.CompNFSe[0].NFSe, XML_NFSe);
  } else {
    const CasamentoNFSe casamento{
        Provedor, Provedor == P::proGoiania &&
                      conf.WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao};
    // The municipality's own documents, by the element each invoice was
    // read from.
    std::map<std::string, std::vector<std::string>> originais;
    for (int k = 0; k < qtd_nfse; ++k) {
      const TNFSe& nfse = lista.CompNFSe[k].NFSe;
      if (!NomeiaNFSe(nfse)) continue;
      NotaFiscal* nota = NotaDoRps(*NotasFiscais, nfse, casamento);
      const std::string descricao =
          DescricaoDaNFSe(nfse.Numero, nfse.IdentificacaoRps.Numero, nfse.IdentificacaoRps.Serie);
      // An invoice another issuer holds proves nothing of this office's RPS.
      if (const std::string outro = OutroPrestador(conf.Geral().Emitente(), nfse); !outro.empty()) {
        de_outro_prestador.push_back(descricao + " (" + outro + ")");
        continue;
      }
      if (nota == nullptr && com_notas) {
        de_outros.push_back(descricao);
        continue;
      }
      // Without its number the answer proves no invoice the office can
      // record, and its file would take another's name.
      if (Trim(nfse.Numero).empty()) {
        sem_numero.push_back(nfse.IdentificacaoRps.Numero);
        continue;
      }
      // Nor with a "number" the layout cannot hold (a path, letters).
      if (!NumeroDeNotaValido(Provedor, Trim(nfse.Numero))) {
        numero_invalido.push_back("RPS " + nfse.IdentificacaoRps.Numero + " com o número \"" +
                                  nfse.Numero + "\"");
        continue;
      }
      if (nota == nullptr) nota = &NotasFiscais->Add();
      MesclarNota(*this, *nota, nfse);
      const TLerListaNFSeCollectionItem& item = lista.CompNFSe[k];
      if (!originais.count(item.Elemento))
        originais[item.Elemento] = NFSeOriginais(FPRetornoOriginal, item.Elemento);
      // Each is one list item's: moved, never copied.
      std::vector<std::string>& docs = originais[item.Elemento];
      std::string original;
      if (item.Posicao >= 1 && static_cast<size_t>(item.Posicao) <= docs.size())
        original = std::move(docs[item.Posicao - 1]);
      SalvarArquivoNFSe(*this, *nota, nfse, original);
      if (std::find(confirmadas.begin(), confirmadas.end(), nota) == confirmadas.end())
        confirmadas.push_back(nota);
    }
  }
  DadosDaPrimeiraNFSe(*this, lista);
  AlertasNasNotas(confirmadas, lista.MsgRetorno, false);
  if (!confirmadas.empty() && !de_outros.empty()) {
    const std::string aviso = "A resposta da prefeitura trouxe também " + Juntar(de_outros, ", ") +
                              ", que não é do " + RpsDasNotas(*NotasFiscais) +
                              ": não foi registrada";
    for (int i = 0; i < NotasFiscais->Count(); ++i)
      NotasFiscais->Items(i).AdicionarAvisoRetorno(aviso);
  }
  if (!confirmadas.empty() && !de_outro_prestador.empty()) {
    const std::string aviso = "A resposta da prefeitura trouxe também " +
                              Juntar(de_outro_prestador, ", ") +
                              ", de outro prestador: não foi registrada";
    for (int i = 0; i < NotasFiscais->Count(); ++i)
      NotasFiscais->Items(i).AdicionarAvisoRetorno(aviso);
  }

  FPMsg.clear();
  aMsg.clear();
  if (lista.MsgRetorno.Count() > 0) {
    if (Provedor == P::proNotaBlu) MesclarChavesNotaBlu(*this, lista.MsgRetorno);
    AdicionarMensagens(lista.MsgRetorno);
  } else {
    aMsg = ResumoSemMensagens(*this, lista);
  }
  if (confirmadas.empty() && (!de_outros.empty() || !sem_numero.empty() ||
                              !numero_invalido.empty() || !de_outro_prestador.empty())) {
    // A result must never say more than the answer proves.
    std::vector<std::string> motivos;
    if (!de_outros.empty())
      motivos.push_back("A resposta da prefeitura não trouxe a nota do " +
                        RpsDasNotas(*NotasFiscais) + ": trouxe " + Juntar(de_outros, ", ") +
                        ", de outro RPS");
    if (!de_outro_prestador.empty())
      motivos.push_back("A resposta da prefeitura não trouxe a nota do " +
                        RpsDasNotas(*NotasFiscais) + " deste prestador: trouxe " +
                        Juntar(de_outro_prestador, ", ") + ", de outro prestador");
    if (!sem_numero.empty())
      motivos.push_back("A resposta da prefeitura deu o RPS " + Juntar(sem_numero, ", ") +
                        " como autorizado sem o número da nota");
    if (!numero_invalido.empty())
      motivos.push_back("A resposta da prefeitura deu o " + Juntar(numero_invalido, ", ") +
                        ", que não é um número de nota");
    const std::string motivo = Juntar(motivos, "; ");
    FPMsg += motivo;
    Linha(aMsg, "Método..... : ", DescricaoLayOutNFSe(Layout));
    Linha(aMsg, "Mensagem... : ", motivo);
    return false;
  }
  return SucessoDaLista(*this, lista);
}

}  // namespace vorn
