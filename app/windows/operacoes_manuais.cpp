/*
 * Drives the main window's hand-driven invoice operations. Each click handler asks its inputs
 * through the dialog object, then fills or loads the component's note collection, calls the
 * component, and writes what came back to the answer pages. preencheRpsExemplo fills every field
 * of a sample note from fixed values and the settings fields, so the send handlers only choose the
 * RPS and lot numbers. Calls that change something at the municipality go through EnviaConferindo,
 * which rewrites a failure into a notice naming what may have been sent. The component's
 * collection is state that all handlers share: most clear it before filling it, and some clear it
 * again when they finish.
 */
#include "app/windows/operacoes_manuais.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "app/monta_nfse.h"
#include "app/round_to5.h"
#include "framework/vorn_dfe_exception.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_fluxo.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/currency.h"
#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

constexpr int32_t kCodigoPaisBrasil = 1058;

const char kTituloNFSe[] = "Selecione a NFSe";
const char kExtensaoNFSe[] = "*-NFSe.xml";
const char kFiltroNFSe[] =
    "Arquivos NFSe (*-NFSe.xml)|*-NFSe.xml|Arquivos XML (*.xml)|*.xml|Todos os Arquivos (*.*)|*.*";

// Guards each narrowing to int32_t. For example, 3000000000 is above 2147483647, so this is false,
// and the caller raises or falls back to 0 instead of wrapping to a negative number.
bool CabeEmInt32(int64_t n) {
  return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
}

// A typed number; blanks around it are allowed.
int64_t TextoParaNumero(const std::string& texto) { return StrToInt(Trim(texto)); }

// Parses through the 64-bit reader first and then refuses what int32_t cannot hold. So
// "3000000000" raises an EConvertError that names the typed text, rather than being cut down to a
// wrong value.
int32_t TextoParaInteiro32(const std::string& texto) {
  const int64_t n = TextoParaNumero(texto);
  if (!CabeEmInt32(n)) throw EConvertError("'" + texto + "' não é um valor inteiro válido");
  return static_cast<int32_t>(n);
}

// A date typed as DD/MM/AAAA with the regional date separator.
TDateTime TextoParaData(const std::string& texto) {
  // The separator is read from the regional settings on every call. With '.' as the separator the
  // format becomes "dd.mm.yyyy", so text typed with slashes fails to parse and raises.
  const char s = CurrentRegionalSettings().date_separator;
  const std::string formato = std::string("dd") + s + "mm" + s + "yyyy";
  TDateTime data;
  if (!TryParseDateTime(Trim(texto), formato, data))
    throw EConvertError("'" + texto + "' não é uma data válida");
  return data;
}

// The memo's whole text as one string, with its lines joined by newlines.
std::string Linhas(const QPlainTextEdit* memo) { return memo->toPlainText().toStdString(); }

void DefineTexto(QPlainTextEdit* memo, const std::string& texto) {
  memo->setPlainText(QString::fromStdString(texto));
}

// The lines of a text file, as a memo's LoadFromFile shows them.
void CarregaLinhas(QPlainTextEdit* memo, const std::string& arquivo) {
  // The file is read as a list of lines and rejoined with '\n', so each line read becomes one line
  // of the memo.
  TStringList lido;
  lido.LoadFromFile(arquivo);
  QStringList linhas;
  for (const std::string& linha : lido.Lines()) linhas << QString::fromStdString(linha);
  memo->setPlainText(linhas.join('\n'));
}

// The RPS of the collection's note `i`.
const std::string& RpsDaNota(const TNotasFiscais& notas, int i) {
  // Returns a reference into the collection, so it stays valid only until the collection is
  // cleared; callers copy it into the notice before sending.
  return notas.Items(i).NFSe().IdentificacaoRps.Numero;
}

// What an operation of the window sent, for the notice of a failure that
// may have reached the municipality; a person tries it again by hand.
EnvioEmDuvida Enviado(EnvioEmDuvida::Tipo tipo, std::string lote, std::string rps,
                      std::string nota = "") {
  // The last field is the action the notice advises. The note number stays empty for sends of a
  // lot or of a generation.
  return {tipo, std::move(lote), std::move(rps), std::move(nota), "tentar de novo"};
}

}  // namespace

// Keeps references to the component, the settings fields and the dialogs, so all three must
// outlive this object; the page pointers are held by value.
TOperacoesManuais::TOperacoesManuais(TVornNFSe& nfse, const CamposConfiguracao& campos,
                                     std::string pasta_programa, TDialogos& dialogos,
                                     TPaginasResposta paginas)
    : FNFSe(nfse),
      FCampos(campos),
      FPastaPrograma(std::move(pasta_programa)),
      FDialogos(dialogos),
      FPaginas(paginas) {}

// --- helpers ---------------------------------------------------------------------

std::optional<std::string> TOperacoesManuais::Pergunta(const std::string& titulo,
                                                       const std::string& pergunta) {
  // An empty optional means the question was cancelled, and the handlers return at once on it.
  return FDialogos.Entrada(titulo, pergunta);
}

std::optional<std::string> TOperacoesManuais::EscolheArquivo(const std::string& titulo,
                                                             const std::string& extensao,
                                                             const std::string& filtro) {
  // Every file dialog opens in the folder the component's file settings give through PathSalvar.
  return FDialogos.AbrirArquivo(titulo, extensao, filtro,
                                FNFSe.Configuracoes().Arquivos().PathSalvar());
}

std::optional<std::string> TOperacoesManuais::EscolheNFSe() {
  return EscolheArquivo(kTituloNFSe, kExtensaoNFSe, kFiltroNFSe);
}

void TOperacoesManuais::CarregaArquivo(const std::string& caminho) {
  TNotasFiscais& notas = FNFSe.NotasFiscais();
  // Clearing first makes the loaded file the collection's only content, so Items(0) in the callers
  // is that file's first note.
  notas.Clear();
  if (!notas.LoadFromFile(caminho))
    throw Exception("Nenhuma nota encontrada no arquivo: " + caminho);
}

void TOperacoesManuais::MostraResposta(const std::string& resposta, const std::string& completa) {
  DefineTexto(FPaginas.MemoResp, resposta);
  DefineTexto(FPaginas.memoRespWS, completa);
  // exibeXml reads back what was just put in MemoResp, so it must run after the first DefineTexto.
  exibeXml(FPaginas.MemoResp, FPaginas.WBResposta);
}

void TOperacoesManuais::MostraArquivo(const std::string& caminho) {
  CarregaLinhas(FPaginas.MemoResp, caminho);
  exibeXml(FPaginas.MemoResp, FPaginas.WBResposta);
}

void TOperacoesManuais::AcrescentaDados(const std::string& linha) {
  // Appends rather than replaces, so "Dados" keeps the lines of earlier operations.
  FPaginas.MemoDados->appendPlainText(QString::fromStdString(linha));
}

void TOperacoesManuais::EnviaConferindo(const EnvioEmDuvida& envio,
                                        const std::function<void()>& chamada) {
  try {
    chamada();
  } catch (const EVornDFeEnvioIncerto& e) {
    // A failure the component already marks as uncertain is raised again with the same type, its
    // text extended by FalhaDoEnvio with true.
    throw EVornDFeEnvioIncerto(FalhaDoEnvio(e.what(), FNFSe.NotasFiscais(), envio, true));
  } catch (const Exception& e) {
    // A lot received, or a note authorised, before the failure.
    const std::string texto = FalhaDoEnvio(e.what(), FNFSe.NotasFiscais(), envio, false);
    // When FalhaDoEnvio added nothing, the original exception goes on unchanged through the bare
    // throw, keeping its own type. Otherwise the longer text is raised as EVornDFeException.
    if (texto == e.what()) throw;
    throw EVornDFeException(texto);
  }
}

void TOperacoesManuais::exibeXml(QPlainTextEdit* memo, QPlainTextEdit* visor) {
  // The text passes through a file in the program folder so the viewer shows what loading that
  // file gives. Each call overwrites temp.xml.
  const std::string arquivo = PathJoin(FPastaPrograma, "temp.xml");
  TStringList linhas;
  linhas.SetText(Linhas(memo));
  linhas.SaveToFile(arquivo);
  CarregaLinhas(visor, arquivo);
}

void TOperacoesManuais::preencheRpsExemplo(const std::string& NumRps, const std::string& NumLote) {
  // The RPS text is parsed before anything else, so blanks around it are dropped and a text that
  // is not a number raises before any note is added.
  const int64_t numero = TextoParaNumero(NumRps);
  TNotasFiscais& notas = FNFSe.NotasFiscais();
  // The lot number and Transacao belong to the whole collection, so each call rewrites them and
  // the last call's lot wins.
  notas.NumeroLote = NumLote;
  notas.Transacao = true;
  TNFSe& n = notas.Add().NFSe();

  n.IdentificacaoRps.Numero = std::to_string(numero);
  n.IdentificacaoRps.Serie = "UNICA";
  n.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
  n.DataEmissao = Now();
  n.NaturezaOperacao = TnfseNaturezaOperacao::no1;
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retEstimativa;
  n.OptanteSimplesNacional = TnfseSimNao::snNao;
  n.IncentivadorCultural = TnfseSimNao::snNao;
  n.Producao = TnfseSimNao::snNao;
  n.Status = TnfseStatusRPS::srNormal;
  n.OutrasInformacoes = "Pagamento a Vista";

  TValores& v = n.Servico.Valores;
  v.ValorServicos = Currency::FromInt(100);
  v.ValorDeducoes = Currency();
  v.ValorPis = Currency();
  v.ValorCofins = Currency();
  v.ValorInss = Currency();
  v.ValorIr = Currency();
  v.ValorCsll = Currency();
  v.IssRetido = TnfseSituacaoTributaria::stNormal;
  v.ValorIssRetido = Currency();
  v.OutrasRetencoes = Currency();
  v.DescontoIncondicionado = Currency();
  v.DescontoCondicionado = Currency();
  v.Aliquota = Currency::FromInt(4);
  // With the values above, the base is 100 - 0 - 0 = 100, and the ISS is 100 × 4 / 100 = 4.00,
  // rounded to two places by RoundTo5.
  v.BaseCalculo = v.ValorServicos - v.ValorDeducoes - v.DescontoIncondicionado;
  v.ValorIss =
      Currency::FromDouble(RoundTo5(v.BaseCalculo.ToDouble() * v.Aliquota.ToDouble() / 100, -2));
  v.ValorLiquidoNfse = ValorLiquido(v);

  TDadosServico& s = n.Servico;
  s.ResponsavelRetencao = TnfseResponsavelRetencao::ptTomador;
  s.ItemListaServico = "09.01";
  s.CodigoCnae = "8711505";
  s.Discriminacao = "discriminacao I;discriminacao II";
  s.CodigoMunicipio = FCampos.edtCodCidade;
  s.CodigoPais = kCodigoPaisBrasil;
  // A city code that is not a number, or that does not fit int32_t, gives an incidence of 0, while
  // the text fields still take the raw text.
  const int64_t municipio = StrToIntDef(FCampos.edtCodCidade, 0);
  s.MunicipioIncidencia = CabeEmInt32(municipio) ? static_cast<int32_t>(municipio) : 0;
  TItemServicoCollectionItem& item = s.ItemServico.Add();
  item.Descricao = "SERVICO 1";
  item.Quantidade = Currency::FromInt(1);
  item.ValorUnitario = Currency::FromInt(15);

  // The issuer's identity and web credentials come from the settings fields as they stand at each
  // call.
  n.Prestador.Cnpj = FCampos.edtEmitCNPJ;
  n.Prestador.InscricaoMunicipal = FCampos.edtEmitIM;
  n.Prestador.Senha = FCampos.edtSenhaWeb;
  n.Prestador.FraseSecreta = FCampos.edtFraseSecWeb;
  n.Prestador.cUF = 33;
  n.PrestadorServico.Endereco.CodigoMunicipio = FCampos.edtCodCidade;
  n.PrestadorServico.RazaoSocial = FCampos.edtEmitRazao;

  TDadosTomador& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "99999999000191";
  t.IdentificacaoTomador.InscricaoMunicipal = "17331600";
  t.IdentificacaoTomador.InscricaoEstadual = "1234567890";
  t.RazaoSocial = "INSCRICAO DE TESTE";
  t.Endereco.Endereco = "RUA PRINCIPAL";
  t.Endereco.Numero = "100";
  t.Endereco.Complemento = "APTO 11";
  t.Endereco.Bairro = "CENTRO";
  t.Endereco.CodigoMunicipio = FCampos.edtCodCidade;
  t.Endereco.UF = FCampos.edtEmitUF;
  t.Endereco.CEP = FCampos.edtEmitCEP;
  t.Endereco.CodigoPais = kCodigoPaisBrasil;
  t.Endereco.xPais = "BRASIL";
  t.Contato.Telefone = "1122223333";
  t.Contato.Email = "tomador@exemplo.com.br";
}

// --- sends -----------------------------------------------------------------------

void TOperacoesManuais::btnGerarEnviarLoteClick() {
  const char titulo[] = "Gerar e Enviar Lote";
  const auto qtde = Pergunta(titulo, "Quantidade de RPS");
  if (!qtde) return;
  const auto rps = Pergunta(titulo, "Numero do RPS");
  if (!rps) return;
  const auto lote = Pergunta(titulo, "Numero do Lote");
  if (!lote) return;
  // An answer that is not a number counts as 1, so a blank lot answer gives lot "1".
  const int64_t quantidade = StrToIntDef(Trim(*qtde), 1);
  const int64_t primeiro = StrToIntDef(Trim(*rps), 1);
  const std::string numero_lote = std::to_string(StrToIntDef(Trim(*lote), 1));
  // A huge count would fill memory with notes the send refuses anyway.
  if (quantidade > kMaximoRpsLote)
    throw Exception("ERRO: Conjunto de RPS transmitidos (máximo de " +
                    std::to_string(kMaximoRpsLote) +
                    " RPS) excedido. Quantidade atual: " + std::to_string(quantidade));
  // Bounds the first number so that adding up to kMaximoRpsLote - 1 to it in the loop cannot
  // overflow int64_t.
  if (primeiro > std::numeric_limits<int64_t>::max() - kMaximoRpsLote)
    throw EConvertError("'" + *rps + "' não é um valor inteiro válido");

  TNotasFiscais& notas = FNFSe.NotasFiscais();
  notas.Clear();
  for (int64_t i = 0; i < quantidade; ++i)
    preencheRpsExemplo(std::to_string(primeiro + i), numero_lote);
  // A lot of 3 notes starting at RPS 10 is named "10 a 12" in the notice; a single note gives just
  // "10".
  std::string rps_lote = RpsDaNota(notas, 0);
  if (notas.Count() > 1) rps_lote += " a " + RpsDaNota(notas, notas.Count() - 1);
  EnviaConferindo(Enviado(EnvioEmDuvida::Tipo::kLote, numero_lote, rps_lote),
                  [&] { FNFSe.Enviar(numero_lote, true); });
  // Lists the collection's notes after the send and before the final Clear empties the collection.
  for (int i = 0; i < notas.Count(); ++i) {
    const NotaFiscal& nota = notas.Items(i);
    AcrescentaDados("Nome XML: " + nota.NomeArq());
    AcrescentaDados("Nota Numero: " + nota.NFSe().Numero);
    AcrescentaDados("Código de Verificação: " + nota.NFSe().CodigoVerificacao);
  }
  notas.Clear();
}

void TOperacoesManuais::btnGerarEnviarNFSeClick() {
  const auto rps = Pergunta("Gerar e Enviar NFSe", "Numero do RPS");
  if (!rps) return;
  // Parsed before the collection changes, so a number outside int32_t raises while the collection
  // still holds its previous notes.
  const int32_t numero = TextoParaInteiro32(*rps);
  TNotasFiscais& notas = FNFSe.NotasFiscais();
  notas.Clear();
  preencheRpsExemplo(*rps, "1");
  // Nobody gave the lot: the notice names the RPS alone.
  EnviaConferindo(Enviado(EnvioEmDuvida::Tipo::kGeracao, "", RpsDaNota(notas, 0)),
                  [&] { FNFSe.Gerar(numero, 1, true); });
  // The generated file's name is copied before CarregaArquivo clears the collection; the file is
  // then reloaded as the collection's only note.
  const std::string arquivo = notas.Items(0).NomeArq();
  CarregaArquivo(arquivo);
  notas.Imprimir();
  AcrescentaDados("Arquivo Carregado de: " + arquivo);
  MostraArquivo(arquivo);
}

std::optional<std::string> TOperacoesManuais::LoteDeUmaNota(const std::string& titulo) {
  const auto rps = Pergunta(titulo, "Numero do RPS");
  if (!rps) return std::nullopt;
  const auto lote = Pergunta(titulo, "Numero do Lote");
  if (!lote) return std::nullopt;
  // Both questions come before the Clear, so a cancel leaves the collection untouched.
  FNFSe.NotasFiscais().Clear();
  preencheRpsExemplo(*rps, *lote);
  return lote;
}

void TOperacoesManuais::btnGerarLoteRPSClick() {
  const auto lote = LoteDeUmaNota("Gerar e Enviar Lote");
  if (!lote) return;
  TNotasFiscais& notas = FNFSe.NotasFiscais();
  FNFSe.GerarLote(*lote, kMaximoRpsLote, false);
  // Items(0) is the one note that LoteDeUmaNota added.
  FDialogos.Mensagem("Arquivo gerado em: " + notas.Items(0).NomeArq());
  notas.Clear();
}

void TOperacoesManuais::btnGerarEnviarSincronoClick() {
  const auto lote = LoteDeUmaNota("Gerar e Enviar Lote - Sincrono");
  if (!lote) return;
  // The notice names the lot that was typed and the RPS of the single sample note.
  EnviaConferindo(Enviado(EnvioEmDuvida::Tipo::kLote, *lote, RpsDaNota(FNFSe.NotasFiscais(), 0)),
                  [&] { FNFSe.EnviarSincrono(*lote, true); });
  FNFSe.NotasFiscais().Clear();
}

// --- queries ---------------------------------------------------------------------

void TOperacoesManuais::btnConsultarLoteClick() {
  // The RPS file is optional: the lot query goes on without one.
  if (const auto arquivo = EscolheArquivo("Selecione o RPS", "*-rps.xml",
                                          "Arquivos RPS (*-rps.xml)|*-rps.xml|Arquivos XML "
                                          "(*.xml)|*.xml|Todos os Arquivos (*.*)|*.*"))
    CarregaArquivo(*arquivo);
  // The lot questions come after the optional file, so cancelling them still leaves any chosen
  // file loaded in the collection.
  const char titulo[] = "Consultar Lote";
  const auto lote = Pergunta(titulo, "Número do Lote");
  if (!lote) return;
  const auto protocolo = Pergunta(titulo, "Número do Protocolo");
  if (!protocolo) return;
  FNFSe.ConsultarLoteRps(*lote, *protocolo);
  const auto& ws = FNFSe.WebServices().ConsLote();
  MostraResposta(ws.RetWS(), ws.RetornoWS());
}

void TOperacoesManuais::btnConsultarSitLoteClick() {
  const auto protocolo = Pergunta("Consultar Situação do Lote", "Número do Protocolo");
  if (!protocolo) return;
  FNFSe.ConsultarSituacao(*protocolo, "");
  const auto& ws = FNFSe.WebServices().ConsSitLoteRPS();
  MostraResposta(ws.RetWS(), ws.RetornoWS());
}

void TOperacoesManuais::btnConsultarNFSeRPSClick() {
  const auto arquivo = EscolheArquivo(
      "Selecione o Rps", "*-Rps.xml",
      "Arquivos Rps (*-Rps.xml)|*-Rps.xml|Arquivos XML (*.xml)|*.xml|Todos os Arquivos (*.*)|*.*");
  if (!arquivo) return;
  CarregaArquivo(*arquivo);
  // The chosen file's first note identifies the RPS, and its type enum is turned into the text the
  // query takes.
  const TIdentificacaoRps& id = FNFSe.NotasFiscais().Items(0).NFSe().IdentificacaoRps;
  FNFSe.ConsultarNFSeporRps(id.Numero, id.Serie, TipoRPSParaTexto(id.Tipo), "");
  const auto& ws = FNFSe.WebServices().ConsNFSeRps();
  MostraResposta(ws.RetWS(), ws.RetornoWS());
}

void TOperacoesManuais::btnConsultarNFSePeriodoClick() {
  const char titulo[] = "Consultar NFSe por Período";
  const auto inicial = Pergunta(titulo, "Data Inicial (DD/MM/AAAA):");
  if (!inicial) return;
  const auto final_ = Pergunta(titulo, "Data Final (DD/MM/AAAA):");
  if (!final_) return;
  // Both dates are parsed before the call, so a badly typed date raises before anything is sent.
  FNFSe.ConsultarNFSe(TextoParaData(*inicial), TextoParaData(*final_), "", 1, "", "", "", "", "",
                      "");
  const auto& ws = FNFSe.WebServices().ConsNFSe();
  MostraResposta(ws.RetWS(), ws.RetornoWS());
}

// --- cancellation and substitution ----------------------------------------------

void TOperacoesManuais::btnCancNFSeClick() {
  const auto arquivo = EscolheNFSe();
  if (!arquivo) return;
  // The file is loaded before the code question, so cancelling that question leaves the file's
  // note in the collection.
  CarregaArquivo(*arquivo);
  const auto codigo = Pergunta("Cancelar NFSe", "Código de Cancelamento");
  if (!codigo) return;
  // The notice names only the number of the note being cancelled.
  EnviaConferindo(Enviado(EnvioEmDuvida::Tipo::kCancelamento, "", "",
                          FNFSe.NotasFiscais().Items(0).NFSe().Numero),
                  [&] { FNFSe.CancelarNFSe(*codigo, "", "", ""); });
  const TNFSeCancelarNFSe& canc = FNFSe.WebServices().CancNFSe();
  AcrescentaDados("Arquivo Carregado de: " + *arquivo);
  AcrescentaDados("Retorno do Cancelamento:");
  AcrescentaDados("Cód. Cancelamento: " + canc.CodigoCancelamento);
  // A DataHora still equal to a default TDateTime is not printed.
  if (canc.DataHora != TDateTime())
    AcrescentaDados("Data / Hora      : " + DateTimeToStr(canc.DataHora));
  MostraArquivo(*arquivo);
}

void TOperacoesManuais::btnSubsNFSeClick() {
  // Every answer is asked before the sample note is made, so a cancel leaves
  // the collection as it was.
  const auto rps = Pergunta("Substituir NFS-e", "Numero do novo RPS");
  if (!rps) return;
  const auto codigo = Pergunta("Substituir NFSe", "Código de Cancelamento");
  if (!codigo) return;
  const auto numero = Pergunta("Substituir NFS-e", "Numero da NFS-e");
  if (!numero) return;
  // The lot is fixed at "1", and the notice names it together with the new RPS and the number of
  // the note being replaced.
  FNFSe.NotasFiscais().Clear();
  preencheRpsExemplo(*rps, "1");
  EnviaConferindo(
      Enviado(EnvioEmDuvida::Tipo::kSubstituicao, "1", RpsDaNota(FNFSe.NotasFiscais(), 0), *numero),
      [&] { FNFSe.SubstituirNFSe(*codigo, *numero, ""); });
  AcrescentaDados("Retorno da Substituição:");
  AcrescentaDados("Cód. Cancelamento: " + FNFSe.WebServices().SubNFSe().CodigoCancelamento);
}

// --- printing, mail and links ---------------------------------------------------

void TOperacoesManuais::btnImprimirClick() {
  const auto arquivo = EscolheNFSe();
  if (!arquivo) return;
  CarregaArquivo(*arquivo);
  TNotasFiscais& notas = FNFSe.NotasFiscais();
  notas.Imprimir();
  notas.ImprimirPDF();
  // The listed details come from the file's first note.
  const TNFSe& n = notas.Items(0).NFSe();
  AcrescentaDados(*arquivo);
  AcrescentaDados("Nota Numero: " + n.Numero);
  AcrescentaDados("Código de Verificação: " + n.CodigoVerificacao);
  AcrescentaDados("Data de Emissão: " + DateToStr(n.DataEmissao));
}

void TOperacoesManuais::btnEnviaremailClick() {
  const auto arquivo = EscolheNFSe();
  if (!arquivo) return;
  CarregaArquivo(*arquivo);
  const auto para = Pergunta("Enviar e-mail", "Destinatário");
  if (!para) return;
  TStringList mensagem;
  // The message lines are copied into a TStringList because EnviarEmail takes one by pointer; the
  // list lives only for this call.
  for (const std::string& linha : FCampos.mmEmailMsg) mensagem.Add(linha);
  FNFSe.NotasFiscais().Items(0).EnviarEmail(*para, FCampos.edtEmailAssunto, &mensagem, true);
  MostraArquivo(*arquivo);
}

void TOperacoesManuais::btnLinkNFSeClick() {
  const char titulo[] = "Gerar o Link da NFSe";
  const auto numero = Pergunta(titulo, "Numero da NFSe");
  if (!numero) return;
  const auto codigo = Pergunta(titulo, "Codigo de Verificacao");
  if (!codigo) return;
  // The note number is passed as a number, so blanks around it are dropped.
  const std::string link = FNFSe.LinkNFSe(TextoParaNumero(*numero), *codigo);
  // Appended rather than set, so the generated links pile up in "Respostas".
  FPaginas.MemoResp->appendPlainText(QString::fromStdString("Link Gerado: " + link));
}

}  // namespace vorn
