#ifndef VORN_TESTS_NFSE_SERVICES_COMPONENTE_TESTE_H_
#define VORN_TESTS_NFSE_SERVICES_COMPONENTE_TESTE_H_

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "nfse/services/vorn_nfse.h"
#include "tests/nfse/services/apoio.h"

namespace vorn::testing {

// Municipality of the inline definitions, with its host names.
inline constexpr int kMunicipioTeste = 1234567;

// A component for `codigo` served by `provedor` with the definition
// `definicao`, written with a municipality list into `pasta`; saved files go
// below pasta + "salvos". `host`, when given, serves both environments.
inline std::unique_ptr<TVornNFSe> ComponenteCom(
    const std::string& pasta, const std::string& provedor, const std::string& definicao,
    TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao, int codigo = kMunicipioTeste,
    const std::string& host = "") {
  Escrever(pasta + "Cidades.ini",
           "[" + std::to_string(codigo) + "]\nNome=Teste\nUF=SP\nProvedor=" + provedor +
               "\nNomeURL_H=" + (host.empty() ? "hom.exemplo" : host) +
               "\nNomeURL_P=" + (host.empty() ? "pro.exemplo" : host) + "\n");
  Escrever(pasta + provedor + ".ini", definicao);
  auto c = TVornNFSe::Criar();
  TConfiguracoesNFSe& conf = c->Configuracoes();
  conf.WebServices().SetAmbiente(ambiente);
  conf.Arquivos().SetPathSalvar(pasta + "salvos");
  conf.Arquivos().SetPathGer(pasta + "ger");
  conf.Geral().SetPathIniCidades(pasta);
  conf.Geral().SetPathIniProvedor(pasta);
  conf.Geral().SetCodigoMunicipio(codigo);
  return c;
}

// The issuer data every provider's checks accept.
inline void PreencherEmitente(TVornNFSe& c) {
  TEmitenteConfNFSe& e = c.Configuracoes().Geral().Emitente();
  e.CNPJ = "11222333000181";
  e.InscMun = "12345";
  e.RazSocial = "Prestador";
  e.WebUser = "usr";
  e.WebSenha = "pw";
  e.WebChaveAcesso = "chave";
}

// The same with a fixture definition (CIGA, Belford).
inline std::unique_ptr<TVornNFSe> ComponenteFixture(
    const std::string& pasta, const std::string& provedor,
    TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao, const std::string& host = "") {
  return ComponenteCom(pasta, provedor, Ler(DadosServicos() + provedor + ".ini"), ambiente,
                       kMunicipioTeste, host);
}

// A transport on the component's OnTransmit: answers from a queue (the
// last one repeats), every post recorded.
struct TransporteRoteirizado {
  struct Envio {
    std::string dados, url, acao, mime;
  };
  std::deque<std::string> respostas;
  std::vector<Envio> envios;

  void Ligar(TVornDFe& c) {
    c.OnTransmit = [this](const std::string& dados, const std::string& url, const std::string& acao,
                          const std::string& mime, std::string& resposta, int& http, int& interno) {
      envios.push_back({dados, url, acao, mime});
      if (!respostas.empty()) {
        resposta = respostas.front();
        if (respostas.size() > 1) respostas.pop_front();
      }
      http = 200;
      interno = 0;
    };
  }
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_NFSE_SERVICES_COMPONENTE_TESTE_H_
