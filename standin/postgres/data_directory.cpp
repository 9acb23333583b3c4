#include "standin/postgres/data_directory.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <sstream>
#include <system_error>

#include "vdb/types.hpp"

namespace Vantrel::VDB {
namespace {

namespace fs = std::filesystem;

// The server starts from files of our own, which leaves those of an existing cluster as they are.
// Relative paths are taken from the data directory.
constexpr char kSettings[] = R"(include_if_exists 'postgresql.conf'
port = )";

// Who may reach the server. These go on its command line, which outranks every configuration file,
// postgresql.auto.conf too, whatever an administrator has left there.
constexpr char kAccessOptions[] =
    "--options=--config-file=vdb.conf -c hba_file=vdb_hba.conf -c listen_addresses=127.0.0.1 "
    "-c unix_socket_directories=. -c unix_socket_permissions=0700";

constexpr char kAccess[] = R"(local all all trust
host all all 127.0.0.1/32 scram-sha-256
)";

/// Passes on the result of a system call, or throws the reason why it failed.
template <class Result>
Result check(Result result, const std::string& what) {
  if (result < 0) throw VDBexception(what + ": " + std::generic_category().message(errno));
  return result;
}

struct Descriptor {
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(fd); }

  const int fd;
};

/// Up to `limit` bytes, or all until the end.
std::string readAll(const Descriptor& from, std::size_t limit = std::string::npos) {
  std::string text;
  std::array<char, 4096> buffer{};
  while (text.size() < limit) {
    const ssize_t count =
        read(from.fd, buffer.data(), std::min(buffer.size(), limit - text.size()));
    if (count == 0 || (count < 0 && errno != EINTR)) break;
    if (count > 0) text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return text;
}

struct stat statusOf(const fs::path& path) {
  struct stat status = {};
  check(stat(path.c_str(), &status), path.string());
  return status;
}

// PostgreSQL refuses to run as root, so for root it runs as the owner of the data directory.
bool isRoot() {
  return geteuid() == 0;
}

/// Gives an empty directory of root's to an ordinary account.
void giveAway(const fs::path& directory) {
  std::array<char, 4096> buffer{};
  passwd entry = {};
  passwd* account = nullptr;
  getpwnam_r(kSuperuser, &entry, buffer.data(), buffer.size(), &account);
  if (!account) throw VDBexception("there is no account 'postgres' to run the server as");
  check(chown(directory.c_str(), account->pw_uid, account->pw_gid), directory.string());
}

}  // namespace

void DataDirectory::start(const std::string& port) const {
  if (!fs::exists(path_ / "PG_VERSION")) create();
  if (isRunning()) throw VDBexception("a server is already running in " + path_.string());
  write("vdb.conf", kSettings + port + "\n");
  write("vdb_hba.conf", kAccess);
  write("vdb.log", "");

  const Outcome outcome =
      run("pg_ctl", {"start", "--wait", "--silent", "--log=vdb.log", kAccessOptions});
  if (outcome.succeeded) return;
  std::string log;
  try {
    log = read("vdb.log");
  } catch (const VDBexception& refusal) {
    log = refusal.what();
  }
  throw VDBexception(outcome.output + log);
}

void DataDirectory::stop(const char* mode) const {
  const Outcome outcome = run("pg_ctl", {"stop", "--wait", "--silent", "--mode", mode});
  if (!outcome.succeeded) throw VDBexception(outcome.output);
}

bool DataDirectory::isRunning() const {
  std::error_code ignored;
  return fs::exists(path_ / "postmaster.pid", ignored) && run("pg_ctl", {"status"}).succeeded;
}

std::string DataDirectory::port() const {
  if (!isRunning()) throw VDBexception("no server is running in " + path_.string());
  std::istringstream lockFile(read("postmaster.pid"));
  std::string line;
  for (int number = 1; number <= 4; ++number) std::getline(lockFile, line);
  return line;
}

sql::Connection DataDirectory::connect() const {
  // The directory's own path may be too long for a socket, or hold a comma that libpq would split.
  const Descriptor directory(check(open(path_.c_str(), O_DIRECTORY | O_CLOEXEC), path_.string()));
  return sql::connect("postgres", kSuperuser, "",
                      VDB_DESCRIPTOR_DIR "/" + std::to_string(directory.fd), port(),
                      sql::Origin::kOwn);
}

void DataDirectory::create() const {
  fs::create_directories(path_);
  if (!fs::is_empty(path_)) {
    throw VDBexception(path_.string() + " is neither empty nor a data directory");
  }
  if (isRoot() && statusOf(path_).st_uid == 0) giveAway(path_);
  const Outcome outcome = run("initdb", {"--username", kSuperuser, "--encoding=UTF8", "--locale=C",
                                         "--auth-local=trust", "--auth-host=scram-sha-256"});
  if (!outcome.succeeded) throw VDBexception(outcome.output);
}

void DataDirectory::write(const char* name, const std::string& content) const {
  // Always a new file: root must not write through a link that the directory's owner has left.
  const fs::path path = path_ / name;
  fs::remove(path);
  const Descriptor file(
      check(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), path.string()));
  const struct stat owner = statusOf(path_);
  if (isRoot()) check(fchown(file.fd, owner.st_uid, owner.st_gid), path.string());
  if (check(::write(file.fd, content.data(), content.size()), path.string()) !=
      std::ssize(content)) {
    throw VDBexception(path.string() + " could not be written whole");
  }
}

std::string DataDirectory::read(const char* name) const {
  // Only what the server wrote: root must not read through a link that the directory's owner has
  // left, a symbolic or a hard one, nor wait on a pipe or read without end.
  constexpr std::size_t kLimit = std::size_t{64} * 1024;
  const fs::path path = path_ / name;
  const Descriptor file(
      check(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), path.string()));
  struct stat status = {};
  check(fstat(file.fd, &status), path.string());
  if (!S_ISREG(status.st_mode) || status.st_uid != statusOf(path_).st_uid) {
    throw VDBexception(path.string() + " is not a regular file of the directory's owner");
  }
  return readAll(file, kLimit);
}

DataDirectory::Outcome DataDirectory::run(const char* program,
                                          std::vector<const char*> arguments) const {
  const std::string file = VDB_POSTGRES_BIN_DIR "/" + std::string(program);
  arguments.insert(arguments.begin(), file.c_str());
  arguments.push_back(nullptr);
  const std::string data = "PGDATA=" + path_.string();
  const char* const environment[] = {data.c_str(), "PATH=/usr/bin:/bin", "LC_ALL=C", nullptr};
  const struct stat owner = statusOf(path_);
  sigset_t noSignals;
  sigemptyset(&noSignals);

  std::array<int, 2> ends{};
  check(pipe2(ends.data(), O_CLOEXEC), "pipe");
  const Descriptor output(ends[0]);
  pid_t child = 0;
  {
    const Descriptor input(ends[1]);
    child = check(fork(), "fork");
    if (child == 0) {
      // The host process has other threads: nothing but system calls until the program starts.
      dup2(input.fd, STDOUT_FILENO);
      dup2(input.fd, STDERR_FILENO);
      closefrom(STDERR_FILENO + 1);
      sigprocmask(SIG_SETMASK, &noSignals, nullptr);
      const bool asOwner = !isRoot() || (setgroups(0, nullptr) == 0 && setgid(owner.st_gid) == 0 &&
                                         setuid(owner.st_uid) == 0);
      if (asOwner && chdir(path_.c_str()) == 0) {
        execve(file.c_str(), const_cast<char**>(arguments.data()), const_cast<char**>(environment));
      }
      _exit(127);
    }
  }

  const std::string text = readAll(output);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) check(-1, "waiting for " + file);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw VDBexception("cannot run " + file + " in " + path_.string() +
                       " as that directory's owner");
  }
  return {status == 0, std::string(program) + " failed:\n" + text};
}

}  // namespace Vantrel::VDB
