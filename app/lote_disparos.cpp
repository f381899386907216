#include "app/lote_disparos.h"

#include <charconv>
#include <exception>
#include <utility>

#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {

namespace {

constexpr std::string_view kPrefixoCancelamento = "canc_";

// The result lines of a note, in the order the office's other program reads.
void ChavesDaNota(TStringList& r, const NotaFiscal& nota) {
  r.SetValues("NUMERO_NOTA", nota.NFSe().Numero);
  r.SetValues("RETORNO_ENVIO", nota.Confirmada() ? "AUTORIZADA" : "");
  r.SetValues("ERRO_ENVIO_NFE", "");
  r.SetValues("LINKIMPRESSAO", nota.NFSe().Link);
  r.SetValues("PROTOCOLO_RETORNO", nota.NFSe().CodigoVerificacao);
  r.SetValues("NOME_ARQ", nota.NomeArq());
}

void ChavesDaFalha(TStringList& r, const TNotasFiscais& notas, const std::string& erro) {
  if (notas.Count() == 0) {
    r.SetValues("ERRO_ENVIO_NFE", erro);
    return;
  }
  const NotaFiscal& nota = notas.Items(0);
  r.SetValues("NUMERO_NOTA", nota.NFSe().Numero);
  r.SetValues("RETORNO_ENVIO", nota.Confirmada() ? "AUTORIZADA" : "");
  r.SetValues("ERRO_ENVIO_NFE", erro);
  r.SetValues("LINKIMPRESSAO", nota.NFSe().Link);
  r.SetValues("PROTOCOLO_RETORNO", nota.NFSe().CodigoVerificacao);
  r.SetValues("NOME_ARQ", nota.NomeArq());
}

// Every note's result lines; a confirmed note also leaves its RPS under the
// trigger's name.
void RegistrarNotas(const ContextoLote& ctx, const std::string& nome, TStringList& r) {
  for (int i = 0; i < ctx.notas->Count(); ++i) {
    const NotaFiscal& nota = ctx.notas->Items(i);
    ChavesDaNota(r, nota);
    if (nota.Confirmada())
      ctx.notas->GravarXML(SafePathInFolder(PastaAutorizadas(ctx.pasta_programa), nome));
  }
}

void Executar(const ContextoLote& ctx, const std::string& caminho, const std::string& nome,
              const Disparo& d, TStringList& r) {
  ctx.notas->Clear();
  if (d.tipo == Disparo::Tipo::kCancelamento) {
    std::string motivo, numero;
    {
      std::unique_ptr<TConsulta> linha = ctx.geraNFSE(caminho, true);
      motivo = (*linha)->FieldByName("MOTIVO_CANCELAMENTO").AsString();
      numero = (*linha)->FieldByName("NUMERO_NOTA").AsString();
    }
    ctx.operacoes.CancelarNFSe("1", numero, motivo, "");
    RegistrarNotas(ctx, nome, r);
    return;
  }
  ctx.geraNFSE(caminho, false).reset();
  ctx.operacoes.Enviar(ctx.notas->NumeroLote, true);
  RegistrarNotas(ctx, nome, r);
  ctx.notas->Clear();
}

void TratarDisparo(const ContextoLote& ctx, const std::string& caminho) {
  const auto log = [&](const std::string& m) {
    if (ctx.log) ctx.log(m);
  };
  const std::string nome = ExtractFileName(caminho);
  const Disparo d = InterpretaNomeDisparo(nome);
  TStringList r;
  if (d.tipo == Disparo::Tipo::kInvalido) {
    log("Disparo " + nome + ": nome inválido");
    r.SetValues("ERRO_ENVIO_NFE", "Nome de arquivo de disparo inválido: " + nome);
  } else {
    log("Disparo " + nome + ": " +
        (d.tipo == Disparo::Tipo::kCancelamento ? "cancelamento" : "emissão") + " da nota " +
        std::to_string(d.numero));
    std::string erro;
    try {
      Executar(ctx, caminho, nome, d, r);
    } catch (const Exception& e) {
      erro = MensagemDeFalha(e.what(), e.ClassName());
    } catch (const std::exception& e) {
      erro = MensagemDeFalha(e.what(), "std::exception");
    }
    if (!erro.empty()) {
      log("Disparo " + nome + ": falha: " + erro);
      ChavesDaFalha(r, *ctx.notas, erro);
    }
  }

  try {
    WriteFileBytes(SafePathInFolder(PastaProcessadas(ctx.pasta_programa), nome),
                   Utf8ToWindows1252(r.Text()));
  } catch (const std::exception& e) {
    // The trigger goes anyway: the outcome must survive in the log.
    log("Disparo " + nome + ": o arquivo de resultado não pôde ser gravado: " + e.what());
    for (const std::string& linha : r.Lines()) log("Disparo " + nome + ": " + linha);
  }
  if (!DeleteFile(caminho)) log("Disparo " + nome + ": o arquivo não pôde ser excluído");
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

std::string MensagemDeFalha(std::string_view mensagem, std::string_view classe) {
  std::string limpa;
  for (char c : mensagem) {
    if (c == '\r')
      limpa += '-';
    else if (c != '\n')
      limpa += c;
  }
  if (limpa.empty()) limpa = "Falha sem mensagem (" + std::string(classe) + ")";
  return limpa;
}

int ProcessarDisparos(const ContextoLote& ctx, const std::function<bool()>& continuar) {
  int tratados = 0;
  for (const std::string& caminho : getFilesFromPasta(PastaGeradas(ctx.pasta_programa))) {
    if (continuar && !continuar()) break;
    TratarDisparo(ctx, caminho);
    ++tratados;
  }
  return tratados;
}

}  // namespace vorn
