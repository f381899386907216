#ifndef VORN_PLATFORM_FIREBIRD_FIREBIRD_H_
#define VORN_PLATFORM_FIREBIRD_FIREBIRD_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/currency.h"
#include "platform/base/datetime.h"
#include "platform/base/exception.h"

namespace vorn::platform::firebird {

// A failure of the database: the connection, a statement, a transaction. The
// message carries the server's own text; never the password.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EDatabaseError"; }
};

// The database cannot be reached: the network failed, the connection was
// lost or refused, the server or the attachment was shut down. The message
// is the library's.
class EDatabaseUnavailable : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
  const char* ClassName() const override { return "EDatabaseUnavailable"; }
};

// The database file is open in another engine: the embedded engine of
// another process, or a server's. One engine at a time serves a file.
class EDatabaseHeldByAnotherEngine : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
  const char* ClassName() const override { return "EDatabaseHeldByAnotherEngine"; }
};

// A column that the result does not have.
class EFieldNotFound : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
  const char* ClassName() const override { return "EFieldNotFound"; }
};

// The value bound to one "?" of a statement: NULL, an integer, a double,
// money or UTF-8 text.
using Param = std::variant<std::monostate, int64_t, double, Currency, std::string>;
using Params = std::vector<Param>;

struct ConnectionParams {
  // A plain path opens the file through the embedded engine, "host:path"
  // asks a server; the client library decides. The path is the office's
  // bytes: UTF-8 where they are valid UTF-8, in any locale; other bytes are
  // text of the environment's locale (LC_ALL, LC_CTYPE, LANG) where that is
  // an 8-bit one, as pt_BR.ISO-8859-1, else of Windows-1252. Messages quote
  // it as given.
  std::string database;
  std::string user;
  std::string password;
  std::string charset = "UTF8";
};

// One stored value of a fetched row.
struct Cell {
  enum class Kind { kNull, kText, kBytes, kInteger, kDouble, kDate, kTime, kTimestamp, kBoolean };
  Kind kind = Kind::kNull;
  std::string text;     // kText (UTF-8) and kBytes
  int64_t integer = 0;  // kInteger (with scale), kBoolean, dates as milliseconds
  int scale = 0;        // kInteger: the value is integer * 10^scale
  double real = 0;      // kDouble
  bool single = false;  // kDouble of a FLOAT column: `real` holds a float
};

// One column of the current row, read as the caller needs it. NULL reads as
// "" or 0; NUMERIC and DECIMAL read exactly as money.
class Field {
 public:
  Field(const std::string& name, const Cell& cell) : name_(&name), cell_(&cell) {}

  const std::string& Name() const { return *name_; }
  bool IsNull() const { return cell_->kind == Cell::Kind::kNull; }
  // Numbers in plain decimal form with the regional decimal separator.
  std::string AsString() const;
  // Rounded half away from zero; text that is not a whole number raises
  // EConvertError.
  int64_t AsInteger() const;
  double AsFloat() const;
  // The number as it was stored, in plain decimal text with ".": exact for
  // NUMERIC and DECIMAL, the shortest text that reads back as the value for
  // FLOAT (2.79, not 2.7899999618530273) and DOUBLE PRECISION; a number
  // typed in a text column as it is. NULL reads as "0"; other values raise
  // EConvertError.
  std::string AsDecimal() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;

 private:
  const std::string* name_;
  const Cell* cell_;
};

// The rows of one query, fetched whole when it ran; the cursor starts on the
// first row. Column names compare without regard to case; where two columns
// share a name (a join's "select *"), the first wins.
class Result {
 public:
  Result(std::vector<std::string> names, std::vector<std::vector<Cell>> rows);

  bool Eof() const { return row_ >= rows_.size(); }
  bool IsEmpty() const { return rows_.empty(); }
  void Next() {
    if (!Eof()) ++row_;
  }
  void First() { row_ = 0; }
  size_t RecordCount() const { return rows_.size(); }

  int FieldCount() const { return static_cast<int>(names_.size()); }
  // On an empty result or past the last row every column reads as NULL.
  Field Fields(int index) const;
  Field FieldByName(std::string_view name) const;  // raises EFieldNotFound
  bool HasField(std::string_view name) const;

 private:
  int IndexOf(std::string_view name) const;

  std::vector<std::string> names_;
  std::vector<std::vector<Cell>> rows_;
  size_t row_ = 0;
  Cell null_;
};

class Connection;

// A read-committed transaction that waits on locks. Rolled back when it
// ends without Commit.
class Transaction {
 public:
  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  std::unique_ptr<Result> Query(std::string_view sql, const Params& params = {});
  void Execute(std::string_view sql, const Params& params = {});
  void Commit();
  void Rollback();

 private:
  friend class Connection;
  explicit Transaction(Connection& connection);

  Connection* connection_;
  uintptr_t handle_ = 0;
};

// One attachment to a database.
class Connection {
 public:
  Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  void Open(const ConnectionParams& params);  // raises EDatabaseError
  void Close();
  // A round trip to the server (or the engine); raises EDatabaseUnavailable
  // when the attachment is gone.
  void Ping();
  bool Connected() const { return handle_ != 0; }
  const std::string& Database() const { return database_; }

  // Each in a transaction of its own, committed when it succeeds.
  std::unique_ptr<Result> Query(std::string_view sql, const Params& params = {});
  void Execute(std::string_view sql, const Params& params = {});

  Transaction StartTransaction();

 private:
  friend class Transaction;
  void RequireOpen() const;

  uintptr_t handle_ = 0;
  std::string database_;
  std::string charset_;
  // A call on the attachment found the database out of reach: it is gone,
  // and nothing more on it is an answer of the database. Cleared by Open.
  bool lost_ = false;
};

// Creates a database file (or a database on a server) with the given default
// character set and leaves it closed. Without forced writes the engine leaves
// flushing to the operating system: fast, for scratch databases only.
void CreateDatabase(const ConnectionParams& params, std::string_view default_charset,
                    bool forced_writes = true);

// How long an attachment to a server waits for the server's answer before it
// fails as unreachable: a frozen server or a host gone from the network
// would hold it for as long as TCP takes to give up.
inline constexpr int kConnectTimeoutSeconds = 15;

// A call into the client library that has not returned yet: every call of a
// Connection or a Transaction is recorded while it runs, so that a thread of
// its own can tell a database that does not answer (a blocked call cannot be
// interrupted by unwinding).
struct PendingCall {
  uint64_t id = 0;
  std::string database;
  std::chrono::steady_clock::time_point since;
};

// The calls now pending, oldest first.
std::vector<PendingCall> PendingCalls();
// When a call to `database` last returned without a failure; the epoch when
// none did.
std::chrono::steady_clock::time_point LastAnswer(const std::string& database);
// For the end of the process while a call hangs: when `hold` approves the
// calls now pending, every call, pending or to come, never returns from
// then on, and true. Else nothing changes. `hold` runs under the lock that
// the start and the end of each call take.
bool HoldCalls(const std::function<bool(const std::vector<PendingCall>&)>& hold);

// While one lives, the calls of the thread that made it run on a thread of
// their own, so that the calling thread can go on with what may not wait on
// a database that does not answer (a window's events): a call not back
// after a short while has the calling thread run `wait` until `done` says
// it is back. `wait` may return sooner; the call is then waited for as
// usual. The calls `wait` makes run where they are made.
class CallsAside {
 public:
  using Wait = std::function<void(const std::function<bool()>& done)>;
  explicit CallsAside(Wait wait);
  ~CallsAside();
  CallsAside(const CallsAside&) = delete;
  CallsAside& operator=(const CallsAside&) = delete;

  struct Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

// The embedded engine keeps its lock files in the folder FIREBIRD_LOCK names.
// When it names none, sets it to `default_folder`; either way makes the folder
// (the engine makes only the last level). Call before the first database call.
void PrepareLockFolder(const std::string& default_folder);

// Stops the client library and the embedded engine; call once at program end.
void Shutdown();

}  // namespace vorn::platform::firebird

#endif  // VORN_PLATFORM_FIREBIRD_FIREBIRD_H_
