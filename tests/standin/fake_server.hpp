// A server of the tests' own that speaks just enough of PostgreSQL's protocol to let a login in,
// as the owner of a data directory could put one in the place of its server's socket.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace caller {

/// Gives the entry at `path` to the owner of `directory`, as if that owner had left it there.
inline bool as_owner_of(const std::string& directory, const std::string& path) {
  struct stat owner = {};
  return stat(directory.c_str(), &owner) == 0 &&
         lchown(path.c_str(), owner.st_uid, owner.st_gid) == 0;
}

/// Lets every login in, without asking for a password, and then answers every statement as told;
/// or lets none in.
/// It runs as the owner of its directory, as that owner would run it, in a process of its own.
class FakeServer {
 public:
  enum class Answer {
    /// Nothing, not even to a login.
    kNoLogin,
    kNever,
    /// One column of text and no row.
    kNoRow,
    /// The same column, in rows of 64 KiB without end, until kEndlessBytes have gone or
    /// kEndlessTime has passed, and then the end of the connection.
    kEndlessRows,
    /// A notice of terminal controls during the login and before each reply, which is kNoRow's.
    kNotices,
    /// After the notice, server parameters, each of a new name, without end, in the place of the
    /// rest of the login.
    kEndlessLogin,
    /// Notifications of 64 KiB without end.
    kEndlessNotifications,
    /// An error of kLargeMessage bytes.
    kLargeError,
    /// One row of one value of kLargeValue bytes, and the end of the reply.
    kLargeRow,
  };
  static constexpr std::size_t kEndlessBytes = std::size_t{512} << 20;
  static constexpr std::chrono::seconds kEndlessTime{20};
  static constexpr std::size_t kLargeMessage = std::size_t{16} << 20;
  static constexpr std::size_t kLargeValue = (std::size_t{256} << 20) + (std::size_t{1} << 20);
  /// What kNotices and kEndlessLogin put in a notice.
  static constexpr char kControls[] = "\x1b]0;owned\a\x1b[2J\x1b[31m";
  /// How long it runs at most, should nobody end it.
  static constexpr std::chrono::minutes kLifetime{10};

  /// Listening in `directory`, until it is planted.
  /// With a `port`, listening on it at the loopback address instead, from now on.
  FakeServer(const std::string& directory, Answer answer, const std::string& port = "")
      : directory_(directory), answer_(answer), port_(port) {
    struct stat owner = {};
    std::array<int, 2> ready{};
    if (shared_ == MAP_FAILED || stat(directory.c_str(), &owner) != 0 ||
        pipe2(ready.data(), O_CLOEXEC) != 0) {
      return;
    }
    new (shared_) Shared{};
    const pid_t parent = getpid();
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      // The parent's death ends it; that signal is forgotten with a change of account.
      const bool became =
          owner.st_uid == geteuid() ||
          (setgroups(0, nullptr) == 0 && setgid(owner.st_gid) == 0 && setuid(owner.st_uid) == 0);
      const int listener =
          became && prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent ? listen() : -1;
      const char said = listener >= 0 ? 1 : 0;
      if (write(ready[1], &said, 1) == 1 && listener >= 0) serve(listener);
      _exit(0);
    }
    close(ready[1]);
    pollfd said = {ready[0], POLLIN, 0};
    char listening = 0;
    listening_ = child_ > 0 && poll(&said, 1, 10'000) == 1 && read(ready[0], &listening, 1) == 1 &&
                 listening == 1;
    close(ready[0]);
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;
  ~FakeServer() {
    end();
    if (shared_ != MAP_FAILED) munmap(shared_, sizeof(Shared));
  }

  /// Puts it in the place of the entry at `path`; without a port only.
  void plant(const std::string& path) {
    planted_ = listening_ && rename((directory_ + "/fake").c_str(), path.c_str()) == 0;
  }

  bool planted() const { return planted_; }
  bool listening() const { return listening_; }
  /// Whether anything came after a login, or with kNoLogin after the connection.
  bool asked() const { return shared()->asked; }
  /// The bytes of rows that it has sent.
  std::size_t sent() const { return shared()->sent; }
  /// Ends it, and so every connection to it, so that what waits on one goes on.
  void end() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = 0;
  }

 private:
  /// What the process tells.
  struct Shared {
    std::atomic<bool> asked;
    std::atomic<std::size_t> sent;
  };
  Shared* shared() const { return static_cast<Shared*>(shared_); }

  /// A socket that listens at the entry "fake" of the directory, or -1. It is bound through the
  /// directory's descriptor, whose name is short enough for a socket's address.
  int listen() const {
    if (!port_.empty()) {
      const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port_)));
      const int on = 1;
      const bool listening =
          listener >= 0 && setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
          bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(listener, 4) == 0;
      return listening ? listener : -1;
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int opened = open(directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string bound = "/proc/self/fd/" + std::to_string(opened) + "/fake";
    bound.copy(address.sun_path, sizeof address.sun_path - 1);
    const auto* const generic = reinterpret_cast<const sockaddr*>(&address);
    const bool listening = listener >= 0 && opened >= 0 &&
                           bind(listener, generic, sizeof address) == 0 &&
                           ::listen(listener, 4) == 0;
    return listening ? listener : -1;
  }

  static void message(std::string& reply, char type, const std::string& content) {
    const std::uint32_t size = htonl(static_cast<std::uint32_t>(sizeof size + content.size()));
    reply += type;
    reply.append(reinterpret_cast<const char*>(&size), sizeof size);
    reply += content;
  }

  template <class Number>
  static std::string bigEndian(Number number) {
    std::string bytes;
    for (int shift = 8 * static_cast<int>(sizeof number - 1); shift >= 0; shift -= 8) {
      bytes += static_cast<char>((number >> shift) & 0xff);
    }
    return bytes;
  }

  /// Each client in a process of its own, which the end of this one ends.
  void serve(int listener) {
    const pid_t server = getpid();
    const auto until = std::chrono::steady_clock::now() + kLifetime;
    while (std::chrono::steady_clock::now() < until) {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      pollfd ready = {listener, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (fork() == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == server) talk(client, until);
        _exit(0);
      }
      close(client);
    }
  }

  void talk(int client, std::chrono::steady_clock::time_point until) {
    if (answer_ != Answer::kNoLogin && !logIn(client)) return;
    std::string received;
    while (std::chrono::steady_clock::now() < until) {
      pollfd ready = {client, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      std::array<char, 4096> buffer{};
      const ssize_t count = read(client, buffer.data(), buffer.size());
      if (count <= 0) return;
      shared()->asked = true;
      received.append(buffer.data(), static_cast<std::size_t>(count));
      if (!answer(client, received)) return;
    }
  }

  /// Answers the whole messages that `received` begins with, and takes them from it. False once
  /// the connection is to end.
  bool answer(int client, std::string& received) {
    if (answer_ == Answer::kNoLogin || answer_ == Answer::kNever) return true;
    std::string reply;
    while (received.size() >= 5) {
      std::uint32_t length = 0;
      received.copy(reinterpret_cast<char*>(&length), sizeof length, 1);
      const std::size_t size = 1 + ntohl(length);
      if (received.size() < size) break;
      const char type = received[0];
      received.erase(0, size);
      // A statement alone, or in parts: parse, bind, describe, execute and sync.
      const bool error = answer_ == Answer::kLargeError;
      if ((type == 'Q' || type == 'D') && !error) {
        message(reply, 'T',
                bigEndian<std::uint16_t>(1) + "value" + '\0' + bigEndian<std::uint32_t>(0) +
                    bigEndian<std::uint16_t>(0) + bigEndian<std::uint32_t>(25) +  // text
                    bigEndian<std::uint16_t>(0xffff) + bigEndian<std::uint32_t>(0xffffffff) +
                    bigEndian<std::uint16_t>(0));
      }
      if (type == 'Q' || type == 'E') {
        if (answer_ == Answer::kNotices) notice(reply);
        if (answer_ == Answer::kEndlessRows) {
          return send(client, reply) && sendEndlessly(client, row(std::string(64 << 10, 'v')));
        }
        if (answer_ == Answer::kEndlessNotifications) {
          return send(client, reply) &&
                 sendEndlessly(client, notification(std::string(64 << 10, 'n')));
        }
        if (answer_ == Answer::kLargeRow) reply += row(std::string(kLargeValue, 'r'));
        if (error) {
          message(reply, 'E',
                  std::string("SERROR") + '\0' + "C42000" + '\0' + "M" +
                      std::string(kLargeMessage, 'e') + '\0' + '\0');
        } else {
          message(reply, 'C', std::string("SELECT 0") + '\0');
        }
      }
      if (type == 'Q' || type == 'S') message(reply, 'Z', "I");
      if (type == 'P') message(reply, '1', "");
      if (type == 'B') message(reply, '2', "");
      if (type == 'X') return false;
    }
    return send(client, reply);
  }

  static bool send(int client, const std::string& bytes) {
    return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == std::ssize(bytes);
  }

  static std::string row(const std::string& value) {
    std::string bytes;
    message(
        bytes, 'D',
        bigEndian<std::uint16_t>(1) + bigEndian(static_cast<std::uint32_t>(value.size())) + value);
    return bytes;
  }

  static std::string notification(const std::string& payload) {
    std::string bytes;
    message(bytes, 'A', bigEndian<std::uint32_t>(2) + "channel" + '\0' + payload + '\0');
    return bytes;
  }

  static void notice(std::string& reply) {
    message(reply, 'N',
            std::string("SWARNING") + '\0' + "C01000" + '\0' + "M" + kControls + '\0' + '\0');
  }

  /// Sends `unit` over and over until the client goes or a bound is reached; false either way.
  bool sendEndlessly(int client, const std::string& unit) const {
    const auto until = std::chrono::steady_clock::now() + kEndlessTime;
    std::size_t offset = 0;
    while (shared()->sent < kEndlessBytes && std::chrono::steady_clock::now() < until) {
      pollfd writable = {client, POLLOUT, 0};
      if (poll(&writable, 1, 10) <= 0) continue;
      const ssize_t count =
          ::send(client, unit.data() + offset, unit.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        break;  // gone
      }
      shared()->sent += static_cast<std::size_t>(count);
      offset = (offset + static_cast<std::size_t>(count)) % unit.size();
    }
    return false;
  }

  /// Reads the start-up packet and lets the client in.
  bool logIn(int client) const {
    std::uint32_t length = 0;
    if (recv(client, &length, sizeof length, MSG_WAITALL) != sizeof length) return false;
    std::string packet(ntohl(length) - sizeof length, '\0');
    if (recv(client, packet.data(), packet.size(), MSG_WAITALL) != std::ssize(packet)) return false;
    std::string reply;
    message(reply, 'R', std::string(4, '\0'));  // AuthenticationOk
    if (answer_ == Answer::kNotices || answer_ == Answer::kEndlessLogin) notice(reply);
    if (answer_ == Answer::kEndlessLogin) {
      if (!send(client, reply)) return false;
      // Each of a new name: the count goes on past the first round.
      const auto until = std::chrono::steady_clock::now() + kEndlessTime;
      for (std::uint64_t round = 0; std::chrono::steady_clock::now() < until; ++round) {
        std::string next;
        for (int i = 0; i < 1024; ++i) {
          message(next, 'S',
                  "r" + std::to_string(round) + "p" + std::to_string(i) + '\0' + "v" + '\0');
        }
        if (!send(client, next)) return false;
        shared()->sent += next.size();
      }
      return false;
    }
    for (const auto& [name, value] : {std::pair{"server_version", "15.0"},
                                      {"client_encoding", "UTF8"},
                                      {"standard_conforming_strings", "on"}}) {
      message(reply, 'S', std::string(name) + '\0' + value + '\0');
    }
    message(reply, 'K', std::string("\0\0\0\1\0\0\0\2", 8));  // the backend's process and key
    message(reply, 'Z', "I");                                 // ready for a query
    return send(client, reply);
  }

  const std::string directory_;
  const Answer answer_;
  const std::string port_;
  void* const shared_ =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  pid_t child_ = 0;
  bool listening_ = false;
  std::atomic<bool> planted_ = false;
};

}  // namespace caller
