/*
 * Merges a municipality's answer into an operation's notes and files. A returned invoice is
 * matched to a note by RPS number, and by series and type unless the provider matches by number
 * alone. The matched note then takes the invoice's fields, and its XML becomes a file under a name
 * no other invoice's file already holds. DadosDaPrimeiraNFSe writes the operation's receipt date
 * and protocol from the first invoice. ResumoSemMensagens and SucessoDaLista read the date as it
 * left it, so it runs before them. Every helper here works through the operation's shared fields:
 * Protocolo, DataRecebimento, LoteNaoProc, Layout and Provedor.
 */
#include "nfse/services/mescla_nfse.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/vorn_dfe_util.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_exception.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "nfse/services/vorn_nfse_web_service.h"
#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/number_format.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/text.h"
#include "platform/xml/xml_bem_formado.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using L = TLayOutNFSe;

// Providers whose invoices are matched to notes by the RPS number alone.
constexpr ConjuntoProvedores kCasamentoSoPorNumero{P::proEquiplano, P::proEL, P::proNFSeBrasil};
// Providers whose receipt protocol is the first invoice's.
constexpr ConjuntoProvedores kProtocoloDaNota{P::proGovDigital, P::proInfisc, P::proNFSeBrasil,
                                              P::proVersaTecnologia, P::proInfiscv11};
// The same, but only when the answer gave none.
constexpr ConjuntoProvedores kProtocoloDaNotaSeVazio{P::ProTecnos, P::proTiplanv2};

// RPS numbers compare as numbers ("0010" is "10"); text that is not a
// number reads as 0.
int64_t NumeroRps(const std::string& numero) { return StrToIntDef(numero, 0); }

// Municipalities write a series in either case, some with blanks around it.
bool MesmaSerie(const std::string& a, const std::string& b) {
  // " unica" and "UNICA " match; "A1" and "A 1" do not, since only the ends are trimmed.
  return UpperCase(Trim(a)) == UpperCase(Trim(b));
}

// A note matches when both RPS numbers read as the same number. For providers outside
// kCasamentoSoPorNumero, the series must also agree (or the answer gives none), and either the RPS
// type or the InfID must be equal.
bool CasaComNFSe(const TNFSe& nota, const TNFSe& nfse, const CasamentoNFSe& casamento) {
  const TIdentificacaoRps& rps = nota.IdentificacaoRps;
  // In Goiânia's homologation the note's own number and series are replaced by the answer's fixed
  // ones, so every note matches and NotaDoRps takes the first.
  const std::string numero = casamento.goiania_homologacao ? "14" : rps.Numero;
  const std::string serie = casamento.goiania_homologacao ? "UNICA" : rps.Serie;
  // Note "0010" and answer "10" both read 10 and pass; two numbers that neither read as a number
  // both read 0 and pass too.
  if (NumeroRps(numero) != NumeroRps(nfse.IdentificacaoRps.Numero)) return false;
  if (kCasamentoSoPorNumero.Contem(casamento.provedor)) return true;
  // An answer that gives no series names the RPS by its number alone.
  return (Trim(nfse.IdentificacaoRps.Serie).empty() ||
          MesmaSerie(serie, nfse.IdentificacaoRps.Serie)) &&
         (rps.Tipo == nfse.IdentificacaoRps.Tipo || nota.InfID.ID == nfse.InfID.ID);
}

// The invoice's fields a note takes, in the order they are copied.
void CopiarCamposDaNFSe(const TNFSe& de, TNFSe& para) {
#define VORN_CAMPO(c) para.c = de.c
  VORN_CAMPO(Link);
  VORN_CAMPO(CodigoVerificacao);
  VORN_CAMPO(Numero);
  VORN_CAMPO(Competencia);
  VORN_CAMPO(NfseSubstituida);
  VORN_CAMPO(OutrasInformacoes);
  VORN_CAMPO(DataEmissao);
  VORN_CAMPO(ValoresNfse.BaseCalculo);
  VORN_CAMPO(ValoresNfse.Aliquota);
  VORN_CAMPO(ValoresNfse.ValorIss);
  VORN_CAMPO(ValoresNfse.ValorLiquidoNfse);
  VORN_CAMPO(Servico.xItemListaServico);
  VORN_CAMPO(PrestadorServico.RazaoSocial);
  VORN_CAMPO(PrestadorServico.NomeFantasia);
  VORN_CAMPO(PrestadorServico.IdentificacaoPrestador.Cnpj);
  VORN_CAMPO(PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal);
  // The note takes the answer's RPS identification, so later matching compares against what the
  // municipality wrote.
  VORN_CAMPO(IdentificacaoRps.Tipo);
  VORN_CAMPO(IdentificacaoRps.Serie);
  VORN_CAMPO(IdentificacaoRps.Numero);
  VORN_CAMPO(PrestadorServico.Endereco.Endereco);
  VORN_CAMPO(PrestadorServico.Endereco.Numero);
  VORN_CAMPO(PrestadorServico.Endereco.Complemento);
  VORN_CAMPO(PrestadorServico.Endereco.Bairro);
  VORN_CAMPO(PrestadorServico.Endereco.CodigoMunicipio);
  VORN_CAMPO(PrestadorServico.Endereco.UF);
  VORN_CAMPO(PrestadorServico.Endereco.CEP);
  VORN_CAMPO(PrestadorServico.Endereco.xMunicipio);
  VORN_CAMPO(PrestadorServico.Contato.Telefone);
  VORN_CAMPO(PrestadorServico.Contato.Email);
  VORN_CAMPO(Tomador.IdentificacaoTomador.CpfCnpj);
  VORN_CAMPO(Tomador.IdentificacaoTomador.InscricaoMunicipal);
  VORN_CAMPO(Tomador.RazaoSocial);
  VORN_CAMPO(Tomador.Endereco.Endereco);
  VORN_CAMPO(Tomador.Endereco.Numero);
  VORN_CAMPO(Tomador.Endereco.Complemento);
  VORN_CAMPO(Tomador.Endereco.Bairro);
  VORN_CAMPO(Tomador.Endereco.xMunicipio);
  VORN_CAMPO(Tomador.Endereco.CodigoMunicipio);
  VORN_CAMPO(Tomador.Endereco.UF);
  VORN_CAMPO(Tomador.Endereco.CEP);
  VORN_CAMPO(Tomador.Contato.Telefone);
  VORN_CAMPO(Tomador.Contato.Email);
  VORN_CAMPO(Servico.ItemListaServico);
  VORN_CAMPO(Servico.CodigoCnae);
  VORN_CAMPO(Servico.CodigoTributacaoMunicipio);
  VORN_CAMPO(Servico.Discriminacao);
  VORN_CAMPO(Servico.CodigoMunicipio);
  VORN_CAMPO(Servico.ExigibilidadeISS);
  VORN_CAMPO(Servico.Valores.ValorServicos);
  VORN_CAMPO(Servico.Valores.ValorDeducoes);
  VORN_CAMPO(Servico.Valores.ValorPis);
  VORN_CAMPO(Servico.Valores.ValorCofins);
  VORN_CAMPO(Servico.Valores.ValorInss);
  VORN_CAMPO(Servico.Valores.ValorIr);
  VORN_CAMPO(Servico.Valores.ValorCsll);
  VORN_CAMPO(Servico.Valores.IssRetido);
  VORN_CAMPO(Servico.Valores.ValorIss);
  VORN_CAMPO(Servico.Valores.OutrasRetencoes);
  VORN_CAMPO(Servico.Valores.BaseCalculo);
  VORN_CAMPO(Servico.Valores.Aliquota);
  VORN_CAMPO(Servico.Valores.ValorLiquidoNfse);
  VORN_CAMPO(Servico.Valores.ValorIssRetido);
  VORN_CAMPO(Servico.Valores.DescontoCondicionado);
  VORN_CAMPO(Servico.Valores.DescontoIncondicionado);
  VORN_CAMPO(NfseCancelamento.DataHora);
  VORN_CAMPO(NfseCancelamento.Pedido.CodigoCancelamento);
  VORN_CAMPO(Cancelada);
  VORN_CAMPO(Status);
  VORN_CAMPO(NfseSubstituidora);
#undef VORN_CAMPO
}

// Labelled lines, each ending in CR LF.
std::string Linhas(std::initializer_list<std::pair<const char*, std::string>> linhas) {
  std::string texto;
  // {"Protocolo..... : ", "123"} gives "Protocolo..... : 123\r\n"; an empty value still gives its
  // labelled line.
  for (const auto& [rotulo, valor] : linhas) texto += rotulo + valor + "\r\n";
  return texto;
}

// Whether the file at `caminho` holds an invoice other than `nfse`, whose
// file text is `xml`: the same invoice, queried again, keeps its file (the
// same number and verification code, or, when the answer gives no code, the
// same text). Only the start of the file that can tell is read, whatever
// its size: a file of another's planted there costs no more than the
// invoice's own.
bool OutraNFSeNoArquivo(const std::string& caminho, const TNFSe& nfse, const std::string& xml) {
  // No file there means the name is free.
  if (!FileExists(caminho)) return false;
  constexpr size_t kInicio = 64 * 1024;
  const std::string gravado = GarantirXmlUTF8(xml);
  std::string existente;
  try {
    // Reading one byte more than the text to write means a file that starts with that text but
    // goes on is not taken as equal.
    existente =
        ReadRegularFileStart(caminho, std::max(gravado.size() + 1, kInicio), Links::kNotFollowed);
  } catch (const std::exception&) {
    return false;  // the save says why it cannot write there
  }
  // The same bytes are the same invoice, so its name is reused.
  if (existente == gravado) return false;
  const std::string codigo = Trim(nfse.CodigoVerificacao);
  const std::string numero = Trim(nfse.Numero);
  const std::string rps = Trim(nfse.IdentificacaoRps.Numero);
  // Differing text still counts as the same invoice only if it contains the code, the number and,
  // when there is one, the RPS as element content. With code "AB12", number "70001" and RPS "777",
  // all three of "AB12", "70001" and ">777<" must appear. With no code, any differing text counts
  // as another invoice.
  return codigo.empty() || existente.find(codigo) == std::string::npos ||
         existente.find(numero) == std::string::npos ||
         (!rps.empty() && existente.find(">" + rps + "<") == std::string::npos);
}

// Exact codes: " L000" with a blank is not taken as a notice.
bool EhAviso(const TMsgRetornoItem& m) { return m.Codigo == "L000" || m.Codigo == "A0000"; }

}  // namespace

std::string TextoDaPrefeitura(const std::string& texto) {
  constexpr size_t kMaximo = 64 * 1024;
  if (texto.size() <= kMaximo) return texto;
  // If byte 65536 continues a character whose first byte is 65535, fim steps back to 65535 and
  // that character is dropped whole, so the cut text stays valid UTF-8.
  size_t fim = kMaximo;
  // Never inside a character.
  while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) --fim;
  return texto.substr(0, fim) +
         " [texto cortado: o texto inteiro está na resposta da prefeitura salva]";
}

// After trimming, only all-digit text loses leading zeros: " 00123" equals "123" and "000" equals
// "0", but "A0123" and "A123" differ.
bool MesmoNumero(const std::string& a, const std::string& b) {
  auto sem_zeros = [](std::string t) {
    t = Trim(t);
    const bool digitos = !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    if (!digitos) return t;
    const size_t i = t.find_first_not_of('0');
    return i == std::string::npos ? std::string("0") : t.substr(i);
  };
  return sem_zeros(a) == sem_zeros(b);
}

bool NumeroDeNotaValido(TnfseProvedor provedor, const std::string& numero) {
  const TLayOutXML leiaute = LayoutPorProvedor(provedor);
  // Lengths count bytes. "NF-15" or a 16-digit number fails here but passes the other layouts'
  // 30-character rule.
  if (leiaute == TLayOutXML::loABRASFv1 || leiaute == TLayOutXML::loABRASFv2)
    return !numero.empty() && numero.size() <= 15 &&
           numero.find_first_not_of("0123456789") == std::string::npos;
  if (numero.empty() || numero.size() > 30) return false;
  // Only ASCII letters pass, since bytes are tested by range.
  for (char c : numero)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'))
      return false;
  return true;
}

std::string OutroPrestador(const TEmitenteConfNFSe& emitente, const TNFSe& nfse) {
  const TIdentificacaoPrestador& p = nfse.PrestadorServico.IdentificacaoPrestador;
  const std::string doc = SomenteDigitos(p.Cnpj);
  const std::string nosso_doc = SomenteDigitos(emitente.CNPJ);
  // Documents compare as digits, so "99.888.777/0001-66" equals "99888777000166". A blank on
  // either side is no mismatch and falls through to the registration.
  if (!doc.empty() && !nosso_doc.empty() && doc != nosso_doc) return "CNPJ/CPF " + Trim(p.Cnpj);
  // Registrations are written with and without dots and leading zeros.
  const std::string im = SomenteDigitos(p.InscricaoMunicipal);
  const std::string nossa_im = SomenteDigitos(emitente.InscMun);
  // After the digits are kept, "0777" and "777" are the same registration.
  if (!im.empty() && !nossa_im.empty() && !MesmoNumero(im, nossa_im))
    return "inscrição municipal " + Trim(p.InscricaoMunicipal);
  return "";
}

bool NomeiaNFSe(const TNFSe& nfse) {
  return !nfse.Numero.empty() || !nfse.IdentificacaoRps.Numero.empty();
}

// Scans in collection order, so with several matching notes the earliest wins.
NotaFiscal* NotaDoRps(TNotasFiscais& notas, const TNFSe& nfse, const CasamentoNFSe& casamento) {
  for (int i = 0; i < notas.Count(); ++i)
    if (CasaComNFSe(notas.Items(i).NFSe(), nfse, casamento)) return &notas.Items(i);
  return nullptr;
}

NotaFiscal* NotaDaNFSe(TNotasFiscais& notas, const TNFSe& nfse, const CasamentoNFSe& casamento) {
  if (!NomeiaNFSe(nfse)) return nullptr;
  if (NotaFiscal* nota = NotaDoRps(notas, nfse, casamento)) return nota;
  // A new note starts empty and takes the invoice's fields only when MesclarNota runs on it.
  return &notas.Add();
}

NotaFiscal* NotaDaChave(TNotasFiscais& notas, const TChaveNFeRPS& chave) {
  // A key without an RPS number names no note, whatever its series.
  if (Trim(chave.NumeroRPS).empty()) return nullptr;
  for (int i = 0; i < notas.Count(); ++i) {
    const TIdentificacaoRps& rps = notas.Items(i).NFSe().IdentificacaoRps;
    if (NumeroRps(rps.Numero) == NumeroRps(Trim(chave.NumeroRPS)) &&
        (Trim(chave.SerieRPS).empty() || MesmaSerie(chave.SerieRPS, rps.Serie)))
      return &notas.Items(i);
  }
  return nullptr;
}

// ("", "12", "") gives "uma nota sem número do RPS 12". Values are trimmed only to test for blanks
// and appear untrimmed.
std::string DescricaoDaNFSe(const std::string& numero, const std::string& rps,
                            const std::string& serie) {
  std::string d = Trim(numero).empty() ? "uma nota sem número" : "a nota " + numero;
  d += Trim(rps).empty() ? " sem RPS" : " do RPS " + rps;
  if (!Trim(serie).empty()) d += " da série " + serie;
  return d;
}

std::string RpsDasNotas(const TNotasFiscais& notas) {
  std::string rps;
  for (int i = 0; i < notas.Count(); ++i)
    rps += (i == 0 ? "" : ", ") + notas.Items(i).NFSe().IdentificacaoRps.Numero;
  // An empty collection gives "RPS " alone; notes without an RPS give empty entries, as in "RPS 1,
  // , 3".
  return "RPS " + rps;
}

void AlertasNasNotas(const std::vector<NotaFiscal*>& notas, const TMsgRetornoColecao& mensagens,
                     bool so_alertas) {
  for (int i = 0; i < mensagens.Count(); ++i) {
    const TMsgRetornoItem& m = mensagens[i];
    // With so_alertas a message counts only if the reader marked it as an alert; otherwise every
    // message but the two notice codes counts.
    if (so_alertas ? !m.Alerta : EhAviso(m)) continue;
    // SP's keys come as messages with neither code nor text.
    if (Trim(m.Codigo).empty() && Trim(m.Mensagem).empty()) continue;
    const std::string texto = TextoDaPrefeitura(m.Mensagem);
    // The alert reads "código - texto", with the correction in parentheses; each part is cut by
    // TextoDaPrefeitura first.
    std::string alerta = Trim(m.Codigo).empty() ? texto : m.Codigo + " - " + texto;
    if (!Trim(m.Correcao).empty()) alerta += " (" + TextoDaPrefeitura(m.Correcao) + ")";
    // The key's RPS wins over the message's own identification. A message naming no RPS goes to
    // every note, and one naming "0005" goes to the note of RPS "5".
    std::string rps = m.ChaveNFeRPS.NumeroRPS;
    if (rps.empty()) rps = m.IdentificacaoRps.Numero;
    for (NotaFiscal* nota : notas)
      if (rps.empty() || NumeroRps(rps) == NumeroRps(nota->NFSe().IdentificacaoRps.Numero))
        nota->AdicionarAlertaRetorno(Trim(alerta));
  }
}

NotaFiscal& PrimeiraNota(TNotasFiscais& notas) {
  if (notas.Count() == 0) notas.Add();
  return notas.Items(0);
}

void MesclarEgoverneISS(TNFSe& nota, const TNFSe& nfse) {
  nota.Autenticador = nfse.Autenticador;
  nota.Link = nfse.Link;
  nota.Numero = nfse.Numero;
}

// The invoice itself is changed: a non-blank xml_enviado replaces its XML before the note copies
// it.
void MesclarIPM(TNFSe& nota, TNFSe& nfse, const std::string& xml_enviado) {
  MesclarEgoverneISS(nota, nfse);
  nota.dhRecebimento = nfse.dhRecebimento;
  nota.CodigoVerificacao = nfse.CodigoVerificacao;
  nota.Protocolo = nfse.Protocolo;
  nota.Competencia = nfse.Competencia;
  nota.Cancelada = nfse.Cancelada;
  nota.Status = nfse.Status;
  if (!Trim(xml_enviado).empty()) nfse.XML = xml_enviado;
  nota.XML = nfse.XML;
}

void MesclarNota(TNFSeWebService& op, NotaFiscal& nota_fiscal, const TNFSe& nfse) {
  TNFSe& nota = nota_fiscal.NFSe();
  // Any note merged here is confirmed, unlike the two provider-specific merges above.
  nota_fiscal.SetConfirmada(true);
  nota.XML = nfse.XML;
  nota.InfID.ID = nfse.InfID.ID;

  if (op.Layout == L::LayNfseGerar || op.Layout == L::LayNfseRecepcaoLoteSincrono) {
    op.Protocolo = nfse.Protocolo;
    // Tecnos answering lot "0" leaves the note's lot, receipt time and protocol unchanged, though
    // the operation still takes the protocol.
    if (op.Provedor != P::ProTecnos || nfse.NumeroLote != "0") {
      nota.NumeroLote = nfse.NumeroLote;
      nota.dhRecebimento = nfse.dhRecebimento;
      nota.Protocolo = nfse.Protocolo;
    }
  }
  if (op.Layout == L::LayNfseConsultaLote || op.Layout == L::LayNfseGerar ||
      (op.Layout == L::LayNfseConsultaNfseRps && op.Provedor == P::proISSNET)) {
    nota.Situacao = nfse.Situacao;
    // Any situation other than "2", including empty, clears the flag.
    op.LoteNaoProc = nfse.Situacao == "2";
  }
  CopiarCamposDaNFSe(nfse, nota);
}

void SalvarArquivoNFSe(TNFSeWebService& op, NotaFiscal& nota, const TNFSe& nfse,
                       const std::string& original) {
  TConfiguracoesNFSe& conf = op.ConfiguracoesNFSe();
  TArquivosConfNFSe& arquivos = conf.Arquivos();
  const std::string numero = Trim(nfse.Numero);
  // The municipality's document is kept only when it contains the invoice's trimmed number and
  // MotivoXmlMalFormado finds no fault in it; otherwise the provider's template is filled from the
  // invoice's XML.
  const bool do_municipio = !original.empty() && !numero.empty() &&
                            original.find(numero) != std::string::npos &&
                            MotivoXmlMalFormado(original).empty();
  const std::string montado = do_municipio ? std::string() : op.MontarRetornoNFSe(nfse.XML);
  const std::string& xml = do_municipio ? original : montado;
  // The folder is dated by the emission date or by today, as the settings choose.
  const TDateTime data = arquivos.EmissaoPathNFSe() ? nfse.DataEmissao : Now().DateOnly();
  const std::string cnpj = SomenteDigitos(nfse.PrestadorServico.IdentificacaoPrestador.Cnpj);
  // With short names, number "70001" and series "A" give "70001A-nfse.xml".
  const std::string id =
      arquivos.NomeLongoNFSe()
          ? ChaveLongaNFSe(conf.WebServices().UFCodigo(), cnpj, nfse.DataEmissao, nfse.Numero)
          : nfse.Numero + nfse.IdentificacaoRps.Serie;
  const std::string pasta = IncludeTrailingSlash(arquivos.GetPathNFSe(data, cnpj));
  // Another invoice's file under the same name (a number the municipality
  // uses again) may be what an earlier result names: it stays, and this
  // invoice takes the next free name.
  // The names tried are bounded: a folder others filled at every name says
  // so rather than being searched without end.
  constexpr int kNomes = 100;
  std::string nome = SanitizeFileName(id + "-nfse.xml");
  // Names tried are id-nfse.xml, then id-2-nfse.xml through id-100-nfse.xml. That is 100 names,
  // and the throw comes when the hundredth is also held by another invoice.
  for (int n = 2; OutraNFSeNoArquivo(SafePathInFolder(pasta, nome), nfse, xml); ++n) {
    if (n > kNomes)
      throw EVornNFSeException("A nota " + nfse.Numero + " não foi salva: a pasta " + pasta +
                               " já tem " + std::to_string(kNomes) +
                               " arquivos de outras notas com o nome dela");
    nome = SanitizeFileName(id + "-" + std::to_string(n) + "-nfse.xml");
  }

  // The note keeps the path and XML even when the settings do not save files.
  nota.SetNomeArq(SafePathInFolder(pasta, nome));
  nota.SetXMLNFSe(xml);
  if (arquivos.Salvar()) op.VornNFSe().Gravar(nome, xml, pasta, true);
}

void DadosDaPrimeiraNFSe(TNFSeWebService& op, const TListaNFSe& lista) {
  if (lista.CompNFSe.Count() == 0) {
    op.DataRecebimento = TDateTime();
    return;
  }
  const TNFSe& primeira = lista.CompNFSe[0].NFSe;
  // With no receipt time, the emission date stands in as the receipt date.
  op.DataRecebimento =
      primeira.dhRecebimento.IsZero() ? primeira.DataEmissao : primeira.dhRecebimento;
  // Tecnos answers "no date" as 1 January of year 1.
  if (op.Provedor == P::ProTecnos && !op.DataRecebimento.IsZero() &&
      op.DataRecebimento.DateOnly() == TDateTime::EncodeDate(1, 1, 1))
    op.DataRecebimento = TDateTime();
  // These providers' protocol is always replaced by the first invoice's, even when the answer gave
  // one.
  if (kProtocoloDaNota.Contem(op.Provedor)) op.Protocolo = primeira.Protocolo;
  if (kProtocoloDaNotaSeVazio.Contem(op.Provedor) && op.Protocolo.empty())
    op.Protocolo = primeira.Protocolo;
}

void MesclarChavesNotaBlu(TNFSeWebService& op, const TMsgRetornoNFSeCollection& mensagens) {
  for (int i = 0; i < mensagens.Count(); ++i) {
    const TChaveNFeRPS& chave = mensagens[i].ChaveNFeRPS;
    // Only a message that carries an invoice key speaks for the note: an
    // alert or error without one would blank an issued invoice's number.
    if (chave.Numero.empty()) continue;
    NotaFiscal& nota_fiscal = PrimeiraNota(*op.NotasFiscais);
    TNFSe& nota = nota_fiscal.NFSe();
    nota.Numero = chave.Numero;
    nota.CodigoVerificacao = chave.CodigoVerificacao;
    nota.SeriePrestacao = chave.SerieRPS;
    // The key's RPS number goes into the note's lot field and its series into SeriePrestacao, and
    // the verification code becomes the operation's protocol.
    nota.NumeroLote = chave.NumeroRPS;
    nota_fiscal.SetConfirmada(true);
    op.Protocolo = chave.CodigoVerificacao;
  }
}

std::string ResumoSemMensagens(const TNFSeWebService& op, const TListaNFSe& lista) {
  const std::string titulo = DescricaoLayOutNFSe(op.Layout);
  const std::string& provedor = op.ConfiguracoesNFSe().Geral().xProvedor();
  // A zero receipt date prints as a blank line value rather than a date.
  const std::string recebimento =
      op.DataRecebimento.IsZero() ? "" : DateTimeToStr(op.DataRecebimento);
  if (lista.CompNFSe.Count() == 0)
    return Linhas({{"Método........ : ", titulo},
                   {"Recebimento... : ", recebimento},
                   {"Protocolo..... : ", op.Protocolo},
                   {"Provedor...... : ", provedor}});
  const TNFSe& primeira = lista.CompNFSe[0].NFSe;
  if (op.Provedor == P::proEgoverneISS)
    return Linhas({{"Método........ : ", titulo},
                   {"Autenticador.. : ", primeira.Autenticador},
                   {"Link.......... : ", primeira.Link},
                   {"Numero........ : ", primeira.Numero},
                   {"Provedor...... : ", provedor}});
  return Linhas({{"Método........ : ", titulo},
                 {"Situação...... : ", primeira.Situacao},
                 {"Recebimento... : ", recebimento},
                 {"Protocolo..... : ", op.Protocolo},
                 {"Provedor...... : ", provedor}});
}

bool SucessoDaLista(const TNFSeWebService& op, const TListaNFSe& lista) {
  switch (op.Provedor) {
    case P::proNotaBlu:
    case P::proGiap:
      // Compared case-insensitively: "true" and "True" both succeed.
      return UpperCase(lista.Sucesso) == "TRUE";
    case P::proIssDSF: {
      // The last error decides.
      bool codigo203 = false;
      for (int i = 0; i < lista.MsgRetorno.Count(); ++i)
        if (!EhAviso(lista.MsgRetorno[i])) codigo203 = lista.MsgRetorno[i].Codigo == "203";
      return codigo203 || !op.DataRecebimento.IsZero();
    }
    case P::proEgoverneISS:
    case P::proiiBrasilv2:
      // Any message, even a notice, makes these providers' answer a failure.
      return lista.MsgRetorno.Count() == 0;
    default:
      // The receipt date is what DadosDaPrimeiraNFSe took from the first invoice.
      return !op.DataRecebimento.IsZero();
  }
}

}  // namespace vorn
