#include "app/lote_disparos.h"

#include "app/lote_comum.h"
#include "app/nome_disparo.h"
#include "app/passada.h"
#include "app/pastas_programa.h"
#include "app/salvos_adiados.h"
#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"

namespace vorn {

bool getFilesFromPasta(const std::string& pasta, std::vector<std::string>& caminhos,
                       std::string& por_que) {
  caminhos.clear();
  std::vector<std::string> nomes;
  if (!ListFiles(pasta, "*.txt", Links::kFollowed, nomes, por_que)) return false;
  for (const std::string& nome : nomes)
    if (EndsText(".txt", nome)) caminhos.push_back(PathJoin(pasta, nome));
  return true;
}

int ProcessarDisparos(const ContextoLote& ctx, const std::function<bool()>& continuar) {
  EstadoExecucao& estado = *ctx.execucao;
  const auto sem_nada_em_curso = [&estado] {
    return estado.encerrar.empty() && estado.adiadas.empty() && estado.resultados.empty() &&
           estado.na_pasta.empty();
  };
  // An idle run on a share asks it about one folder a second.
  if (sem_nada_em_curso() && estado.quietas->Quietas()) return 0;
  bool nada = false;
  const ScopeGuard concluir([&] { estado.quietas->Concluir(nada && sem_nada_em_curso()); });
  const std::string andamento = PastaAndamento(ctx.pasta_programa);
  const std::string minha = PastaDaExecucao(ctx.pasta_programa);
  // Made for a claim, gone once the pass leaves nothing in it.
  const ScopeGuard arrumar([&] {
    const WalkStep passo;
    if (RemoveEmptyFolder(minha)) SyncFolder(andamento);
  });
  // Claiming is what a run that must end may not do.
  const ScopeGuard guardados([&] {
    if (!ctx.execucao->encerrar.empty()) GravarGuardados(ctx);
  });
  // The saves that wait, first: while one does, nothing is claimed.
  if (ctx.execucao->encerrar.empty() && !ctx.execucao->adiadas.empty()) SalvarAdiados(ctx);
  Listagem listagem;
  bool tem_o_que_tomar = false;
  {
    // The pass's look at its folders, each walked once; closed before the
    // databases are asked.
    const WalkStep passo;
    if (!PodeTomar(ctx, continuar)) return 0;
    if (const std::string erro = CriarPastaDoPrograma(ctx.pasta_programa, andamento);
        !erro.empty()) {
      // Nothing can be claimed, so nothing is sent.
      if (ctx.avisados->insert("andamento").second && ctx.log)
        ctx.log(erro + "; os disparos esperam na pasta");
      return 0;
    }
    // Said again should it happen again (another user's link swapped in).
    ctx.avisados->erase("andamento");
    // Another user's at this run's folder's name goes before the folder is
    // listed: what stands there holds nothing of the run's, and while it
    // stays its files are never taken for the run's claims.
    if (!TirarAlheioDaMinha(ctx)) return 0;
    // Taken before the listing: a drop after it changes the folder.
    estado.quietas->Olhar(PastaGeradas(ctx.pasta_programa));
    try {
      listagem = Listar(ctx, andamento, minha, continuar);
    } catch (const EFileError&) {
      // A folder swapped for another user's link since it was checked:
      // nothing is taken, and the next pass's checks say why.
      return 0;
    }
    // A folder not listed: the next pass looks again.
    if (listagem.incompleta) return 0;
    tem_o_que_tomar = ctx.bancos_disponiveis && TemOQueTomar(ctx, listagem, andamento, minha);
    nada = listagem.proprias.empty() && listagem.disparos.empty() && listagem.nao_comuns.empty() &&
           !listagem.por_olhar && listagem.outras.size() == 1 &&
           listagem.outras.front().posses.comuns.empty() &&
           listagem.outras.front().posses.nao_comuns.empty();
  }
  // The databases are asked only when the pass has something it can take,
  // and before anything is claimed or taken again.
  if (tem_o_que_tomar && !ctx.bancos_disponiveis()) return 0;
  Passada passada(ctx, continuar, andamento, minha);
  if (passada.TomarPropriasDeNovo(listagem.proprias) &&
      passada.RetomarDeExecucoesEncerradas(listagem.outras) &&
      passada.ResponderNaoDisparos(listagem.nao_comuns))
    passada.TomarNovos(listagem.disparos);
  return passada.Tratados();
}

int GravarGuardadosAoFim(const ContextoLote& ctx) {
  // Each result tries the saves first; with none, they are tried here.
  if (ctx.execucao->resultados.empty()) SalvarAdiados(ctx);
  GravarGuardados(ctx);
  for (const auto& [nome, resultado] : ctx.execucao->resultados)
    if (!DizAsLinhas(resultado) && ctx.log)
      ctx.log("O resultado do disparo " + NomeVisivel(nome) + " não pôde ser gravado em " +
              PastaProcessadas(ctx.pasta_programa) + " e fica guardado em " + PosseDe(ctx, nome) +
              ", de onde o próximo início o grava");
  int nomeados = 0;
  for (const auto& [nome, resultado] : ctx.execucao->resultados) nomeados += DizAsLinhas(resultado);
  for (const EstadoExecucao::Adiada& a : ctx.execucao->adiadas) {
    if (!a.na_posse) {
      ++nomeados;
    } else if (ctx.log) {
      ctx.log("O arquivo " + a.caminho + " não pôde ser salvo" +
              (a.motivo.empty() ? "" : " (" + a.motivo + ")") + " e fica guardado em " +
              PosseDe(ctx, a.disparo) +
              ", de onde o próximo início o salva antes de gravar o resultado do disparo " +
              NomeVisivel(a.disparo));
    }
  }
  if (ctx.log)
    for (const std::string& linha : LinhasDosNaoGravados(ctx)) ctx.log(linha);
  return nomeados;
}
}  // namespace vorn
