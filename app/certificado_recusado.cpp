/*
 * Builds the messages the office reads when a certificate fails to load and when the settings' CA
 * file is refused. CertificadoRecusado takes the PFX path, serial and password from the SSL facade
 * and reads the file again through MotivoDoArquivo. That helper turns each read or open failure
 * into a reason and a remedy. When that read finds nothing wrong, the load failure's own text is
 * used instead. ArquivoCaRecusado reads the CA file through the platform reader and turns its
 * refusal reason into a sentence naming the program folder and the ownership fix, or returns empty
 * when there is nothing to say.
 */
#include "app/certificado_recusado.h"

#include <cerrno>

#include "app/resultado_disparo.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/trust.h"
#include "platform/certstore/cert_store.h"
#include "platform/http/arquivo_ca.h"

namespace vorn {

namespace {

// What is wrong, and what the office does about it.
struct Motivo {
  // por_que goes inside the parentheses of the final sentence and fazer after its colon; an empty
  // por_que means the file read found no fault, which makes CertificadoRecusado fall back to the
  // failure's own words.
  std::string por_que, fazer;
};

const char kConferirCaminho[] =
    "confira o caminho em \"Caminho\" na página \"Certificado\", ou ponha nele o arquivo do "
    "certificado";

const char kMenosTrabalho[] =
    "exporte o certificado de novo com menos rodadas (o openssl usa 2048), ou ponha nesse caminho "
    "o arquivo PFX que a certificadora emitiu";

// What is wrong with the certificate file at `arquivo`, read as the component
// reads it; nothing when it is a whole PFX that `senha` opens.
Motivo MotivoDoArquivo(const std::string& arquivo, const Bytes& senha) {
  Bytes dados;
  try {
    dados = platform::ReadPfxFile(arquivo);
  } catch (const EForeignLink& e) {
    // Starts with ", ou" so it can be appended to either replacement advice below.
    const std::string fazer = ", ou faça a ligação com o root ou com o usuário do programa";
    // Its folder passes no such link: the link is the file itself.
    if (ForeignLinkOnPath(ExtractFileDir(arquivo)).empty())
      return {"o arquivo é uma ligação simbólica de outro usuário (" + FileOwnerName(arquivo) +
                  "), que o programa não segue",
              "troque a ligação pelo arquivo" + fazer};
    // Otherwise a folder on the path is the foreign link, and the exception's own reason names it.
    return {FileErrorReason(e), "troque a ligação pela pasta" + fazer};
  } catch (const platform::EArquivoPfx& e) {
    // Its words after the file's name, which the refusal names already.
    const std::string nome = "O arquivo de certificado \"" + arquivo + "\" ";
    std::string texto = e.what();
    // E.g. "O arquivo de certificado \"/c/a.pfx\" <resto>" becomes "o arquivo <resto>", since
    // CertificadoRecusado puts the path in its own sentence.
    if (texto.starts_with(nome)) texto = "o arquivo " + texto.substr(nome.size());
    // Never the password's fault: it was not tried.
    if (dynamic_cast<const platform::EPfxTrabalhoExcessivo*>(&e) != nullptr)
      return {texto, kMenosTrabalho};
    return {texto,
            "ponha nesse caminho o arquivo PFX do certificado, inteiro e sem nada depois dele"};
  } catch (const EFileNotRegular&) {
    return {"o que está nesse caminho não é um arquivo comum", kConferirCaminho};
  } catch (const EFileError& e) {
    switch (e.ErrorNumber()) {
      // ENOTDIR, a path component that is not a folder, is told the same as a missing file.
      case ENOENT:
      case ENOTDIR:
        return {"o arquivo não existe", kConferirCaminho};
      case EISDIR:
        return {"o caminho é de uma pasta, não de um arquivo", kConferirCaminho};
      case EACCES:
      case EPERM:
        return {"o programa não tem permissão para ler o arquivo: " + FileErrorReason(e),
                "dê ao usuário do programa permissão para ler o arquivo e para passar pelas "
                "pastas do caminho"};
      default:
        // Any other errno keeps the system's reason text.
        return {"o arquivo não pôde ser lido: " + FileErrorReason(e),
                "confira o arquivo e, se ele fica num compartilhamento, se o compartilhamento "
                "está montado"};
    }
  }
  // The opening the load made is kept: nothing is derived again here.
  std::string pedido;
  // pedido is filled by PfxOpen and is read only by the kTrabalho message.
  switch (platform::PfxOpen(dados, senha, &pedido)) {
    case platform::PfxAbertura::kAberta:
      // An empty Motivo: the file and password are fine, so the failure lies elsewhere.
      return {};
    case platform::PfxAbertura::kSenha:
      return {"a senha não abre o certificado",
              "digite a senha do certificado em \"Senha\" na página \"Certificado\""};
    case platform::PfxAbertura::kTrabalho:
      return {"o arquivo " + platform::PfxTrabalhoExcessivo(pedido), kMenosTrabalho};
    case platform::PfxAbertura::kSemMac:
      return {std::string("o arquivo ") + platform::kPfxSemMac,
              "ponha nesse caminho o arquivo PFX que a certificadora emitiu, ou exporte o "
              "certificado de novo com a senha e a verificação de integridade (MAC)"};
    case platform::PfxAbertura::kInvalida:
      // Falls out of the switch to the generic unopenable-PFX reason below.
      break;
  }
  return {"o arquivo é um certificado PFX que não pode ser aberto",
          "ponha nesse caminho o arquivo PFX do certificado, exportado de novo da sua ferramenta"};
}

}  // namespace

std::string CertificadoRecusado(const TDFeSSL& ssl, const std::exception& falha) {
  const std::string arquivo = ssl.ArquivoPFX();
  const std::string serie = ssl.NumeroSerie();
  Motivo motivo;
  // With no path set, no file is read and the reason stays empty, so the fallback below supplies
  // it.
  if (!arquivo.empty()) motivo = MotivoDoArquivo(arquivo, ssl.Senha());
  if (motivo.por_que.empty())
    motivo = {MensagemDeFalha(falha.what(), ""),
              "corrija o certificado ou a sua senha na página \"Certificado\""};
  // Neither path nor serial: nothing was configured, and the message asks for both ways of naming
  // a certificate.
  if (arquivo.empty() && serie.empty())
    return "Nenhum certificado foi informado nas configurações (" + motivo.por_que +
           "), e nenhuma nota pode ser assinada: informe o arquivo do certificado (\"Caminho\") "
           "e a sua senha, ou o número de série, na página \"Certificado\"";
  // E.g. path "/c/a.pfx" and serial "12" give "do arquivo /c/a.pfx (número de série 12)"; the
  // serial alone gives "de número de série 12".
  const std::string qual = !arquivo.empty() && !serie.empty()
                               ? "do arquivo " + arquivo + " (número de série " + serie + ")"
                           : !arquivo.empty() ? "do arquivo " + arquivo
                                              : "de número de série " + serie;
  return "O certificado " + qual + " não pode ser usado (" + motivo.por_que +
         "), e nenhuma nota pode ser assinada: " + motivo.fazer;
}

std::string ArquivoCaRecusado(const std::string& arquivo, const std::string& pasta_programa) {
  // A blank or whitespace-only path means no CA file is set, so there is nothing to say.
  if (Trim(arquivo).empty()) return {};
  std::string por_que;
  try {
    // LerArquivoCa fills por_que when it refuses the file; a file error is left for each request
    // to report, so it returns empty here.
    platform::LerArquivoCa(arquivo, por_que);
  } catch (const EFileError&) {
    return {};
  }
  // An empty reason means the file was accepted.
  if (por_que.empty()) return {};
  return "O arquivo de certificados CA " + arquivo +
         " (\"ArquivoCA\" da seção \"Certificado\" do arquivo de configuração) " + por_que +
         ", e não é usado: quem pode alterá-lo escolheria os servidores em que o programa "
         "confia. Mova o arquivo para a pasta do programa (" +
         pasta_programa + ") e informe o novo caminho em \"ArquivoCA\", ou dê o arquivo e a " +
         "sua pasta ao usuário do programa e tire deles a escrita do grupo e de outros (chown " +
         ProgramUserName() + " e chmod go-w)";
}

}  // namespace vorn
