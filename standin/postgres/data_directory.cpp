#include "standin/postgres/data_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "standin/postgres/system.hpp"
#include "vdb/types.hpp"

namespace Vantrel::VDB {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// The server starts from files of our own, which leaves those of an existing cluster as they are.
// Relative paths are taken from the data directory.
constexpr char kSettings[] = "include_if_exists 'postgresql.conf'\n";

// Where the server runs and who may reach it. These go on its command line, which outranks every
// configuration file, postgresql.auto.conf too, whatever an administrator has left there. The
// server takes the data directory relative to the working directory that it is started in.
constexpr char kOptions[] =
    "--options=--config-file=vdb.conf -c data_directory=. -c hba_file=vdb_hba.conf "
    "-c listen_addresses=127.0.0.1 -c unix_socket_directories=. -c unix_socket_permissions=0700 "
    "-c jit=off -c port=";

constexpr char kAccess[] = R"(local all all trust
host all all 127.0.0.1/32 scram-sha-256
)";

// How long pg_ctl waits for a server to start or to stop. Any program that runs much longer than
// that, or a status query that takes more than a moment, is held up by something, such as a pipe
// that the directory's owner has left in the place of a file, and is ended.
constexpr seconds kServerWait{60};
constexpr seconds kWorkLimit = kServerWait + seconds(30);
constexpr seconds kQueryLimit{10};

std::string waitOption() {
  return "--timeout=" + std::to_string(kServerWait.count());
}

bool hasEntry(int directory, const char* name) {
  struct stat status = {};
  return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isEmpty(int directory, const fs::path& what) {
  Descriptor opened(
      check(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), what.string()));
  DIR* const listing = fdopendir(opened.fd);
  if (!listing) check(-1, what.string());
  opened.release();  // to the listing
  bool empty = true;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    empty = empty && (name == "." || name == "..");
  }
  closedir(listing);
  return empty;
}

}  // namespace

DataDirectory::DataDirectory(const fs::path& path, Missing missing)
    : path_(path), fd_(openDirectory(path, missing == Missing::kMade, way_)) {}

DataDirectory::~DataDirectory() {
  if (fd_ >= 0) close(fd_);
}

std::optional<unsigned> toNumber(std::string_view text) {
  unsigned number = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
  return error == std::errc() && end == text.end() ? std::optional(number) : std::nullopt;
}

std::optional<unsigned> portNumber(std::string_view text) {
  const std::optional<unsigned> number = toNumber(text);
  return number && *number >= 1 && *number <= kLastPort ? number : std::nullopt;
}

void DataDirectory::start(const std::string& port) const {
  if (!portNumber(port)) throw VDBexception("'" + port + "' is not a port number");
  if (!hasEntry(descriptor(), "PG_VERSION")) create();
  if (isRunning()) throw VDBexception("a server is already running in " + path_.string());
  write("vdb.conf", kSettings);
  write("vdb_hba.conf", kAccess);
  write("vdb.log", "");

  const std::string wait = waitOption();
  const std::string options = kOptions + port;
  const Outcome outcome =
      run("pg_ctl", {"start", "--wait", "--silent", wait.c_str(), "--log=vdb.log", options.c_str()},
          kWorkLimit);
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
  const std::string wait = waitOption();
  const Outcome outcome =
      run("pg_ctl", {"stop", "--wait", "--silent", wait.c_str(), "--mode", mode}, kWorkLimit);
  if (!outcome.succeeded) throw VDBexception(outcome.output);
}

bool DataDirectory::isRunning() const {
  return fd_ >= 0 && hasEntry(fd_, "postmaster.pid") &&
         run("pg_ctl", {"status"}, kQueryLimit).succeeded;
}

std::string DataDirectory::port() const {
  if (!isRunning()) throw VDBexception("no server is running in " + path_.string());
  return lockedPort();
}

sql::Connection DataDirectory::connect() const {
  // Without asking pg_ctl whether the server runs: the connection shows it. The owner may leave a
  // lock file that names another port.
  if (!hasEntry(descriptor(), "postmaster.pid")) {
    throw VDBexception("no server is running in " + path_.string());
  }
  return sql::connect(address(lockedPort()));
}

bool DataDirectory::answers(const std::string& port) const {
  return fd_ >= 0 && sql::answers(address(port));
}

sql::Address DataDirectory::address(const std::string& port) const {
  // The directory's own path may be too long for a socket, or hold a comma that libpq would split.
  // The owner may leave a link to another account's socket in the place of its server's.
  return {"postgres",
          kSuperuser,
          "",
          VDB_DESCRIPTOR_DIR "/" + std::to_string(descriptor()),
          port,
          sql::Origin::kOwn,
          path_.string(),
          serverAccount()};
}

std::string DataDirectory::lockedPort() const {
  // The server writes its port on the fourth line; the owner may have written anything there.
  std::istringstream lockFile(read("postmaster.pid"));
  std::string line;
  for (int number = 1; number <= 4; ++number) std::getline(lockFile, line);
  const std::optional<unsigned> port = portNumber(line);
  if (!port) {
    throw VDBexception("the lock file postmaster.pid in " + path_.string() +
                       " names no port from 1 to " + std::to_string(kLastPort));
  }
  return std::to_string(*port);
}

std::string DataDirectory::serverAccount() const {
  if (isRoot()) return runnerOf(descriptor(), path_, way_).name;
  const std::optional<Account> own = accountOf(geteuid());
  if (!own) throw VDBexception("user number " + std::to_string(geteuid()) + " has no account");
  return own->name;
}

void DataDirectory::create() const {
  if (!isEmpty(descriptor(), path_)) {
    throw VDBexception(path_.string() + " is neither empty nor a data directory");
  }
  if (isRoot() && statusOf(fd_, path_).st_uid == 0) {
    const Account runner = runnerOf(fd_, path_, way_);
    check(fchown(fd_, runner.uid, runner.group), path_.string());
  }
  const Outcome outcome = run("initdb",
                              {"--username", kSuperuser, "--encoding=UTF8", "--locale=C",
                               "--auth-local=trust", "--auth-host=scram-sha-256"},
                              kWorkLimit);
  if (!outcome.succeeded) throw VDBexception(outcome.output);
}

int DataDirectory::descriptor() const {
  if (fd_ < 0) throw VDBexception("there is no directory " + path_.string());
  return fd_;
}

void DataDirectory::write(const char* name, const std::string& content) const {
  // Always a new file: root must not write through a link that the directory's owner has left.
  const std::string path = (path_ / name).string();
  if (unlinkat(descriptor(), name, 0) != 0 && errno != ENOENT) check(-1, path);
  const Descriptor file(
      check(openat(fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600), path));
  if (isRoot()) {
    const Account runner = runnerOf(fd_, path_, way_);
    check(fchown(file.fd, runner.uid, runner.group), path);
  }
  if (check(::write(file.fd, content.data(), content.size()), path) != std::ssize(content)) {
    throw VDBexception(path + " could not be written whole");
  }
}

std::string DataDirectory::read(const char* name) const {
  // Only what the server wrote: root must not read through a link that the directory's owner has
  // left, a symbolic or a hard one, nor wait on a pipe or read without end.
  const std::string path = (path_ / name).string();
  const Descriptor file(
      check(openat(descriptor(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), path));
  const struct stat status = statusOf(file.fd, path);
  if (!S_ISREG(status.st_mode) || status.st_uid != statusOf(fd_, path_).st_uid) {
    throw VDBexception(path + " is not a regular file of the directory's owner");
  }
  std::string text;
  while (text.size() < kReadLimit && readSome(file.fd, text, kReadLimit)) {
  }
  return text;
}

Outcome DataDirectory::run(const char* program, std::vector<const char*> arguments,
                           seconds limit) const {
  const std::string file = VDB_POSTGRES_BIN_DIR "/" + std::string(program);
  // The programs take the data directory from their working directory.
  const char* const environment[] = {"PGDATA=.", "PATH=/usr/bin:/bin", "LC_ALL=C", nullptr};
  const std::optional<Account> runner =
      isRoot() ? std::optional(runnerOf(descriptor(), path_, way_)) : std::nullopt;
  return VDB::run({program, file, std::move(arguments), environment, descriptor(), path_.string(),
                   runner ? &*runner : nullptr},
                  limit);
}

}  // namespace Vantrel::VDB
