/*
 * Checks TretAbrirSessao on session-opening answers. Each row's XML is loaded through
 * Leitor().SetArquivo, and the result of LerXml is compared. The HashIdent and the return messages
 * in InfAbrirSessao are then checked with teste::VerificarMensagens. Under proGINFES the same
 * answer yields false and leaves both empty.
 */
#include "nfse/readers/pnfs_ret_abrir_sessao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leitura_teste.h"
#include "retorno_teste.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::Fixture;
using teste::Msg;

TEST(RetAbrirSessao, ElAnswers) {
  struct Case {
    const char* name;
    P provedor;
    std::string texto;
    bool ok;
    std::string hash;
    std::vector<Msg> mensagens;
  };
  // A mensagens text of the form code - text is split at the dash. The code is taken by code
  // points, so the accented AÇÃO comes out whole.
  const Case casos[] = {
      {"hash", P::proEL, Fixture("retornos/abrir_sessao_el.xml"), true, "HASH-9F8E", {}},
      {"messages trimmed, seven characters stop",
       P::proEL,
       Fixture("retornos/abrir_sessao_el_mensagens.xml"),
       true,
       "",
       {{"L001", "Sessão aberta com ção"}, {"E002", "Senha"}}},
      {"accented code cut by code points",
       P::proEL,
       "<r><return>H</return><mensagens>AÇÃO - Não autorizado</mensagens></r>",
       true,
       "H",
       {{"AÇÃO", "Não autorizado"}}},
      {"other provider is not read",
       P::proGINFES,
       Fixture("retornos/abrir_sessao_el.xml"),
       false,
       "",
       {}},
  };
  for (const Case& c : casos) {
    SCOPED_TRACE(c.name);
    TretAbrirSessao r;
    r.Provedor = c.provedor;
    r.Leitor().SetArquivo(c.texto);
    EXPECT_EQ(r.LerXml(), c.ok);
    EXPECT_EQ(r.InfAbrirSessao().HashIdent, c.hash);
    teste::VerificarMensagens(r.InfAbrirSessao().MsgRetorno, c.mensagens);
  }
}

}  // namespace
}  // namespace vorn
