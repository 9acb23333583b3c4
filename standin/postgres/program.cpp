#include "standin/postgres/program.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/ioprio.h>
#include <linux/keyctl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "standin/postgres/system.hpp"

namespace Vantrel::VDB {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

/// Every signal blocked on this thread while it lives, so that none runs a handler of the caller's
/// in what starts meanwhile: a child before it resets its signals, or a thread of the stand-in's,
/// which keeps the mask that it starts with.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// How often a program that writes nothing is looked at to see whether it has ended.
constexpr int kTickMilliseconds = 10;
// How long a program that was ended may take to go. One that someone traces stays until its tracer
// lets it go, which may be never.
constexpr seconds kGoneLimit{5};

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

/// The limit of each resource, soft and hard.
using Limits = std::array<rlimit, RLIM_NLIMITS>;

/// What a login starts from: the limits of the system's first process, of which every login is a
/// descendant; the caller's own may have been raised past what the account could ever raise itself.
/// And the same with none above the caller's own hard limits, for a caller that may not raise
/// those, as root in a container may not: it can give no more than it has.
struct LoginLimits {
  Limits first;
  Limits bounded;
};

LoginLimits loginLimits(const std::string& cannotRun) {
  LoginLimits limits{};
  for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
    rlimit& first = limits.first.at(static_cast<std::size_t>(resource));
    rlimit& bounded = limits.bounded.at(static_cast<std::size_t>(resource));
    // The C library's type for a resource, which C++ does not make of an int unasked.
    check(prlimit(1, static_cast<__rlimit_resource>(resource), nullptr, &first),
          cannotRun + ": could not read the limits of the system's first process");
    check(getrlimit(resource, &bounded), cannotRun + ": could not read the caller's limits");
    bounded.rlim_max = std::min(first.rlim_max, bounded.rlim_max);
    bounded.rlim_cur = std::min(first.rlim_cur, bounded.rlim_max);
  }
  return limits;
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
  /// Where the keeper is told to end the program.
  int orders;
  /// Whom it runs as; null for the caller's own account.
  const Account* account;
  /// The limits that it takes with that account.
  const LoginLimits* limits;
};

// Where the keeper's descriptors stand, and the program's before it starts: its input and output,
// then the report, and the keeper's orders, both of which close when the program starts.
constexpr int kReport = 3;
constexpr int kOrders = 4;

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

/// What exec does not end, exec keeps: the caller's session and terminal, and its signal mask; and
/// with another account, the caller's groups, keys, priority and limits. So, in the child, these
/// are left behind first. Nothing but system calls may run here, since the caller has other
/// threads, and all signals are blocked, lest one run a handler of the caller's.
[[noreturn]] void become(const Launch& launch) noexcept {
  // Without a terminal, nothing that it runs can read the caller's, or type into it.
  if (setsid() < 0) fail(kReport, "start a session of its own");
  if (const Account* account = launch.account) {
    // What a login gives: the normal class at priority 0, and for the disks the class that follows
    // from it. What the caller has, such as a real-time class, the account would otherwise keep for
    // all that it runs.
    const sched_param normal = {};
    const int noClass = IOPRIO_PRIO_VALUE(IOPRIO_CLASS_NONE, 0);
    if (sched_setscheduler(0, SCHED_OTHER, &normal) != 0 || setpriority(PRIO_PROCESS, 0, 0) != 0 ||
        syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, noClass) != 0) {
      fail(kReport, "take the normal priority");
    }
    // A login's limits, for every resource, soft and hard, lest the account keep for all that it
    // runs a hard limit that root raised. Where the caller may not raise its own to a login's, the
    // system refuses, and the caller's bound them.
    for (std::size_t resource = 0; resource < RLIM_NLIMITS; ++resource) {
      const auto number = static_cast<int>(resource);
      if (setrlimit(number, &launch.limits->first[resource]) != 0 &&
          (errno != EPERM || setrlimit(number, &launch.limits->bounded[resource]) != 0)) {
        fail(kReport, "take the limits of a login");
      }
    }
    // Neither spared by the OOM killer, as the caller may be, nor able to spare itself: written
    // while it is still root, 0 is also the least that the account may set. Only a caller kept
    // above 0, as in many a container, is refused, and then the child keeps that adjustment, which
    // spares it less. The file is missing only where no /proc is mounted, and the kernel hands on
    // the caller's adjustment all the same; so any other failure ends the child.
    const int adjustment = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    const bool adjusted = adjustment >= 0 && (write(adjustment, "0", 1) == 1 || errno == EACCES);
    if (!adjusted || close(adjustment) != 0) fail(kReport, "take no adjustment for the OOM killer");
    // The account's own groups, whatever group the directory has. By the system calls alone: the
    // C library's would have every thread of the caller's take them too, which in this process,
    // made without the library's knowledge, waits without end on threads that are not here.
    if (syscall(SYS_setgroups, account->groups.size(), account->groups.data()) != 0 ||
        syscall(SYS_setgid, account->group) != 0) {
      fail(kReport, "take the account's groups");
    }
    if (syscall(SYS_setuid, account->uid) != 0) fail(kReport, "take the account");
    // A new session keyring, which is the account's once it is the account. A kernel without keys
    // has no keyring of root's to hand on; any other failure ends the child.
    if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 && errno != ENOSYS) {
      fail(kReport, "join a session keyring of its own");
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(launch.file, const_cast<char* const*>(launch.arguments),
         const_cast<char* const*>(launch.environment));
  fail(kReport, "start the program");
}

/// The child of the caller that starts the program as its own child, and waits for it. A program
/// that the caller started itself would, once it runs, end as any child does: a handler of the
/// caller's for SIGCHLD could reap it, and one that ignores SIGCHLD would have the system reap it,
/// before the caller's wait. The keeper never runs a program, so its end sends the caller nothing,
/// and only a wait on its descriptor takes it; it ends once the program has been reaped, with the
/// program's exit status, or 128 and the signal that ended it. Told to, it ends the program, with
/// all in its session: only the parent of a process that it has not reaped can signal it without
/// another taking its number meanwhile.
[[noreturn]] void keep(const Launch& launch) noexcept {
  int report = launch.report;
  if (fchdir(launch.directory) != 0) fail(report, "enter the directory");
  // Moved out of the way of the descriptors that the program gets, and of the keeper's own, which
  // has none of the caller's.
  const int input = fcntl(launch.input, F_DUPFD_CLOEXEC, kOrders + 1);
  const int output = fcntl(launch.output, F_DUPFD_CLOEXEC, kOrders + 1);
  const int moved = fcntl(launch.report, F_DUPFD_CLOEXEC, kOrders + 1);
  const int orders = fcntl(launch.orders, F_DUPFD_CLOEXEC, kOrders + 1);
  if (input < 0 || output < 0 || moved < 0 || orders < 0) fail(report, "take its descriptors");
  if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(output, STDERR_FILENO) < 0 || dup3(moved, kReport, O_CLOEXEC) < 0 ||
      dup3(orders, kOrders, O_CLOEXEC) < 0) {
    fail(report, "take its descriptors");
  }
  report = kReport;
  closefrom(kOrders + 1);
  // Its own SIGCHLD too, which must not be ignored, lest the system reap the program.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action = {};
    // Those that the system keeps for itself cannot be asked about.
    if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL) continue;
    struct sigaction reset = {};
    reset.sa_handler = SIG_DFL;
    if (sigaction(signal, &reset, nullptr) != 0) fail(report, "reset its signals");
  }
  int process = -1;
  const pid_t program = startProcess(process, SIGCHLD);
  if (program == 0) become(launch);
  if (program < 0) fail(report, "start a process for it");
  // What the program writes ends with it and with what it starts, not with the keeper.
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, kReport}) {
    close(descriptor);
  }
  std::array<pollfd, 2> watched = {{{process, POLLIN, 0}, {kOrders, POLLIN, 0}}};
  for (;;) {
    const int count = poll(watched.data(), watched.size(), -1);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 || watched[0].revents != 0) break;  // it has ended, or it is waited for alone
    char order = 0;
    if (read(kOrders, &order, 1) == 1) {
      // Before its session, it is in the keeper's group, which is the caller's.
      kill(-program, SIGKILL);
      signalProcess(process, SIGKILL);
      break;
    }
    watched[1].fd = -1;  // whoever could tell it is gone: it runs to its end
  }
  siginfo_t info = {};
  while (waitFor(process, info, 0) < 0 && errno == EINTR) {
  }
  _exit(info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status);
}

// How many programs of one account that were ended but did not go may be left at a time. Past
// that, none is run as that account.
constexpr std::size_t kLeftLimit = 64;
// How often the reaper looks for what went, at the least.
constexpr int kReapMilliseconds = 1000;

/// A program's keeper, left to go in its own time, and whom the program ran as.
struct Held {
  int process;
  uid_t account;
  /// Whether its descriptor said that it had ended while no wait could take it yet, as for one that
  /// someone traces: that descriptor stays ready, so it is looked at on the reaper's round alone.
  bool quiet = false;
};

/// The programs left to go in their own time. A thread of their own reaps each once it goes, with
/// every signal blocked, so that none of the caller's handlers runs on it, and it ends once none is
/// left. Never destroyed, since the thread may run on while the program ends.
struct Left {
  std::mutex mutex;
  std::vector<Held> processes;
  bool reaping = false;
};

Left& left() {
  static Left* const kept = new Left;
  return *kept;
}

void reapLeft() {
  Left& kept = left();
  std::vector<pollfd> watched;
  for (;;) {
    {
      const std::lock_guard lock(kept.mutex);
      if (kept.processes.empty()) {
        kept.reaping = false;
        return;
      }
      watched.clear();
      for (const Held& held : kept.processes) {
        watched.push_back({held.quiet ? -1 : held.process, POLLIN, 0});
      }
    }
    poll(watched.data(), watched.size(), kReapMilliseconds);
    const std::lock_guard lock(kept.mutex);
    // Meanwhile, others were only added after these.
    for (std::size_t index = 0; index < watched.size(); ++index) {
      kept.processes[index].quiet = kept.processes[index].quiet || watched[index].revents != 0;
    }
    std::erase_if(kept.processes, [](Held& held) {
      siginfo_t info = {};
      const int waited = waitFor(held.process, info, WNOHANG);
      if ((waited == 0 && info.si_pid == 0) || (waited < 0 && errno == EINTR)) return false;
      close(held.process);
      return true;
    });
  }
}

/// Hands a keeper whose program was ended but has not gone to the reaper, if it can.
void leave(Descriptor process, uid_t account) noexcept {
  try {
    Left& kept = left();
    const std::lock_guard lock(kept.mutex);
    kept.processes.push_back({process.fd, account});
    process.release();
    if (!kept.reaping) {
      const SignalsBlocked blocked;
      try {
        std::thread(reapLeft).detach();
        kept.reaping = true;
      } catch (...) {  // no thread, or no memory for its start: the descriptor is not kept either
        close(kept.processes.back().process);
        kept.processes.pop_back();
      }
    }
  } catch (const std::bad_alloc&) {  // closes the descriptor
  }
}

/// Throws if as many programs of the account as may be left have not gone.
void checkLeft(uid_t account, const std::string& cannotRun) {
  Left& kept = left();
  const std::lock_guard lock(kept.mutex);
  const auto count = std::count_if(kept.processes.begin(), kept.processes.end(),
                                   [account](const Held& held) { return held.account == account; });
  if (static_cast<std::size_t>(count) >= kLeftLimit) {
    throw VDBexception(cannotRun + ": " + std::to_string(count) +
                       " of its programs that were ended have not gone away, held by what traces "
                       "them");
  }
}

/// A program that has started, through its keeper: ended and reaped, within a bound, however the
/// wait on it ends.
class Running {
 public:
  Running(Descriptor process, Descriptor orders, std::string file, uid_t account)
      : process_(std::move(process)),
        orders_(std::move(orders)),
        file_(std::move(file)),
        account_(account) {}
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (process_.fd >= 0) end();
  }

  /// Ready once it has ended.
  int descriptor() const { return process_.fd; }

  /// Whether it has ended, and then how.
  bool ended(int& status) {
    const int state = look(status);
    if (state == 0) return false;
    const int error = errno;
    process_ = Descriptor(-1);  // nothing that can be ended any more
    if (state < 0) {
      errno = error;
      check(-1, "waiting for " + file_);
    }
    return true;
  }

  /// Ends it, with all in its session, and whether it went within kGoneLimit.
  bool end() noexcept {
    const char order = 1;
    [[maybe_unused]] const ssize_t sent = send(orders_.fd, &order, 1, MSG_NOSIGNAL);
    const auto deadline = steady_clock::now() + kGoneLimit;
    int status = 0;
    while (look(status) == 0) {
      if (steady_clock::now() >= deadline) {
        leave(std::move(process_), account_);  // to be reaped once whoever holds it lets it go
        return false;
      }
      poll(nullptr, 0, kTickMilliseconds);
    }
    process_ = Descriptor(-1);
    return true;
  }

 private:
  /// 1 if it has ended, and then its status, 0 while it runs, or -1 if the wait fails.
  int look(int& status) const noexcept {
    siginfo_t info = {};
    if (waitFor(process_.fd, info, WNOHANG) < 0) return errno == EINTR ? 0 : -1;
    if (info.si_pid == 0) return 0;
    status = info.si_code == CLD_EXITED ? info.si_status : -1;
    return 1;
  }

  Descriptor process_;
  /// Where the keeper is told to end the program.
  Descriptor orders_;
  std::string file_;
  uid_t account_;
};

}  // namespace

std::optional<Account> accountNamed(const char* name) {
  return lookUp(name, [name](passwd* entry, char* buffer, std::size_t size, passwd** found) {
    return getpwnam_r(name, entry, buffer, size, found);
  });
}

std::optional<Account> accountOf(uid_t uid) {
  return lookUp("user number " + std::to_string(uid),
                [uid](passwd* entry, char* buffer, std::size_t size, passwd** found) {
                  return getpwuid_r(uid, entry, buffer, size, found);
                });
}

Outcome run(Program program, seconds limit) {
  const std::string& file = program.file;
  std::vector<const char*>& arguments = program.arguments;
  arguments.insert(arguments.begin(), file.c_str());
  arguments.push_back(nullptr);
  const std::string cannotRun = "cannot run " + file + " in " + program.where +
                                (program.account ? " as " + program.account->name : "");
  const uid_t account = program.account ? program.account->uid : geteuid();
  checkLeft(account, cannotRun);
  const std::optional<LoginLimits> limits =
      program.account ? std::optional(loginLimits(cannotRun)) : std::nullopt;
  const Descriptor nothing(check(open("/dev/null", O_RDONLY | O_CLOEXEC), "/dev/null"));
  std::array<int, 2> ends{};
  check(pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK), "pipe");
  const Descriptor said(ends[0]);
  const Descriptor report(ends[1]);
  check(pipe2(ends.data(), O_CLOEXEC), "pipe");
  const Descriptor output(ends[0]);
  check(fcntl(output.fd, F_SETFL, O_NONBLOCK), "pipe");
  std::array<int, 2> told{};
  check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, told.data()), "socketpair");
  Descriptor orders(told[0]);
  int process = -1;
  pid_t keeper = 0;
  {
    const Descriptor input(ends[1]);
    const Descriptor taken(told[1]);
    const Launch launch = {file.c_str(),        arguments.data(),
                           program.environment, program.directory,
                           nothing.fd,          input.fd,
                           report.fd,           taken.fd,
                           program.account,     limits ? &*limits : nullptr};
    const SignalsBlocked blocked;
    keeper = startProcess(process, 0);
    if (keeper == 0) keep(launch);
  }
  check(keeper, "clone");
  Running running(Descriptor(process), std::move(orders), file, account);

  // Until the child ends: what it starts may keep the pipe open for longer, and wait on something
  // that someone else controls.
  const auto deadline = steady_clock::now() + limit;
  std::string text;
  bool reading = true;
  int status = 0;
  while (!running.ended(status)) {
    std::array<pollfd, 2> ready = {
        {{reading ? output.fd : -1, POLLIN, 0}, {running.descriptor(), POLLIN, 0}}};
    if (poll(ready.data(), ready.size(), kTickMilliseconds) > 0 && ready[0].revents != 0) {
      reading = readSome(output.fd, text, kReadLimit);
    }
    if (steady_clock::now() >= deadline) {
      const bool gone = running.end();
      throw VDBexception(std::string(program.name) + " ran longer than " +
                         std::to_string(limit.count()) + " s in " + program.where +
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
    throw VDBexception(cannotRun + ": could not " + why.step + ": " +
                       std::generic_category().message(why.error));
  }
  return {status == 0, std::string(program.name) + " failed:\n" + text};
}

}  // namespace Vantrel::VDB
