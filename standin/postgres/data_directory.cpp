#include "standin/postgres/data_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "vdb/types.hpp"

namespace Vantrel::VDB {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The server starts from files of our own, which leaves those of an existing cluster as they are.
// Relative paths are taken from the data directory.
constexpr char kSettings[] = "include_if_exists 'postgresql.conf'\n";

// Where the server runs and who may reach it. These go on its command line, which outranks every
// configuration file, postgresql.auto.conf too, whatever an administrator has left there. The
// server takes the data directory relative to the working directory that it is started in.
constexpr char kOptions[] =
    "--options=--config-file=vdb.conf -c data_directory=. -c hba_file=vdb_hba.conf "
    "-c listen_addresses=127.0.0.1 -c unix_socket_directories=. -c unix_socket_permissions=0700 "
    "-c port=";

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

// How often a program that writes nothing is looked at to see whether it has ended.
constexpr int kTickMilliseconds = 10;

// What root keeps of a file or of a program's output that someone else controls.
constexpr std::size_t kReadLimit = std::size_t{64} * 1024;

// The directories that the stand-in makes: the data directory for its owner alone, the others for
// anyone to pass through.
constexpr mode_t kDataMode = 0700;
constexpr mode_t kParentMode = 0755;
// As many as the system follows in one path, so that a loop of links ends.
constexpr int kLinkLimit = 40;

/// Passes on the result of a system call, or throws the reason why it failed.
template <class Result>
Result check(Result result, const std::string& what) {
  if (result < 0) throw VDBexception(what + ": " + std::generic_category().message(errno));
  return result;
}

struct Descriptor {
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }

  int release() { return std::exchange(fd, -1); }

  int fd;
};

/// Reads once what is there, and keeps of it what fits within `limit` bytes in all. False at the
/// end, once no writer is left.
bool readSome(int from, std::string& text, std::size_t limit) {
  std::array<char, 4096> buffer{};
  const ssize_t count = read(from, buffer.data(), buffer.size());
  if (count > 0) {
    text.append(buffer.data(), std::min(static_cast<std::size_t>(count), limit - text.size()));
  }
  return count > 0 || (count < 0 && (errno == EINTR || errno == EAGAIN));
}

struct stat statusOf(int descriptor, const fs::path& what) {
  struct stat status = {};
  check(fstat(descriptor, &status), what.string());
  return status;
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

// PostgreSQL refuses to run as root, so for root it runs as the owner of the data directory.
bool isRoot() {
  return geteuid() == 0;
}

/// Gives an empty directory of root's to an ordinary account.
void giveAway(int directory, const fs::path& what) {
  std::array<char, 4096> buffer{};
  passwd entry = {};
  passwd* account = nullptr;
  getpwnam_r(kSuperuser, &entry, buffer.data(), buffer.size(), &account);
  if (!account) throw VDBexception("there is no account 'postgres' to run the server as");
  check(fchown(directory, account->pw_uid, account->pw_gid), what.string());
}

/// Root's rule for a path that leads to a data directory: each step from a directory `holder` to
/// an entry of it, which is at `at`.
class PathRule {
 public:
  explicit PathRule(fs::path path) : path_(std::move(path)) {}

  void step(const fs::path& at, const struct stat& holder, const struct stat& entry, bool last) {
    // Whoever else may write the holder could put another entry in this one's place; in a sticky
    // directory only the entry's owner can, and the data directory is never root's.
    const bool shared = (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (holder.st_mode & S_ISVTX) != 0;
    if (shared && !(sticky && entry.st_uid == 0 && !last)) {
      refuse(at, "is in a directory that others than its owner may write");
    }
    if (S_ISLNK(entry.st_mode)) {
      if (last) refuse(at, "is a symbolic link");
      if (entry.st_uid != 0 || holder.st_uid != 0) {
        refuse(at, "is a symbolic link, and root does not own both it and its directory");
      }
    } else if (entry.st_uid != 0) {
      if (account_ && *account_ != entry.st_uid) refuse(at, differentAccounts);
      account_ = entry.st_uid;
    }
    if (last && account_ && entry.st_uid != *account_) refuse(at, differentAccounts);
  }

  /// Before root makes a directory there, which will be root's.
  void make(const fs::path& at, const struct stat& holder, bool last) {
    struct stat made = {};
    made.st_mode = S_IFDIR;
    if (account_) refuse(at, differentAccounts);
    step(at, holder, made, last);
  }

 private:
  static constexpr char differentAccounts[] =
      "and the directories that lead to it belong to different accounts";

  [[noreturn]] void refuse(const fs::path& at, const std::string& why) const {
    throw VDBexception("root refuses " + path_.string() +
                       " as a data directory: " + (at == path_ ? "it" : at.string()) + " " + why);
  }

  fs::path path_;
  // The one owner other than root of directories on the way, if any.
  std::optional<uid_t> account_;
};

/// The directory, opened after the path that leads to it was checked as the class says, or -1 if
/// it is missing and not to be made. The path is walked one directory at a time, each reached from
/// the one before, so that what was checked is what is opened.
int openDirectory(const fs::path& path, DataDirectory::Missing missing) {
  const bool checked = isRoot();
  fs::path rest = fs::absolute(path).lexically_normal();
  PathRule rule(rest);
  for (int links = 0;; ++links) {
    if (links > kLinkLimit) {
      errno = ELOOP;
      check(-1, path.string());
    }
    Descriptor here(check(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/"));
    struct stat holder = statusOf(here.fd, "/");
    fs::path reached = "/";
    std::vector<fs::path> names;
    for (const fs::path& name : rest.relative_path()) {
      if (!name.empty()) names.push_back(name);
    }
    bool followed = false;
    for (auto name = names.begin(); name != names.end(); ++name) {
      const bool last = name + 1 == names.end();
      const fs::path at = reached / *name;
      // A link to a directory fails here, as not a directory or as a loop, and is looked at below.
      const int flags = (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      int opened = openat(here.fd, name->c_str(), flags);
      struct stat entry = {};
      if (opened < 0 && errno == ENOENT) {
        if (missing == DataDirectory::Missing::kAbsent) return -1;
        if (checked) rule.make(at, holder, last);
        check(mkdirat(here.fd, name->c_str(), last ? kDataMode : kParentMode), at.string());
        opened =
            check(openat(here.fd, name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                  at.string());
        check(fchmod(opened, last ? kDataMode : kParentMode), at.string());  // whatever the umask
      } else if (opened < 0 && (errno == ELOOP || errno == ENOTDIR) &&
                 fstatat(here.fd, name->c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(entry.st_mode)) {
        if (checked) rule.step(at, holder, entry, last);
        std::array<char, PATH_MAX> target{};
        const ssize_t size =
            check(readlinkat(here.fd, name->c_str(), target.data(), target.size()), at.string());
        if (size == std::ssize(target)) throw VDBexception(at.string() + ": the link is too long");
        fs::path next = reached / std::string(target.data(), static_cast<std::size_t>(size));
        for (auto after = name + 1; after != names.end(); ++after) next /= *after;
        rest = next.lexically_normal();
        followed = true;  // and the walk begins again, on the path where the link leads
        break;
      }
      Descriptor directory(check(opened, at.string()));
      const struct stat status = statusOf(directory.fd, at);
      if (checked) rule.step(at, holder, status, last);
      here = std::move(directory);
      holder = status;
      reached = at;
    }
    if (!followed) return here.release();
  }
}

}  // namespace

DataDirectory::DataDirectory(const fs::path& path, Missing missing)
    : path_(path), fd_(openDirectory(path, missing)) {}

DataDirectory::~DataDirectory() {
  if (fd_ >= 0) close(fd_);
}

void DataDirectory::start(const std::string& port) const {
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) {
    throw VDBexception("'" + port + "' is not a port number");
  }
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
  std::istringstream lockFile(read("postmaster.pid"));
  std::string line;
  for (int number = 1; number <= 4; ++number) std::getline(lockFile, line);
  return line;
}

sql::Connection DataDirectory::connect() const {
  // The directory's own path may be too long for a socket, or hold a comma that libpq would split.
  return sql::connect("postgres", kSuperuser, "",
                      VDB_DESCRIPTOR_DIR "/" + std::to_string(descriptor()), port(),
                      sql::Origin::kOwn, path_.string());
}

void DataDirectory::create() const {
  if (!isEmpty(descriptor(), path_)) {
    throw VDBexception(path_.string() + " is neither empty nor a data directory");
  }
  if (isRoot() && statusOf(fd_, path_).st_uid == 0) giveAway(fd_, path_);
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
  const struct stat owner = statusOf(fd_, path_);
  if (isRoot()) check(fchown(file.fd, owner.st_uid, owner.st_gid), path);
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

DataDirectory::Outcome DataDirectory::run(const char* program, std::vector<const char*> arguments,
                                          seconds limit) const {
  const std::string file = VDB_POSTGRES_BIN_DIR "/" + std::string(program);
  arguments.insert(arguments.begin(), file.c_str());
  arguments.push_back(nullptr);
  // The programs take the data directory from their working directory.
  const char* const environment[] = {"PGDATA=.", "PATH=/usr/bin:/bin", "LC_ALL=C", nullptr};
  const int directory = descriptor();
  const struct stat owner = statusOf(directory, path_);
  sigset_t noSignals;
  sigemptyset(&noSignals);

  std::array<int, 2> ends{};
  check(pipe2(ends.data(), O_CLOEXEC), "pipe");
  const Descriptor output(ends[0]);
  check(fcntl(output.fd, F_SETFL, O_NONBLOCK), "pipe");
  pid_t child = 0;
  {
    const Descriptor input(ends[1]);
    child = check(fork(), "fork");
    if (child == 0) {
      // The host process has other threads: nothing but system calls until the program starts.
      dup2(input.fd, STDOUT_FILENO);
      dup2(input.fd, STDERR_FILENO);
      sigprocmask(SIG_SETMASK, &noSignals, nullptr);
      setpgid(0, 0);  // so that it can be ended with all that it starts
      const bool asOwner = !isRoot() || (setgroups(0, nullptr) == 0 && setgid(owner.st_gid) == 0 &&
                                         setuid(owner.st_uid) == 0);
      if (asOwner && fchdir(directory) == 0) {
        closefrom(STDERR_FILENO + 1);
        execve(file.c_str(), const_cast<char**>(arguments.data()), const_cast<char**>(environment));
      }
      _exit(127);
    }
  }
  setpgid(child, child);  // whichever of the two comes first

  // Until the child ends: what it starts may keep the pipe open for longer, and wait on something
  // that the directory's owner controls.
  const auto deadline = steady_clock::now() + limit;
  std::string text;
  bool reading = true;
  int status = 0;
  for (;;) {
    pollfd ready = {output.fd, POLLIN, 0};
    if (poll(&ready, reading ? 1 : 0, kTickMilliseconds) > 0) {
      reading = readSome(output.fd, text, kReadLimit);
    }
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) check(-1, "waiting for " + file);
    if (steady_clock::now() >= deadline) {
      kill(-child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      throw VDBexception(std::string(program) + " ran longer than " +
                         std::to_string(limit.count()) + " s in " + path_.string() +
                         " and was ended" + (text.empty() ? "" : ":\n" + text));
    }
  }
  // What it wrote before its end, but nothing that comes later.
  pollfd ready = {output.fd, POLLIN, 0};
  while (reading && poll(&ready, 1, 0) > 0 && steady_clock::now() < deadline) {
    reading = readSome(output.fd, text, kReadLimit);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw VDBexception("cannot run " + file + " in " + path_.string() +
                       " as that directory's owner");
  }
  return {status == 0, std::string(program) + " failed:\n" + text};
}

}  // namespace Vantrel::VDB
