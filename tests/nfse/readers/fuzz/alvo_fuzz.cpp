/*
 * Sends one fuzz input down the NFS-e reading paths. ExecutarEntradaFuzz takes the provider from
 * the first byte and option bits from the second. It feeds the rest of the input to the answer
 * clean-up functions, the version check and the key builder, then to a raw TLeitor walk, the
 * answer readers and the NFS-e reader. Every result is discarded, so only crashes and escaping
 * exceptions count. Each helper builds its own reader objects, so only the input text is shared
 * between the paths.
 */
#include "fuzz/alvo_fuzz.h"

#include <cstdint>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_ret_abrir_sessao.h"
#include "nfse/readers/pnfs_ret_canc_nfse.h"
#include "nfse/readers/pnfs_ret_env_lote.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/readers/pnfs_ret_sit_lote.h"
#include "nfse/readers/pnfs_ret_subs_nfse.h"
#include "platform/base/exception.h"

namespace vorn {

namespace {

// The first byte is reduced modulo this count to give a TnfseProvedor value, so byte 112 gives
// value 1.
constexpr int kProvedores = 111;

// Calls TLeitor's extraction methods straight on the raw text. The Parcelas loop stops at the
// first index whose extraction is empty. Any vorn::Exception raised by malformed text is
// swallowed.
void ExercitarLeitor(const std::string& texto) {
  TLeitor leitor;
  leitor.SetArquivo(texto);
  try {
    for (int i = 1; !leitor.rExtrai(1, "Parcelas", "Parcelas", i).empty(); ++i) {
      leitor.rCampoStr("Valor");
      leitor.rCampoInt("Parcela");
    }
    leitor.rExtrai(1, "Nfse");
    leitor.rExtrai(2, "InfNfse");
    leitor.rAtributo("Id", "InfNfse");
    leitor.rCampoCNPJCPF();
    leitor.rCampoDec("ValorServicos");
    // Sets the group back to the whole text before the date lookup.
    leitor.SetGrupo(leitor.Arquivo());
    leitor.rCampoData(TpcnTipoCampo::tcDatHor, "DataEmissao");
  } catch (const Exception&) {
  }
}

// When procurar is set, Provedor starts as proNenhum and the chosen provider goes only into
// ProvedorConf. This runs the provider search through the Cidades.ini in pasta_cidades.
void Ler(const std::string& texto, TnfseProvedor provedor, bool procurar,
         const std::string& pasta_cidades) {
  TNFSe nfse;
  TNFSeR leitor(nfse);
  leitor.Provedor = procurar ? TnfseProvedor::proNenhum : provedor;
  leitor.ProvedorConf = provedor;
  leitor.PathIniCidades = pasta_cidades;
  leitor.Leitor().SetArquivo(texto);
  try {
    leitor.LerXml();
    // A second reading with the same reader starts from what the first left.
    leitor.LerXml();
  } catch (const Exception&) {
  }
}

// The answer readers may let nothing but the conversion error out.
void LerRespostas(const std::string& texto, TnfseProvedor provedor,
                  const std::string& pasta_cidades) {
  TretEnvLote envio;
  envio.Provedor = provedor;
  envio.Leitor().SetArquivo(texto);
  try {
    envio.LerXml();
  } catch (const EConvertError&) {
  }
  TRetornoNFSe lista;
  lista.Provedor = provedor;
  lista.PathIniCidades = pasta_cidades;
  lista.Leitor().SetArquivo(texto);
  // This read and the session, status and substitution reads have no try, so anything they throw
  // leaves ExecutarEntradaFuzz.
  lista.LerXml();
  TretAbrirSessao sessao;
  sessao.Provedor = provedor;
  sessao.Leitor().SetArquivo(texto);
  sessao.LerXml();
  TretSitLote situacao;
  situacao.Provedor = provedor;
  situacao.Leitor().SetArquivo(texto);
  situacao.LerXml();
  TretCancNFSe cancelamento;
  cancelamento.Provedor = provedor;
  cancelamento.Leitor().SetArquivo(texto);
  try {
    cancelamento.LerXml();
  } catch (const EConvertError&) {
  }
  TretSubsNFSe substituicao;
  substituicao.Provedor = provedor;
  substituicao.Leitor().SetArquivo(texto);
  substituicao.LerXml();
}

}  // namespace

void ExecutarEntradaFuzz(std::string_view dados, const std::string& pasta_cidades) {
  // With fewer than two bytes there is nothing left after the two selector bytes, so the input is
  // ignored.
  if (dados.size() < 2) return;
  const uint8_t escolha = static_cast<uint8_t>(dados[0]);
  const uint8_t variante = static_cast<uint8_t>(dados[1]);
  const std::string texto(dados.substr(2));
  const auto provedor = static_cast<TnfseProvedor>(escolha % kProvedores);

  // The clean-ups run in a fixed order: prefixes, then xml:lang, then xmlns declarations. Bit 0 of
  // variante also removes spaces between tags. The version result is not used.
  std::string limpo = RemoverPrefixosXml(texto, provedor);
  limpo = RemoverAtributoXmlLang(limpo, provedor);
  limpo = RemoverDeclaracoesXmlns(limpo);
  if (variante & 1) limpo = RemoverEspacosEntreTags(limpo);
  VersaoXmlPorConteudo(limpo);
  // Packs up to the first eight text bytes big-endian, so the text "AB" gives 0x4142 = 16706.
  // Shifting as uint64_t keeps the shift defined when the top byte is set.
  int64_t numero = 0;
  for (size_t i = 0; i < texto.size() && i < 8; ++i)
    numero =
        static_cast<int64_t>((static_cast<uint64_t>(numero) << 8) | static_cast<uint8_t>(texto[i]));
  MontarChaveNFSe(static_cast<int8_t>(variante), texto.substr(0, 14), 56,
                  TDateTime::FromMs(numero / 1024), numero);

  ExercitarLeitor(texto);
  LerRespostas(texto, provedor, pasta_cidades);
  // Bit 1 picks the cleaned or the raw text for the NFS-e reader, and bit 2 makes it search for
  // the provider.
  Ler((variante & 2) ? limpo : texto, provedor, (variante & 4) != 0, pasta_cidades);
}

}  // namespace vorn
