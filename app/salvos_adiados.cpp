#include "app/salvos_adiados.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "app/lote_comum.h"
#include "app/nome_disparo.h"
#include "app/pastas_programa.h"

namespace vorn {

namespace {

// The key of `avisados` under which a save that waits for its folder was
// said; gone once it is written, so that the next outage says it again.
std::string AvisoAdiada(const std::string& caminho) { return "adiada\n" + caminho; }
// The key under which the saves that wait were said to hold the triggers,
// and the one under which one of them was given up meanwhile.
constexpr char kAvisoSalvosEsperam[] = "salvos esperam";
constexpr char kAvisoSalvoRecusado[] = "salvos esperam: um recusado";

// Where a save that waits is kept: in its trigger's claim too, which a run
// that ends leaves for the next start, or in this run's memory alone.
std::string OndeFica(const ContextoLote& ctx, const EstadoExecucao::Adiada& a) {
  return a.na_posse ? "fica guardado em " + PosseDe(ctx, a.disparo)
                    : "fica na memória desta execução";
}

PosseDisparo::Salvo ComoSalvo(const EstadoExecucao::Adiada& a) {
  return {a.caminho, a.temporarios, a.dados, a.modo};
}

// A save kept in its trigger's claim left another partial file: the claim
// names it too, so that a run that ends now leaves none behind it.
void RegravarSalvos(const ContextoLote& ctx, const std::string& disparo) {
  const std::string posse = PosseDe(ctx, disparo);
  try {
    PosseDisparo p = LerPosse(posse);
    if (p.fase != PosseDisparo::Fase::kResultado) return;
    p.salvos = SalvosDe(ctx, disparo);
    GravarPosse(posse, p);
  } catch (const std::exception&) {
    // It names the earlier ones; this run removes the rest once it can.
  }
}

// A save given up: its trigger's result says so.
void Recusar(const ContextoLote& ctx, const EstadoExecucao::Adiada& a, const TentativaDeSalvo& t) {
  const std::string& motivo = t.motivo;
  ctx.avisados->erase(AvisoAdiada(a.caminho));
  if (ctx.avisados->count(kAvisoSalvosEsperam) > 0) ctx.avisados->insert(kAvisoSalvoRecusado);
  if (ctx.log)
    ctx.log("O arquivo " + a.caminho + " não pôde ser salvo (" + motivo + "): " +
            (t.pedido_recusado ? "nada é gravado nem removido"
                               : "a pasta responde, mas recusa a gravação, e o arquivo não é mais "
                                 "esperado") +
            "; o resultado do disparo " + NomeVisivel(a.disparo) + " diz isso");
  ctx.execucao->recusadas[a.disparo].push_back("o arquivo " + a.caminho + " não pôde ser salvo (" +
                                               motivo + ")");
}

}  // namespace

DestinosDosSalvos DestinosDe(const ContextoLote& ctx) {
  DestinosDosSalvos d;
  if (ctx.pastas_dos_salvos) d.pastas = ctx.pastas_dos_salvos();
  d.autorizadas = PastaAutorizadas(ctx.pasta_programa);
  return d;
}

bool Adiar(const ContextoLote& ctx, const std::string& disparo, const std::string& caminho,
           const std::string& dados, FileMode modo, const std::string& motivo,
           const std::string& temporario) {
  EstadoExecucao::Adiada a{disparo, caminho, dados, modo, motivo, {}};
  if (!temporario.empty()) a.temporarios.push_back(temporario);
  ctx.execucao->adiadas.push_back(std::move(a));
  LembrarNaoGravados(ctx);
  if (ctx.avisados->insert(AvisoAdiada(caminho)).second && ctx.log)
    ctx.log("O arquivo " + caminho + " não pôde ser salvo agora (" + motivo +
            "): fica na memória desta execução, que o salva assim que a pasta responder");
  return true;
}

std::vector<PosseDisparo::Salvo> SalvosDe(const ContextoLote& ctx, const std::string& disparo) {
  std::vector<PosseDisparo::Salvo> salvos;
  for (const EstadoExecucao::Adiada& a : ctx.execucao->adiadas)
    if (a.disparo == disparo) salvos.push_back(ComoSalvo(a));
  return salvos;
}

void MarcarNaPosse(const ContextoLote& ctx, const std::string& disparo, const bool na_posse) {
  for (EstadoExecucao::Adiada& a : ctx.execucao->adiadas)
    if (a.disparo == disparo) a.na_posse = na_posse;
  LembrarNaoGravados(ctx);
}

void Reter(const ContextoLote& ctx, const std::string& disparo,
           const std::vector<PosseDisparo::Salvo>& salvos) {
  std::vector<EstadoExecucao::Adiada>& adiadas = ctx.execucao->adiadas;
  if (std::any_of(adiadas.begin(), adiadas.end(),
                  [&](const EstadoExecucao::Adiada& a) { return a.disparo == disparo; }))
    return;
  for (const PosseDisparo::Salvo& salvo : salvos) {
    EstadoExecucao::Adiada a{disparo,
                             salvo.caminho,
                             salvo.dados,
                             salvo.modo,
                             "guardado por uma execução anterior até que a pasta respondesse",
                             salvo.temporarios};
    a.na_posse = true;
    a.da_posse = true;
    adiadas.push_back(std::move(a));
  }
}

std::vector<std::string> TirarRecusados(const ContextoLote& ctx, const std::string& disparo) {
  std::vector<std::string> recusados;
  if (const auto r = ctx.execucao->recusadas.find(disparo); r != ctx.execucao->recusadas.end()) {
    recusados = std::move(r->second);
    ctx.execucao->recusadas.erase(r);
  }
  return recusados;
}

std::string SalvarAdiados(const ContextoLote& ctx) {
  std::vector<EstadoExecucao::Adiada>& adiadas = ctx.execucao->adiadas;
  const DestinosDosSalvos destinos = DestinosDe(ctx);
  std::string espera;
  size_t feitas = 0;
  for (; feitas < adiadas.size(); ++feitas) {
    EstadoExecucao::Adiada& a = adiadas[feitas];
    PosseDisparo::Salvo salvo = ComoSalvo(a);
    const TentativaDeSalvo t =
        TentarSalvo(salvo, a.da_posse ? &destinos : nullptr, a.disparo, a.gravado);
    a.temporarios = std::move(salvo.temporarios);
    if (t.parcial_novo && a.na_posse) RegravarSalvos(ctx, a.disparo);
    if (t.desfecho == TentativaDeSalvo::Desfecho::kRecusado) {
      Recusar(ctx, a, t);
      continue;
    }
    if (t.desfecho == TentativaDeSalvo::Desfecho::kEspera) {
      a.gravado = t.escrito;
      // Said again only for another reason.
      if (t.motivo != a.motivo) {
        a.motivo = t.motivo;
        if (ctx.log)
          ctx.log("O arquivo " + a.caminho + " ainda não pôde ser salvo (" + a.motivo +
                  "): " + OndeFica(ctx, a) + ", e os resultados esperam por ele");
      }
      espera = "o arquivo " + a.caminho + " ainda não pôde ser salvo (" + a.motivo + ")";
      break;
    }
    ctx.avisados->erase(AvisoAdiada(a.caminho));
    if (ctx.log) ctx.log("O arquivo " + a.caminho + " foi salvo: a pasta respondeu");
  }
  if (feitas > 0) {
    adiadas.erase(adiadas.begin(), adiadas.begin() + static_cast<std::ptrdiff_t>(feitas));
    LembrarNaoGravados(ctx);
  }
  return espera;
}

bool SalvosEsperam(const ContextoLote& ctx) {
  if (ctx.execucao->adiadas.empty()) {
    if (ctx.avisados->erase(kAvisoSalvosEsperam) > 0 && ctx.log)
      ctx.log(ctx.avisados->erase(kAvisoSalvoRecusado) > 0
                  ? "Nenhum arquivo espera mais pela pasta, e os recusados estão nos resultados "
                    "dos disparos deles: os disparos seguem"
                  : "Os arquivos que esperavam pela pasta foram salvos: os disparos seguem");
    return false;
  }
  const EstadoExecucao::Adiada& a = ctx.execucao->adiadas.front();
  if (ctx.avisados->insert(kAvisoSalvosEsperam).second && ctx.log)
    ctx.log("Um arquivo desta execução espera pela pasta dele: o arquivo " + a.caminho +
            " ainda não pôde ser salvo (" + a.motivo +
            "); nenhum disparo é tomado até que ele seja salvo, e os disparos esperam na pasta");
  return true;
}

}  // namespace vorn
