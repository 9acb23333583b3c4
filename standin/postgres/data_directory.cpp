#include "standin/postgres/data_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/keyctl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
// How long a program that was ended may take to go. One that someone traces stays until its tracer
// lets it go, which may be never.
constexpr seconds kGoneLimit{5};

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

/// An account that programs run as, looked up before any fork: in the child of a process with
/// other threads, nothing but system calls may run.
struct Account {
  std::string name;
  uid_t uid;
  gid_t group;
  /// The groups that it is a member of, its primary group among them.
  std::vector<gid_t> groups;

  bool maySearch(const Passage& directory) const {
    const bool member = std::find(groups.begin(), groups.end(), directory.group) != groups.end();
    const mode_t bit = directory.owner == uid ? S_IXUSR : member ? S_IXGRP : S_IXOTH;
    return (directory.mode & bit) != 0;
  }
};

/// The account that `find`, a getpwnam_r or a getpwuid_r, gives, if any.
template <class Find>
std::optional<Account> lookUp(const std::string& what, Find find) {
  std::vector<char> buffer(1024);
  passwd entry = {};
  passwd* found = nullptr;
  int error = 0;
  while ((error = find(&entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0) {
    errno = error;
    check(-1, "looking up " + what);
  }
  if (!found) return std::nullopt;
  Account account = {found->pw_name, found->pw_uid, found->pw_gid, std::vector<gid_t>(16)};
  for (;;) {
    int count = static_cast<int>(account.groups.size());
    if (getgrouplist(found->pw_name, found->pw_gid, account.groups.data(), &count) >= 0) {
      account.groups.resize(static_cast<std::size_t>(count));
      return account;
    }
    account.groups.resize(std::max(static_cast<std::size_t>(count), account.groups.size() * 2));
  }
}

VDBexception refusal(const fs::path& path, const fs::path& at, const std::string& why) {
  return VDBexception("root refuses " + path.string() +
                      " as a data directory: " + (at == path ? "it" : at.string()) + " " + why);
}

/// For root, whom the programs run as: the directory's owner, or the account `postgres` for a
/// directory of root's, which is given to it. Throws unless that account can reach the directory.
Account runnerOf(int directory, const fs::path& path, const std::vector<Passage>& way) {
  const uid_t owner = statusOf(directory, path).st_uid;
  const std::optional<Account> runner =
      owner == 0 ? lookUp(kSuperuser,
                          [](passwd* entry, char* buffer, std::size_t size, passwd** found) {
                            return getpwnam_r(kSuperuser, entry, buffer, size, found);
                          })
                 : lookUp("user number " + std::to_string(owner),
                          [owner](passwd* entry, char* buffer, std::size_t size, passwd** found) {
                            return getpwuid_r(owner, entry, buffer, size, found);
                          });
  if (!runner && owner == 0) {
    throw VDBexception("there is no account 'postgres' to run the server as");
  }
  if (!runner) {
    throw refusal(path, path,
                  "belongs to user number " + std::to_string(owner) +
                      ", which has no account to run the server as");
  }
  for (const Passage& passage : way) {
    if (!runner->maySearch(passage)) {
      throw refusal(path, passage.path,
                    "may not be searched by " + runner->name + ", whom the server would run as");
    }
  }
  return *runner;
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
    throw refusal(path_, at, why);
  }

  fs::path path_;
  // The one owner other than root of directories on the way, if any.
  std::optional<uid_t> account_;
};

/// The directory, opened after the path that leads to it was checked as the class says, or -1 if
/// it is missing and not to be made. The path is walked one directory at a time, each reached from
/// the one before, so that what was checked is what is opened. `way` gets the directories that lead
/// to it.
int openDirectory(const fs::path& path, DataDirectory::Missing missing, std::vector<Passage>& way) {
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
    way.clear();
    for (auto name = names.begin(); name != names.end(); ++name) {
      way.push_back({reached, holder.st_uid, holder.st_gid, holder.st_mode});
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

/// What a program needs to start, all made before the fork.
struct Launch {
  const char* file;
  const char* const* arguments;
  const char* const* environment;
  /// Its working directory.
  int directory;
  /// /dev/null, its input.
  int input;
  /// Where its output and its errors go.
  int output;
  /// Where the child says why it could not become the program, should it fail.
  int report;
  /// Whom it runs as; null for the caller's own account.
  const Account* account;
};

/// Why the child could not become the program: what it could not do, a text of the library's,
/// which after the fork stands at the same address in the parent, and the error.
struct Report {
  const char* step;
  int error;
};

/// Says why the child could not become the program, and ends it.
[[noreturn]] void fail(int report, const char* step) noexcept {
  const Report said = {step, errno};
  [[maybe_unused]] const ssize_t written = ::write(report, &said, sizeof said);
  _exit(127);
}

/// What exec does not end, exec keeps: the caller's session and terminal, its descriptors, its
/// ignored signals and its signal mask. So, in the child, these are left behind first. Nothing but
/// system calls may run here, since the parent has other threads, and all signals are blocked,
/// lest one run a handler of the parent's.
[[noreturn]] void become(const Launch& launch) noexcept {
  int report = launch.report;
  // Without a terminal, nothing that it runs can read the caller's, or type into it.
  if (setsid() < 0) fail(report, "start a session of its own");
  if (fchdir(launch.directory) != 0) fail(report, "enter the directory");
  // Moved out of the way of the descriptors that the program gets: 0 to 2, and the report at 3,
  // which closes when the program starts.
  const int input = fcntl(launch.input, F_DUPFD_CLOEXEC, 4);
  const int output = fcntl(launch.output, F_DUPFD_CLOEXEC, 4);
  const int moved = fcntl(launch.report, F_DUPFD_CLOEXEC, 4);
  if (input < 0 || output < 0 || moved < 0) fail(report, "take its descriptors");
  if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(output, STDERR_FILENO) < 0 || dup3(moved, 3, O_CLOEXEC) < 0) {
    fail(report, "take its descriptors");
  }
  report = 3;
  closefrom(4);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action = {};
    // Those that the system keeps for itself cannot be asked about.
    if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL) continue;
    struct sigaction reset = {};
    reset.sa_handler = SIG_DFL;
    if (sigaction(signal, &reset, nullptr) != 0) fail(report, "reset its signals");
  }
  if (const Account* account = launch.account) {
    // The account's own groups, whatever group the directory has.
    if (setgroups(account->groups.size(), account->groups.data()) != 0 ||
        setgid(account->group) != 0) {
      fail(report, "take the account's groups");
    }
    if (setuid(account->uid) != 0) fail(report, "take the account");
    // A new session keyring, which is the account's once it is the account. A kernel without keys
    // has no keyring of root's to hand on; any other failure ends the child.
    if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 && errno != ENOSYS) {
      fail(report, "join a session keyring of its own");
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(launch.file, const_cast<char* const*>(launch.arguments),
         const_cast<char* const*>(launch.environment));
  fail(report, "start the program");
}

/// A program that has started: ended and reaped, within a bound, however the wait on it ends.
class Running {
 public:
  Running(pid_t pid, std::string file) : pid_(pid), file_(std::move(file)) {}
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    int status = 0;
    if (pid_ > 0) end(status);
  }

  /// Whether it has ended, and then how.
  bool ended(int& status) {
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended < 0 && errno != EINTR) {
      pid_ = 0;  // nothing that can be ended any more
      check(-1, "waiting for " + file_);
    }
    if (ended != pid_) return false;
    pid_ = 0;
    return true;
  }

  /// Ends it, with all in its session, and whether it went within kGoneLimit.
  bool end(int& status) noexcept {
    // Before its session, it is in its parent's group.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    const auto deadline = steady_clock::now() + kGoneLimit;
    for (;;) {
      const pid_t ended = waitpid(pid_, &status, WNOHANG);
      if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
      if (steady_clock::now() >= deadline) {
        pid_ = 0;  // left to whoever holds it
        return false;
      }
      poll(nullptr, 0, kTickMilliseconds);
    }
    pid_ = 0;
    return true;
  }

 private:
  pid_t pid_;
  std::string file_;
};

}  // namespace

DataDirectory::DataDirectory(const fs::path& path, Missing missing)
    : path_(path), fd_(openDirectory(path, missing, way_)) {}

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

DataDirectory::Outcome DataDirectory::run(const char* program, std::vector<const char*> arguments,
                                          seconds limit) const {
  const std::string file = VDB_POSTGRES_BIN_DIR "/" + std::string(program);
  arguments.insert(arguments.begin(), file.c_str());
  arguments.push_back(nullptr);
  // The programs take the data directory from their working directory.
  const char* const environment[] = {"PGDATA=.", "PATH=/usr/bin:/bin", "LC_ALL=C", nullptr};
  const std::optional<Account> runner =
      isRoot() ? std::optional(runnerOf(descriptor(), path_, way_)) : std::nullopt;

  const Descriptor nothing(check(open("/dev/null", O_RDONLY | O_CLOEXEC), "/dev/null"));
  std::array<int, 2> ends{};
  check(pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK), "pipe");
  const Descriptor said(ends[0]);
  const Descriptor report(ends[1]);
  check(pipe2(ends.data(), O_CLOEXEC), "pipe");
  const Descriptor output(ends[0]);
  check(fcntl(output.fd, F_SETFL, O_NONBLOCK), "pipe");
  pid_t child = 0;
  {
    const Descriptor input(ends[1]);
    const Launch launch = {
        file.c_str(), arguments.data(), environment, descriptor(),
        nothing.fd,   input.fd,         report.fd,   runner ? &*runner : nullptr};
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    child = fork();
    if (child == 0) become(launch);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    check(child, "fork");
  }
  Running running(child, file);

  // Until the child ends: what it starts may keep the pipe open for longer, and wait on something
  // that the directory's owner controls.
  const auto deadline = steady_clock::now() + limit;
  std::string text;
  bool reading = true;
  int status = 0;
  while (!running.ended(status)) {
    pollfd ready = {output.fd, POLLIN, 0};
    if (poll(&ready, reading ? 1 : 0, kTickMilliseconds) > 0) {
      reading = readSome(output.fd, text, kReadLimit);
    }
    if (steady_clock::now() >= deadline) {
      const bool gone = running.end(status);
      throw VDBexception(std::string(program) + " ran longer than " +
                         std::to_string(limit.count()) + " s in " + path_.string() +
                         " and was ended" +
                         (gone ? "" : ", but did not go away: something that traces it holds it") +
                         (text.empty() ? "" : ":\n" + text));
    }
  }
  // What it wrote before its end, but nothing that comes later.
  pollfd ready = {output.fd, POLLIN, 0};
  while (reading && poll(&ready, 1, 0) > 0 && steady_clock::now() < deadline) {
    reading = readSome(output.fd, text, kReadLimit);
  }
  Report why = {};
  if (::read(said.fd, &why, sizeof why) == sizeof why) {
    throw VDBexception("cannot run " + file + " in " + path_.string() +
                       (runner ? " as " + runner->name : "") + ": could not " + why.step + ": " +
                       std::generic_category().message(why.error));
  }
  return {status == 0, std::string(program) + " failed:\n" + text};
}

}  // namespace Vantrel::VDB
