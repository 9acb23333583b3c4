// A PostgreSQL server of the tests' own, started through the exports.
#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/standin/watchdog.hpp"
#include "tests/support/caller.hpp"
#include "tests/support/temporary_directory.hpp"

namespace caller {

inline constexpr char kPassword[] = "it's; a \\ secret";

inline std::string free_port() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  auto* const generic = reinterpret_cast<sockaddr*>(&address);
  const bool bound =
      bind(listener, generic, size) == 0 && getsockname(listener, generic, &size) == 0;
  close(listener);
  if (!bound) throw std::runtime_error("no free port");
  return std::to_string(ntohs(address.sin_port));
}

/// libpq takes what a connection leaves empty from the PG* variables and from ~/.pgpass. Tests
/// that depended on this machine's would pass or fail by them.
inline void forget_libpq_environment() {
  std::vector<std::string> names;
  for (char** variable = environ; *variable; ++variable) {
    const std::string_view entry = *variable;
    if (entry.starts_with("PG")) names.emplace_back(entry.substr(0, entry.find('=')));
  }
  for (const std::string& name : names) unsetenv(name.c_str());
  setenv("PGPASSFILE", "/nonexistent/.pgpass", 1);
}

/// Makes an account without a home or a shell that may log in; `options` are more of useradd's.
inline bool add_account(const std::string& name, const std::string& options = "") {
  return std::system(
             ("useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin " +
              options + " " + name)
                 .c_str()) == 0;
}

struct Server {
  // Hostile to a shell, to the settings file and to libpq, and too long for a socket's address.
  Server() : Server("it's \"a\", $(touch x) `dir`; \xc3\xa4" + std::string(90, '-')) {}
  /// With the data directory at `place` within `parent`.
  explicit Server(const std::string& place) : directory(parent / place) {
    // For root, no directory that others may write leads to a data directory, whatever the umask.
    std::filesystem::permissions(parent.path(), std::filesystem::perms(0755));
    forget_libpq_environment();
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  TemporaryDirectory parent;
  const Watchdog watchdog{parent.path()};
  const std::string directory;
  const std::string port = free_port();
  const Owner control = own("PSserver", "new_PSserver__SWIG_0", directory, port);

  ~Server() { invoke<int>("PSserver_killLocalServer__SWIG_1", control); }

  std::string error() const { return text("PSserver_error", control); }

  void start(const char* password = kPassword) const {
    if (invoke<int>("PSserver_startLocalServer__SWIG_0", control, password) != 0) {
      throw std::runtime_error(error());
    }
  }

  /// A new `PSQL`, `TQDB` or `KPDB` that has tried to connect.
  Owner connect(const std::string& type, const std::string& schema,
                const char* password = kPassword) const {
    Owner database = own(type, "new_" + type);
    text("PSQL_connectToDatabase__SWIG_1", database, "postgres", "postgres", password, "localhost",
         port, schema);
    return database;
  }

  /// The first column of a query.
  Texts query(const std::string& sql) const {
    int rows = -1;
    const Owner column = own("string_vector", "PSserver_execToVector", control, sql, &rows);
    if (!column.get()) return {raised()};
    Texts texts = texts_in(column.get());
    EXPECT_EQ(rows, std::ssize(texts));
    return texts;
  }
};

/// Each test has a schema of its own on a server that the suite shares.
class DatabaseTest : public ExportTest {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<Server>(); }
  static void TearDownTestSuite() { server.reset(); }

  static Owner connect(const std::string& type = "TQDB") {
    if (number("PSserver_isServerRunning", server->control) == 0) server->start();
    return server->connect(type, schema());
  }

  static std::string schema() {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    return "@\"; " + name.substr(0, 50);
  }

  /// Every stored object as "kind name", in ascending order.
  static Texts stored() {
    return server->query("SELECT kind || ' ' || name FROM \"@\"" + schema().substr(1) +
                         "\".objects ORDER BY 1");
  }

  static inline std::unique_ptr<Server> server;
  const Owner db = connect();
};

/// How long `call` takes, on a thread of its own. Should it still run after `limit`, `release`
/// keeps ending what it may wait on until it returns, so that a test that it holds up fails rather
/// than hangs.
inline std::chrono::steady_clock::duration timed(const std::function<void()>& call,
                                                 std::chrono::seconds limit,
                                                 const std::function<void()>& release) {
  const auto start = std::chrono::steady_clock::now();
  std::promise<void> returned;
  const std::future<void> done = returned.get_future();
  std::jthread thread([&] {
    call();
    returned.set_value();
  });
  if (done.wait_for(limit) == std::future_status::timeout) {
    while (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) release();
  }
  thread.join();
  return std::chrono::steady_clock::now() - start;
}

/// Whether exactly one ApplicationException is pending, and it says `part`.
inline testing::AssertionResult failed_with(const std::string& part) {
  const std::string report = raised();
  if (report.rfind("Application(") == 0 && report.find(part) != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "raised: " << report;
}

}  // namespace caller
