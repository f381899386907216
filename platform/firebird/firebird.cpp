#include "platform/firebird/firebird.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <ibase.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/base/charset.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird_detail.h"

namespace vorn::platform::firebird {

// The thread a CallsAside's calls run on, one at a time; started by the
// first call, since most passes make none.
struct CallsAside::Worker {
  explicit Worker(Wait w) : wait(std::move(w)) {}
  ~Worker() {
    if (!thread.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ending = true;
    }
    changed.notify_all();
    thread.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Serve();
  // `call` run on this thread; what it throws is thrown here.
  void Run(const std::function<void()>& call);
  bool Back() {
    const std::lock_guard<std::mutex> lock(mutex);
    return back;
  }

  const Wait wait;
  Worker* previous = nullptr;  // the thread's before this one
  std::mutex mutex;
  std::condition_variable changed;
  const std::function<void()>* call = nullptr;  // the one to run, while not back
  bool back = true;
  bool ending = false;
  std::thread thread;
};

namespace {

// The calling thread's, while its calls run aside.
thread_local CallsAside::Worker* t_aside = nullptr;

// Most calls are back within it: no event runs under them.
constexpr std::chrono::milliseconds kAsideQuiet{50};

}  // namespace

void CallsAside::Worker::Serve() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return ending || call != nullptr; });
    if (call == nullptr) return;
    const std::function<void()>* now = call;
    lock.unlock();
    (*now)();
    lock.lock();
    call = nullptr;
    back = true;
    changed.notify_all();
  }
}

void CallsAside::Worker::Run(const std::function<void()>& f) {
  std::exception_ptr error;
  const std::function<void()> job = [&f, &error] {
    try {
      f();
    } catch (...) {
      error = std::current_exception();
    }
  };
  if (!thread.joinable()) thread = std::thread([this] { Serve(); });
  std::unique_lock<std::mutex> lock(mutex);
  call = &job;
  back = false;
  changed.notify_all();
  if (!changed.wait_for(lock, kAsideQuiet, [this] { return back; })) {
    lock.unlock();
    // The call holds `job` until it is back, whatever `wait` does.
    std::exception_ptr waited;
    t_aside = nullptr;
    try {
      wait([this] { return Back(); });
    } catch (...) {
      waited = std::current_exception();
    }
    t_aside = this;
    lock.lock();
    changed.wait(lock, [this] { return back; });
    if (waited) std::rethrow_exception(waited);
  }
  lock.unlock();
  if (error) std::rethrow_exception(error);
}

CallsAside::CallsAside(Wait wait) : worker_(std::make_unique<Worker>(std::move(wait))) {
  worker_->previous = std::exchange(t_aside, worker_.get());
}

CallsAside::~CallsAside() { t_aside = worker_->previous; }

namespace {

// Dialect 3: quoted identifiers, exact NUMERIC, DATE without time.
constexpr unsigned short kDialect = SQL_DIALECT_V6;

bool Failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

// The library's messages, one per line, as given.
std::string RawStatusText(const ISC_STATUS* status) {
  std::string text;
  const ISC_STATUS* vector = status;
  char line[1024];
  while (fb_interpret(line, sizeof line, &vector) > 0) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  if (text.empty()) text = "erro desconhecido";
  return text;
}

// The server's messages, one per line.
std::string StatusText(const ISC_STATUS* status) {
  return detail::DecodeText(RawStatusText(status));
}

// Whether any error code of the status vector is one `is` takes. Arguments
// are skipped by their kind.
template <class Pred>
bool AnyCode(const ISC_STATUS* status, Pred is) {
  for (const ISC_STATUS* v = status; *v != isc_arg_end;) {
    const ISC_STATUS kind = v[0];
    if (kind == isc_arg_gds && is(static_cast<long>(v[1]))) return true;
    v += kind == isc_arg_cstring ? 3 : 2;
  }
  return false;
}

// The failure a status vector reports, told by `message`.
[[noreturn]] void RaiseAs(const ISC_STATUS* status, const std::string& message) {
  if (AnyCode(status, [](long code) { return code == isc_already_opened; }))
    throw EDatabaseHeldByAnotherEngine(message);
  if (AnyCode(status, detail::IsUnavailableCode)) throw EDatabaseUnavailable(message);
  throw EDatabaseError(message);
}

[[noreturn]] void Raise(const ISC_STATUS* status) { RaiseAs(status, StatusText(status)); }

// The client library and its engine each fix the character set of file
// names at their first conversion, from the LC_CTYPE of the calling thread,
// for the life of the process: every call runs under one locale, chosen
// once. That of the environment (LC_ALL, LC_CTYPE, LANG) where its charset
// is neither UTF-8 nor ASCII (an 8-bit one, as pt_BR.ISO-8859-1's, in which
// any bytes are a name); else C.UTF-8, since the C locale of a program that
// never sets one takes no accent.
struct NameLocale {
  locale_t locale{};
  std::string name = "C.UTF-8";
  std::string charset = "UTF-8";
  bool utf8 = true;
};

const NameLocale& Names() {
  static const NameLocale names = [] {
    NameLocale n;
    if (const locale_t own = newlocale(LC_CTYPE_MASK, "", locale_t{}); own != locale_t{}) {
      const std::string charset = nl_langinfo_l(CODESET, own);
      if (charset != "UTF-8" && charset != "ANSI_X3.4-1968") {
        n.locale = own;
        n.name = nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), own);
        n.charset = charset;
        n.utf8 = false;
        return n;
      }
      freelocale(own);
    }
    n.locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return n;
  }();
  return names;
}

// The calls of the library run under the locale of the names on the calling
// thread, only for the call.
class InNameLocale {
 public:
  InNameLocale() {
    if (Names().locale != locale_t{}) previous_ = uselocale(Names().locale);
  }
  InNameLocale(const InNameLocale&) = delete;
  InNameLocale& operator=(const InNameLocale&) = delete;
  ~InNameLocale() {
    if (previous_ != locale_t{}) uselocale(previous_);
  }

 private:
  locale_t previous_{};
};

// A plain path is served by the embedded engine, "host:path" by a server.
bool Embedded(std::string_view database) { return database.find(':') == std::string_view::npos; }

// A database name, the office's bytes, as the library takes it: UTF-8
// (isc_dpb_utf8_filename), which the library and its engine turn into the
// charset of the names. An embedded file then opens by the name's own bytes
// where they are text of that charset: they are given as what they read as
// there. A server gets the name's characters: valid UTF-8 as it is, other
// bytes as text of that charset. Bytes that charset cannot read (other than
// UTF-8 in a UTF-8 locale) are read as Windows-1252, as older files are.
struct LibraryName {
  std::string utf8;
  // False where the library cannot turn it into the names' charset: it
  // would refuse the name with no word of why (RefuseUntaken says it).
  bool taken = true;
};

LibraryName ForLibrary(const std::string& database) {
  const NameLocale& names = Names();
  LibraryName name;
  if (names.utf8) {
    name.utf8 = IsValidUtf8(database) ? database : Windows1252ToUtf8(database);
    return name;
  }
  std::string unused;
  if (!Embedded(database) && IsValidUtf8(database)) {
    name.utf8 = database;
    name.taken = ConvertCharset("UTF-8", names.charset, database, unused);
    return name;
  }
  if (ConvertCharset(names.charset, "UTF-8", database, name.utf8)) return name;
  name.utf8 = IsValidUtf8(database) ? database : Windows1252ToUtf8(database);
  name.taken = ConvertCharset("UTF-8", names.charset, name.utf8, unused);
  return name;
}

// The characters of `utf8` (valid UTF-8) that `charset` lacks, each once,
// in their order.
std::vector<std::string> Lacking(std::string_view utf8, const std::string& charset) {
  std::vector<std::string> lacking;
  std::string unused;
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string character(utf8.substr(at, size));
    at += size;
    if (!ConvertCharset("UTF-8", charset, character, unused) &&
        std::find(lacking.begin(), lacking.end(), character) == lacking.end())
      lacking.push_back(character);
  }
  return lacking;
}

// A name the library cannot take (`name.taken` false: a server path with a
// character the locale's 8-bit charset lacks, as "€" or "–" in Latin-1),
// refused before the library with why and what to do: the charset of names
// is fixed for the process, and a UTF-8 one would no longer open the
// folders named in that charset's bytes.
[[noreturn]] void RefuseUntaken(const std::string& prefix, const LibraryName& name) {
  const NameLocale& names = Names();
  const std::vector<std::string> lacking = Lacking(name.utf8, names.charset);
  std::string quoted;
  for (const std::string& character : lacking)
    quoted += (quoted.empty() ? "\"" : ", \"") + character + "\"";
  const bool one = lacking.size() == 1;
  const std::string what = lacking.empty() ? "caracteres"
                           : one           ? "o caractere " + quoted
                                           : "os caracteres " + quoted;
  throw EDatabaseError(prefix + "o caminho tem " + what + ", que o locale do programa, " +
                       names.name + " (conjunto de caracteres " + names.charset +
                       "), não tem, e a biblioteca do Firebird não o aceita: "
                       "inicie o programa sob um locale UTF-8 (como LANG=C.UTF-8), se nenhuma "
                       "pasta de banco de dados tiver o nome em " +
                       names.charset + ", ou digite o caminho de novo sem " +
                       (one ? "esse caractere" : "esses caracteres"));
}

// What follows a server's "host:" or "host/port:", which a server quotes.
std::string_view FilePart(std::string_view database) {
  const size_t colon = database.find(':');
  return colon == std::string_view::npos ? database : database.substr(colon + 1);
}

// The messages of a failure on `database`, quoting its file as the office
// gave it: the engine quotes the bytes it opened, a server the name as it
// got it (`name`).
std::string StatusText(const ISC_STATUS* status, const std::string& database,
                       const LibraryName& name) {
  const std::string_view own = FilePart(database);
  std::string raw = RawStatusText(status);
  if (own.empty()) return detail::DecodeText(raw);
  if (const std::string_view given = FilePart(name.utf8); given != own && !given.empty())
    raw = ReplaceAll(raw, given, own);
  std::string text;
  size_t from = 0;
  for (size_t at; (at = raw.find(own, from)) != std::string::npos; from = at + own.size())
    text += detail::DecodeText(raw.substr(from, at - from)) + std::string(own);
  return text + detail::DecodeText(raw.substr(from));
}

// A failure to attach or create `database`, after `prefix`. A server
// refuses a name it cannot turn into its own charset (an accent, under
// LANG=C) with the library's "Cannot transliterate".
[[noreturn]] void RaiseOn(const ISC_STATUS* status, const std::string& prefix,
                          const std::string& database, const LibraryName& name) {
  std::string message = prefix + StatusText(status, database, name);
  if (!Embedded(database) &&
      AnyCode(status, [](long code) { return code == isc_transliteration_failed; }))
    message +=
        ": o servidor Firebird precisa rodar sob um locale UTF-8 (como LANG=C.UTF-8) para abrir "
        "um caminho com acentos";
  RaiseAs(status, message);
}

// What left the library as one of its own C++ exceptions: only its type
// can be read.
std::string ForeignFailure() {
  std::string name = "exceção desconhecida";
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    int result = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &result);
    name = result == 0 && demangled != nullptr ? demangled : type->name();
    std::free(demangled);
  }
  return "Falha interna da biblioteca do banco de dados (" + name + ")";
}

// The calls into the library in progress, and when each database last
// answered. Never destroyed: a watching thread may ask while the process
// ends.
struct CallRegistry {
  std::mutex mutex;
  std::map<uint64_t, PendingCall> pending;
  std::map<std::string, std::chrono::steady_clock::time_point> answered;
  uint64_t next = 1;
  bool held = false;
};

CallRegistry& Calls() {
  static CallRegistry* const registry = new CallRegistry;
  return *registry;
}

// A held call waits for the end of the process.
[[noreturn]] void WaitForTheEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// One call in the registry while it runs, in the locale of the names; a failure
// is a thrown exception or a failed `status`. With `lost`, the call is on an
// attachment: a failure that means the database cannot be reached sets it,
// and once it is set the call is no answer of the database, whatever it
// returns (the library tidies a broken attachment away locally and reports
// success).
class CallScope {
 public:
  CallScope(const std::string& database, const ISC_STATUS* status, bool* lost)
      : status_(status), lost_(lost) {
    CallRegistry& r = Calls();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.held) {
      lock.unlock();
      WaitForTheEnd();
    }
    id_ = r.next++;
    r.pending[id_] = PendingCall{id_, database, std::chrono::steady_clock::now()};
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  ~CallScope() {
    bool failed = failed_;
    bool unreachable = unreachable_;
    if (!failed && status_ != nullptr && Failed(status_)) {
      failed = true;
      unreachable = AnyCode(status_, detail::IsUnavailableCode);
    }
    if (unreachable && lost_ != nullptr) *lost_ = true;
    CallRegistry& r = Calls();
    std::unique_lock<std::mutex> lock(r.mutex);
    const auto call = r.pending.find(id_);
    if (!failed && (lost_ == nullptr || !*lost_))
      r.answered[call->second.database] = std::chrono::steady_clock::now();
    r.pending.erase(call);
    if (r.held) {
      lock.unlock();
      WaitForTheEnd();
    }
  }
  void SetFailed(bool unreachable) {
    failed_ = true;
    unreachable_ = unreachable;
  }

 private:
  InNameLocale names_;
  const ISC_STATUS* status_;
  bool* lost_;
  uint64_t id_ = 0;
  bool failed_ = false;
  bool unreachable_ = false;
};

// Parts of the client library are C++; one of its own exceptions (they
// derive from nothing the program knows) that leaves a C call becomes a
// database error at this boundary, so that it reaches the trigger instead of
// ending the program. One the library throws where it allows none ends the
// process inside it: CheckLockFolder keeps the known one from happening.
// Each call is recorded as pending on `database` while it runs; `status`,
// when given, tells whether it failed; `lost` is its attachment's (see
// CallScope).
template <class F>
auto GuardedHere(const std::string& database, const ISC_STATUS* status, bool* lost, F&& f)
    -> decltype(f()) {
  CallScope call(database, status, lost);
  try {
    return f();
  } catch (const EDatabaseUnavailable&) {
    call.SetFailed(true);
    throw;
  } catch (const Exception&) {
    call.SetFailed(false);
    throw;
  } catch (const std::bad_alloc&) {
    call.SetFailed(false);
    throw;
  } catch (const std::exception& e) {
    call.SetFailed(false);
    throw EDatabaseError(std::string("Falha da biblioteca do banco de dados: ") + e.what());
  } catch (...) {
    call.SetFailed(false);
    throw EDatabaseError(ForeignFailure());
  }
}

// Where the calling thread has its calls run aside (CallsAside), on that
// thread.
template <class F>
auto Guarded(const std::string& database, const ISC_STATUS* status, bool* lost, F&& f)
    -> decltype(f()) {
  if (t_aside == nullptr) return GuardedHere(database, status, lost, f);
  using R = decltype(f());
  if constexpr (std::is_void_v<R>) {
    t_aside->Run([&] { GuardedHere(database, status, lost, f); });
  } else {
    std::optional<R> value;
    t_aside->Run([&] { value.emplace(GuardedHere(database, status, lost, f)); });
    return std::move(*value);
  }
}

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
    const InNameLocale names;
    ISC_STATUS_ARRAY status = {};
    fb_shutdown_callback(status, DeclineSignalShutdown, fb_shut_confirmation, nullptr);
  });
}

void Check(const ISC_STATUS* status) {
  if (Failed(status)) Raise(status);
}

// The first file of the embedded engine's lock folder that this process
// cannot read and write, with the reason; empty when there is none.
std::string UnusableLockFile() {
  const char* set = std::getenv("FIREBIRD_LOCK");
  const std::string folder = set != nullptr && *set != '\0' ? set : "/tmp/firebird";
  // Listed and looked at through the walk, never opened: a close would drop
  // the engine's own locks on the file.
  for (const std::string& name : ListFiles(folder, "*")) {
    const std::string path = PathJoin(folder, name);
    std::string why;
    // Another process's engine may remove a file meanwhile.
    if (const int error = AccessError(path, R_OK | W_OK, why); error != 0 && error != ENOENT)
      return path + ": " + why;
  }
  // Another user's link is no file the program uses.
  for (const std::string& name : ListNonRegular(folder, "*")) {
    const std::string path = PathJoin(folder, name);
    if (const std::string why = ForeignLinkOnPath(path); !why.empty()) return path + ": " + why;
  }
  return {};
}

// Whether the process may read and write files of any owner.
bool PassesPermissionBits() {
  // The kernel's own file: no link of anyone's stands in /proc.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    const unsigned long long effective = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (effective & (1ULL << 1)) != 0;  // CAP_DAC_OVERRIDE
  }
  return false;
}

bool InGroup(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? count : 0);
  if (count > 0 && getgroups(count, groups.data()) == count)
    for (gid_t g : groups)
      if (g == gid) return true;
  return false;
}

// The embedded engine ends the process (it throws where nothing may leave)
// when, attaching or detaching, it meets a file of its lock folder that it
// cannot open. A new attachment is refused first instead.
void CheckLockFolder(std::string_view database) {
  if (!Embedded(database)) return;
  // Run by root, the engine gives each lock file it makes to the "firebird"
  // user and group where that user exists (a machine with a Firebird
  // server), readable by them only; a root that cannot pass permission bits
  // and is not in that group then fails on its next attachment or detach,
  // and the engine ends the process there.
  if (geteuid() == 0) {
    if (const passwd* engine = getpwnam("firebird");
        engine != nullptr && !PassesPermissionBits() && !InGroup(engine->pw_gid))
      throw EDatabaseError(
          "O banco de dados embarcado, usado pelo root, entrega seus arquivos de trava ao "
          "usuário firebird, e este processo não pode abri-los: inclua o processo no grupo "
          "firebird ou use um servidor (host:caminho)");
  }
  const std::string unusable = UnusableLockFile();
  if (!unusable.empty())
    throw EDatabaseError(
        "A pasta de travas do banco de dados tem um arquivo que o programa não pode "
        "usar: " +
        unusable);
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
  // The file name (and every text of the block) is UTF-8 (ForLibrary).
  dpb += static_cast<char>(isc_dpb_utf8_filename);
  dpb += static_cast<char>(0);
  if (!Embedded(params.database)) {
    dpb += static_cast<char>(isc_dpb_connect_timeout);
    dpb += static_cast<char>(4);
    const int32_t seconds = kConnectTimeoutSeconds;
    for (int i = 0; i < 4; ++i) dpb += static_cast<char>((seconds >> (8 * i)) & 0xFF);
  }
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
    ISC_STATUS_ARRAY status = {};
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
    ISC_STATUS_ARRAY status = {};
    try {
      if (handle_ != 0) isc_dsql_free_statement(status, &handle_, DSQL_drop);
    } catch (...) {
      // Dropped with its attachment.
    }
  }

  // Runs the statement; a statement with columns gives its rows.
  std::unique_ptr<Result> Run(const Params& params) {
    Bind(params);
    XSQLDA* in = in_.get()->sqld > 0 ? in_.get() : nullptr;
    ISC_STATUS_ARRAY status = {};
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
        const bool text = described == SQL_TEXT || described == SQL_VARYING;
        const bool text_blob = described == SQL_BLOB && var.sqlsubtype == 1;
        // Text keeps the column's character set; text given for a number is
        // converted by the server.
        const std::string& given = std::get<std::string>(p);
        const std::string s = text        ? detail::BytesForCharset(given, var.sqlsubtype & 0xFF)
                              : text_blob ? detail::BytesForCharset(given, var.sqlscale & 0xFF)
                                          : given;
        if (s.size() > 32767) throw EDatabaseError("Texto longo demais para um parâmetro");
        if (!text) var.sqlsubtype = 0;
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
        c.single = true;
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
    ISC_STATUS_ARRAY status = {};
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
    if (status[1] != isc_segstr_eof) {
      ISC_STATUS_ARRAY close_status;
      isc_close_blob(close_status, &blob);
      Raise(status);
    }
    isc_close_blob(status, &blob);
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
  ISC_STATUS_ARRAY status = {};
  isc_db_handle db = static_cast<isc_db_handle>(connection.handle_);
  isc_tr_handle tr = 0;
  Guarded(connection.database_, status, &connection.lost_, [&] {
    isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(sizeof kTpb), kTpb);
  });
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
  return Guarded(connection_->database_, nullptr, &connection_->lost_,
                 [&] { return RunIn(connection_->handle_, handle_, sql, params); });
}

void Transaction::Execute(std::string_view sql, const Params& params) { Query(sql, params); }

void Transaction::Commit() {
  if (handle_ == 0) throw EDatabaseError("Transação encerrada");
  ISC_STATUS_ARRAY status = {};
  isc_tr_handle tr = static_cast<isc_tr_handle>(handle_);
  Guarded(connection_->database_, status, &connection_->lost_,
          [&] { isc_commit_transaction(status, &tr); });
  Check(status);
  handle_ = 0;
}

void Transaction::Rollback() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  isc_tr_handle tr = static_cast<isc_tr_handle>(handle_);
  handle_ = 0;
  Guarded(connection_->database_, status, &connection_->lost_,
          [&] { isc_rollback_transaction(status, &tr); });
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
  CheckLockFolder(params.database);
  std::string dpb = MakeDpb(params);
  const LibraryName name = ForLibrary(params.database);
  const std::string prefix = "Erro ao conectar ao banco de dados " + params.database + ": ";
  if (!name.taken) RefuseUntaken(prefix, name);
  ISC_STATUS_ARRAY status = {};
  isc_db_handle db = 0;
  const auto start = std::chrono::steady_clock::now();
  lost_ = false;
  // The engine opens the database by its name itself: it takes no
  // descriptor.
  Guarded(params.database, status, &lost_, [&] {
    isc_attach_database(status, 0, name.utf8.c_str(), &db, static_cast<short>(dpb.size()),
                        dpb.data());
  });
  // The library tells a server that never answered within the time-out as
  // a refused connection.
  if (Failed(status) && status[1] == isc_connect_reject && !Embedded(params.database) &&
      std::chrono::steady_clock::now() - start >= std::chrono::seconds(kConnectTimeoutSeconds))
    throw EDatabaseUnavailable(prefix + "o servidor não respondeu em " +
                               std::to_string(kConnectTimeoutSeconds) + " s (" +
                               StatusText(status, params.database, name) + ")");
  if (Failed(status)) RaiseOn(status, prefix, params.database, name);
  handle_ = db;
  database_ = params.database;
  charset_ = params.charset;
}

void Connection::Close() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  isc_db_handle db = static_cast<isc_db_handle>(handle_);
  handle_ = 0;
  Guarded(database_, status, &lost_, [&] { isc_detach_database(status, &db); });
  Check(status);
}

void Connection::Ping() {
  RequireOpen();
  ISC_STATUS_ARRAY status = {};
  isc_db_handle db = static_cast<isc_db_handle>(handle_);
  Guarded(database_, status, &lost_, [&] { fb_ping(status, &db); });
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
  CheckLockFolder(params.database);
  std::string dpb = MakeDpb(params);
  AddDpbText(dpb, isc_dpb_set_db_charset, default_charset);
  dpb += static_cast<char>(isc_dpb_sql_dialect);
  dpb += static_cast<char>(4);
  dpb.append(std::string("\x03\x00\x00\x00", 4));
  dpb += static_cast<char>(isc_dpb_force_write);
  dpb += static_cast<char>(1);
  dpb += static_cast<char>(forced_writes ? 1 : 0);
  const LibraryName name = ForLibrary(params.database);
  const std::string prefix = "Erro ao criar o banco de dados " + params.database + ": ";
  if (!name.taken) RefuseUntaken(prefix, name);
  ISC_STATUS_ARRAY status = {};
  isc_db_handle db = 0;
  // Made by the engine at its name, as it opens one.
  Guarded(params.database, status, nullptr, [&] {
    isc_create_database(status, 0, name.utf8.c_str(), &db, static_cast<short>(dpb.size()),
                        dpb.data(), 0);
  });
  if (Failed(status)) RaiseOn(status, prefix, params.database, name);
  Guarded(params.database, status, nullptr, [&] { isc_detach_database(status, &db); });
  Check(status);
}

namespace {

// Under the registry's lock.
std::vector<PendingCall> PendingOf(const CallRegistry& r) {
  std::vector<PendingCall> calls;
  for (const auto& [id, call] : r.pending) calls.push_back(call);
  return calls;
}

}  // namespace

std::vector<PendingCall> PendingCalls() {
  CallRegistry& r = Calls();
  const std::lock_guard<std::mutex> lock(r.mutex);
  return PendingOf(r);
}

std::chrono::steady_clock::time_point LastAnswer(const std::string& database) {
  CallRegistry& r = Calls();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto answered = r.answered.find(database);
  return answered == r.answered.end() ? std::chrono::steady_clock::time_point() : answered->second;
}

bool HoldCalls(const std::function<bool(const std::vector<PendingCall>&)>& hold) {
  CallRegistry& r = Calls();
  const std::lock_guard<std::mutex> lock(r.mutex);
  if (r.held || !hold(PendingOf(r))) return r.held;
  r.held = true;
  return true;
}

void PrepareLockFolder(const std::string& default_folder) {
  const char* set = std::getenv("FIREBIRD_LOCK");
  std::string folder = set != nullptr && *set != '\0' ? std::string(set) : default_folder;
  if (folder != (set != nullptr ? set : "")) setenv("FIREBIRD_LOCK", folder.c_str(), 1);
  if (!ForceDirectories(folder))
    throw EDatabaseError("Não foi possível criar a pasta de travas do banco de dados: " + folder);
}

void Shutdown() {
  // Its detaches would end the process; the process ends anyway.
  if (!UnusableLockFile().empty()) return;
  try {
    fb_shutdown(0, fb_shutrsn_app_stopped);
  } catch (...) {
    // The process is ending; what could not be stopped ends with it.
  }
}

namespace detail {

bool IsUnavailableCode(long code) {
  switch (code) {
    case isc_network_error:    // the server cannot be reached or refused
    case isc_net_connect_err:  // the connection
    case isc_net_connect_listen_err:
    case isc_net_read_err:  // the connection broke
    case isc_net_write_err:
    case isc_net_server_shutdown:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_unavailable:  // no engine or server to serve it
    case isc_shutdown:     // the database is shut down
    case isc_shutinprog:
    case isc_att_shutdown:  // the server ended this attachment
      return true;
    default:
      return false;
  }
}

}  // namespace detail

}  // namespace vorn::platform::firebird
