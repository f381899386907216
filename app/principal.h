#ifndef VORN_APP_PRINCIPAL_H_
#define VORN_APP_PRINCIPAL_H_

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/configuracao_programa.h"
#include "app/dtm_bd.h"
#include "app/lote_disparos.h"
#include "nfse/model/pnfs_enumerados.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"

namespace vorn {

class DisparoEmMaos;
class TVornNFSe;
class TVornMail;
class TNotasFiscais;

// The program's main-window logic without the window: it owns the invoice
// and mail components and the note collection, holds the settings fields,
// applies them to the components, builds a trigger's note and runs the batch
// passes. The settings window binds its widgets to this same code.
class TPrincipal {
 public:
  using Log = std::function<void(const std::string&)>;
  // The components get the fixed values the program always runs with.
  // `pasta_programa` ends with "/".
  TPrincipal(TdtmBD& dtmBD, std::string pasta_programa, Log log = {});
  ~TPrincipal();
  TPrincipal(const TPrincipal&) = delete;
  TPrincipal& operator=(const TPrincipal&) = delete;

  TVornNFSe& VornNFSe1() const { return *vorn_nfse_; }
  TVornMail& VornMail1() const { return *vorn_mail_; }
  // The component's own collection: what a send goes out with.
  TNotasFiscais& Notas() const;

  // The settings fields, as the window shows them.
  CamposConfiguracao campos;
  // The municipality list of the program's folder.
  std::vector<std::string> cidades;
  // Entry of `cidades` selected, -1 for none.
  int cidade_selecionada = -1;

  // Start-up: read the settings, apply them, create the work folders, load
  // the certificate (CarregarCertificado, its message raised when it cannot
  // be used). Raises on the first failure; the rest does not run.
  // `continuar` is asked between its steps and between the folders it
  // makes: false leaves the rest undone, for the caller to stop.
  void FormCreate(const ArquivoConfiguracao& arquivo, const std::function<bool()>& continuar = {});
  // Reads the settings file into the fields and the component's certificate
  // and library settings; the city list comes from the program's folder.
  void leIni(const ArquivoConfiguracao& arquivo);
  // The office record into the issuer fields, then every field into the
  // components, then the municipality's provider definition.
  void aplicaConfiguracao();
  void configuraPelnarEsc();
  // "XML" and its folders below the program's folder, where missing. Raises
  // EFileError with the start's message for one it cannot make.
  void CriarPastas(const std::function<bool()>& continuar = {}) const;
  // Where the run saves the XML of what it sends at `data` (an invoice of
  // that date), the invoice component's folders set to that month first
  // (PastasDoMes): the one place both the checks and the saves take them
  // from. The month of `data` below the folder the settings name
  // ("PathSalvar", by default "Docs" in the program's folder), as
  // "Docs/202612/NFSe", and with "PathSalvar" the folder of that month in it.
  PastasDosSalvos Salvos(TDateTime data);
  // The folder every save lies beneath: "PathSalvar", else Docs.
  std::string RaizDosSalvos() const;
  // Loads the certificate the settings name, from its file read anew (a
  // certificate renewed in place is taken) or from the store by its serial,
  // as the first send would, and keeps it for the sends. Empty when it can
  // be used; else why not (CertificadoRecusado). Call once the settings are
  // applied. A stop that ends the file's opening raises
  // platform::EAberturaInterrompida.
  std::string CarregarCertificado();
  // Whether the certificate's file is no longer as the last
  // CarregarCertificado found it (another file, size or time, or another
  // error at its look, one appearing or going): one look at it, through the
  // links the walk follows. False when no file is named.
  bool CertificadoMudou() const;
  // The start's checks (VerificarInicio) with where the run saves this
  // month; once they pass, the passes take this month as checked.
  std::string VerificarInicio(const std::function<bool()>& continuar = {});
  // Why the passes take nothing while the folders of a month the run
  // entered refuse (said on the run's lines); empty while they do not.
  const std::string& SalvosRecusados() const { return salvos_recusados_; }

  // Adds the note of the trigger `sFileName`, whose name asks for `disparo`,
  // to the collection (which the caller cleared) and returns its invoice row.
  // A name the batch issuer does not accept raises.
  std::unique_ptr<TConsulta> geraNFSE(const std::string& sFileName, const Disparo& disparo);

  // The context of a pass over the trigger folder with `operacoes`.
  ContextoLote Lote(OperacoesNFSe operacoes);
  // The component's own send and cancel operations; their results are not
  // used, failures arrive as exceptions.
  OperacoesNFSe OperacoesComponente();
  // What the passes of this run share (see ContextoLote).
  EstadoExecucao& Execucao() const { return *execucao_; }
  // How long a trigger must stay unchanged before a pass takes it (see
  // ContextoLote).
  void DefinirEsperaEstavel(std::chrono::milliseconds espera) { espera_estavel_ = espera; }
  // The trigger in hand as a stop sees it: the program's one, which its
  // stop signals ask, unless a test gives another.
  DisparoEmMaos& EmMaos() const { return *em_maos_; }
  void DefinirEmMaos(DisparoEmMaos& em_maos) { em_maos_ = &em_maos; }

 private:
  void Registrar(const std::string& m) const {
    if (log_) log_(m);
  }
  // The component's "PathSalvar" and "PathCan" set to the folder of the
  // month of `data` (today's for none), from the settings' folder, never
  // below the month an earlier one saved into: an invoice's lot, receipt
  // and queries go where its RPS goes, also once a run passed a month's
  // end.
  void PastasDoMes(TDateTime data);
  // EstadoExecucao::verificar_salvos: the folders of the clock's month,
  // checked once it passes, at every ask while they refuse. A walk that
  // `continuar` cut short learns nothing: it returns empty, and neither
  // checks the month nor releases a refusal.
  std::string VerificarSalvosDoMes(const std::function<bool()>& continuar);
  // The folder the settings save into ("PathSalvar", else "Docs") recorded
  // (RecordedFolder) as its checks first find it since the settings named
  // it, once they pass, with the month's folder of `salvos` as what the run
  // keeps there; recorded again with a later month's folder.
  void RegistrarSalvos(const PastasDosSalvos& salvos);
  // The certificate's file as one look finds it: the look's error, or the
  // file's identity.
  struct EstadoArquivo {
    int erro = 0;
    FileIdentity identidade;
    bool operator==(const EstadoArquivo&) const = default;
  };
  EstadoArquivo EstadoDoCertificado() const;
  TdtmBD& dtm_bd_;
  std::string pasta_programa_;
  // The settings and the key file, whose modes a start tells.
  std::string arquivo_configuracao_, arquivo_chave_;
  Log log_;
  // What the passes already said once (see ContextoLote).
  std::shared_ptr<std::set<std::string>> avisados_ = std::make_shared<std::set<std::string>>();
  std::shared_ptr<EstadoExecucao> execucao_ = std::make_shared<EstadoExecucao>();
  std::chrono::milliseconds espera_estavel_ = ContextoLote().espera_estavel;
  DisparoEmMaos* em_maos_;
  // The month (year * 12 + month) whose save folders last passed; 0 for
  // none since the settings were applied.
  int mes_verificado_ = 0;
  std::string salvos_recusados_;
  // The folder RegistrarSalvos records, and its record; kept over settings
  // applied again that save into the same folder (one away meanwhile is
  // never recorded as it is then).
  std::string pasta_salvos_;
  std::unique_ptr<RecordedFolder> salvos_registrados_;
  // What that record keeps: the month's folder beneath it.
  std::vector<std::string> salvos_guardadas_;
  // The certificate's file as the last CarregarCertificado found it.
  EstadoArquivo certificado_tentado_;
  std::unique_ptr<TVornMail> vorn_mail_;
  std::unique_ptr<TVornNFSe> vorn_nfse_;
};

// The value names the library lists show, in ordinal order.
inline constexpr const char* kNomesSSLLib[] = {"libNone",        "libOpenSSL",  "libCapicom",
                                               "libCapicomSoap", "libWinCrypt", "libCustom"};
inline constexpr const char* kNomesCryptLib[] = {"cryNone", "cryOpenSSL", "cryCapicom",
                                                 "cryWinCrypt"};
inline constexpr const char* kNomesHttpLib[] = {"httpNone", "httpWinINet", "httpWinHttp",
                                                "httpOpenSSL", "httpIndy"};
inline constexpr const char* kNomesXmlSignLib[] = {"xsNone", "xsXmlSec", "xsMsXml",
                                                   "xsMsXmlCapicom", "xsLibXml2"};

// Empty when the settings `campos`, read from the settings file `arquivo`,
// can sign and send: each of the three libraries one this build has (never
// "None"), and a certificate named. Else the message that refuses the
// start, naming the file, each key that lacks (the municipality's too, for
// one round of fixes) and how to set it: in the window (`na_janela`) or in
// the file. Call once the security libraries are registered.
std::string ConfiguracaoIncompleta(const std::string& arquivo, const CamposConfiguracao& campos,
                                   bool na_janela);
// What a first start in the window is to do for its save to start the
// next: every step ConfiguracaoIncompleta names for a file with nothing.
std::string PrimeiraConfiguracao();
// Empty when `campos` name the municipality; else the message that refuses
// the start, as ConfiguracaoIncompleta's. An office of a city whose
// municipality is fixed needs none in the file (configuraPelnarEsc): ask
// once the office record is read.
std::string MunicipioAusente(const std::string& arquivo, const CamposConfiguracao& campos);

// The status texts shown while the component works; empty for a status that
// changes nothing.
std::string TextoStatus(TStatusVornNFSe status);

}  // namespace vorn

#endif  // VORN_APP_PRINCIPAL_H_
