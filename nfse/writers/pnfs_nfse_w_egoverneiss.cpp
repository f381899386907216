/*
 * Writes one RPS as the EGoverneISS NotaFiscal record. GerarXml runs the base frame, sets the
 * note's Id from the RPS number and series, writes the record and lays out the records by that Id.
 * GerarNotaFiscal drives the other three parts in the layout's element order. All of them change
 * the shared Gerador.Prefixo as they go: rgm: for the root tags, rgm1: for the note fields and
 * rgm2: for the taker's fields, so the prefix must be put back before each closing tag.
 */
#include "nfse/writers/pnfs_nfse_w_egoverneiss.h"

#include <string>

#include "nfse/writers/ajuste_texto.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// The layout states the rate as a percentage with four places.
constexpr TpcnTipoCampo kTipoAliquota = TpcnTipoCampo::tcDe4;

using enum TpcnTipoCampo;

const char kRaiz[] = "rgm:";
const char kNota[] = "rgm1:";
const char kTomador[] = "rgm2:";

const char* Booleano(bool valor) { return valor ? "true" : "false"; }

}  // namespace

LeituraLeiaute TNFSeW_EGoverneISS::Leitura(TnfseProvedor) {
  // No place for a discount nor for a retained ISS; a taker goes only with
  // a document.
  LeituraLeiaute l;
  l.nome = "EGoverneISS";
  l.aliquota.casas_no_rps = CasasDoCampo(kTipoAliquota);
  l.desconto_incondicionado = false;
  l.iss_retido = false;
  l.dados_prestador = true;
  l.tomador_sem_documento = false;
  return l;
}

std::string TNFSeW_EGoverneISS::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_EGoverneISS::GerarXml() {
  IniciarGeracao();
  // Set before writing, since gtAjustarRegistros below uses it and NomeArquivoPadrao reads it
  // later.
  NFSe->InfID.ID = IdRpsPadrao();
  GerarNotaFiscal();
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_EGoverneISS::GerarNotaFiscal() {
  const TNFSe& n = *NFSe;
  auto campo = [this](const char* tag, int min, int max, int ocorrencias,
                      const std::string& valor) {
    Gerador.wCampoNFSe(tcStr, "", tag, min, max, ocorrencias, valor, "");
  };

  // Overrides the prefix IniciarGeracao took from Prefixo4.
  Gerador.Prefixo = kRaiz;
  Gerador.wGrupoNFSe("NotaFiscal");
  Gerador.Prefixo = kNota;
  Gerador.wCampoNFSe(kTipoAliquota, "", "Aliquota", 1, 15, 1, n.Servico.Valores.Aliquota, "");
  campo("Atividade", 1, 9, 1, n.Servico.CodigoTributacaoMunicipio);
  GerarPrestacaoServico();
  // "true" for any Producao other than snSim.
  campo("Homologacao", 4, 5, 1, Booleano(n.Producao != TnfseSimNao::snSim));
  campo("InformacoesAdicionais", 0, 2300, 0, n.OutrasInformacoes);
  // "true" whenever the taker has an e-mail address.
  campo("NotificarTomadorPorEmail", 4, 5, 1, Booleano(!n.Tomador.Contato.Email.empty()));
  campo("SubstituicaoTributaria", 5, 5, 1, Booleano(false));
  GerarTomador();
  GerarValores();
  // Back to the root prefix so the closing tag matches the opening one.
  Gerador.Prefixo = kRaiz;
  Gerador.wGrupoNFSe("/NotaFiscal");
}

void TNFSeW_EGoverneISS::GerarPrestacaoServico() {
  const TEndereco& e = NFSe->PrestadorServico.Endereco;
  auto campo = [this](const char* tag, const std::string& valor) {
    Gerador.wCampoNFSe(tcStr, "", tag, 1, 36, 1, valor, "");
  };
  // All five come from the provider's address and key, each between 1 and 36 characters.
  campo("CEPPrestacaoServico", e.CEP);
  campo("ChaveAutenticacao", NFSe->Prestador.ChaveAcesso);
  campo("CidadePrestacaoServico", e.xMunicipio);
  campo("EnderecoPrestacaoServico", e.Endereco);
  campo("EstadoPrestacaoServico", e.UF);
}

void TNFSeW_EGoverneISS::GerarTomador() {
  const TDadosTomador& t = NFSe->Tomador;
  auto campo = [this](const char* tag, int min, int max, int ocorrencias,
                      const std::string& valor) {
    Gerador.wCampoNFSe(tcStr, "", tag, min, max, ocorrencias, valor, "");
  };

  // With no taker document, the Tomador group is left out entirely; TomadorEstrangeiro below is
  // written either way.
  if (!t.IdentificacaoTomador.CpfCnpj.empty()) {
    Gerador.wGrupoNFSe("Tomador");
    // The Tomador tag itself was opened with rgm1:; only its contents use rgm2:.
    Gerador.Prefixo = kTomador;

    // The kind of document goes by its digits, so a punctuated CPF is still a
    // CPF. Only one of the two is filled: the other is an empty element and
    // no fault of the RPS.
    const std::string documento = SomenteDigitos(t.IdentificacaoTomador.CpfCnpj);
    const bool cpf = documento.size() < 12;
    campo("CNPJ", 0, 14, 1, cpf ? std::string() : documento);
    campo("CPF", 0, 14, 1, cpf ? documento : std::string());

    const std::string telefone = SomenteDigitos(t.Contato.Telefone);
    // Eleven digits give a three-digit DDD, ten give two, and anything else an empty DDD.
    // "01112345678" gives DDD "011" and Telefone "12345678"; "1112345678" gives "11" and
    // "12345678".
    if (telefone.size() == 11) {
      campo("DDD", 0, 3, 0, telefone.substr(0, 3));
    } else {
      campo("DDD", 0, 3, 1, telefone.size() == 10 ? telefone.substr(0, 2) : std::string());
    }
    campo("Email", 1, 120, 1, t.Contato.Email);

    const TEndereco& e = t.Endereco;
    Gerador.wGrupoNFSe("Endereco");
    campo("Bairro", 1, 50, 1, e.Bairro);
    campo("CEP", 1, 8, 1, SomenteDigitos(e.CEP));
    campo("Cidade", 1, 50, 1, e.xMunicipio);
    campo("Complemento", 1, 30, 0, e.Complemento);
    campo("Estado", 1, 8, 1, e.UF);
    campo("Logradouro", 1, 50, 1, e.Endereco);
    campo("Numero", 1, 9, 1, e.Numero);
    campo("Pais", 1, 8, 1, e.xPais);
    campo("TipoLogradouro", 0, 10, 1, e.TipoLogradouro);
    Gerador.wGrupoNFSe("/Endereco");

    campo("InscricaoMunicipal", 1, 11, 0, t.IdentificacaoTomador.InscricaoMunicipal);
    campo("Nome", 1, 120, 1, t.RazaoSocial);
    campo("Telefone", 0, 8, 1,
          telefone.size() > 8 ? telefone.substr(telefone.size() - 8) : telefone);

    // Restored before closing so /Tomador carries rgm1: like its opening tag.
    Gerador.Prefixo = kNota;
    Gerador.wGrupoNFSe("/Tomador");
  }

  // Foreign when the country is set and not exactly "BRASIL", letter case included.
  const bool estrangeiro = !Trim(t.Endereco.xPais).empty() && t.Endereco.xPais != "BRASIL";
  campo("TomadorEstrangeiro", 4, 5, 1, Booleano(estrangeiro));
}

void TNFSeW_EGoverneISS::GerarValores() {
  const TValores& v = NFSe->Servico.Valores;
  auto valor = [this](const char* tag, int ocorrencias, Currency quantia) {
    Gerador.wCampoNFSe(tcDe2, "", tag, 1, 15, ocorrencias, quantia, "");
  };
  // Only Valor and ValorDeducao pass 1 as occurrences; the taxes pass 0.
  valor("Valor", 1, v.ValorServicos);
  valor("ValorCSLL", 0, v.ValorCsll);
  valor("ValorCOFINS", 0, v.ValorCofins);
  valor("ValorDeducao", 1, v.ValorDeducoes);
  valor("ValorINSS", 0, v.ValorInss);
  valor("ValorIR", 0, v.ValorIr);
  valor("ValorOutrosImpostos", 0, v.OutrasRetencoes);
  valor("ValorPisPasep", 0, v.ValorPis);
}

}  // namespace vorn
