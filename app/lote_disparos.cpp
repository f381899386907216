#include "app/lote_disparos.h"

#include <charconv>
#include <exception>
#include <utility>

#include "app/posse_disparo.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"

namespace vorn {

namespace {

constexpr std::string_view kPrefixoCancelamento = "canc_";

// Every value of a result line: a CR or LF of a message or a name would
// start a line of its own.
std::string SemQuebras(std::string_view valor) {
  std::string limpo;
  for (char c : valor) {
    if (c == '\r')
      limpo += '-';
    else if (c != '\n')
      limpo += c;
  }
  return limpo;
}

void Definir(TStringList& r, std::string_view chave, std::string_view valor) {
  r.SetValues(chave, SemQuebras(valor));
}

// The result lines of a note, in the order the office's other program reads.
void ChavesDaNota(TStringList& r, const NotaFiscal& nota) {
  Definir(r, "NUMERO_NOTA", nota.NFSe().Numero);
  Definir(r, "RETORNO_ENVIO", nota.Confirmada() ? "AUTORIZADA" : "");
  Definir(r, "ERRO_ENVIO_NFE", "");
  Definir(r, "LINKIMPRESSAO", nota.NFSe().Link);
  Definir(r, "PROTOCOLO_RETORNO", nota.NFSe().CodigoVerificacao);
  Definir(r, "NOME_ARQ", nota.NomeArq());
}

void ChavesDaFalha(TStringList& r, const TNotasFiscais& notas, const Disparo& d, std::string erro) {
  if (notas.Count() == 0) {
    Definir(r, "ERRO_ENVIO_NFE", erro);
    return;
  }
  const NotaFiscal& nota = notas.Items(0);
  // A lot the municipality received may still be issued: its protocol is
  // what the office needs to follow it.
  if (d.tipo == Disparo::Tipo::kEmissao && !nota.Confirmada() && !nota.NFSe().Protocolo.empty())
    erro +=
        " (lote " + notas.NumeroLote + " recebido com o protocolo " + nota.NFSe().Protocolo + ")";
  Definir(r, "NUMERO_NOTA", nota.NFSe().Numero);
  Definir(r, "RETORNO_ENVIO", nota.Confirmada() ? "AUTORIZADA" : "");
  Definir(r, "ERRO_ENVIO_NFE", erro);
  Definir(r, "LINKIMPRESSAO", nota.NFSe().Link);
  Definir(r, "PROTOCOLO_RETORNO", nota.NFSe().CodigoVerificacao);
  Definir(r, "NOME_ARQ", nota.NomeArq());
}

void LogDisparo(const ContextoLote& ctx, const std::string& nome, const std::string& m) {
  if (ctx.log) ctx.log("Disparo " + SemQuebras(nome) + ": " + m);
}

// For what stays as it is from pass to pass.
void AvisarUmaVezDisparo(const ContextoLote& ctx, const std::string& nome, const std::string& m) {
  if (ctx.avisados->insert(m + '\n' + nome).second) LogDisparo(ctx, nome, m);
}

// Ends the pass: a database went out of reach with a trigger in hand.
struct BancosPerdidos {};

// One trigger's handling: its name and claim, and the run's log.
class Tratamento {
 public:
  Tratamento(const ContextoLote& ctx, std::string nome)
      : ctx_(ctx),
        nome_(std::move(nome)),
        posse_(PathJoin(PastaAndamento(ctx.pasta_programa), nome_)) {}

  // A trigger claimed by this pass, or left claimed by a run that died
  // before anything went out.
  void Tratar() {
    const Disparo d = InterpretaNomeDisparo(nome_);
    TStringList r;
    if (d.tipo == Disparo::Tipo::kInvalido) {
      Log("nome inválido");
      Definir(r, "ERRO_ENVIO_NFE", "Nome de arquivo de disparo inválido: " + nome_);
    } else {
      Log(std::string(d.tipo == Disparo::Tipo::kCancelamento ? "cancelamento" : "emissão") +
          " da nota " + std::to_string(d.numero));
      std::string erro;
      try {
        Executar(d, r);
      } catch (const platform::firebird::EDatabaseUnavailable& e) {
        if (!marcado_) Devolver(e.what());
        erro = MensagemDeFalha(e.what(), e.ClassName());
      } catch (const Exception& e) {
        erro = MensagemDeFalha(e.what(), e.ClassName());
      } catch (const std::exception& e) {
        erro = MensagemDeFalha(e.what(), "std::exception");
      }
      if (!erro.empty()) {
        ChavesDaFalha(r, *ctx_.notas, d, erro);
        Log("falha: " + r.Values("ERRO_ENVIO_NFE"));
      }
    }
    Concluir(Utf8ToWindows1252(r.Text()), false);
  }

  // A claim found at the start of a pass.
  void Retomar() {
    PosseDisparo p;
    try {
      p = LerPosse(posse_);
    } catch (const std::exception& e) {
      AvisarUmaVez("o disparo em andamento não pôde ser lido e fica em " + posse_ + ": " +
                   e.what());
      return;
    }
    switch (p.fase) {
      case PosseDisparo::Fase::kTomado:
        Log("retomado de uma execução interrompida antes do envio");
        Tratar();
        return;
      case PosseDisparo::Fase::kEnviando: {
        const std::string envio =
            p.cancelamento ? "do cancelamento da nota " + p.nota : "do lote " + p.lote;
        TStringList r;
        Definir(r, "ERRO_ENVIO_NFE",
                "Execução anterior interrompida depois do envio " + envio + " (RPS " + p.rps +
                    "): confira na prefeitura se foi processado antes de soltar o disparo "
                    "de novo");
        Log("interrompido depois do envio " + envio + ": não é enviado de novo");
        Concluir(Utf8ToWindows1252(r.Text()), false);
        return;
      }
      case PosseDisparo::Fase::kResultado:
        Concluir(p.resultado, true);
        return;
    }
  }

 private:
  void Log(const std::string& m) const { LogDisparo(ctx_, nome_, m); }

  // Nothing went out, and the databases are out of reach: the trigger is
  // not consumed. Its claim goes back to the trigger folder (or, when that
  // fails, stays for the next pass to take again) and the pass ends.
  [[noreturn]] void Devolver(const std::string& falha) const {
    const std::string geradas = PastaGeradas(ctx_.pasta_programa);
    const std::string erro = MoveFileNoReplace(posse_, PathJoin(geradas, nome_));
    if (erro.empty()) SyncFolder(geradas);
    ctx_.avisados->insert(kAvisoBancosInacessiveis);
    // Once per outage: the pass that finds the databases back says so.
    Log("banco de dados inacessível (" + SemQuebras(falha) + "): " +
        (erro.empty() ? "o disparo volta para a pasta e espera"
                      : "o disparo fica em andamento e espera (" + erro + ")"));
    throw BancosPerdidos{};
  }

  void AvisarUmaVez(const std::string& m) const { AvisarUmaVezDisparo(ctx_, nome_, m); }

  // Every note's result lines; a confirmed note also leaves its RPS under
  // the trigger's name.
  void RegistrarNotas(TStringList& r) const {
    for (int i = 0; i < ctx_.notas->Count(); ++i) {
      const NotaFiscal& nota = ctx_.notas->Items(i);
      ChavesDaNota(r, nota);
      if (nota.Confirmada())
        ctx_.notas->GravarXML(SafePathInFolder(PastaAutorizadas(ctx_.pasta_programa), nome_));
    }
  }

  // Recorded in the claim before the operation is called: from here on a
  // run that dies never sends this trigger again.
  void MarcarEnvio(const Disparo& d, const std::string& nota) const {
    PosseDisparo p;
    p.fase = PosseDisparo::Fase::kEnviando;
    p.cancelamento = d.tipo == Disparo::Tipo::kCancelamento;
    p.lote = ctx_.notas->NumeroLote;
    p.rps = ctx_.notas->Count() > 0 ? ctx_.notas->Items(0).NFSe().IdentificacaoRps.Numero
                                    : std::to_string(d.numero);
    p.nota = nota;
    marcado_ = true;
    GravarPosse(posse_, p);
  }

  void Executar(const Disparo& d, TStringList& r) const {
    ctx_.notas->Clear();
    if (d.tipo == Disparo::Tipo::kCancelamento) {
      std::string motivo, numero;
      {
        std::unique_ptr<TConsulta> linha = ctx_.geraNFSE(posse_, d);
        motivo = (*linha)->FieldByName("MOTIVO_CANCELAMENTO").AsString();
        numero = (*linha)->FieldByName("NUMERO_NOTA").AsString();
      }
      MarcarEnvio(d, numero);
      ctx_.operacoes.CancelarNFSe("1", numero, motivo, "");
      RegistrarNotas(r);
      return;
    }
    ctx_.geraNFSE(posse_, d).reset();
    MarcarEnvio(d, "");
    ctx_.operacoes.Enviar(ctx_.notas->NumeroLote, true);
    RegistrarNotas(r);
    ctx_.notas->Clear();
  }

  // The outcome is kept in the claim first, then written to the results
  // folder, and only then is the claim released: killed anywhere on the
  // way, the next run writes this same outcome.
  void Concluir(const std::string& resultado, bool ja_guardado) const {
    if (!ja_guardado) {
      try {
        PosseDisparo p;
        p.fase = PosseDisparo::Fase::kResultado;
        p.resultado = resultado;
        GravarPosse(posse_, p);
      } catch (const std::exception& e) {
        Log(std::string("o resultado não pôde ser guardado no disparo em andamento: ") + e.what());
      }
    }
    const std::string pasta = PastaProcessadas(ctx_.pasta_programa);
    try {
      if (!DirectoryExists(pasta) && !ForceDirectories(pasta))
        throw EFileError("Não foi possível criar a pasta " + pasta);
      WriteFileBytes(SafePathInFolder(pasta, nome_), resultado);
      if (!SyncFolder(pasta))
        throw EFileError("Não foi possível confirmar a gravação na pasta " + pasta);
    } catch (const std::exception& e) {
      // Kept in the claim; a later pass writes it.
      if (ctx_.avisados->insert("resultado\n" + nome_).second) {
        Log(std::string("o arquivo de resultado ainda não pôde ser gravado e fica guardado em ") +
            posse_ + ": " + e.what());
        TStringList r;
        r.SetText(Windows1252ToUtf8(resultado));
        for (const std::string& linha : r.Lines()) Log(linha);
      }
      return;
    }
    if (ja_guardado) Log("arquivo de resultado gravado");
    ctx_.avisados->erase("resultado\n" + nome_);
    if (!DeleteFile(posse_))
      AvisarUmaVez("o disparo em andamento não pôde ser excluído: " + posse_);
  }

  const ContextoLote& ctx_;
  const std::string nome_;
  const std::string posse_;
  mutable bool marcado_ = false;  // the claim may say it is going out
};

// Whether the pass may go on: it has something to handle and the databases
// can be reached. Before anything is claimed or taken again.
bool PodeTratar(const ContextoLote& ctx, const std::string& andamento) {
  if (!ctx.bancos_disponiveis) return true;
  if (ListFiles(andamento, "*.txt").empty() &&
      getFilesFromPasta(PastaGeradas(ctx.pasta_programa)).empty())
    return true;
  return ctx.bancos_disponiveis();
}

}  // namespace

Disparo InterpretaNomeDisparo(std::string_view nome) {
  Disparo d;
  if (nome.size() < 4 || !EndsText(".txt", nome)) return d;
  std::string_view base = nome.substr(0, nome.size() - 4);
  Disparo::Tipo tipo = Disparo::Tipo::kEmissao;
  if (base.substr(0, kPrefixoCancelamento.size()) == kPrefixoCancelamento) {
    base.remove_prefix(kPrefixoCancelamento.size());
    tipo = Disparo::Tipo::kCancelamento;
  }
  if (base.empty()) return d;
  for (char c : base)
    if (c < '0' || c > '9') return d;
  int32_t numero = 0;
  const auto [fim, erro] = std::from_chars(base.data(), base.data() + base.size(), numero);
  if (erro != std::errc() || fim != base.data() + base.size()) return d;
  d.tipo = tipo;
  d.numero = numero;
  return d;
}

std::vector<std::string> getFilesFromPasta(const std::string& pasta) {
  std::vector<std::string> caminhos;
  for (const std::string& nome : ListFiles(pasta, "*.txt"))
    if (EndsText(".txt", nome)) caminhos.push_back(PathJoin(pasta, nome));
  return caminhos;
}

std::string PastaGeradas(const std::string& p) { return PathJoin(p, "XML/GERADAS"); }
std::string PastaProcessadas(const std::string& p) { return PathJoin(p, "XML/PROCESSADAS"); }
std::string PastaAutorizadas(const std::string& p) { return PathJoin(p, "XML/AUTORIZADAS"); }
std::string PastaCanceladas(const std::string& p) { return PathJoin(p, "XML/CANCELADAS"); }
std::string PastaAndamento(const std::string& p) { return PathJoin(p, "XML/ANDAMENTO"); }

std::string MensagemDeFalha(std::string_view mensagem, std::string_view classe) {
  std::string limpa = SemQuebras(mensagem);
  if (limpa.empty()) limpa = "Falha sem mensagem (" + std::string(classe) + ")";
  return limpa;
}

int ProcessarDisparos(const ContextoLote& ctx, const std::function<bool()>& continuar) {
  const std::string andamento = PastaAndamento(ctx.pasta_programa);
  if (!DirectoryExists(andamento) && !ForceDirectories(andamento)) {
    // Nothing can be claimed, so nothing is sent.
    if (ctx.avisados->insert("andamento").second && ctx.log)
      ctx.log("Não foi possível criar a pasta " + andamento + ": os disparos esperam");
    return 0;
  }
  if (!PodeTratar(ctx, andamento)) return 0;
  int tratados = 0;
  // Handled in this pass: a new drop of the same name waits for the next.
  std::set<std::string> vistos;
  for (const std::string& nome : ListFiles(andamento, "*.txt")) {
    if (continuar && !continuar()) return tratados;
    try {
      Tratamento(ctx, nome).Retomar();
    } catch (const BancosPerdidos&) {
      return tratados;
    }
    vistos.insert(nome);
    ++tratados;
  }
  const std::string geradas = PastaGeradas(ctx.pasta_programa);
  for (const std::string& nome : ListNonRegular(geradas, "*.txt"))
    AvisarUmaVezDisparo(ctx, nome, "não é um arquivo comum e fica na pasta");
  for (const std::string& caminho : getFilesFromPasta(geradas)) {
    const std::string nome = ExtractFileName(caminho);
    if (vistos.count(nome)) continue;
    if (continuar && !continuar()) break;
    const std::string erro = MoveFileNoReplace(caminho, PathJoin(andamento, nome));
    if (!erro.empty()) {
      // Never sent unclaimed: it could not be told from a second drop later.
      AvisarUmaVezDisparo(ctx, nome,
                          "não pôde ser tomado para o envio e fica na pasta (" + erro + ")");
      continue;
    }
    try {
      Tratamento(ctx, nome).Tratar();
    } catch (const BancosPerdidos&) {
      return tratados;
    }
    ++tratados;
  }
  return tratados;
}

}  // namespace vorn
