#ifndef VORN_TESTS_NFSE_READERS_RETORNO_TESTE_H_
#define VORN_TESTS_NFSE_READERS_RETORNO_TESTE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nfse/model/pnfs_enumerados.h"
#include "nfse/readers/pnfs_ret_mensagem.h"
#include "platform/base/datetime.h"
#include "tests/support/scoped_globals.h"

namespace vorn::teste {

// Helpers shared by the tests of the answer readers.

// The clock the answer readers stamp receipts with, fixed at
// 2024-05-17 16:45:12 while the object lives.
class RelogioParadoTeste : public testing::FixedClock {
 public:
  RelogioParadoTeste() : FixedClock(TDateTime::EncodeDateTime(2024, 5, 17, 16, 45, 12)) {}
};

// One expected message: texts, and the RPS identification it carries.
struct Msg {
  Msg(std::string c, std::string m, std::string corr = "", std::string numero = "",
      std::string serie = "", TnfseTipoRPS tipo = TnfseTipoRPS::trRPS)
      : codigo(std::move(c)),
        mensagem(std::move(m)),
        correcao(std::move(corr)),
        rps_numero(std::move(numero)),
        rps_serie(std::move(serie)),
        rps_tipo(tipo) {}
  std::string codigo;
  std::string mensagem;
  std::string correcao;
  std::string rps_numero;
  std::string rps_serie;
  TnfseTipoRPS rps_tipo = TnfseTipoRPS::trRPS;
};

// One expected invoice and RPS key.
struct Chave {
  Chave(std::string n = "", std::string cv = "", std::string nr = "", std::string sr = "",
        std::string l = "", std::string i = "")
      : numero(std::move(n)),
        codigo_verificacao(std::move(cv)),
        numero_rps(std::move(nr)),
        serie_rps(std::move(sr)),
        link(std::move(l)),
        inscricao(std::move(i)) {}
  std::string numero;
  std::string codigo_verificacao;
  std::string numero_rps;
  std::string serie_rps;
  std::string link;
  std::string inscricao;
};

// One expected lot summary.
struct Lote {
  std::string numero;
  std::string inscricao;
  std::string remetente;
  TDateTime envio;
  int32_t quantidade = 0;
  int32_t tempo = 0;
  Currency valor;
};

// One reading of `texto` by a fresh answer reader of type L.
template <class L>
struct LeituraRetorno {
  LeituraRetorno(TnfseProvedor provedor, const std::string& texto) {
    leitor.Provedor = provedor;
    leitor.Leitor().SetArquivo(texto);
    ok = leitor.LerXml();
  }
  L leitor;
  bool ok = false;
};

// Checks the whole list, in order (gtest expectations).
void VerificarMensagens(const TMsgRetornoColecao& lidas, const std::vector<Msg>& esperadas);
void VerificarChave(const TChaveNFeRPS& lida, const Chave& esperada);
void VerificarLote(const TInformacoesLote& lido, const Lote& esperado);
void VerificarChaves(const TChaveNFeRPSColecao& lidas, const std::vector<Chave>& esperadas);

}  // namespace vorn::teste

#endif  // VORN_TESTS_NFSE_READERS_RETORNO_TESTE_H_
