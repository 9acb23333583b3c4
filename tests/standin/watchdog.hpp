// Servers that go when the test program goes, however it ends: a crash, an abort, a signal to it or
// to its whole process group, or an exit that runs no destructor.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace caller {

/// Once this process ends, or the object goes, stops each server in a subdirectory of
/// `directory`, as an immediate shutdown, and removes `directory` with all that is in it.
class Watchdog {
 public:
  explicit Watchdog(const std::filesystem::path& directory) {
    std::array<int, 2> alive{};
    std::array<int, 2> done{};
    if (pipe2(alive.data(), O_CLOEXEC) != 0 || pipe2(done.data(), O_CLOEXEC) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe");
    }
    const char* const arguments[] = {"sh",   "-c", kScript, VDB_STOP_SERVERS, directory.c_str(),
                                     nullptr};
    const pid_t child = fork();
    if (child == 0) {
      // Nothing but system calls until the shell runs. Forked once more, it is nobody's child and
      // in a session of its own, where nothing that signals the tests and what they started
      // reaches it.
      if (fork() != 0) _exit(0);
      setsid();
      dup2(alive[0], STDIN_FILENO);
      dup2(done[1], STDOUT_FILENO);
      closefrom(STDERR_FILENO + 1);
      execve("/bin/sh", const_cast<char**>(arguments), environ);
      _exit(127);
    }
    close(alive[0]);
    close(done[1]);
    alive_ = alive[1];
    done_ = done[0];
    if (child < 0 || waitpid(child, nullptr, 0) != child) {
      close(alive_);
      close(done_);
      throw std::system_error(errno, std::generic_category(), "no watchdog");
    }
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  /// Lets the watchdog do its work, and waits until it has.
  ~Watchdog() {
    close(alive_);
    char byte = 0;
    for (ssize_t count = 1; count != 0;) {
      count = read(done_, &byte, 1);
      if (count < 0 && errno != EINTR) break;
    }
    close(done_);
  }

 private:
  // It waits for the end of its input, which comes when the last descriptor of the pipe closes:
  // that of this process.
  static constexpr char kScript[] = R"(cat >/dev/null; exec "$0" "$1")";

  int alive_ = -1;
  int done_ = -1;
};

}  // namespace caller
