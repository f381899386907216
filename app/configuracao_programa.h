#ifndef VORN_APP_CONFIGURACAO_PROGRAMA_H_
#define VORN_APP_CONFIGURACAO_PROGRAMA_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Every value of the settings file, named after the window field that shows
// it, with the defaults a missing key reads as.
struct CamposConfiguracao {
  // [Emitente]
  std::string edtEmitCNPJ, edtEmitIM, edtEmitRazao, edtEmitFantasia, edtEmitFone, edtEmitCEP,
      edtEmitLogradouro, edtEmitNumero, edtEmitComp, edtEmitBairro, edtCodCidade, edtEmitCidade,
      edtEmitUF;
  // [Certificado]: the four library lists hold ordinals of their enumerations.
  int cbSSLLib = 0, cbCryptLib = 0, cbHttpLib = 0, cbXmlSignLib = 0;
  std::string edtCaminho, edtSenha, edtNumSerie, edtArquivoCA;
  // [Geral]
  std::string edtSchemas, edtLogoMarca, edtPrestLogo;
  bool ckSalvar = true;
  std::string edtPathLogs, edtPrefeitura, edtArqINI;
  // [WebService]: rgTipoAmb 0 production, 1 homologation.
  int rgTipoAmb = 0;
  bool chkVisualizar = false;
  std::string edtSenhaWeb, edtUserWeb, edtFraseSecWeb;
  bool chkSalvarSOAP = false;
  int seTimeOut = 5000;
  int cbSSLType = 0;
  // [Proxy]
  std::string edtProxyHost, edtProxyPorta, edtProxyUser, edtProxySenha;
  // [Email]
  std::string edtSmtpHost, edtSmtpPort, edtSmtpUser, edtSmtpPass, edtEmailAssunto;
  bool cbEmailSSL = false, cbEmailTLS = false;
  std::string edtEmailRemetente;
  std::vector<std::string> mmEmailMsg;
  // [BancoDados]: the account of both database connections.
  std::string edtUsuarioBD = "sysdba", edtSenhaBD = "plumbwine";
};

// The time-out field's range.
inline constexpr int kTimeOutMinimo = 1000;
inline constexpr int kTimeOutMaximo = 999999;

// The settings file: an INI file written through at every value, readable by
// its owner only. Passwords are stored sealed with the installation's key
// file; a value found in plain text is used and sealed in place at once, and
// a sealed value that does not open reads as empty. Messages name keys, never
// values.
class ArquivoConfiguracao {
 public:
  using Log = std::function<void(const std::string&)>;
  ArquivoConfiguracao(std::string caminho, std::string arquivo_chave, Log log = {});

  // The program's folder + the program file's name + ".ini".
  static std::string CaminhoPadrao();

  const std::string& Caminho() const { return caminho_; }

  const std::string& ArquivoChave() const { return arquivo_chave_; }

  // Empty when the file is there; else what a start says of it (leIni would
  // read all defaults): the path looked for, named after the program's own
  // file, and what to do, in the window (`na_janela`: `primeira_vez`, the
  // steps of a first start) or without it.
  std::string Ausente(bool na_janela, const std::string& primeira_vez = {}) const;

  // A missing file reads as all defaults; a file the program may not read
  // raises, saying why. The key file is never created while the file holds
  // sealed values (one that a lost key sealed would never open again): a
  // plain value then stays plain.
  CamposConfiguracao leIni() const;
  // Raises when the key or the file cannot be had; what was written before a
  // failure stays written. Creates the key file when missing: every sealed
  // value is replaced.
  void gravaIni(const CamposConfiguracao& campos) const;
  // Empty when every password sealed in the file opens with the key file
  // (or none is sealed); else the message that keeps the run from taking
  // triggers, naming the key file, the settings that do not open and what
  // makes them open. Creates and changes nothing; raises as leIni does.
  std::string VerificarSenhasCifradas() const;

 private:
  std::string caminho_;
  std::string arquivo_chave_;
  Log log_;
};

// The message lines as stored: upper-case hexadecimal of their Windows-1252
// bytes, each line ended by CR LF; and back.
std::string MensagemParaIni(const std::vector<std::string>& linhas);
std::vector<std::string> MensagemDoIni(std::string_view hex);

// "Nome/codigo/UF" for each section of `pasta` + "Cidades.ini" whose name is
// an integer above 0, sorted; a missing file gives an empty list.
std::vector<std::string> carregaCidades(const std::string& pasta);

// The city list entry split at the positions a seven-digit code and a
// two-letter state leave.
struct CidadeEscolhida {
  std::string edtEmitCidade, edtCodCidade, edtEmitUF;
};
CidadeEscolhida cbCidadesChange(std::string_view texto);

}  // namespace vorn

#endif  // VORN_APP_CONFIGURACAO_PROGRAMA_H_
