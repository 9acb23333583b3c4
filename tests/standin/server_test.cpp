#include "tests/standin/server.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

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
    struct stat owner = {};
    return stat(server.directory.c_str(), &owner) == 0 &&
           lchown(path.c_str(), owner.st_uid, owner.st_gid) == 0;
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

/// Whether `done` holds within ten seconds.
bool wait_until(const std::function<bool()>& done) {
  for (int tries = 0; tries < 100 && !done(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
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
    std::string reported;
    std::array<char, 256> buffer{};
    for (ssize_t count = 0; (count = read(report[0], buffer.data(), buffer.size())) > 0;) {
      reported.append(buffer.data(), static_cast<std::size_t>(count));
    }
    close(report[0]);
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

/// A process that waits until the object goes, and ends by a signal as any process would.
struct Bystander {
  Bystander() {
    if (pid != 0) return;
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

TEST_F(TestServer, AWatchdogThatCannotStartSaysSo) {
  const TemporaryDirectory folder;
  EXPECT_THROW(Watchdog(folder.path(), "/nonexistent/stop_servers.sh"), std::runtime_error);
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
