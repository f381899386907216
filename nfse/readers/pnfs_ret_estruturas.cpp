/*
 * Reads the message, key and lot structures that recur across NFS-e answer layouts, taking them
 * from a TLeitor that already holds the answer. Repeated elements are walked with
 * ParaCadaElemento, which cuts item 1, 2, ... of a tag with rExtrai so that each becomes Grupo
 * before its callback reads fields with rCampoStr. Each message found becomes a TMsgRetornoItem
 * appended through AdicionarMensagem, in reading order. A cut at level N is taken from what level
 * N-1 last held, so nested reads depend on the order of earlier extractions. Giap, EL and Infisc
 * texts are split by plain string cutting instead.
 */
#include "nfse/readers/pnfs_ret_estruturas.h"

#include <cstdint>
#include <utility>

#include "framework/vorn_dfe_util.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "platform/base/regional_settings.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// Every occurrence of `de` replaced, left to right, without rescanning what
// a replacement produced.
std::string Substituir(std::string_view texto, std::string_view de, std::string_view por) {
  std::string out;
  size_t inicio = 0;
  // The search resumes past the replaced match, so matches never overlap: "aaa" with "aa" replaced
  // by "b" gives "ba".
  for (size_t p = texto.find(de); p != std::string_view::npos; p = texto.find(de, inicio)) {
    out.append(texto.substr(inicio, p - inicio));
    out.append(por);
    inicio = p + de.size();
  }
  out.append(texto.substr(inicio));
  return out;
}

}  // namespace

int ParaCadaElemento(TLeitor& leitor, int nivel, const std::string& tag,
                     const std::function<void()>& cada) {
  // Items are numbered from 1, and the returned count is item - 1, so an absent first item gives
  // 0.
  int item = 1;
  // The tag names both the opening and the closing element, and the item number picks the
  // occurrence.
  while (!leitor.rExtrai(nivel, tag, tag, item).empty()) {
    cada();
    ++item;
  }
  return item - 1;
}

bool LerProtegido(const std::function<bool()>& leitura) {
  try {
    return leitura();
  } catch (const Exception&) {
    return false;
  }
}

TMsgRetornoItem& AdicionarMensagem(TMsgRetornoColecao& mensagens, std::string codigo,
                                   std::string mensagem, std::string correcao) {
  TMsgRetornoItem& item = mensagens.New();
  item.Codigo = std::move(codigo);
  item.Mensagem = std::move(mensagem);
  item.Correcao = std::move(correcao);
  return item;
}

int LerFaults(TLeitor& leitor, TMsgRetornoColecao& mensagens, FormaFault forma) {
  return ParaCadaElemento(leitor, 1, "Fault", [&] {
    std::string codigo = leitor.rCampoStr("faultcode");
    std::string mensagem = leitor.rCampoStr("faultstring");
    std::string correcao;
    if (forma == FormaFault::kCompleta) {
      // SOAP 1.2 holds the code in "Value" and the text in "Text xml:lang":
      // only their text is the message.
      if (codigo.empty()) codigo = Trim(RemoverTags(leitor.rCampoStr("Code")));
      if (mensagem.empty()) mensagem = Trim(RemoverTags(leitor.rCampoStr("Reason")));
      // "Detail" is kept as read, child tags included, unlike "Code" and "Reason".
      correcao = leitor.rCampoStr("Detail");
    }
    AdicionarMensagem(mensagens, std::move(codigo), std::move(mensagem), std::move(correcao));
  });
}

void LerMensagemRetornoAbrasf(const TLeitor& leitor, TMsgRetornoItem& item) {
  item.IdentificacaoRps.Numero = leitor.rCampoStr("Numero");
  item.IdentificacaoRps.Serie = leitor.rCampoStr("Serie");
  item.IdentificacaoRps.Tipo = Converter(TextoParaTipoRPS, leitor.rCampoStr("Tipo"));
  item.Codigo = leitor.rCampoStr("Codigo");
  item.Mensagem = leitor.rCampoStr("Mensagem");
  item.Correcao = leitor.rCampoStr("Correcao");
}

int LerMensagensRetornoAbrasf(TLeitor& leitor, int nivel, TMsgRetornoColecao& mensagens,
                              const std::function<void(TMsgRetornoItem&)>& depois) {
  return ParaCadaElemento(leitor, nivel, "MensagemRetorno", [&] {
    TMsgRetornoItem& item = mensagens.New();
    LerMensagemRetornoAbrasf(leitor, item);
    // The check is needed because `depois` defaults to an empty std::function, and calling an
    // empty one throws.
    if (depois) depois(item);
  });
}

int LerMensagensCodigoMensagemCorrecao(TLeitor& leitor, int nivel, const std::string& tag,
                                       TMsgRetornoColecao& mensagens) {
  return ParaCadaElemento(leitor, nivel, tag, [&] {
    AdicionarMensagem(mensagens, leitor.rCampoStr("Codigo"), leitor.rCampoStr("Mensagem"),
                      leitor.rCampoStr("Correcao"));
  });
}

void LerMensagensDaRaizAbrasf(TLeitor& leitor, TMsgRetornoColecao& mensagens) {
  // Whether the root holds its own list decides both which level-3 read runs and whether the
  // answer-wide list below is consulted.
  const bool lista = !leitor.rExtrai(2, "ListaMensagemRetorno").empty();
  // A bare message is its own only item at level 3.
  if (lista || !leitor.rExtrai(2, "MensagemRetorno").empty())
    LerMensagensCodigoMensagemCorrecao(leitor, 3, "MensagemRetorno", mensagens);
  // With no list under the root, the first level-1 list of the whole answer is cut, and its
  // messages are read at level 2.
  if (!lista && !leitor.rExtrai(1, "ListaMensagemRetorno").empty())
    LerMensagensCodigoMensagemCorrecao(leitor, 2, "MensagemRetorno", mensagens);
}

void LerMensagensEquiplano(TLeitor& leitor, TMsgRetornoColecao& mensagens) {
  // With no level-1 "mensagemRetorno", neither list is looked at.
  if (leitor.rExtrai(1, "mensagemRetorno").empty()) return;
  auto ler = [&] {
    AdicionarMensagem(mensagens, leitor.rCampoStr("cdMensagem"), leitor.rCampoStr("dsMensagem"),
                      leitor.rCampoStr("dsCorrecao"));
  };
  // All errors are appended before all alerts, whatever their order in the text.
  if (!leitor.rExtrai(2, "listaErros").empty()) ParaCadaElemento(leitor, 3, "erro", ler);
  if (!leitor.rExtrai(2, "listaAlertas").empty()) ParaCadaElemento(leitor, 3, "alerta", ler);
}

void LerChaveSP(TLeitor& leitor, int nivel, TChaveNFeRPS& chave, const std::string& tag_numero,
                const std::string& tag_reserva) {
  if (!leitor.rExtrai(nivel, "ChaveNFe").empty()) {
    chave.InscricaoPrestador = leitor.rCampoStr("InscricaoPrestador");
    chave.Numero = leitor.rCampoStr(tag_numero);
    if (chave.Numero.empty() && !tag_reserva.empty()) chave.Numero = leitor.rCampoStr(tag_reserva);
    chave.CodigoVerificacao = leitor.rCampoStr("CodigoVerificacao");
  }
  if (!leitor.rExtrai(nivel, "ChaveRPS").empty()) {
    // When both keys are present, the "InscricaoPrestador" of "ChaveRPS" overwrites the one read
    // from "ChaveNFe".
    chave.InscricaoPrestador = leitor.rCampoStr("InscricaoPrestador");
    chave.SerieRPS = leitor.rCampoStr("SerieRPS");
    chave.NumeroRPS = leitor.rCampoStr("NumeroRPS");
  }
}

void LerAlertasErrosSP(TLeitor& leitor, int nivel, TMsgRetornoColecao& mensagens) {
  auto ler = [&](bool alerta) {
    TMsgRetornoItem& item =
        AdicionarMensagem(mensagens, leitor.rCampoStr("Codigo"), leitor.rCampoStr("Descricao"));
    item.Alerta = alerta;
    // The keys are read one level below the message, from inside the message element just cut.
    LerChaveSP(leitor, nivel + 1, item.ChaveNFeRPS, "Numero");
  };
  // Every alert is appended before any error, so document order between the two kinds is not kept.
  ParaCadaElemento(leitor, nivel, "Alerta", [&] { ler(true); });
  ParaCadaElemento(leitor, nivel, "Erro", [&] { ler(false); });
}

void LerInformacoesLoteSP(const TLeitor& leitor, TInformacoesLote& lote,
                          const std::string& tag_quantidade) {
  lote.NumeroLote = leitor.rCampoStr("NumeroLote");
  lote.InscricaoPrestador = leitor.rCampoStr("InscricaoPrestador");
  lote.CPFCNPJRemetente = leitor.rCampoStr("CNPJ");
  // A CNPJ takes precedence; the CPF is read only when no CNPJ is present.
  if (lote.CPFCNPJRemetente.empty()) lote.CPFCNPJRemetente = leitor.rCampoStr("CPF");
  lote.DataEnvioLote = leitor.rCampoData(TpcnTipoCampo::tcDatHor, "DataEnvioLote");
  // rCampoInt's result is narrowed to 32 bits.
  lote.QtdNotasProcessadas = static_cast<int32_t>(leitor.rCampoInt(tag_quantidade));
  lote.TempoProcessamento = static_cast<int32_t>(leitor.rCampoInt("TempoProcessamento"));
  lote.ValorTotalServico = Currency::FromDouble(leitor.rCampoDec("ValorTotalServicos"));
}

bool DividirMensagemEL(std::string_view texto, bool aparar, std::string& codigo,
                       std::string& mensagem) {
  // Copy counts characters from 1, and Utf8Length makes the cut run to the end. For "L001 - Erro
  // x", characters 1-4 give "L001", 5-7 are " - ", and from the 8th comes "Erro x".
  std::string resto = Copy(texto, 8, static_cast<std::ptrdiff_t>(Utf8Length(texto)));
  // Blankness is judged on the trimmed copy, but the untrimmed text is kept unless `aparar` is
  // set.
  if (Trim(resto).empty()) return false;
  codigo = Copy(texto, 1, 4);
  mensagem = aparar ? Trim(resto) : std::move(resto);
  return true;
}

void LerMensagensEL(TLeitor& leitor, TMsgRetornoColecao& mensagens, bool aparar) {
  for (int item = 1; !leitor.rExtrai(1, "mensagens", "mensagens", item).empty(); ++item) {
    std::string codigo, mensagem;
    // The first blank message ends the whole walk; later "mensagens" are not read even if they
    // hold text.
    if (!DividirMensagemEL(leitor.rCampoStr("mensagens"), aparar, codigo, mensagem)) return;
    AdicionarMensagem(mensagens, std::move(codigo), std::move(mensagem));
  }
}

std::string CodigoMotInfisc(std::string_view mot) {
  if (!Contem(mot, "Error")) return std::string();
  const size_t espaco = Pos(" ", mot);
  // The cut runs from the first character through the first blank, so only digits before it count:
  // "E123 Error x" gives "123".
  return SomenteDigitos(Copy(mot, 1, static_cast<std::ptrdiff_t>(espaco)));
}

void AdicionarMensagemRecusaInfisc(const TLeitor& leitor, TMsgRetornoColecao& mensagens) {
  const std::string mot = leitor.rCampoStr("mot");
  AdicionarMensagem(
      mensagens, CodigoMotInfisc(mot),
      mot + " CNPJ " + leitor.rCampoStr("CNPJ") + " DATA " + leitor.rCampoStr("dhRecbto"));
}

int LerMensagensGiap(std::string_view texto, TMsgRetornoColecao& mensagens) {
  TStringList linhas;
  // The break puts each "<messages" element on its own line of the list.
  linhas.SetText(Substituir(texto, "<messages", "\r\n<messages"));
  int lidas = 0;
  for (int i = 0; i < linhas.Count(); ++i) {
    std::string linha = Substituir(linhas.Strings(i), "</notaFiscal>", "");
    if (!Contem(linha, "messages")) continue;
    linha = Substituir(linha, "<messages ", "");
    linha = Substituir(linha, "/>", "");
    // After the element name and "/>" are removed, this splits `code=X message=Y` into the lines
    // "code=X " and "message=Y", so Values can look them up by name.
    linha = Substituir(linha, "message", "\r\nmessage");
    linha = Substituir(linha, "\"", "");
    TStringList valores;
    valores.SetText(linha);
    // A line that splits into a single entry holds no code and message pair, so it is skipped.
    if (valores.Count() <= 1) continue;
    const std::string texto_mensagem = valores.Values("message");
    // The split is at the last colon: "A: B: C" gives message "A: B" and correction " C". With no
    // colon, the whole text is the correction and the message is empty.
    const size_t dois_pontos = texto_mensagem.rfind(':');
    std::string mensagem, correcao;
    if (dois_pontos == std::string::npos) {
      correcao = texto_mensagem;
    } else {
      mensagem = texto_mensagem.substr(0, dois_pontos);
      correcao = texto_mensagem.substr(dois_pontos + 1);
    }
    AdicionarMensagem(mensagens, valores.Values("code"), std::move(mensagem), std::move(correcao));
    ++lidas;
  }
  return lidas;
}

std::vector<std::string> ElementosLiterais(std::string_view texto, std::string_view nome) {
  const std::string abre = "<" + std::string(nome) + ">";
  const std::string fecha = "</" + std::string(nome) + ">";
  std::vector<std::string> elementos;
  size_t de = 0;
  while (true) {
    const size_t inicio = texto.find(abre, de);
    if (inicio == std::string_view::npos) break;
    // The closing tag is searched for only after the opening one, so with nested elements of the
    // same name the first closing tag ends the element.
    const size_t fim = texto.find(fecha, inicio + abre.size());
    // An opening tag with no closing tag after it ends the search, and what follows it is not
    // scanned.
    if (fim == std::string_view::npos) break;
    elementos.emplace_back(texto.substr(inicio, fim + fecha.size() - inicio));
    de = fim + fecha.size();
  }
  return elementos;
}

TDateTime DataHoraRegional(std::string_view data, std::string_view hora) {
  const RegionalSettings& regional = CurrentRegionalSettings();
  // The separators come from the regional settings, so the same text can parse under one setting
  // and fail under another.
  const std::string ds(1, regional.date_separator);
  const std::string ts(1, regional.time_separator);
  TDateTime dia, hora_do_dia;
  // A date that does not parse is treated as the zero date.
  if (!TryParseDateTime(Trim(data), "dd" + ds + "mm" + ds + "yyyy", dia)) dia = TDateTime();
  const std::string h = Trim(hora);
  // The time with seconds is tried first, then without seconds.
  if (!TryParseDateTime(h, "hh" + ts + "nn" + ts + "ss", hora_do_dia) &&
      !TryParseDateTime(h, "hh" + ts + "nn", hora_do_dia))
    hora_do_dia = TDateTime();
  // The time's milliseconds are added onto the date; a date that did not parse still gets the time
  // added.
  return dia.AddMs(hora_do_dia.Ms());
}

}  // namespace vorn
