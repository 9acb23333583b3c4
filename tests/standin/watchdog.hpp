// What a test leaves, servers or accounts, goes when the test program goes, however it ends: a
// crash, an abort, a signal to it or to its whole process group, or an exit that runs no
// destructor.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace caller {

/// Once this process ends, or the object goes, runs `command`, a program and its arguments.
class Afterwards {
 public:
  explicit Afterwards(const std::vector<std::string>& command) {
    std::array<int, 2> alive{};
    std::array<int, 2> done{};
    if (pipe2(alive.data(), O_CLOEXEC) != 0 || pipe2(done.data(), O_CLOEXEC) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe");
    }
    std::vector<const char*> arguments = {"sh", "-c", kScript};
    for (const std::string& argument : command) arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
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
      execve("/bin/sh", const_cast<char**>(arguments.data()), environ);
      _exit(127);
    }
    close(alive[0]);
    close(done[1]);
    alive_ = alive[1];
    done_ = done[0];
    if (child < 0 || waitpid(child, nullptr, 0) != child) {
      const int error = errno;
      close(alive_);
      close(done_);
      throw std::system_error(error, std::generic_category(), "no watchdog");
    }
    // The shell says that it runs and can run the program. Whatever failed before that, the second
    // fork, the exec or the program, the pipe ends unsaid, once nothing holds it open.
    if (!received()) {
      close(alive_);
      close(done_);
      throw std::runtime_error("the watchdog did not start, to run " + command.front());
    }
  }
  Afterwards(const Afterwards&) = delete;
  Afterwards& operator=(const Afterwards&) = delete;

  /// Lets the watchdog do its work, and waits until it has.
  ~Afterwards() {
    close(alive_);
    while (received()) {
    }
    close(done_);
  }

 private:
  // It waits for the end of its input, which comes when the last descriptor of the pipe closes:
  // that of this process. Should this process be gone before it has read the word, the shell must
  // still go on.
  static constexpr char kScript[] =
      R"(trap '' PIPE; [ -x "$0" ] || exit; echo; cat >/dev/null; exec "$0" "$@")";

  /// Whether a byte came from the watchdog, rather than the end of what it writes.
  bool received() const {
    char byte = 0;
    ssize_t count = 0;
    while ((count = read(done_, &byte, 1)) < 0 && errno == EINTR) {
    }
    return count > 0;
  }

  int alive_ = -1;
  int done_ = -1;
};

/// Once this process ends, or the object goes, stops each server in a subdirectory of
/// `directory`, as an immediate shutdown, ends every other program that the stand-in ran there,
/// also one blocked on a pipe, and removes `directory` with all that is in it.
class Watchdog : public Afterwards {
 public:
  explicit Watchdog(const std::filesystem::path& directory, const char* script = VDB_STOP_SERVERS)
      : Afterwards({script, directory.string()}) {}
};

}  // namespace caller
