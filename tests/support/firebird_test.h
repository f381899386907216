#ifndef VORN_TESTS_SUPPORT_FIREBIRD_TEST_H_
#define VORN_TESTS_SUPPORT_FIREBIRD_TEST_H_

// Real Firebird databases for tests, through the embedded engine. Each test
// gets its own folder under VORN_TEST_TMP, since ctest runs test cases as
// parallel processes and the engine lets one process at a time open a file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/files.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"
#include "tests/support/pasta_rascunho.h"

namespace vorn::test {

namespace fb = vorn::platform::firebird;

// The engine's lock files go to a folder of the test binary's own, set before
// the first call into the client library (before main); the library stops
// with the tests.
class FirebirdEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { fb::Shutdown(); }
};

inline const bool kFirebirdTestSetUp = [] {
  std::string folder = std::string(VORN_TEST_TMP) + "/fblock";
  setenv("FIREBIRD_LOCK", folder.c_str(), 1);
  ForceDirectories(folder);
  ::testing::AddGlobalTestEnvironment(new FirebirdEnvironment);
  return true;
}();

// An empty folder named after the running test.
inline std::string TestFolder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  std::string folder = std::string(VORN_TEST_TMP) + "/" + name;
  Remover(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline fb::ConnectionParams TestParams(const std::string& database) {
  fb::ConnectionParams params;
  params.database = database;
  params.user = "SYSDBA";
  params.password = "teste";
  return params;
}

// Runs the statements of `script`, each ended by ";" outside quotes; lines
// starting with "--" are comments.
inline void RunScript(fb::Connection& connection, std::string_view script) {
  std::string statement;
  bool quoted = false;
  bool line_start = true;
  for (size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (!quoted && line_start && script.substr(i, 2) == "--") {
      while (i < script.size() && script[i] != '\n') ++i;
      continue;
    }
    line_start = c == '\n';
    if (c == '\'') quoted = !quoted;
    if (c == ';' && !quoted) {
      if (statement.find_first_not_of(" \t\r\n") != std::string::npos)
        connection.Execute(statement);
      statement.clear();
      continue;
    }
    statement += c;
  }
}

// Runs `script` (UTF-8) on the database `path` of default charset
// `charset` as an office's own programs write it: into a database of NONE
// they write their code page's bytes, on a connection that names no
// charset; into others, text the server converts.
inline void RunScriptAsTheOffice(const std::string& path, std::string_view charset,
                                 std::string_view script) {
  fb::ConnectionParams params = TestParams(path);
  std::string text(script);
  if (charset == "NONE") {
    params.charset = "NONE";
    text = Utf8ToWindows1252(text);
  }
  fb::Connection connection;
  connection.Open(params);
  RunScript(connection, text);
}

// A new database file in `folder` of default charset `charset` made by the
// SQL file `script_path`; returns its path.
inline std::string CreateTestDatabase(const std::string& folder, const std::string& file_name,
                                      const std::string& script_path = "",
                                      const std::string& charset = "WIN1252") {
  std::string path = folder + "/" + file_name;
  fb::CreateDatabase(TestParams(path), charset, /*forced_writes=*/false);
  if (!script_path.empty()) RunScriptAsTheOffice(path, charset, ReadFileBytes(script_path));
  return path;
}

// The registry and office databases of one test, from tests/app/data.
struct TestDatabases {
  std::string folder;
  std::string cadastro;
  std::string escritorio;
};

// Both of default charset `charset`.
inline TestDatabases MakeTestDatabases(const std::string& charset = "WIN1252") {
  TestDatabases dbs;
  dbs.folder = TestFolder();
  std::string data = std::string(VORN_SOURCE_DIR) + "/tests/app/data/";
  dbs.cadastro = CreateTestDatabase(dbs.folder, "cadastro.fdb", data + "cadastro.sql", charset);
  dbs.escritorio =
      CreateTestDatabase(dbs.folder, "escritorio.fdb", data + "escritorio.sql", charset);
  return dbs;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_FIREBIRD_TEST_H_
