#include "tests/standin/server.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/ioprio.h>
#include <linux/keyctl.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include "tests/standin/fake_server.hpp"

namespace caller {
namespace {

sockaddr_in address_of(const char* address, const std::string& port) {
  sockaddr_in socket_address = {};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  inet_pton(AF_INET, address, &socket_address.sin_addr);
  return socket_address;
}

/// A socket at that address, listening if `listening`, else connected to what listens there.
struct Socket {
  Socket(const char* address, const std::string& port, bool listening) {
    const sockaddr_in to = address_of(address, port);
    const auto* const generic = reinterpret_cast<const sockaddr*>(&to);
    ready = listening ? bind(fd, generic, sizeof to) == 0 && listen(fd, 1) == 0
                      : connect(fd, generic, sizeof to) == 0;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(fd); }

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ready = false;
};

bool accepts(const char* address, const std::string& port) {
  return Socket(address, port, /*listening=*/false).ready;
}

class ServerControl : public ExportTest {
 protected:
  Server server;

  int status(const std::string& member) {
    return invoke<int>("PSserver_" + member, server.control);
  }
};

TEST_F(ServerControl, CommittedDataSurvivesAKillAndALostConnectionIsAnException) {
  server.start();
  const Owner db = server.connect("TQDB", "Vantrel");
  invoke<int>("TQDB_insertGrade", db, create("Grade", "committed"));
  number("PSQL_beginAction", db);
  invoke<int>("TQDB_insertGrade", db, create("Grade", "pending"));
  ASSERT_EQ(status("killLocalServer__SWIG_1"), 0) << server.error();
  EXPECT_EQ(status("isALocalServerRunning") + status("isServerRunning"), 0);

  EXPECT_EQ(invoke<Handle>("TQDB_selectAllGrades__SWIG_1", db), nullptr);
  EXPECT_TRUE(failed_with("onnection"));  // "closed the connection" or "Connection reset"
  EXPECT_EQ(number("PSQL_endAction", db), 0U);
  EXPECT_TRUE(failed_with("onnection"));
  EXPECT_EQ(number("PSQL_isConnected", db), 0U);
  EXPECT_EQ(text("PSQL_checkConnectionStatus", db), "connection lost");

  ASSERT_EQ(status("startLocalServer__SWIG_1"), 0) << server.error();  // keeps the password
  const Owner again = server.connect("TQDB", "Vantrel");
  EXPECT_EQ(names_in(own("grade_pt_vector", "TQDB_selectAllGrades__SWIG_1", again), "Grade"),
            Texts{"committed"});
}

TEST_F(ServerControl, NobodyGetsInWithoutThePasswordWhichIsKeptNowhereWhateverTheSettingsSay) {
  server.start("");
  server.connect("PSQL", "Vantrel", "");
  EXPECT_TRUE(failed_with("no password supplied"));
  server.connect("PSQL", "Vantrel");
  EXPECT_TRUE(failed_with("password authentication failed"));
  // What an earlier administrator, or any superuser's statement, may have left for the next start.
  const std::string trusting = server.parent / "trusting.conf";
  std::ofstream(trusting) << "local all all trust\nhost all all all trust\n";
  for (const std::string& setting :
       Texts{"log_statement = 'all'", "listen_addresses = '*'", "unix_socket_directories = '/tmp'",
             "unix_socket_permissions = '0777'", "hba_file = '" + trusting + "'"}) {
    EXPECT_EQ(server.query("ALTER SYSTEM SET " + setting), Texts{});
  }
  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();

  server.start();
  EXPECT_TRUE(accepts("127.0.0.1", server.port));
  EXPECT_FALSE(accepts("127.0.0.2", server.port));  // as any address but the loopback one
  const std::string socket = "/.s.PGSQL." + server.port;
  EXPECT_FALSE(std::filesystem::exists("/tmp" + socket));
  EXPECT_EQ(std::filesystem::status(server.directory + socket).permissions(),
            std::filesystem::perms::owner_all);
  server.connect("PSQL", "Vantrel", "");
  EXPECT_TRUE(failed_with("no password supplied"));
  EXPECT_EQ(number("PSQL_isConnected", server.connect("PSQL", "Vantrel")), 1U);
  EXPECT_EQ(number("PSQL_isConnected", server.connect("PSQL", "Vantrel", "wrong guess")), 0U);
  const std::string refusal = raised();
  EXPECT_NE(refusal.find("password authentication failed"), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("guess"), std::string::npos) << refusal;

  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.directory)) {
    if (!entry.is_regular_file()) continue;
    std::ostringstream content;
    content << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    EXPECT_EQ(content.str().find("; a \\ secret"), std::string::npos) << entry.path();
  }
}

TEST_F(ServerControl, AFailedStartReportsItsLogButNothingLeftInItsPlace) {
  // The directory's owner keeps putting one of these where the log was, while root reads it.
  const std::string secret = server.parent / "secret";
  std::ofstream(secret) << "only root's";
  std::filesystem::permissions(secret, std::filesystem::perms::owner_read);
  const auto as_owner = [&](const std::string& path) {
    return as_owner_of(server.directory, path);
  };
  using Plant = std::function<bool(const std::string&)>;
  std::vector<std::tuple<const char*, Plant, std::string>> cases = {
      {"a symbolic link",
       [&](const std::string& path) {
         return symlink(secret.c_str(), path.c_str()) == 0 && as_owner(path);
       },
       "Too many levels of symbolic links"},
      {"a long file",
       [&](const std::string& path) {
         return !!(std::ofstream(path) << std::string(1 << 20, 'x')) && as_owner(path);
       },
       std::string(1000, 'x')}};
  if (geteuid() == 0) {  // for anyone else, a file that they may link to is theirs to read
    cases.emplace_back(
        "a hard link to root's file",
        [&](const std::string& path) { return link(secret.c_str(), path.c_str()) == 0; },
        "not a regular file");
  }
  cases.emplace_back(
      "a pipe",
      [&](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0 && as_owner(path); },
      "not a regular file");

  const Socket occupied("127.0.0.1", server.port, /*listening=*/true);  // so that each start fails
  ASSERT_TRUE(occupied.ready);
  const std::string log = server.directory + "/vdb.log";
  for (const auto& [what, plant, reported] : cases) {
    std::filesystem::remove(log);  // what the case before planted
    std::atomic<bool> planted = false;
    std::jthread owner([&, &plant = plant](const std::stop_token& stop) {
      struct stat status = {};
      // Once the server writes to the new log, so that the plant does not block the start itself.
      while (lstat(log.c_str(), &status) != 0 || status.st_size == 0) {
        if (stop.stop_requested()) return;
        std::this_thread::yield();
      }
      const std::string next = log + ".next";
      planted = plant(next) && rename(next.c_str(), log.c_str()) == 0;
    });
    EXPECT_NE(invoke<int>("PSserver_startLocalServer__SWIG_1", server.control), 0) << what;
    owner.request_stop();
    owner.join();
    ASSERT_TRUE(planted) << what;
    const std::string error = server.error();
    EXPECT_EQ(error.rfind("pg_ctl failed", 0), 0U) << what << ": " << error;
    EXPECT_NE(error.find(reported), std::string::npos) << what << ": " << error;
    EXPECT_EQ(error.find("only root's"), std::string::npos) << what;
    EXPECT_LT(error.size(), 100'000U) << what;
  }
}

TEST_F(ServerControl, APipeInThePlaceOfTheLockFileOrOfTheLogHoldsAStartUpOnlySoLong) {
  server.start();
  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();
  // So that the server, once a pipe lets it through, ends at once.
  const Socket occupied("127.0.0.1", server.port, /*listening=*/true);
  ASSERT_TRUE(occupied.ready);
  // Ending the start-up takes a program that waits on the lock file ten seconds, and pg_ctl, while
  // a shell that it started waits on the log, a minute.
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"postmaster.pid", /*during the start=*/false, "pg_ctl ran longer than 10 s"},
      {"vdb.log", /*during the start=*/true,
       "pg_ctl failed:\npg_ctl: server did not start in time"}};
  for (const auto& [file, during, reported] : cases) {
    const std::string path = server.directory + "/" + file;
    std::filesystem::remove(path);
    const auto plant = [&, path = path] {
      const std::string next = path + ".next";
      return mkfifo(next.c_str(), 0600) == 0 && as_owner_of(server.directory, next) &&
             rename(next.c_str(), path.c_str()) == 0;
    };
    // Whatever waits on the pipe, to read or to write, goes on.
    const auto release = [path = path] {
      close(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    };
    std::atomic<bool> planted = !during && plant();
    std::atomic<bool> held_up = false;
    std::jthread owner([&, during = during](const std::stop_token& stop) {
      struct stat status = {};
      while (during && !planted && !stop.stop_requested()) {
        if (lstat(path.c_str(), &status) == 0) planted = plant();  // once the start has written it
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
      while (!stop.stop_requested()) {
        if (std::chrono::steady_clock::now() > deadline) {
          held_up = true;
          release();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    EXPECT_NE(status("startLocalServer__SWIG_1"), 0) << file;
    owner.request_stop();
    owner.join();
    release();
    ASSERT_TRUE(planted) << file;
    EXPECT_FALSE(held_up) << file << " held the start up for 100 s";
    EXPECT_EQ(server.error().rfind(reported, 0), 0U) << file << ": " << server.error();
    std::filesystem::remove(path);
  }
}

TEST_F(ServerControl, AServerThatLetsTheLoginInButNeverAnswersHoldsAStatementOnlySoLong) {
  // The stand-in's bound on a statement of its own, and a margin for the start around one.
  constexpr std::chrono::seconds kBound{30};
  constexpr std::chrono::seconds kMargin{30};
  server.start("");
  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();
  const std::string socket = server.directory + "/.s.PGSQL." + server.port;
  // The owner puts it in the place of the server's socket after a start, or during one: once the
  // server has made its socket, which it does some 70 ms before the start sets the password.
  const std::tuple<const char*, bool, std::function<int()>> cases[] = {
      {"ALTER", /*during the start=*/true,
       [&] { return invoke<int>("PSserver_startLocalServer__SWIG_0", server.control, kPassword); }},
      {"SELECT", /*during the start=*/false,
       [&] { return status("numberOfConnections__SWIG_1"); }}};
  for (const auto& [command, during, call] : cases) {
    FakeServer silent(server.directory, FakeServer::Answer::kNever);
    std::jthread owner;
    if (during) {
      owner = std::jthread([&](const std::stop_token& stop) {
        struct stat entry = {};
        while (!stop.stop_requested()) {
          if (lstat(socket.c_str(), &entry) == 0 && S_ISSOCK(entry.st_mode)) {
            silent.plant(socket);
            return;
          }
          std::this_thread::yield();
        }
      });
    } else {
      server.start();
      silent.plant(socket);
    }
    int result = 0;
    const auto took =
        timed([&, &call = call] { result = call(); }, kBound + kMargin, [&] { silent.end(); });
    owner.request_stop();
    if (owner.joinable()) owner.join();
    ASSERT_TRUE(silent.planted()) << command;
    EXPECT_TRUE(silent.asked()) << command << ": the statement went elsewhere";
    EXPECT_NE(result, 0) << command;
    EXPECT_EQ(server.error(), std::string("the ") + command +
                                  " statement took longer than 30 s on the server in " +
                                  server.directory +
                                  ", and its connection was ended: the server did not say "
                                  "within 10 s that it had ended the statement")
        << command;
    EXPECT_GE(took, kBound) << command;
    EXPECT_LT(took, kBound + kMargin) << command;
    std::filesystem::remove(socket);
  }
}

TEST_F(ServerControl, ALoginThatTakesTooLongFailsNamingTheDataDirectory) {
  constexpr std::chrono::seconds kBound{10};
  server.start("");
  FakeServer fake(server.directory, FakeServer::Answer::kNoLogin);
  fake.plant(server.directory + "/.s.PGSQL." + server.port);
  ASSERT_TRUE(fake.planted());
  int result = 0;
  const auto took = timed([&] { result = status("numberOfConnections__SWIG_1"); }, 2 * kBound,
                          [&] { fake.end(); });
  EXPECT_EQ(result, -1);
  const std::string error = server.error();
  EXPECT_TRUE(error.starts_with("no connection to the server in " + server.directory + ": ") &&
              error.ends_with("timeout expired"))
      << error;
  EXPECT_GE(took, kBound);
  EXPECT_LT(took, 2 * kBound);
}

TEST_F(ServerControl, AReplyWithoutARowOrWithoutEndFailsSayingSo) {
  using Answer = FakeServer::Answer;
  constexpr std::size_t kBound = std::size_t{256} << 20;  // of a reply kept
  const std::string none =
      "the server's reply to the SELECT statement has no value in row 1, "
      "column 1";
  const std::tuple<Answer, const char*, std::function<int()>, std::string> cases[] = {
      {Answer::kNoRow, "numberOfConnections", [&] { return status("numberOfConnections__SWIG_1"); },
       none},
      {Answer::kNoRow, "restoreSchemaTQDB", [&] { return status("restoreSchemaTQDB"); }, none},
      {Answer::kEndlessRows, "execToVector",
       [&] {
         int rows = 0;
         const bool got =
             own("string_vector", "PSserver_execToVector", server.control, "SELECT 1", &rows).get();
         return got || raised().empty() ? 0 : -1;
       },
       "the reply to the SELECT statement from the server in " + server.directory +
           " passed 256 MiB, and its connection was ended: the server did not say within 10 s "
           "that it had ended the statement"}};
  server.start();
  for (const auto& [answer, what, call, report] : cases) {
    FakeServer fake(server.directory, answer);
    fake.plant(server.directory + "/.s.PGSQL." + server.port);
    ASSERT_TRUE(fake.planted()) << what;
    EXPECT_NE(call(), 0) << what;
    EXPECT_EQ(server.error(), report) << what;
    if (answer == Answer::kEndlessRows) {
      // It kept the bound, and then read on, for the statement's end, which never came.
      EXPECT_GT(fake.sent(), kBound - (std::size_t{1} << 20)) << what;
    }
  }
}

TEST_F(ServerControl, WhereTheServerRunsIsSetOnItsCommandLineWhateverTheSettingsFilesSay) {
  // Another cluster, where the settings files below would have the server run.
  const std::string elsewhere = server.parent / "elsewhere";
  const Owner other = own("PSserver", "new_PSserver__SWIG_0", elsewhere, free_port());
  ASSERT_EQ(invoke<int>("PSserver_startLocalServer__SWIG_1", other), 0);
  ASSERT_EQ(invoke<int>("PSserver_stopLocalServer__SWIG_1", other), 0);

  server.start();
  const std::string other_port = free_port();
  EXPECT_EQ(server.query("ALTER SYSTEM SET port = " + other_port), Texts{});
  EXPECT_EQ(server.query("ALTER SYSTEM SET jit = on"), Texts{});
  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();
  for (const char* file : {"/postgresql.conf", "/postgresql.auto.conf"}) {
    std::ofstream(server.directory + file, std::ios::app)
        << "data_directory = '" << elsewhere << "'\n";
  }
  ASSERT_EQ(status("startLocalServer__SWIG_1"), 0) << server.error();
  EXPECT_EQ(number("PSserver_isALocalServerRunning", other), 0U);
  EXPECT_EQ(server.query("SHOW data_directory"),
            Texts{std::filesystem::canonical(server.directory).string()});
  EXPECT_EQ(server.query("SHOW port"), Texts{server.port});
  EXPECT_EQ(server.query("SHOW jit"), Texts{"off"});
  EXPECT_FALSE(accepts("127.0.0.1", other_port));
  EXPECT_EQ(status("isServerRunning"), 1);
  EXPECT_EQ(text("getServerPort", server.directory), server.port);
  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();
  EXPECT_FALSE(accepts("127.0.0.1", server.port));
  invoke<int>("PSserver_killLocalServer__SWIG_1", other);  // should it have started all the same
}

TEST_F(ServerControl, ARunningServerIsInspected) {
  server.start();
  EXPECT_EQ(status("isWellDefined") + status("isALocalServerRunning") + status("isServerRunning"),
            3);
  EXPECT_EQ(text("PSserver_usedPortNumber", server.control), server.port);
  EXPECT_EQ(text("getServerPort", server.directory), server.port);
  EXPECT_EQ(invoke<int>("PSserver_startRemoteServer", server.control, "localhost"), 0);

  server.query("CREATE DATABASE other");
  const Owner client = own("PSQL", "new_PSQL");
  text("PSQL_connectToDatabase__SWIG_2", client, "other", "postgres", kPassword, "localhost",
       server.port);
  EXPECT_EQ(invoke<int>("PSserver_numberOfConnections__SWIG_0", server.control, "other"), 1);
  EXPECT_EQ(invoke<int>("PSserver_numberOfConnections__SWIG_0", server.control, "template1"), 0);
  EXPECT_GE(status("numberOfConnections__SWIG_1"), 1);  // a closed one may linger

  const std::string tables =
      "SELECT tablename FROM pg_tables WHERE schemaname = 'Vantrel' ORDER BY 1";
  EXPECT_EQ(server.query(tables), Texts{});
  EXPECT_EQ(status("restoreSchemaTQDB"), 0);
  EXPECT_EQ(server.query(tables), (Texts{"links", "objects", "property_sets"}));

  int rows = 0;
  invoke<Handle>("PSserver_execToVector", server.control, "nonsense", &rows);
  EXPECT_TRUE(failed_with("syntax error"));
  invoke<Handle>("PSserver_execToVector", server.control, nullptr, &rows);
  EXPECT_TRUE(failed_with("no statement"));

  EXPECT_NE(status("startLocalServer__SWIG_1"), 0);
  EXPECT_NE(server.error().find("already running"), std::string::npos) << server.error();
  const Owner rival = own("PSserver", "new_PSserver__SWIG_0", server.parent / "rival", server.port);
  EXPECT_NE(invoke<int>("PSserver_startLocalServer__SWIG_1", rival), 0);
  EXPECT_NE(text("PSserver_error", rival).find("Address already in use"), std::string::npos);
}

TEST_F(ServerControl, ALockFileThatNamesNoPortFailsNamingTheDirectory) {
  server.start("");
  const std::string lock = server.directory + "/postmaster.pid";
  std::ostringstream written;
  written << std::ifstream(lock).rdbuf();
  const std::string original = written.str();
  std::size_t start = 0;  // of the fourth line, the port
  for (int line = 1; line < 4; ++line) start = original.find('\n', start) + 1;
  const std::size_t end = original.find('\n', start);
  ASSERT_EQ(original.substr(start, end - start), server.port);
  const std::string report =
      "the lock file postmaster.pid in " + server.directory + " names no port from 1 to 65535";
  // What the owner writes there, in the file that still names its running server.
  for (const std::string& port :
       Texts{server.port + " $(touch owned) \x1b[2J", "-1; DROP DATABASE x", "99999", "0", "",
             "+" + server.port, " " + server.port}) {
    std::ofstream(lock, std::ios::trunc)
        << original.substr(0, start) << port << original.substr(end);
    EXPECT_EQ(text("getServerPort", server.directory), "(null)") << port;
    EXPECT_TRUE(failed_with(report)) << port;
    EXPECT_EQ(status("numberOfConnections__SWIG_1"), -1) << port;
    EXPECT_EQ(server.error(), report) << port;
    EXPECT_EQ(server.query("SELECT 1"), Texts{"Application(" + report + ")"}) << port;
  }
  std::ofstream(lock, std::ios::trunc) << original;
  EXPECT_EQ(text("getServerPort", server.directory), server.port);
}

TEST_F(ServerControl, WithoutAServerEachOperationFailsWithAReason) {
  for (const char* member : {"stopLocalServer__SWIG_1", "killLocalServer__SWIG_1",
                             "numberOfConnections__SWIG_1", "restoreSchemaTQDB"}) {
    EXPECT_EQ(status(member), -1) << member;
    EXPECT_NE(server.error(), "") << member;
  }
  EXPECT_NE(invoke<int>("PSserver_startRemoteServer", server.control, "localhost"), 0);
  text("getServerPort", server.directory);
  EXPECT_TRUE(failed_with("no server is running"));

  for (const auto& [directory, port] : {std::pair{"", "5431"},
                                        {"a\nb", "5431"},
                                        {"d", ""},
                                        {"d", "0"},
                                        {"d", "65536"},
                                        {"d", "1\nssl = on"}}) {
    const Owner control = own("PSserver", "new_PSserver__SWIG_0", directory, port);
    EXPECT_EQ(number("PSserver_isWellDefined", control), 0U) << directory << port;
    EXPECT_NE(invoke<int>("PSserver_startLocalServer__SWIG_1", control), 0);
  }
}

using TestServer = ExportTest;

/// Whether `done` holds within `limit`.
bool wait_until(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(10)) {
  constexpr auto kTick = std::chrono::milliseconds(100);
  for (std::chrono::milliseconds waited{0}; waited < limit && !done(); waited += kTick) {
    std::this_thread::sleep_for(kTick);
  }
  return done();
}

/// All that comes through `from` until no writer is left, which it then closes.
std::string read_to_end(int from) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t count = 0; (count = read(from, buffer.data(), buffer.size())) > 0;) {
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  close(from);
  return text;
}

TEST_F(TestServer, GoesWithTheProgramThatStartedItHoweverThatEnds) {
  const std::pair<const char*, void (*)()> endings[] = {
      {"an abort", [] { std::abort(); }},
      {"an interrupt of its whole process group", [] { kill(0, SIGINT); }},
      {"an exit that runs no destructor", [] { _exit(0); }}};
  for (const auto& [how, end] : endings) {
    std::array<int, 2> report{};
    ASSERT_EQ(pipe2(report.data(), O_CLOEXEC), 0);
    const pid_t program = fork();
    if (program == 0) {
      // As a terminal starts a program: in a process group of its own. And with no core dump.
      setpgid(0, 0);
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      try {
        const auto* const server = new Server;  // never destroyed
        server->start();
        std::string pid;
        std::getline(std::ifstream(server->directory + "/postmaster.pid"), pid);
        const std::string line = server->parent.path().string() + "\n" + server->port + "\n" + pid;
        if (write(report[1], line.data(), line.size()) == std::ssize(line)) end();
      } catch (...) {
      }
      _exit(1);
    }
    close(report[1]);
    const std::string reported = read_to_end(report[0]);
    ASSERT_EQ(waitpid(program, nullptr, 0), program);
    std::istringstream lines(reported);
    std::string directory;
    std::string port;
    std::string pid;
    std::getline(lines, directory) && std::getline(lines, port) && std::getline(lines, pid);
    ASSERT_FALSE(pid.empty()) << how;

    const auto gone = [&] {
      return !std::filesystem::exists(directory) && !accepts("127.0.0.1", port);
    };
    EXPECT_TRUE(wait_until(gone)) << how;
    if (accepts("127.0.0.1", port)) {  // so that nothing stays behind
      kill(std::stoi(pid), SIGQUIT);
      wait_until([&] { return !accepts("127.0.0.1", port); });
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
}

// The children that the host's handler below reaped, and how each ended.
std::array<std::pair<pid_t, int>, 16> reaped;
std::atomic<std::size_t> reaped_count = 0;

/// As many a server or runtime reaps: every child that has ended, whoever started it.
void reap_every_child(int /*signal*/) {
  const int error = errno;
  int status = 0;
  for (pid_t child = 0; (child = waitpid(-1, &status, WNOHANG)) > 0;) {
    const std::size_t at = reaped_count++;
    if (at < reaped.size()) reaped.at(at) = {child, status};
  }
  errno = error;
}

/// While it lives, the process handles SIGCHLD so.
class ChildHandling {
 public:
  explicit ChildHandling(void (*handler)(int)) {
    struct sigaction handling = {};
    handling.sa_handler = handler;
    handling.sa_flags = SA_RESTART;
    set = sigaction(SIGCHLD, &handling, &before_) == 0;
  }
  ChildHandling(const ChildHandling&) = delete;
  ChildHandling& operator=(const ChildHandling&) = delete;
  ~ChildHandling() { sigaction(SIGCHLD, &before_, nullptr); }

  bool set = false;

 private:
  struct sigaction before_ = {};
};

TEST_F(TestServer, TheHostsHandlingOfSIGCHLDTakesNothingOfTheStandInsAndItsOwnChildrenStayItsOwn) {
  const std::pair<const char*, void (*)(int)> hosts[] = {
      {"ignores SIGCHLD", SIG_IGN},
      {"reaps every child in its handler", reap_every_child},
      {"leaves SIGCHLD as it is by default", SIG_DFL}};
  for (const auto& [what, handler] : hosts) {
    const Server server;
    reaped_count = 0;
    const ChildHandling host(handler);
    ASSERT_TRUE(host.set) << what;
    // A child of the host's own, which ends while the stand-in runs its programs.
    const pid_t own = fork();
    if (own == 0) {
      poll(nullptr, 0, 200);
      _exit(7);
    }
    ASSERT_GT(own, 0);
    EXPECT_EQ(invoke<int>("PSserver_startLocalServer__SWIG_1", server.control), 0)
        << what << ": " << server.error();
    EXPECT_EQ(invoke<int>("PSserver_stopLocalServer__SWIG_1", server.control), 0)
        << what << ": " << server.error();
    if (handler == reap_every_child) {
      EXPECT_TRUE(wait_until([] { return reaped_count > 0; })) << what;
      EXPECT_EQ(reaped_count, 1U) << what << ": the host reaped the stand-in's programs";
      EXPECT_EQ(reaped[0].first, own) << what;
      EXPECT_TRUE(WIFEXITED(reaped[0].second) && WEXITSTATUS(reaped[0].second) == 7) << what;
    } else if (handler == SIG_DFL) {
      int status = -1;
      EXPECT_EQ(waitpid(own, &status, 0), own) << what << ": the stand-in reaped the host's child";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << what;
    }
  }
}

/// Lets every later clone3 of this process, of any thread, fail as on a system without it, as the
/// default filters of container runtimes make it fail. Nothing takes that back.
bool refuse_clone3() {
  std::array<sock_filter, 4> program = {{
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, SYS_clone3},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | ENOSYS},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
  }};
  const sock_fprog filter = {program.size(), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

TEST_F(TestServer, WhereClone3FailsAsItWouldWithoutItTheProgramsStartAllTheSame) {
  const Server server;
  ASSERT_TRUE(refuse_clone3());
  int made = -1;
  ASSERT_EQ(syscall(SYS_clone3, &made, 0), -1);
  ASSERT_EQ(errno, ENOSYS);
  EXPECT_EQ(invoke<int>("PSserver_startLocalServer__SWIG_1", server.control), 0) << server.error();
  EXPECT_EQ(invoke<int>("PSserver_stopLocalServer__SWIG_1", server.control), 0) << server.error();
}

/// Whether the tests' clean-up, run on `folder`, succeeds within ten seconds.
testing::AssertionResult stop_servers_in(const std::filesystem::path& folder) {
  const pid_t script = fork();
  if (script == 0) {
    setpgid(0, 0);
    execl(VDB_STOP_SERVERS, VDB_STOP_SERVERS, folder.c_str(), nullptr);
    _exit(127);
  }
  setpgid(script, script);  // so that what it starts goes with it
  int status = -1;
  bool ended = false;
  if (!wait_until([&] { return ended = ended || waitpid(script, &status, WNOHANG) == script; })) {
    kill(-script, SIGKILL);
    waitpid(script, nullptr, 0);
    return testing::AssertionFailure() << "still running after ten seconds";
  }
  if (status != 0) return testing::AssertionFailure() << "ended with status " << status;
  return testing::AssertionSuccess();
}

/// A process that waits until the object goes, and ends by a signal as any process would; as the
/// account `uid`, where that is not the caller's.
struct Bystander {
  explicit Bystander(uid_t uid = geteuid()) {
    if (pid != 0) return;
    if (uid != geteuid() && setresuid(uid, uid, uid) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGQUIT, SIG_DFL);
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execl("/bin/sleep", "sleep", "600", nullptr);
    _exit(127);
  }
  Bystander(const Bystander&) = delete;
  Bystander& operator=(const Bystander&) = delete;
  ~Bystander() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }

  /// "running", or how it ended.
  std::string state() const {
    siginfo_t info = {};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (info.si_pid == 0) return "running";
    return (info.si_code == CLD_EXITED ? "exited with " : "ended by signal ") +
           std::to_string(info.si_status);
  }

  const pid_t pid = fork();
};

TEST_F(TestServer, TheCleanUpSignalsNothingButTheServerOfEachDirectory) {
  // What a lock file that the directory's owner wrote, or one that a crashed server left, may name:
  // a process of the tests' own, or another directory's server.
  Server other;
  other.start();
  std::string server_pid;
  std::getline(std::ifstream(other.directory + "/postmaster.pid"), server_pid);
  struct stat owner = {};
  ASSERT_EQ(stat(other.directory.c_str(), &owner), 0);
  const auto as_owner = [&](const std::string& path) {
    return lchown(path.c_str(), owner.st_uid, owner.st_gid) == 0;
  };
  const auto naming = [&](const std::string& path, const std::string& pid) {
    return !!(std::ofstream(path) << pid << "\n") && as_owner(path);
  };
  using Plant = std::function<bool(const std::string& lock, const std::string& bystander)>;
  const std::pair<const char*, Plant> plants[] = {
      {"another process", naming},
      {"a symbolic link",
       [&](const std::string& lock, const std::string& bystander) {
         return naming(lock + ".real", bystander) &&
                symlink((lock + ".real").c_str(), lock.c_str()) == 0 && as_owner(lock);
       }},
      {"a pipe",
       [&](const std::string& lock, const std::string&) {
         return mkfifo(lock.c_str(), 0600) == 0 && as_owner(lock);
       }},
      {"a number that another directory's server has now",
       [&](const std::string& lock, const std::string&) { return naming(lock, server_pid); }}};
  for (const auto& [what, plant] : plants) {
    const Bystander bystander;
    ASSERT_GT(bystander.pid, 0);
    const TemporaryDirectory folder;
    const std::string data = folder / "data";
    ASSERT_TRUE(std::filesystem::create_directory(data) && as_owner(data));
    ASSERT_TRUE(plant(data + "/postmaster.pid", std::to_string(bystander.pid))) << what;

    EXPECT_TRUE(stop_servers_in(folder.path())) << what;
    EXPECT_FALSE(std::filesystem::exists(folder.path())) << what;
    EXPECT_EQ(bystander.state(), "running") << what;
    EXPECT_TRUE(accepts("127.0.0.1", other.port)) << what;
  }
}

TEST_F(TestServer, ACallerWhoIsNotRootRefusesADirectoryOfAnotherAccountBeforeAnyProgramRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "only root makes the accounts";
  const std::string name = "vdbcaller" + std::to_string(getpid());
  const Afterwards removal({"/usr/sbin/userdel", "--force", name});
  ASSERT_TRUE(add_account(name));
  const passwd* const caller = getpwnam(name.c_str());
  ASSERT_TRUE(caller);
  const uid_t uid = caller->pw_uid;
  const gid_t gid = caller->pw_gid;
  const passwd* const other = getpwnam("nobody");
  ASSERT_TRUE(other) << "no account 'nobody'";
  // Another account made the data directory in a team's directory, with a lock file that names a
  // process of the caller's.
  const TemporaryDirectory parent;
  std::filesystem::permissions(parent.path(), std::filesystem::perms(0755));
  const std::string team = parent / "team";
  const std::string data = team + "/data";
  const Bystander bystander(uid);
  ASSERT_GT(bystander.pid, 0);
  ASSERT_TRUE(mkdir(team.c_str(), 0777) == 0 && chmod(team.c_str(), 0777) == 0);
  ASSERT_TRUE(mkdir(data.c_str(), 0755) == 0 && chmod(data.c_str(), 0755) == 0 &&
              chown(data.c_str(), other->pw_uid, other->pw_gid) == 0);
  for (const auto& [file, content] : {std::pair{"/PG_VERSION", std::string("15")},
                                      {"/postmaster.pid", std::to_string(bystander.pid)}}) {
    ASSERT_TRUE(std::ofstream(data + file) << content << "\n");
    ASSERT_EQ(chown((data + file).c_str(), other->pw_uid, other->pw_gid), 0);
  }

  std::array<int, 2> report{};
  ASSERT_EQ(pipe2(report.data(), O_CLOEXEC), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      _exit(1);
    }
    const Owner control = own("PSserver", "new_PSserver__SWIG_0", data, free_port());
    std::string errors;
    for (const char* member : {"stopLocalServer__SWIG_1", "killLocalServer__SWIG_1",
                               "startLocalServer__SWIG_1", "numberOfConnections__SWIG_1"}) {
      const int result = invoke<int>(std::string("PSserver_") + member, control);
      errors += std::to_string(result) + " " + text("PSserver_error", control) + "\n";
    }
    number("PSserver_isALocalServerRunning", control);
    errors += raised() + "\n";
    text("getServerPort", data);
    errors += raised() + "\n";
    _exit(write(report[1], errors.data(), errors.size()) == std::ssize(errors) ? 0 : 1);
  }
  close(report[1]);
  const std::string reported = read_to_end(report[0]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0) << "the caller could not take its account";
  const std::string refusal = name + " refuses " + data +
                              " as a data directory: it belongs to nobody, and a server runs only "
                              "in a directory of its own account";
  const std::string application = "Application(" + refusal + ")";
  const std::string expected = "-1 " + refusal + "\n-1 " + refusal + "\n-1 " + refusal + "\n-1 " +
                               refusal + "\n" + application + "\n" + application + "\n";
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(bystander.state(), "running");
}

TEST_F(TestServer, AWatchdogThatCannotStartSaysSo) {
  const TemporaryDirectory folder;
  EXPECT_THROW(Watchdog(folder.path(), "/nonexistent/stop_servers.sh"), std::runtime_error);
}

TEST_F(TestServer, MakesItsDirectoriesOpenToPassAndTheDataDirectoryClosedWhateverTheUmask) {
  // Through a link of the account's own, which for root is a link that root owns in a directory
  // of root's.
  const Server server("link/made/data");
  ASSERT_EQ(mkdir((server.parent / "real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", (server.parent / "link").c_str()), 0);
  const mode_t umask_before = umask(0);
  const int started = invoke<int>("PSserver_startLocalServer__SWIG_1", server.control);
  umask(umask_before);
  ASSERT_EQ(started, 0) << server.error();
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(server.parent / "real/made").permissions(), perms(0755));
  EXPECT_EQ(std::filesystem::status(server.directory).permissions(), perms(0700));
}

/// Directories and links of given owners, in a new directory of root's.
class Tree {
 public:
  Tree() { std::filesystem::permissions(top_.path(), std::filesystem::perms(0755)); }

  std::string operator/(const std::string& name) const { return top_ / name; }

  std::string directory(const std::string& name, uid_t owner, mode_t mode = 0755) const {
    const std::string path = top_ / name;
    EXPECT_TRUE(mkdir(path.c_str(), mode) == 0 && chmod(path.c_str(), mode) == 0 &&
                lchown(path.c_str(), owner, owner) == 0)
        << path;
    return path;
  }

  std::string link(const std::string& name, const std::string& target, uid_t owner) const {
    const std::string path = top_ / name;
    EXPECT_TRUE(symlink((top_ / target).c_str(), path.c_str()) == 0 &&
                lchown(path.c_str(), owner, owner) == 0)
        << path;
    return path;
  }

  /// Every entry with its owner and mode, and where a link leads.
  Texts entries() const {
    Texts entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top_.path())) {
      struct stat status = {};
      lstat(entry.path().c_str(), &status);
      std::ostringstream line;
      line << entry.path().string() << " " << status.st_uid << " " << std::oct << status.st_mode;
      if (entry.is_symlink()) line << " -> " << std::filesystem::read_symlink(entry.path());
      entries.push_back(line.str());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

 private:
  TemporaryDirectory top_;
};

TEST_F(TestServer, AsRootTakesOnlyADataDirectoryWhosePathNobodyElseControls) {
  if (geteuid() != 0) GTEST_SKIP() << "only root runs the server as the directory's owner";
  const auto account = [](const char* name) {
    const passwd* const entry = getpwnam(name);
    return entry ? entry->pw_uid : 0;
  };
  const uid_t theirs = account("nobody");
  const uid_t others = account("daemon");
  ASSERT_TRUE(theirs != 0 && others != 0) << "no accounts 'nobody' and 'daemon'";
  uid_t nobodys = 4'000'000;
  while (getpwuid(nobodys)) ++nobodys;

  using Layout = std::function<std::string(const Tree&)>;
  const std::tuple<const char*, Layout, const char*> cases[] = {
      {"the data directory, an account's link to another account's empty directory",
       [&](const Tree& tree) {
         tree.directory("home", theirs);
         tree.directory("empty", others);
         return tree.link("home/data", "empty", theirs);
       },
       "is a symbolic link"},
      {"the data directory, root's link to an empty directory of root's",
       [&](const Tree& tree) {
         tree.directory("empty", 0);
         return tree.link("data", "empty", 0);
       },
       "is a symbolic link"},
      {"an account's link on the way, to another account's directory",
       [&](const Tree& tree) {
         tree.directory("home", theirs);
         tree.directory("elsewhere", others);
         tree.directory("elsewhere/data", others, 0700);
         tree.link("home/link", "elsewhere", theirs);
         return tree / "home/link/data";
       },
       "root does not own both it and its directory"},
      {"the data directory in another account's directory",
       [&](const Tree& tree) {
         tree.directory("home", others);
         return tree.directory("home/data", theirs, 0700);
       },
       "belong to different accounts"},
      {"an empty directory of root's in an account's directory",
       [&](const Tree& tree) {
         tree.directory("home", theirs);
         return tree.directory("home/data", 0);
       },
       "belong to different accounts"},
      {"a missing directory in an account's directory, which root would make",
       [&](const Tree& tree) {
         tree.directory("home", theirs);
         return tree / "home/missing/data";
       },
       "missing, and root makes no directory inside another account's"},
      {"'..' after root's link, which leads from where the link leads, into an account's directory",
       [&](const Tree& tree) {
         tree.directory("home", others);
         tree.directory("home/sub", others);
         tree.directory("home/data", theirs, 0700);
         tree.link("link", "home/sub", 0);
         return tree / "link/../data";
       },
       "home/data and the directories that lead to it belong to different accounts"},
      {"a directory that anyone may write on the way, as under umask 000",
       [&](const Tree& tree) {
         tree.directory("open", 0, 0777);
         return tree / "open/data";
       },
       "others than its owner may write"},
      {"the data directory in a sticky directory",
       [&](const Tree& tree) {
         tree.directory("sticky", 0, 01777);
         return tree.directory("sticky/data", theirs, 0700);
       },
       "others than its owner may write"},
      {"the data directory of a number that no account has",
       [&](const Tree& tree) { return tree.directory("data", nobodys, 0700); },
       "which has no account"},
      {"the data directory behind a directory of root's that its owner may not search",
       [&](const Tree& tree) {
         tree.directory("closed", 0, 0700);
         return tree.directory("closed/data", theirs, 0700);
       },
       "closed may not be searched by nobody"},
      {"an empty directory of root's behind one that the account postgres may not search",
       [&](const Tree& tree) {
         tree.directory("closed", 0, 0700);
         return tree.directory("closed/data", 0);
       },
       "closed may not be searched by postgres"}};
  for (const auto& [what, lay_out, reason] : cases) {
    const Tree tree;
    const std::string directory = lay_out(tree);
    const Texts before = tree.entries();
    const Owner control = own("PSserver", "new_PSserver__SWIG_0", directory, free_port());
    EXPECT_NE(invoke<int>("PSserver_startLocalServer__SWIG_1", control), 0) << what;
    const std::string error = text("PSserver_error", control);
    EXPECT_NE(error.find(reason), std::string::npos) << what << ": " << error;
    EXPECT_EQ(tree.entries(), before) << what;
    invoke<int>("PSserver_killLocalServer__SWIG_1",
                control);  // should it have started all the same
  }
}

/// The pg_ctl that works in `directory`, once there is one, or 0 if none comes within ten seconds.
pid_t pg_ctl_in(const std::string& directory) {
  struct stat place = {};
  if (stat(directory.c_str(), &place) != 0) return 0;
  pid_t found = 0;
  wait_until([&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      struct stat there = {};
      if (name.find_first_not_of("0123456789") == std::string::npos &&
          std::filesystem::read_symlink(entry.path() / "exe", error).filename() == "pg_ctl" &&
          stat((entry.path() / "cwd").c_str(), &there) == 0 && there.st_dev == place.st_dev &&
          there.st_ino == place.st_ino) {
        found = std::stoi(name);
      }
    }
    return found != 0;
  });
  return found;
}

/// The session and the controlling terminal of a process, 0 for none.
std::pair<long, long> session_and_terminal(pid_t pid) {
  std::ostringstream status;
  status << std::ifstream("/proc/" + std::to_string(pid) + "/stat").rdbuf();
  std::istringstream fields(status.str().substr(status.str().rfind(')') + 1));
  std::string state;
  long parent = 0;
  long group = 0;
  std::pair<long, long> found = {-1, -1};
  fields >> state >> parent >> group >> found.first >> found.second;
  return found;
}

/// Makes the data directory of a cluster of the account `owner`, or of the caller's own for null,
/// whose lock file is a pipe that nobody writes if `held`, so that whatever asks whether its server
/// runs waits, or else names a process that is not there.
bool plant_cluster(const std::string& directory, const char* owner, bool held) {
  const passwd* const account = owner ? getpwnam(owner) : nullptr;
  if (owner && !account) return false;
  const auto as_owner = [&](const std::string& path) {
    return !owner || chown(path.c_str(), account->pw_uid, account->pw_gid) == 0;
  };
  const std::string version = directory + "/PG_VERSION";
  const std::string lock = directory + "/postmaster.pid";
  return mkdir(directory.c_str(), 0700) == 0 && as_owner(directory) &&
         !!(std::ofstream(version) << "15\n") && as_owner(version) &&
         (held ? mkfifo(lock.c_str(), 0600) == 0 : !!(std::ofstream(lock) << "999999999\n")) &&
         as_owner(lock);
}

/// Lets what waits on the pipe at `lock` go on.
void release_lock(const std::string& lock) {
  close(open(lock.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
}

/// The data directory of a cluster of the account that its programs run as, with a pipe that
/// nobody writes in the place of the lock file.
class HeldUpStatus : public ExportTest {
 protected:
  ~HeldUpStatus() override {
    release();
    std::filesystem::remove(lock);  // before the server is stopped, which would wait on it again
  }

  void release() const { release_lock(lock); }

  const Server server;
  const std::string lock = server.directory + "/postmaster.pid";
  const bool planted =
      plant_cluster(server.directory, geteuid() == 0 ? "postgres" : nullptr, /*held=*/true);
};

/// A process that traces the given ones, and never reaps them, until the object goes.
class Tracer {
 public:
  explicit Tracer(const std::vector<pid_t>& traced) {
    std::array<int, 2> said{};
    if (pipe2(said.data(), O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      signal(SIGCHLD, SIG_DFL);
      char seized = 1;
      for (const pid_t process : traced) {
        seized = seized != 0 && ptrace(PTRACE_SEIZE, process, nullptr, nullptr) == 0 ? 1 : 0;
      }
      if (write(said[1], &seized, 1) == 1) pause();
      _exit(0);
    }
    close(said[1]);
    char seized = 0;
    tracing = pid_ > 0 && read(said[0], &seized, 1) == 1 && seized != 0;
    close(said[0]);
  }
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;
  ~Tracer() { end(); }

  /// Lets what it traces go.
  void end() {
    if (pid_ > 0 && kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  bool tracing = false;

 private:
  pid_t pid_ = -1;
};

/// The processor time that the process spends, in all its threads, while it waits `span`.
std::chrono::nanoseconds processor_time_over(std::chrono::seconds span) {
  const auto now = [] {
    timespec time = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
  };
  const auto before = now();
  std::this_thread::sleep_for(span);
  return now() - before;
}

TEST_F(HeldUpStatus, TheProgramsHaveASessionOfTheirOwnWithNeitherTheCallersTerminalNorItsInput) {
  ASSERT_TRUE(planted);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::array<char, 64> name{};
  ASSERT_TRUE(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0 &&
              ptsname_r(terminal, name.data(), name.size()) == 0);
  const pid_t caller = fork();
  if (caller == 0) {
    // As a program started from a terminal: the terminal is its controlling one, and its input.
    const int own = setsid() < 0 ? -1 : open(name.data(), O_RDWR | O_NOCTTY);
    if (own < 0 || ioctl(own, TIOCSCTTY, 0) != 0 || dup2(own, STDIN_FILENO) < 0) _exit(1);
    number("PSserver_isALocalServerRunning", server.control);
    _exit(0);
  }
  ASSERT_GT(caller, 0);
  const pid_t pg_ctl = pg_ctl_in(server.directory);
  const auto [session, controlling] = session_and_terminal(pg_ctl);
  std::error_code error;
  const std::filesystem::path input = std::filesystem::read_symlink(
      "/proc/" + std::to_string(pg_ctl) + "/fd/" + std::to_string(STDIN_FILENO), error);
  Texts descriptors;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pg_ctl) + "/fd", error)) {
    descriptors.push_back(entry.path().filename());
  }
  std::sort(descriptors.begin(), descriptors.end());
  const long callers_terminal = session_and_terminal(caller).second;
  int status = -1;
  bool ended = false;
  // Again and again: pg_ctl may not have reached the pipe yet.
  EXPECT_TRUE(wait_until([&] {
    release();
    return ended = ended || waitpid(caller, &status, WNOHANG) == caller;
  }));
  close(terminal);

  ASSERT_EQ(status, 0) << "the caller did not get its terminal";
  ASSERT_NE(callers_terminal, 0);
  ASSERT_GT(pg_ctl, 0) << "no pg_ctl waited on the lock file";
  EXPECT_EQ(session, pg_ctl);
  EXPECT_EQ(controlling, 0);
  EXPECT_EQ(input, "/dev/null");
  EXPECT_EQ(descriptors, (Texts{"0", "1", "2"}));
}

TEST_F(HeldUpStatus, AsRootAWaitOnAProgramThatItsOwnerTracesEndsAllTheSame) {
  if (geteuid() != 0) GTEST_SKIP() << "only root waits on programs of another account";
  ASSERT_TRUE(planted);
  std::atomic<bool> done = false;
  Unsigned running = 2;
  std::string error;
  const auto began = std::chrono::steady_clock::now();
  std::jthread caller([&] {
    running = number("PSserver_isALocalServerRunning", server.control);
    error = raised();
    done = true;
  });
  const pid_t pg_ctl = pg_ctl_in(server.directory);
  ASSERT_GT(pg_ctl, 0) << "no pg_ctl waited on the lock file";
  Tracer tracer({pg_ctl});
  ASSERT_TRUE(tracer.tracing) << "cannot trace pg_ctl";

  // As a guard, should the wait never end: once the tracer goes, pg_ctl goes too.
  const bool returned = wait_until([&] { return done.load(); }, std::chrono::seconds(40));
  const auto waited = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(returned) << "still waiting after 40 s";
  EXPECT_EQ(running, 0U);
  EXPECT_TRUE(error.find("pg_ctl ran longer than 10 s") != std::string::npos &&
              error.find("did not go away") != std::string::npos)
      << error;
  EXPECT_LT(waited, std::chrono::seconds(20));
  // The stand-in has left pg_ctl to its tracer, and reaps it once that lets it go: a child that
  // nobody reaps stays as a zombie, which a signal still reaches.
  EXPECT_EQ(kill(pg_ctl, 0), 0);
  // Waiting for it to go costs next to nothing.
  const auto spent = processor_time_over(std::chrono::seconds(2));
  EXPECT_LT(spent, std::chrono::milliseconds(200))
      << std::chrono::duration<double>(spent).count() << " s of processor in 2 s";
  tracer.end();
  EXPECT_TRUE(wait_until([&] { return kill(pg_ctl, 0) != 0 && errno == ESRCH; }))
      << "pg_ctl is left unreaped";
}

TEST_F(TestServer, AsRootTheProgramsThatOneAccountHoldsStopTheRunsOfThatAccountAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root runs programs as other accounts";
  constexpr std::size_t kLimit = 64;  // of programs left by one account
  const Server server;
  const auto control = [&](const std::string& place) {
    return own("PSserver", "new_PSserver__SWIG_0", server.parent / place, server.port);
  };
  // A run in that directory, and what it raised.
  const auto asking = [&](const Owner& in) {
    number("PSserver_isALocalServerRunning", in);
    return raised();
  };
  std::vector<Owner> held;
  std::vector<pid_t> pg_ctls;
  for (std::size_t index = 0; index < kLimit; ++index) {
    const std::string place = "held" + std::to_string(index);
    ASSERT_TRUE(plant_cluster(server.parent / place, "postgres", /*held=*/true));
    held.push_back(control(place));
  }
  ASSERT_TRUE(plant_cluster(server.parent / "postgres", "postgres", /*held=*/false));
  ASSERT_TRUE(plant_cluster(server.parent / "nobody", "nobody", /*held=*/false));
  const Owner postgres_own = control("postgres");
  const Owner nobody_own = control("nobody");
  {
    std::vector<std::jthread> callers;
    for (std::size_t index = 0; index < kLimit; ++index) {
      // A start, which first asks whether a server runs, and keeps its error in its own object.
      callers.emplace_back(
          [&, index] { invoke<int>("PSserver_startLocalServer__SWIG_1", held[index]); });
    }
    for (std::size_t index = 0; index < kLimit; ++index) {
      pg_ctls.push_back(pg_ctl_in(server.parent / ("held" + std::to_string(index))));
    }
    ASSERT_EQ(std::count(pg_ctls.begin(), pg_ctls.end(), 0), 0) << "not every pg_ctl was found";
    const Tracer tracer(pg_ctls);
    ASSERT_TRUE(tracer.tracing) << "cannot trace every pg_ctl";
    for (std::jthread& caller : callers) caller.join();
    for (const Owner& in : held) {
      const std::string error = text("PSserver_error", in);
      EXPECT_NE(error.find("did not go away"), std::string::npos) << error;
    }

    // Held by the tracer: postgres may run no more, nobody may.
    EXPECT_NE(asking(postgres_own)
                  .find("cannot run /usr/lib/postgresql/15/bin/pg_ctl in " +
                        server.parent.path().string() +
                        "/postgres as postgres: " + std::to_string(kLimit) +
                        " of its programs that were ended have not gone away"),
              std::string::npos);
    EXPECT_EQ(asking(nobody_own), "");
  }
  // Once the tracer lets them go, they are reaped, and postgres may run programs again.
  EXPECT_TRUE(wait_until([&] { return asking(postgres_own).empty(); }));
}

/// The values of a line of /proc/<pid>/status, such as "Groups".
Texts status_line(const std::string& status, const std::string& name) {
  const std::size_t start = status.find("\n" + name + ":");
  if (start == std::string::npos) return {"no " + name};
  std::istringstream line(status.substr(start + name.size() + 2, status.find('\n', start + 1)));
  std::string value;
  std::getline(line, value);
  std::istringstream values(value);
  Texts found;
  while (values >> value) found.push_back(value);
  std::sort(found.begin(), found.end());
  return found;
}

/// While it lives, the calling thread runs as a real-time program may: first in first out, at nice
/// -10, and in the real-time class for the disks. What it starts takes that on.
class RealTime {
 public:
  RealTime() {
    sched_getparam(0, &param_);
    const sched_param first = {1};
    set =
        sched_setscheduler(0, SCHED_FIFO, &first) == 0 && setpriority(PRIO_PROCESS, 0, -10) == 0 &&
        syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_RT, 4)) == 0;
  }
  RealTime(const RealTime&) = delete;
  RealTime& operator=(const RealTime&) = delete;
  ~RealTime() {
    sched_setscheduler(0, policy_, &param_);
    setpriority(PRIO_PROCESS, 0, nice_);
    syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, io_);
  }

  bool set = false;

 private:
  const int policy_ = sched_getscheduler(0);
  sched_param param_ = {};
  const int nice_ = getpriority(PRIO_PROCESS, 0);
  const long io_ = syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, 0);
};

/// What a login starts from: the limits of the system's first process, and if `bounded`, none
/// above the hard limits of this process.
std::array<rlimit, RLIM_NLIMITS> login_limits(bool bounded) {
  std::array<rlimit, RLIM_NLIMITS> limits{};
  for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
    rlimit& login = limits.at(static_cast<std::size_t>(resource));
    rlimit own = {};
    prlimit(1, static_cast<__rlimit_resource>(resource), nullptr, &login);
    getrlimit(resource, &own);
    if (bounded) login.rlim_max = std::min(login.rlim_max, own.rlim_max);
    login.rlim_cur = std::min(login.rlim_cur, login.rlim_max);
  }
  return limits;
}

/// Each limit of the process that is not a login's, as "resource: soft hard, not soft hard", read
/// from /proc, one resource a line in the order of their numbers: unlike prlimit, it needs no
/// capability to read another account's.
Texts limits_unlike(pid_t pid, const std::array<rlimit, RLIM_NLIMITS>& login) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  std::getline(file, line);  // the heading
  constexpr std::size_t kNameWidth = 26;
  const auto text = [](rlim_t limit) {
    return limit == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit);
  };
  Texts unlike;
  for (std::size_t resource = 0; resource < login.size(); ++resource) {
    const rlimit& expected = login.at(resource);
    std::string soft;
    std::string hard;
    if (!std::getline(file, line) || line.size() <= kNameWidth ||
        !(std::istringstream(line.substr(kNameWidth)) >> soft >> hard)) {
      unlike.push_back(std::to_string(resource) + ": unread");
      break;
    }
    if (soft != text(expected.rlim_cur) || hard != text(expected.rlim_max)) {
      unlike.push_back(std::to_string(resource) + ": " + soft + " " + hard + ", not " +
                       text(expected.rlim_cur) + " " + text(expected.rlim_max));
    }
  }
  return unlike;
}

/// While it lives, the process has more of some resources than a login, and the OOM killer treats
/// it otherwise. What it starts takes these on. Where it may, it raises hard limits past what any
/// account could raise itself, and takes an adjustment that spares it, which only root may take;
/// where root may not, as in a container without the capability for it, it raises soft limits to
/// the hard ones and takes an adjustment that exposes it.
class Unlike {
 public:
  Unlike() {
    rlim_t files = 0;
    std::ifstream("/proc/sys/fs/nr_open") >> files;
    const std::array<std::pair<int, rlim_t>, 6> most = {{{RLIMIT_NOFILE, files},
                                                         {RLIMIT_MEMLOCK, RLIM_INFINITY},
                                                         {RLIMIT_NPROC, RLIM_INFINITY},
                                                         {RLIMIT_CORE, RLIM_INFINITY},
                                                         {RLIMIT_MSGQUEUE, RLIM_INFINITY},
                                                         {RLIMIT_SIGPENDING, RLIM_INFINITY}}};
    set = files > 0 && static_cast<bool>(std::ifstream("/proc/self/oom_score_adj") >> adjustment_);
    for (const auto& [resource, limit] : most) {
      rlimit before = {};
      set = set && getrlimit(resource, &before) == 0;
      if (!set) return;
      before_.emplace_back(resource, before);
      const rlimit raised = {limit, limit};
      const rlimit soft = {before.rlim_max, before.rlim_max};
      if (setrlimit(resource, &raised) == 0) continue;
      raising = false;
      set = errno == EPERM && setrlimit(resource, &soft) == 0;
    }
    set = set && std::ofstream("/proc/self/oom_score_adj")
                     << (raising ? "-500" : "500") << std::flush;
  }
  Unlike(const Unlike&) = delete;
  Unlike& operator=(const Unlike&) = delete;
  ~Unlike() {
    for (const auto& [resource, before] : before_) setrlimit(resource, &before);
    std::ofstream("/proc/self/oom_score_adj") << adjustment_;
  }

  bool set = false;
  /// Whether it raised hard limits.
  bool raising = true;

 private:
  std::vector<std::pair<int, rlimit>> before_;
  int adjustment_ = 0;
};

/// The class of a process, its nice value and its class for the disks.
std::tuple<long, long, long> scheduling_of(pid_t pid) {
  std::ostringstream status;
  status << std::ifstream("/proc/" + std::to_string(pid) + "/stat").rdbuf();
  std::istringstream fields(status.str().substr(status.str().rfind(')') + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  if (values.size() < 39) return {-1, -1, -1};
  // Fields 19 and 41 of the line, counted from its first, the process's number.
  return {std::stol(values[38]), std::stol(values[16]),
          IOPRIO_PRIO_CLASS(syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, pid))};
}

TEST_F(TestServer, AsRootTheServerHasWhatALoginGivesItsOwnerAndNoneOfRootsKeysOrPriority) {
  if (geteuid() != 0) GTEST_SKIP() << "only root runs the server as another account";
  // An account with a group of its own and another one, removed however the test ends.
  const std::string name = "vdbtest" + std::to_string(getpid());
  const Afterwards removal({"/usr/sbin/userdel", "--force", name});
  ASSERT_TRUE(add_account(name, "--user-group --groups users"));
  const passwd* const account = getpwnam(name.c_str());
  const group* const users = getgrnam("users");
  ASSERT_TRUE(account && users);
  const std::string own = std::to_string(account->pw_gid);
  const Texts groups = [&] {
    Texts both = {own, std::to_string(users->gr_gid)};
    std::sort(both.begin(), both.end());
    return both;
  }();

  // A key of root's in a session keyring of the test's own, which only those who hold that keyring
  // may see.
  ASSERT_GE(syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr), 0);
  const std::string secret = name + " secret";
  const long key =
      syscall(SYS_add_key, "user", secret.c_str(), "root's", 6, KEY_SPEC_SESSION_KEYRING);
  ASSERT_GE(key, 0);
  constexpr unsigned long kPossessorOnly = 0x3f000000;
  ASSERT_EQ(syscall(SYS_keyctl, KEYCTL_SETPERM, key, kPossessorOnly), 0);
  std::ostringstream seen;
  seen << std::ifstream("/proc/keys").rdbuf();
  ASSERT_NE(seen.str().find(secret), std::string::npos) << seen.str();

  // As an administrator makes one, with mkdir and then chown: it keeps root's group.
  const Server server("data");
  ASSERT_EQ(mkdir(server.directory.c_str(), 0700), 0);
  ASSERT_EQ(chown(server.directory.c_str(), account->pw_uid, 0), 0);
  // A login's limits, as far as root may raise its own hard limits to them.
  const std::array<rlimit, RLIM_NLIMITS> first = login_limits(/*bounded=*/false);
  const std::array<rlimit, RLIM_NLIMITS> bounded = login_limits(/*bounded=*/true);
  bool raising = false;
  {
    const RealTime root;
    ASSERT_TRUE(root.set) << "cannot take the real-time class";
    const Unlike unlike;
    ASSERT_TRUE(unlike.set) << "cannot change the limits or the OOM killer's adjustment";
    raising = unlike.raising;
    ASSERT_NE(limits_unlike(getpid(), raising ? first : bounded), Texts{})
        << "all limits are a login's already";
    server.start();
  }
  std::ifstream lock_file(server.directory + "/postmaster.pid");
  pid_t postmaster = 0;
  ASSERT_TRUE(lock_file >> postmaster);
  // The normal class at priority 0, and for the disks the class that follows from it.
  EXPECT_EQ(scheduling_of(postmaster), std::make_tuple(SCHED_OTHER, 0L, IOPRIO_CLASS_NONE));
  // The limits that a login starts from, and an adjustment of 0 for the OOM killer, below which
  // the owner cannot go.
  EXPECT_EQ(limits_unlike(postmaster, raising ? first : bounded), Texts{});
  const std::string adjustment = "/proc/" + std::to_string(postmaster) + "/oom_score_adj";
  int adjusted = -1;
  EXPECT_TRUE(std::ifstream(adjustment) >> adjusted);
  EXPECT_EQ(adjusted, 0);
  const pid_t owner = fork();
  if (owner == 0) {
    if (setgid(account->pw_gid) != 0 || setuid(account->pw_uid) != 0) _exit(2);
    const int file = open(adjustment.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) _exit(3);
    _exit(write(file, "-1", 2) == 2 ? 0 : errno == EACCES ? 1 : 4);
  }
  int lowered = -1;
  ASSERT_EQ(waitpid(owner, &lowered, 0), owner);
  EXPECT_TRUE(WIFEXITED(lowered) && WEXITSTATUS(lowered) == 1)
      << "the owner lowering its server's adjustment ended with " << lowered;
  const Texts status = server.query("SELECT pg_read_file('/proc/self/status')");
  ASSERT_EQ(status.size(), 1U) << status.front();
  EXPECT_EQ(status_line(status[0], "Groups"), groups);
  EXPECT_EQ(status_line(status[0], "Gid"), Texts(4, own));
  const Texts keys = server.query("SELECT pg_read_file('/proc/keys')");
  ASSERT_EQ(keys.size(), 1U) << keys.front();
  EXPECT_NE(keys[0].find("_ses"), std::string::npos) << keys[0];  // its own
  EXPECT_EQ(keys[0].find(secret), std::string::npos) << keys[0];
  struct stat settings = {};
  ASSERT_EQ(stat((server.directory + "/vdb.conf").c_str(), &settings), 0);
  EXPECT_EQ(settings.st_gid, account->pw_gid);
  syscall(SYS_keyctl, KEYCTL_REVOKE, key);
}

TEST_F(ServerControl, VersionsCompareNumberByNumber) {
  EXPECT_EQ(invoke<int>("compareVersionNumber", "1.10", "1.9.5"), 1);
  EXPECT_EQ(invoke<int>("compareVersionNumber", "1.2", "1.2.0"), 0);
  EXPECT_EQ(invoke<int>("compareVersionNumber", "1.2", "1.2.1"), -1);
  invoke<int>("compareVersionNumber", "1.", "1");
  EXPECT_TRUE(failed_with("'1.' is not a version"));
}

}  // namespace
}  // namespace caller
