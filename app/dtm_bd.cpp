#include "app/dtm_bd.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/base/files.h"
#include "platform/base/string_list.h"

namespace vorn {

namespace fb = platform::firebird;

namespace {

// The embedded engine serves a file to one process at a time: a second
// program folder on the same databases meets the first one's engine.
void Abrir(fb::Connection& conexao, const fb::ConnectionParams& params) {
  try {
    conexao.Open(params);
  } catch (const fb::EDatabaseHeldByAnotherEngine& e) {
    throw fb::EDatabaseHeldByAnotherEngine(
        e.Message() +
        ": um segundo programa (outra pasta de programa) sobre os mesmos bancos de dados precisa "
        "deles num servidor (host:caminho no config.txt)");
  }
}

// The database file's bytes. Only a file that is not there is said to be
// missing: one that cannot be read (a refusal, a folder that does not
// answer, no descriptor left) is said with the system's reason.
std::string LerArquivoConfiguracao(const std::string& arquivo) {
  try {
    return ReadFileBytes(arquivo);
  } catch (const EFileNotRegular&) {
    throw EFileError(
        "O arquivo de configuração do banco de dados " + arquivo + " não é um arquivo comum",
        EINVAL);
  } catch (const EFileError& e) {
    if (e.ErrorNumber() == ENOENT)
      throw EFileError("Arquivo de configuração do banco de dados não encontrado: " + arquivo,
                       ENOENT);
    throw EFileError("O arquivo de configuração do banco de dados " + arquivo +
                         " não pode ser lido pelo programa (" + FileErrorReason(e) + ")",
                     e.ErrorNumber());
  }
}

}  // namespace

TdtmBD::TdtmBD(std::string pasta_programa, CredenciaisBD credenciais)
    : pasta_programa_(std::move(pasta_programa)),
      credenciais_(std::move(credenciais)),
      cnt_cad_(std::make_shared<fb::Connection>()) {}

TdtmBD::~TdtmBD() = default;

std::string TdtmBD::ArquivoConfiguracao() const {
  return PathJoin(
      std::filesystem::path(ExcludeTrailingSlash(pasta_programa_)).parent_path().string(),
      "config.txt");
}

void TdtmBD::DataModuleCreate() {
  tbl_esc_.reset();
  cnt_cad_->Close();
  cnt_pelnar_.Close();

  std::string arquivo = ArquivoConfiguracao();
  // Its lines are paths: their bytes reach the database layer as written (a
  // folder named in the locale's 8-bit charset included), not decoded.
  TStringList linhas;
  linhas.SetText(WithoutUtf8Bom(LerArquivoConfiguracao(arquivo)));
  if (linhas.Count() < 2)
    throw EFileError("O arquivo " + arquivo +
                     " deve informar o banco de cadastro na linha 1 e o do escritório na linha 2");

  fb::ConnectionParams params;
  params.user = credenciais_.usuario;
  params.password = credenciais_.senha;
  params_cad_ = params;
  params_cad_.database = linhas.Strings(0);
  params_pelnar_ = params;
  params_pelnar_.database = linhas.Strings(1);
  if (params_cad_.database.empty())
    throw fb::EDatabaseError("Banco de dados de cadastro não informado na linha 1 de " + arquivo);
  if (params_pelnar_.database.empty())
    throw fb::EDatabaseError("Banco de dados do escritório não informado na linha 2 de " + arquivo);

  // The embedded engine's lock files go beside the settings unless the
  // environment names a folder.
  fb::PrepareLockFolder(PathJoin(pasta_programa_, "lock"));
  Abrir(*cnt_cad_, params_cad_);
  Abrir(cnt_pelnar_, params_pelnar_);
  // Not kept until the first lookup: a server restarted meanwhile would
  // fail it.
  cnt_cad_->Close();
}

bool TdtmBD::Disponivel(std::string& motivo) {
  if (params_pelnar_.database.empty() || params_cad_.database.empty()) {
    motivo = "bancos de dados não configurados (" + ArquivoConfiguracao() + ")";
    return false;
  }
  try {
    if (cnt_pelnar_.Connected()) {
      try {
        cnt_pelnar_.Ping();
      } catch (const fb::EDatabaseError&) {
        // Gone with the server: opened again below.
        try {
          cnt_pelnar_.Close();
        } catch (const fb::EDatabaseError&) {
          // The handle is released either way.
        }
      }
    }
    if (!cnt_pelnar_.Connected()) {
      tbl_esc_.reset();
      Abrir(cnt_pelnar_, params_pelnar_);
      ReabrirTblEsc();
    }
    // A registry result in use keeps its connection, which must answer; else
    // an attachment shows the database can be reached.
    if (!uso_cad_.expired()) {
      cnt_cad_->Ping();
    } else {
      fb::Connection cad;
      Abrir(cad, params_cad_);
      cad.Close();
    }
  } catch (const fb::EDatabaseUnavailable& e) {
    motivo = e.what();
    return false;
  } catch (const Exception&) {
    // Reached, but failing (a file moved away, a changed password, a
    // missing table or office record): the trigger meets it again and gets
    // it as its error.
  }
  return true;
}

fb::Connection& TdtmBD::cntPelnar() {
  if (cnt_pelnar_.Connected()) return cnt_pelnar_;
  // Opened again with the failure of its own, once the database file was
  // read whole.
  if (params_pelnar_.database.empty() || params_cad_.database.empty())
    throw fb::EDatabaseError("Conexão com o banco de dados do escritório não está aberta");
  Abrir(cnt_pelnar_, params_pelnar_);
  return cnt_pelnar_;
}

bool TdtmBD::CadastroConectado() const { return cnt_cad_->Connected(); }

const fb::Result& TdtmBD::tblEsc() {
  if (!tbl_esc_) ReabrirTblEsc();
  return *tbl_esc_;
}

void TdtmBD::ReabrirTblEsc() {
  tbl_esc_.reset();
  std::unique_ptr<fb::Result> escritorio = cntPelnar().Query("select * from escritorio");
  // Without it a note would go out with no ISS rate, lot counter or regime.
  if (escritorio->IsEmpty())
    throw fb::EDatabaseError("Registro do escritório não encontrado na tabela ESCRITORIO");
  tbl_esc_ = std::move(escritorio);
}

std::unique_ptr<TConsulta> TdtmBD::buscaPlano(std::string_view sCodPlano) {
  return std::make_unique<TConsulta>(
      cntPelnar().Query("SELECT FIRST 1 * FROM plano WHERE PLANO = ? ", {std::string(sCodPlano)}));
}

std::unique_ptr<TConsulta> TdtmBD::buscaTom(int64_t iCod) {
  std::shared_ptr<void> uso = uso_cad_.lock();
  if (!uso) {
    if (!cnt_cad_->Connected()) Abrir(*cnt_cad_, params_cad_);
    std::shared_ptr<fb::Connection> cad = cnt_cad_;
    uso = std::shared_ptr<void>(cad.get(), [cad](void*) {
      try {
        cad->Close();
      } catch (const Exception&) {
        // An attachment that will not detach is dropped with the process.
      }
    });
    uso_cad_ = uso;
  }
  return std::make_unique<TConsulta>(
      cnt_cad_->Query("SELECT FIRST 1 * FROM EMPRESA WHERE EMPRESA = ?", {iCod}), uso);
}

}  // namespace vorn
