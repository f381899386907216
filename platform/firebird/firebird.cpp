#include "platform/firebird/firebird.h"

#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/base/files.h"
#include "platform/firebird/firebird_detail.h"

namespace vorn::platform::firebird {

namespace {

// Dialect 3: quoted identifiers, exact NUMERIC, DATE without time.
constexpr unsigned short kDialect = SQL_DIALECT_V6;

// The server's messages, one per line.
std::string StatusText(const ISC_STATUS* status) {
  std::string text;
  const ISC_STATUS* vector = status;
  char line[1024];
  while (fb_interpret(line, sizeof line, &vector) > 0) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  if (text.empty()) text = "erro desconhecido";
  return detail::DecodeText(text);
}

bool Failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

// The client library installs its own SIGINT and SIGTERM handlers at the
// first attachment and, on a signal, shuts the engine down from a thread of
// its own, under attachments still in use. The program takes those signals
// itself and ends in its own order (Shutdown): the library is asked to
// confirm such a shutdown first, and declines.
int DeclineSignalShutdown(const int reason, const int, void*) {
  return reason == fb_shutrsn_signal ? 1 : 0;
}

// Before the first attachment.
void StartClient() {
  static std::once_flag once;
  std::call_once(once, [] {
    ISC_STATUS_ARRAY status;
    fb_shutdown_callback(status, DeclineSignalShutdown, fb_shut_confirmation, nullptr);
  });
}

void Check(const ISC_STATUS* status) {
  if (Failed(status)) throw EDatabaseError(StatusText(status));
}

void AddDpbText(std::string& dpb, char tag, std::string_view value) {
  if (value.empty()) return;
  if (value.size() > 255) throw EDatabaseError("Parâmetro de conexão longo demais");
  dpb += tag;
  dpb += static_cast<char>(value.size());
  dpb.append(value);
}

std::string MakeDpb(const ConnectionParams& params) {
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  AddDpbText(dpb, isc_dpb_user_name, params.user);
  AddDpbText(dpb, isc_dpb_password, params.password);
  AddDpbText(dpb, isc_dpb_lc_ctype, params.charset);
  return dpb;
}

// An XSQLDA sized for `count` columns or parameters.
class Sqlda {
 public:
  explicit Sqlda(int count) { Resize(count); }
  XSQLDA* get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
  void Resize(int count) {
    if (count < 1) count = 1;
    storage_.assign(XSQLDA_LENGTH(count), 0);
    get()->version = SQLDA_VERSION1;
    get()->sqln = static_cast<ISC_SHORT>(count);
  }

 private:
  std::vector<char> storage_;
};

// A prepared statement, dropped when it goes.
class Statement {
 public:
  Statement(isc_db_handle* db, isc_tr_handle* tr, std::string_view sql) : db_(db), tr_(tr) {
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, db_, &handle_);
    Check(status);
    std::string text(sql);
    isc_dsql_prepare(status, tr_, &handle_, 0, text.c_str(), kDialect, out_.get());
    Check(status);
    if (out_.get()->sqld > out_.get()->sqln) {
      out_.Resize(out_.get()->sqld);
      isc_dsql_describe(status, &handle_, 1, out_.get());
      Check(status);
    }
    isc_dsql_describe_bind(status, &handle_, 1, in_.get());
    Check(status);
    if (in_.get()->sqld > in_.get()->sqln) {
      in_.Resize(in_.get()->sqld);
      isc_dsql_describe_bind(status, &handle_, 1, in_.get());
      Check(status);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    ISC_STATUS_ARRAY status;
    if (handle_ != 0) isc_dsql_free_statement(status, &handle_, DSQL_drop);
  }

  // Runs the statement; a statement with columns gives its rows.
  std::unique_ptr<Result> Run(const Params& params) {
    Bind(params);
    XSQLDA* in = in_.get()->sqld > 0 ? in_.get() : nullptr;
    ISC_STATUS_ARRAY status;
    XSQLDA* out = out_.get();
    if (out->sqld == 0) {
      isc_dsql_execute(status, tr_, &handle_, 1, in);
      Check(status);
      return nullptr;
    }
    std::vector<std::string> names;
    std::vector<std::vector<char>> buffers(out->sqld);
    std::vector<short> nulls(out->sqld);
    for (int i = 0; i < out->sqld; ++i) {
      XSQLVAR& var = out->sqlvar[i];
      names.emplace_back(var.aliasname, var.aliasname_length);
      int type = var.sqltype & ~1;
      buffers[i].assign(var.sqllen + (type == SQL_VARYING ? 2 : 0) + 8, 0);
      var.sqldata = buffers[i].data();
      var.sqlind = &nulls[i];
    }
    isc_dsql_execute(status, tr_, &handle_, 1, in);
    Check(status);
    std::vector<std::vector<Cell>> rows;
    ISC_STATUS rc;
    while ((rc = isc_dsql_fetch(status, &handle_, 1, out)) == 0) {
      std::vector<Cell> row;
      row.reserve(out->sqld);
      for (int i = 0; i < out->sqld; ++i) row.push_back(ReadCell(out->sqlvar[i]));
      rows.push_back(std::move(row));
    }
    if (rc != 100) Check(status);
    isc_dsql_free_statement(status, &handle_, DSQL_close);
    return std::make_unique<Result>(std::move(names), std::move(rows));
  }

 private:
  void Bind(const Params& params) {
    XSQLDA* in = in_.get();
    if (static_cast<size_t>(in->sqld) != params.size())
      throw EDatabaseError("O comando espera " + std::to_string(in->sqld) +
                           " parâmetro(s) e recebeu " + std::to_string(params.size()));
    input_.assign(params.size(), std::vector<char>());
    input_nulls_.assign(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
      XSQLVAR& var = in->sqlvar[i];
      std::vector<char>& buf = input_[i];
      var.sqlind = &input_nulls_[i];
      int described = var.sqltype & ~1;
      const Param& p = params[i];
      auto put = [&](const void* data, size_t size, int type, int scale) {
        buf.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        buf.push_back(0);
        var.sqltype = static_cast<ISC_SHORT>(type | 1);
        var.sqlscale = static_cast<ISC_SHORT>(scale);
        var.sqllen = static_cast<ISC_SHORT>(size);
      };
      if (std::holds_alternative<std::monostate>(p)) {
        buf.assign(var.sqllen + 8, 0);
        var.sqltype |= 1;
        input_nulls_[i] = -1;
      } else if (const int64_t* n = std::get_if<int64_t>(&p)) {
        put(n, sizeof *n, SQL_INT64, 0);
      } else if (const double* d = std::get_if<double>(&p)) {
        put(d, sizeof *d, SQL_DOUBLE, 0);
      } else if (const Currency* c = std::get_if<Currency>(&p)) {
        int64_t raw = c->Raw();
        put(&raw, sizeof raw, SQL_INT64, -4);
      } else {
        const std::string& s = std::get<std::string>(p);
        if (s.size() > 32767) throw EDatabaseError("Texto longo demais para um parâmetro");
        // Text keeps the column's character set; text given for a number is
        // converted by the server.
        if (described != SQL_TEXT && described != SQL_VARYING) var.sqlsubtype = 0;
        put(s.data(), s.size(), SQL_TEXT, 0);
      }
      var.sqldata = buf.data();
    }
  }

  Cell ReadCell(const XSQLVAR& var) {
    if ((var.sqltype & 1) && *var.sqlind == -1) return Cell{};
    int type = var.sqltype & ~1;
    const char* data = var.sqldata;
    switch (type) {
      case SQL_TEXT:
        return detail::TextCell(std::string_view(data, var.sqllen), var.sqlsubtype & 0xFF,
                                var.sqllen);
      case SQL_VARYING: {
        uint16_t len;
        std::memcpy(&len, data, 2);
        return detail::TextCell(std::string_view(data + 2, len), var.sqlsubtype & 0xFF, -1);
      }
      case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, data, 2);
        return detail::IntegerCell(v, var.sqlscale);
      }
      case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, data, 4);
        return detail::IntegerCell(v, var.sqlscale);
      }
      case SQL_INT64: {
        int64_t v;
        std::memcpy(&v, data, 8);
        return detail::IntegerCell(v, var.sqlscale);
      }
      case SQL_FLOAT: {
        float v;
        std::memcpy(&v, data, 4);
        Cell c;
        c.kind = Cell::Kind::kDouble;
        c.real = v;
        return c;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, data, 8);
        Cell c;
        c.kind = Cell::Kind::kDouble;
        c.real = v;
        return c;
      }
      case SQL_TYPE_DATE: {
        ISC_DATE v;
        std::memcpy(&v, data, sizeof v);
        return detail::DateCell(Cell::Kind::kDate, v, 0);
      }
      case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, data, sizeof v);
        return detail::DateCell(Cell::Kind::kTime, 0, v);
      }
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, data, sizeof v);
        return detail::DateCell(Cell::Kind::kTimestamp, v.timestamp_date, v.timestamp_time);
      }
      case SQL_BOOLEAN: {
        Cell c;
        c.kind = Cell::Kind::kBoolean;
        c.integer = data[0] != 0 ? 1 : 0;
        return c;
      }
      case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        std::string bytes = ReadBlob(id);
        if (var.sqlsubtype == 1) return detail::TextCell(bytes, var.sqlscale & 0xFF, -1);
        Cell c;
        c.kind = Cell::Kind::kBytes;
        c.text = std::move(bytes);
        return c;
      }
      default:
        throw EDatabaseError("Tipo de coluna não suportado (" + std::to_string(type) + ") em " +
                             std::string(var.aliasname, var.aliasname_length));
    }
  }

  std::string ReadBlob(ISC_QUAD id) {
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status, db_, tr_, &blob, &id, 0, nullptr);
    Check(status);
    std::string bytes;
    char segment[16384];
    for (;;) {
      unsigned short got = 0;
      ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof segment, segment);
      if (rc != 0 && rc != isc_segment) break;
      bytes.append(segment, got);
    }
    bool eof = status[1] == isc_segstr_eof;
    std::string failure = eof ? std::string() : StatusText(status);
    ISC_STATUS_ARRAY close_status;
    isc_close_blob(close_status, &blob);
    if (!eof) throw EDatabaseError(failure);
    return bytes;
  }

  isc_db_handle* db_;
  isc_tr_handle* tr_;
  isc_stmt_handle handle_ = 0;
  Sqlda out_{20};
  Sqlda in_{10};
  std::vector<std::vector<char>> input_;
  std::vector<short> input_nulls_;
};

// Runs one statement inside an open transaction.
std::unique_ptr<Result> RunIn(uintptr_t& db, uintptr_t& tr, std::string_view sql,
                              const Params& params) {
  isc_db_handle db_handle = static_cast<isc_db_handle>(db);
  isc_tr_handle tr_handle = static_cast<isc_tr_handle>(tr);
  Statement statement(&db_handle, &tr_handle, sql);
  return statement.Run(params);
}

}  // namespace

// ---- Transaction

Transaction::Transaction(Connection& connection) : connection_(&connection) {
  connection.RequireOpen();
  // Read committed, record versions visible as committed, waiting on locks.
  static const char kTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                              isc_tpb_rec_version, isc_tpb_wait};
  ISC_STATUS_ARRAY status;
  isc_db_handle db = static_cast<isc_db_handle>(connection.handle_);
  isc_tr_handle tr = 0;
  isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(sizeof kTpb), kTpb);
  Check(status);
  handle_ = tr;
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(other.connection_), handle_(std::exchange(other.handle_, 0)) {}

Transaction::~Transaction() {
  if (handle_ == 0) return;
  try {
    Rollback();
  } catch (const Exception&) {
    // A transaction that cannot be rolled back dies with its attachment.
  }
}

std::unique_ptr<Result> Transaction::Query(std::string_view sql, const Params& params) {
  if (handle_ == 0) throw EDatabaseError("Transação encerrada");
  connection_->RequireOpen();
  return RunIn(connection_->handle_, handle_, sql, params);
}

void Transaction::Execute(std::string_view sql, const Params& params) { Query(sql, params); }

void Transaction::Commit() {
  if (handle_ == 0) throw EDatabaseError("Transação encerrada");
  ISC_STATUS_ARRAY status;
  isc_tr_handle tr = static_cast<isc_tr_handle>(handle_);
  isc_commit_transaction(status, &tr);
  Check(status);
  handle_ = 0;
}

void Transaction::Rollback() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status;
  isc_tr_handle tr = static_cast<isc_tr_handle>(handle_);
  isc_rollback_transaction(status, &tr);
  handle_ = 0;
  Check(status);
}

// ---- Connection

Connection::Connection() = default;

Connection::~Connection() {
  try {
    Close();
  } catch (const Exception&) {
    // Nothing more can be done for an attachment that will not detach.
  }
}

void Connection::Open(const ConnectionParams& params) {
  Close();
  if (params.database.empty()) throw EDatabaseError("Nome do banco de dados não informado");
  StartClient();
  std::string dpb = MakeDpb(params);
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  isc_attach_database(status, 0, params.database.c_str(), &db, static_cast<short>(dpb.size()),
                      dpb.data());
  if (Failed(status))
    throw EDatabaseError("Erro ao conectar ao banco de dados " + params.database + ": " +
                         StatusText(status));
  handle_ = db;
  database_ = params.database;
  charset_ = params.charset;
}

void Connection::Close() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status;
  isc_db_handle db = static_cast<isc_db_handle>(handle_);
  isc_detach_database(status, &db);
  handle_ = 0;
  Check(status);
}

void Connection::RequireOpen() const {
  if (handle_ == 0) throw EDatabaseError("Conexão com o banco de dados não está aberta");
}

std::unique_ptr<Result> Connection::Query(std::string_view sql, const Params& params) {
  Transaction transaction = StartTransaction();
  std::unique_ptr<Result> result = transaction.Query(sql, params);
  transaction.Commit();
  return result;
}

void Connection::Execute(std::string_view sql, const Params& params) { Query(sql, params); }

Transaction Connection::StartTransaction() { return Transaction(*this); }

// ---- Process-wide

void CreateDatabase(const ConnectionParams& params, std::string_view default_charset,
                    bool forced_writes) {
  StartClient();
  std::string dpb = MakeDpb(params);
  AddDpbText(dpb, isc_dpb_set_db_charset, default_charset);
  dpb += static_cast<char>(isc_dpb_sql_dialect);
  dpb += static_cast<char>(4);
  dpb.append(std::string("\x03\x00\x00\x00", 4));
  dpb += static_cast<char>(isc_dpb_force_write);
  dpb += static_cast<char>(1);
  dpb += static_cast<char>(forced_writes ? 1 : 0);
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  isc_create_database(status, 0, params.database.c_str(), &db, static_cast<short>(dpb.size()),
                      dpb.data(), 0);
  if (Failed(status))
    throw EDatabaseError("Erro ao criar o banco de dados " + params.database + ": " +
                         StatusText(status));
  isc_detach_database(status, &db);
  Check(status);
}

void PrepareLockFolder(const std::string& default_folder) {
  const char* set = std::getenv("FIREBIRD_LOCK");
  std::string folder = set != nullptr && *set != '\0' ? std::string(set) : default_folder;
  if (folder != (set != nullptr ? set : "")) setenv("FIREBIRD_LOCK", folder.c_str(), 1);
  if (!ForceDirectories(folder))
    throw EDatabaseError("Não foi possível criar a pasta de travas do banco de dados: " + folder);
}

void Shutdown() { fb_shutdown(0, fb_shutrsn_app_stopped); }

}  // namespace vorn::platform::firebird
