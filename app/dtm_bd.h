#ifndef VORN_APP_DTM_BD_H_
#define VORN_APP_DTM_BD_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/firebird/firebird.h"

namespace vorn {

// A query result handed to its caller, who owns it. The connection it came
// from stays open at least as long as the result lives.
class TConsulta {
 public:
  TConsulta(std::unique_ptr<platform::firebird::Result> result, std::shared_ptr<void> lease = {})
      : lease_(std::move(lease)), result_(std::move(result)) {}

  platform::firebird::Result& operator*() const { return *result_; }
  platform::firebird::Result* operator->() const { return result_.get(); }

 private:
  std::shared_ptr<void> lease_;  // released after the result
  std::unique_ptr<platform::firebird::Result> result_;
};

// The account both connections log in with; the settings hold it.
struct CredenciaisBD {
  std::string usuario;
  std::string senha;
};

// The program's database access: the registry database of client companies
// (cntCad) and the office database (cntPelnar), whose names come from the
// database file beside the program's folder, and the office record.
class TdtmBD {
 public:
  TdtmBD(std::string pasta_programa, CredenciaisBD credenciais);
  ~TdtmBD();
  TdtmBD(const TdtmBD&) = delete;
  TdtmBD& operator=(const TdtmBD&) = delete;

  // Reads the database file, then opens the registry and the office
  // connections; the registry one is closed again once it has shown it can
  // be opened (each lookup opens it). Raises on failure; the module then
  // stays without connections and fails again at its next use.
  void DataModuleCreate();

  // Whether both databases can be reached now: a round trip on the office
  // connection and an attachment to the registry database. What was lost is
  // reopened here (and the office record read again). False, with the
  // failure in `motivo`, only when a database cannot be reached
  // (EDatabaseUnavailable); any other failure is left to the trigger.
  bool Disponivel(std::string& motivo);

  // The account both connections log in with from the next
  // DataModuleCreate on (the settings' passwords opened late).
  const CredenciaisBD& Credenciais() const { return credenciais_; }
  void DefinirCredenciais(CredenciaisBD credenciais) { credenciais_ = std::move(credenciais); }

  // The database file: the parent of the program's folder + "config.txt".
  std::string ArquivoConfiguracao() const;

  // The office record, the first row of "select * from escritorio"; read
  // when first asked for and again by ReabrirTblEsc, which raises when the
  // table has no row.
  const platform::firebird::Result& tblEsc();
  void ReabrirTblEsc();

  // The plan of code `sCodPlano` (at most one row).
  std::unique_ptr<TConsulta> buscaPlano(std::string_view sCodPlano);
  // The client company of id `iCod` (at most one row). The registry
  // connection stays open while a result of it lives and closes after the
  // last one; the next lookup opens it again.
  std::unique_ptr<TConsulta> buscaTom(int64_t iCod);

  // The office connection, open for the module's life once opened; opened
  // again when it was closed (a lost server), raising its failure.
  platform::firebird::Connection& cntPelnar();
  bool CadastroConectado() const;

 private:
  std::string pasta_programa_;
  CredenciaisBD credenciais_;
  platform::firebird::ConnectionParams params_cad_;
  platform::firebird::ConnectionParams params_pelnar_;
  std::shared_ptr<platform::firebird::Connection> cnt_cad_;
  std::weak_ptr<void> uso_cad_;  // alive while a registry result lives
  platform::firebird::Connection cnt_pelnar_;
  std::unique_ptr<platform::firebird::Result> tbl_esc_;
};

}  // namespace vorn

#endif  // VORN_APP_DTM_BD_H_
