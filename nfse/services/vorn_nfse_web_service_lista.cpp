// The merge of an answer's invoices into the component's notes: finding the
// note of each invoice, copying the invoice into it, saving the invoice
// file, and the operation's messages and verdict.

#include <cstdint>
#include <string>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "nfse/services/vorn_nfse_web_service.h"
#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/number_format.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using L = TLayOutNFSe;

constexpr const char* kCRLF = "\r\n";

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

// Goiania's homologation answers every RPS as number 14 of series "UNICA".
struct RpsComparado {
  std::string numero;
  std::string serie;
};

bool NotaDaNFSe(const TNFSe& nota, const RpsComparado& rps, const TNFSe& nfse, bool so_numero) {
  if (NumeroRps(rps.numero) != NumeroRps(nfse.IdentificacaoRps.Numero)) return false;
  if (so_numero) return true;
  return rps.serie == nfse.IdentificacaoRps.Serie &&
         (nota.IdentificacaoRps.Tipo == nfse.IdentificacaoRps.Tipo ||
          nota.InfID.ID == nfse.InfID.ID);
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

void Linha(std::string& texto, const char* rotulo, const std::string& valor) {
  texto += rotulo;
  texto += valor;
  texto += kCRLF;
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
    FPMsg += m.Mensagem + kCRLF + m.Correcao + kCRLF;
    Linha(aMsg, "Método..... : ", metodo);
    Linha(aMsg, "Código Erro : ", m.Codigo);
    Linha(aMsg, "Mensagem... : ", m.Mensagem);
    Linha(aMsg, "Correção... : ", m.Correcao);
    Linha(aMsg, "Provedor... : ", provedor);
  }
  return adicionou;
}

void TNFSeWebService::Clear() {
  TDFeWebService::Clear();
  RetornoNFSe.reset();
}

std::string TNFSeWebService::MontarRetornoNFSe(const std::string& XML) const {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  // An empty template would save an empty invoice file.
  std::string modelo = geral.ConfigGeral().RetornoNFSe;
  if (modelo.empty()) modelo = "%DadosNFSe%";
  modelo = ReplaceAll(modelo, "%NomeURL_P%", geral.xNomeURL_P());
  return ReplaceAll(modelo, "%DadosNFSe%", XML);
}

namespace {

// What one merge needs of the operation and the configuration.
struct Mescla {
  TNotasFiscais& notas;
  TnfseProvedor provedor;

  NotaFiscal& PrimeiraNota() {
    if (notas.Count() == 0) notas.Add();
    return notas.Items(0);
  }

  // The note holding the invoice's RPS; a new note when none does.
  NotaFiscal& NotaDe(const TNFSe& nfse, bool goiania_homologacao) {
    const bool so_numero = kCasamentoSoPorNumero.Contem(provedor);
    for (int i = 0; i < notas.Count(); ++i) {
      const TNFSe& nota = notas.Items(i).NFSe();
      RpsComparado rps{nota.IdentificacaoRps.Numero, nota.IdentificacaoRps.Serie};
      if (goiania_homologacao) rps = {"14", "UNICA"};
      if (NotaDaNFSe(nota, rps, nfse, so_numero)) return notas.Items(i);
    }
    return notas.Add();
  }
};

}  // namespace

bool TNFSeWebService::ProcessarListaNFSe() {
  if (NotasFiscais == nullptr)
    throw EVornNFSeException("Nenhuma coleção de notas associada a " + std::string(ClassName()));
  TConfiguracoesNFSe& conf = ConfiguracoesNFSe();
  const TGeralConfNFSe& geral = conf.Geral();
  TArquivosConfNFSe& arquivos = conf.Arquivos();

  RetornoNFSe = std::make_unique<TRetornoNFSe>();
  TRetornoNFSe& retorno = *RetornoNFSe;
  retorno.Leitor().SetArquivo(FPRetWS);
  retorno.Provedor = Provedor;
  retorno.TabServicosExt = arquivos.TabServicosExt();
  retorno.PathIniCidades = geral.PathIniCidades();
  retorno.LerXml();

  // Every answer decides the flag: one without invoices must not keep the
  // flag of an earlier lot. Situacao is empty when the answer had no root.
  LoteNaoProc = retorno.Situacao == "2";

  TListaNFSe& lista = retorno.ListaNFSe();
  Mescla mescla{*NotasFiscais, Provedor};
  const int qtd_nfse = lista.CompNFSe.Count();

  if (Provedor == P::proEgoverneISS) {
    if (qtd_nfse > 0) {
      const TNFSe& nfse = lista.CompNFSe[0].NFSe;
      TNFSe& nota = mescla.PrimeiraNota().NFSe();
      nota.Autenticador = nfse.Autenticador;
      nota.Link = nfse.Link;
      nota.Numero = nfse.Numero;
    }
  } else if (Provedor == P::proIPM) {
    if (qtd_nfse > 0) {
      TNFSe& nfse = lista.CompNFSe[0].NFSe;
      TNFSe& nota = mescla.PrimeiraNota().NFSe();
      nota.Autenticador = nfse.Autenticador;
      nota.Link = nfse.Link;
      nota.Numero = nfse.Numero;
      nota.dhRecebimento = nfse.dhRecebimento;
      nota.CodigoVerificacao = nfse.CodigoVerificacao;
      nota.Protocolo = nfse.Protocolo;
      nota.Competencia = nfse.Competencia;
      nota.Cancelada = nfse.Cancelada;
      nota.Status = nfse.Status;
      if (!Trim(XML_NFSe).empty()) nfse.XML = XML_NFSe;
      nota.XML = nfse.XML;
    }
  } else {
    const bool goiania_homologacao =
        Provedor == P::proGoiania &&
        conf.WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao;
    for (int k = 0; k < qtd_nfse; ++k) {
      const TNFSe& nfse = lista.CompNFSe[k].NFSe;
      // An item that names neither an invoice nor an RPS (Governa adds one
      // to every answer) has nothing to merge and must not become a note.
      if (nfse.Numero.empty() && nfse.IdentificacaoRps.Numero.empty()) continue;
      NotaFiscal& nota_fiscal = mescla.NotaDe(nfse, goiania_homologacao);
      TNFSe& nota = nota_fiscal.NFSe();

      nota_fiscal.SetConfirmada(true);
      nota.XML = nfse.XML;
      nota.InfID.ID = nfse.InfID.ID;

      if (Layout == L::LayNfseGerar || Layout == L::LayNfseRecepcaoLoteSincrono) {
        Protocolo = nfse.Protocolo;
        if (Provedor != P::ProTecnos || nfse.NumeroLote != "0") {
          nota.NumeroLote = nfse.NumeroLote;
          nota.dhRecebimento = nfse.dhRecebimento;
          nota.Protocolo = nfse.Protocolo;
        }
      }
      if (Layout == L::LayNfseConsultaLote || Layout == L::LayNfseGerar ||
          (Layout == L::LayNfseConsultaNfseRps && Provedor == P::proISSNET)) {
        nota.Situacao = nfse.Situacao;
        LoteNaoProc = nfse.Situacao == "2";
      }
      CopiarCamposDaNFSe(nfse, nota);

      // The invoice file. Number and series come from the answer: the name
      // is sanitised so that it stays inside the invoice folder.
      const std::string xml = MontarRetornoNFSe(nfse.XML);
      const TDateTime data = arquivos.EmissaoPathNFSe() ? nfse.DataEmissao : Now().DateOnly();
      const std::string cnpj = SomenteDigitos(nfse.PrestadorServico.IdentificacaoPrestador.Cnpj);
      const std::string id =
          arquivos.NomeLongoNFSe()
              ? ChaveLongaNFSe(conf.WebServices().UFCodigo(), cnpj, nfse.DataEmissao, nfse.Numero)
              : nfse.Numero + nfse.IdentificacaoRps.Serie;
      const std::string nome = SanitizeFileName(id + "-nfse.xml");
      std::string pasta = arquivos.GetPathNFSe(data, cnpj);
      if (!pasta.empty() && pasta.back() != '/') pasta += '/';

      nota_fiscal.SetNomeArq(SafePathInFolder(pasta, nome));
      nota_fiscal.SetXMLNFSe(xml);
      if (arquivos.Salvar()) VornNFSe().Gravar(nome, xml, pasta, true);
    }
  }

  if (qtd_nfse > 0) {
    const TNFSe& primeira = lista.CompNFSe[0].NFSe;
    DataRecebimento =
        primeira.dhRecebimento.IsZero() ? primeira.DataEmissao : primeira.dhRecebimento;
    // Tecnos answers "no date" as 1 January of year 1.
    if (Provedor == P::ProTecnos && !DataRecebimento.IsZero() &&
        DataRecebimento.DateOnly() == TDateTime::EncodeDate(1, 1, 1))
      DataRecebimento = TDateTime();
    if (kProtocoloDaNota.Contem(Provedor)) Protocolo = primeira.Protocolo;
    if (kProtocoloDaNotaSeVazio.Contem(Provedor) && Protocolo.empty())
      Protocolo = primeira.Protocolo;
  } else {
    DataRecebimento = TDateTime();
  }

  FPMsg.clear();
  aMsg.clear();
  const std::string titulo = DescricaoLayOutNFSe(Layout);
  const std::string recebimento = DataRecebimento.IsZero() ? "" : DateTimeToStr(DataRecebimento);
  const std::string& provedor = geral.xProvedor();
  bool codigo203 = false;

  if (lista.MsgRetorno.Count() > 0) {
    for (int i = 0; i < lista.MsgRetorno.Count(); ++i) {
      const TMsgRetornoNFSeCollectionItem& m = lista.MsgRetorno[i];
      // Only a message that carries an invoice key speaks for the note: an
      // alert or error without one would blank an issued invoice's number.
      if (Provedor == P::proNotaBlu && !m.ChaveNFeRPS.Numero.empty()) {
        NotaFiscal& nota_fiscal = mescla.PrimeiraNota();
        TNFSe& nota = nota_fiscal.NFSe();
        nota.Numero = m.ChaveNFeRPS.Numero;
        nota.CodigoVerificacao = m.ChaveNFeRPS.CodigoVerificacao;
        nota.SeriePrestacao = m.ChaveNFeRPS.SerieRPS;
        nota.NumeroLote = m.ChaveNFeRPS.NumeroRPS;
        nota_fiscal.SetConfirmada(true);
        Protocolo = m.ChaveNFeRPS.CodigoVerificacao;
      }
      // The last error decides.
      if (m.Codigo != "L000" && m.Codigo != "A0000") codigo203 = m.Codigo == "203";
    }
    AdicionarMensagens(lista.MsgRetorno);
  } else if (qtd_nfse > 0) {
    const TNFSe& primeira = lista.CompNFSe[0].NFSe;
    Linha(aMsg, "Método........ : ", titulo);
    if (Provedor == P::proEgoverneISS) {
      Linha(aMsg, "Autenticador.. : ", primeira.Autenticador);
      Linha(aMsg, "Link.......... : ", primeira.Link);
      Linha(aMsg, "Numero........ : ", primeira.Numero);
    } else {
      Linha(aMsg, "Situação...... : ", primeira.Situacao);
      Linha(aMsg, "Recebimento... : ", recebimento);
      Linha(aMsg, "Protocolo..... : ", Protocolo);
    }
    Linha(aMsg, "Provedor...... : ", provedor);
  } else {
    Linha(aMsg, "Método........ : ", titulo);
    Linha(aMsg, "Recebimento... : ", recebimento);
    Linha(aMsg, "Protocolo..... : ", Protocolo);
    Linha(aMsg, "Provedor...... : ", provedor);
  }

  switch (Provedor) {
    case P::proNotaBlu:
    case P::proGiap:
      return UpperCase(lista.Sucesso) == "TRUE";
    case P::proIssDSF:
      return codigo203 || !DataRecebimento.IsZero();
    case P::proEgoverneISS:
    case P::proiiBrasilv2:
      return lista.MsgRetorno.Count() == 0;
    default:
      return !DataRecebimento.IsZero();
  }
}

}  // namespace vorn
