#include "nfse/writers/pnfs_nfse_w_lencois.h"

#include <cstdint>
#include <string>

#include "nfse/writers/ajuste_texto.h"

namespace vorn {

namespace {

// The layout states the rate as a percentage with six places.
constexpr TpcnTipoCampo kTipoAliquota = TpcnTipoCampo::tcDe6;

using enum TpcnTipoCampo;

constexpr int kMaxValor = 15;

}  // namespace

LeituraLeiaute TNFSeW_Lencois::Leitura(TnfseProvedor) {
  // The service's description is its Descricao; no place for a discount
  // nor for a retained ISS.
  LeituraLeiaute l;
  l.nome = "Lencois";
  l.aliquota.casas_no_rps = CasasDoCampo(kTipoAliquota);
  l.descricao_servico = &TDadosServico::Descricao;
  l.desconto_incondicionado = false;
  l.iss_retido = false;
  return l;
}

std::string TNFSeW_Lencois::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_Lencois::GerarXml() {
  IniciarGeracao();
  // The layout always takes the sending schema; computed locally so that the
  // caller's DefTipos survives the run.
  Atributo = MontarAtributo(ServicoEnviar);
  Gerador.wGrupo("Nota" + Atributo);
  NFSe->InfID.ID = IdRpsPadrao();
  GerarNota();
  Gerador.wGrupo("/Nota");
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_Lencois::GerarNota() {
  const TNFSe& n = *NFSe;
  Gerador.wCampoNFSe(tcStr, "", "Versao", 1, 30, 1, std::string("1.1"), "");
  Gerador.wCampoNFSe(tcStr, "", "InscricaoMunicipal", 1, 5, 1, n.Prestador.InscricaoMunicipal, "");
  Gerador.wGrupoNFSe("PASNF");
  // A text that is no whole number (a new RPS has none yet) is written as 0.
  Gerador.wCampoNFSe(tcInt, "", "Numero", 1, 5, 1, n.Numero, "");
  Gerador.wCampoNFSe(tcDat, "", "Data", 10, 10, 1, n.DataEmissao, "");
  Gerador.wGrupoNFSe("/PASNF");
  GerarTomador();
  if (!n.Servico.CodigoMunicipio.empty()) {
    Gerador.wCampoNFSe(tcInt, "", "CidadeExecucao", 1, 7, 1, n.Servico.CodigoMunicipio, "");
  }
  Gerador.wCampoNFSe(tcStr, "", "Descricao", 1, 1000, 1, n.Servico.Descricao, "");
  GerarValores();
}

void TNFSeW_Lencois::GerarTomador() {
  if (TomadorVazio()) {
    Gerador.wCampoNFSe(tcStr, "", "Tomador", 0, 1, 1, std::string(), "");
    return;
  }
  const TDadosTomador& t = NFSe->Tomador;
  auto campo = [this](const char* tag, int min, int max, int ocorrencias,
                      const std::string& valor) {
    Gerador.wCampoNFSe(tcStr, "", tag, min, max, ocorrencias, valor, "");
  };

  Gerador.wGrupoNFSe("Tomador");
  if (t.Endereco.UF != "EX") {
    campo("CPF_CNPJ", 11, 14, 1, SomenteDigitos(t.IdentificacaoTomador.CpfCnpj));
  }
  campo("Nome", 1, 50, 0, t.RazaoSocial);
  Gerador.wGrupoNFSe("Endereco");
  campo("Logradouro", 1, 95, 1, t.Endereco.Endereco);
  campo("Numero", 1, 15, 1, t.Endereco.Numero);
  campo("Complemento", 1, 20, 1, t.Endereco.Complemento);
  campo("Bairro", 1, 75, 1, t.Endereco.Bairro);
  campo("Municipio", 7, 7, 1, SomenteDigitos(t.Endereco.CodigoMunicipio));
  Gerador.wGrupoNFSe("/Endereco");
  if (!t.Contato.Email.empty()) campo("Email", 1, 50, 0, t.Contato.Email);
  // Decided by the provider's document: a CNPJ (a company) gives 0.
  campo("Particular", 1, 1, 1, SomenteDigitos(NFSe->Prestador.Cnpj).size() > 11 ? "0" : "1");
  Gerador.wGrupoNFSe("/Tomador");
}

void TNFSeW_Lencois::GerarValores() {
  const TNFSe& n = *NFSe;
  const TValores& v = n.Servico.Valores;
  auto valor = [this](const char* tag, Currency quantia) {
    Gerador.wCampoNFSe(tcDe2, "", tag, 1, kMaxValor, 1, quantia, "");
  };
  auto inteiro = [this](const char* tag, int max, int64_t numero) {
    Gerador.wCampoNFSe(tcInt, "", tag, 1, max, 1, numero, "");
  };

  valor("ValorTotal", v.ValorServicos);
  valor("ValorDeducao", v.ValorDeducoes);
  // Seven characters plus the point: a rate of 10 or more is flagged.
  Gerador.wCampoNFSe(kTipoAliquota, "", "Aliquota", 1, 7, 1, v.Aliquota, "");
  if (n.OptanteSimplesNacional == TnfseSimNao::snNao) {
    valor("ValorPIS", v.ValorPis);
    valor("ValorCOFINS", v.ValorCofins);
  }
  valor("RetencaoIRRF", v.ValorIr);
  valor("RetencaoINSS", v.ValorInss);
  valor("RetencaoPIS", v.ValorPis);
  valor("RetencaoCOFINS", v.ValorCofins);
  valor("RetencaoCSLL", v.ValorCsll);
  inteiro("EnviarEmail", 1, 1);
  inteiro("TributacaoISS", 2, 0);
  if (n.Servico.MunicipioIncidencia > 0) {
    Gerador.wGrupoNFSe("RecolhimentoFora");
    Gerador.wCampoNFSe(kTipoAliquota, "", "Aliquota", 1, 8, 1, v.Aliquota, "");
    inteiro("Obrigacao", 1,
            n.Servico.ResponsavelRetencao == TnfseResponsavelRetencao::ptTomador ? 1 : 0);
    Gerador.wGrupoNFSe("/RecolhimentoFora");
  }
}

}  // namespace vorn
