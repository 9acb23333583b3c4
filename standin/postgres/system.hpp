// What the stand-in's own system calls share: a failure as an exception, a descriptor that closes,
// and a bound on what is read from someone else.
#pragma once

#include <linux/sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "vdb/types.hpp"

namespace Vantrel::VDB {

// What root keeps of a file or of a program's output that someone else controls.
inline constexpr std::size_t kReadLimit = std::size_t{64} * 1024;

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
inline bool readSome(int from, std::string& text, std::size_t limit) {
  std::array<char, 4096> buffer{};
  const ssize_t count = read(from, buffer.data(), buffer.size());
  if (count > 0) {
    text.append(buffer.data(), std::min(static_cast<std::size_t>(count), limit - text.size()));
  }
  return count > 0 || (count < 0 && (errno == EINTR || errno == EAGAIN));
}

/// A new process, as fork makes one, but by the system call alone, which runs nothing of the C
/// library's, such as the handlers registered for a fork: in the child of a process with other
/// threads, nothing but system calls may run. 0 in the child. `process` gets a descriptor of it,
/// through which it is signalled and waited for, and which no wait on any child can make stand for
/// another. `signal` is what its end sends the parent; with 0, nothing, and then no wait of the
/// parent's but one on this descriptor, or one that asks for every kind of child, takes it. An
/// exec gives the program that it starts the signal of a fork again.
inline pid_t startProcess(int& process, int signal) {
  clone_args arguments = {};
  arguments.flags = CLONE_PIDFD;
  arguments.pidfd = reinterpret_cast<std::uintptr_t>(&process);
  arguments.exit_signal = static_cast<decltype(arguments.exit_signal)>(signal);
  const auto made = static_cast<pid_t>(syscall(SYS_clone3, &arguments, sizeof arguments));
  if (made != -1 || errno != ENOSYS) return made;
  // A filter of system calls may answer clone3 so, as the default ones of container runtimes do,
  // and so do tools that run a program in their own emulation of the system. The older call does
  // the same, with the signal in the lowest byte of its flags and the descriptor in its third
  // argument.
  const auto flags =
      static_cast<unsigned long>(CLONE_PIDFD) | (static_cast<unsigned>(signal) & 0xffU);
  return static_cast<pid_t>(syscall(SYS_clone, flags, nullptr, &process, nullptr, nullptr));
}

/// Waits for the end of a child that `startProcess` made, whatever its end sends, and reaps it;
/// with WNOHANG, `info.si_pid` is 0 while it runs.
inline int waitFor(int process, siginfo_t& info, int options) {
  info = {};
  return waitid(P_PIDFD, static_cast<id_t>(process), &info, WEXITED | __WALL | options);
}

inline int signalProcess(int process, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0));
}

inline struct stat statusOf(int descriptor, const std::filesystem::path& what) {
  struct stat status = {};
  check(fstat(descriptor, &status), what.string());
  return status;
}

}  // namespace Vantrel::VDB
