// A server of the tests' own that speaks just enough of PostgreSQL's protocol to let a login in,
// as the owner of a data directory could put one in the place of its server's socket.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace caller {

/// Gives the entry at `path` to the owner of `directory`, as if that owner had left it there.
inline bool as_owner_of(const std::string& directory, const std::string& path) {
  struct stat owner = {};
  return stat(directory.c_str(), &owner) == 0 &&
         lchown(path.c_str(), owner.st_uid, owner.st_gid) == 0;
}

/// Lets every login in, without asking for a password, and then answers every statement as told.
class FakeServer {
 public:
  enum class Answer {
    kNever,
    /// One column of text and no row.
    kNoRow,
    /// The same column, in rows of 64 KiB without end, until kEndlessBytes have gone or
    /// kEndlessTime has passed, and then the end of the connection.
    kEndlessRows,
  };
  static constexpr std::size_t kEndlessBytes = std::size_t{512} << 20;
  static constexpr std::chrono::seconds kEndlessTime{20};

  /// Listening in `directory`, until it is planted.
  FakeServer(const std::string& directory, Answer answer) : directory_(directory), answer_(answer) {
    // Bound through the directory's descriptor, whose name is short enough for a socket's address.
    const int opened = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string bound = "/proc/self/fd/" + std::to_string(opened) + "/fake";
    bound.copy(address.sun_path, sizeof address.sun_path - 1);
    const auto* const generic = reinterpret_cast<const sockaddr*>(&address);
    listening_ = opened >= 0 && bind(listener_, generic, sizeof address) == 0 &&
                 listen(listener_, 4) == 0 && as_owner_of(directory, directory + "/fake");
    close(opened);
    if (listening_) thread_ = std::jthread([this](const std::stop_token& stop) { serve(stop); });
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;
  ~FakeServer() {
    end();
    close(listener_);
  }

  /// Puts it in the place of the entry at `path`.
  void plant(const std::string& path) {
    planted_ = listening_ && rename((directory_ + "/fake").c_str(), path.c_str()) == 0;
  }

  bool planted() const { return planted_; }
  /// Whether anything came after a login.
  bool asked() const { return asked_; }
  /// The bytes of rows that it has sent.
  std::size_t sent() const { return sent_; }
  /// Closes every connection, so that what waits on one goes on.
  void end() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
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

  void serve(const std::stop_token& stop) {
    std::vector<pollfd> ready = {{listener_, POLLIN, 0}};
    std::map<int, std::string> received;
    while (!stop.stop_requested()) {
      if (poll(ready.data(), ready.size(), 10) <= 0) continue;
      for (auto client = ready.begin() + 1; client != ready.end(); ++client) {
        std::array<char, 4096> buffer{};
        if ((client->revents & (POLLIN | POLLHUP)) == 0) continue;
        const ssize_t count = read(client->fd, buffer.data(), buffer.size());
        if (count > 0) {
          asked_ = true;
          received[client->fd].append(buffer.data(), static_cast<std::size_t>(count));
        }
        if (count <= 0 || !answer(client->fd, received[client->fd], stop)) {
          received.erase(client->fd);
          close(client->fd);
          client->fd = -1;  // which poll passes over
        }
      }
      if ((ready.front().revents & POLLIN) != 0) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0 && logIn(client)) ready.push_back({client, POLLIN, 0});
      }
    }
    for (auto client = ready.begin() + 1; client != ready.end(); ++client) {
      if (client->fd >= 0) close(client->fd);
    }
  }

  /// Answers the whole messages that `received` begins with, and takes them from it. False once
  /// the connection is to end.
  bool answer(int client, std::string& received, const std::stop_token& stop) {
    if (answer_ == Answer::kNever) return true;
    std::string reply;
    while (received.size() >= 5) {
      std::uint32_t length = 0;
      received.copy(reinterpret_cast<char*>(&length), sizeof length, 1);
      const std::size_t size = 1 + ntohl(length);
      if (received.size() < size) break;
      const char type = received[0];
      received.erase(0, size);
      // A statement alone, or in parts: parse, bind, describe, execute and sync.
      if (type == 'Q' || type == 'D') {
        message(reply, 'T',
                bigEndian<std::uint16_t>(1) + "value" + '\0' + bigEndian<std::uint32_t>(0) +
                    bigEndian<std::uint16_t>(0) + bigEndian<std::uint32_t>(25) +  // text
                    bigEndian<std::uint16_t>(0xffff) + bigEndian<std::uint32_t>(0xffffffff) +
                    bigEndian<std::uint16_t>(0));
      }
      if (type == 'Q' || type == 'E') {
        if (answer_ == Answer::kEndlessRows) return send(client, reply) && sendRows(client, stop);
        message(reply, 'C', std::string("SELECT 0") + '\0');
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

  /// Sends rows until the client goes or a bound is reached; false either way.
  bool sendRows(int client, const std::stop_token& stop) {
    constexpr std::uint32_t kValue = 64 << 10;
    std::string row;
    message(row, 'D', bigEndian<std::uint16_t>(1) + bigEndian(kValue) + std::string(kValue, 'v'));
    const auto until = std::chrono::steady_clock::now() + kEndlessTime;
    std::size_t offset = 0;
    while (sent_ < kEndlessBytes && std::chrono::steady_clock::now() < until &&
           !stop.stop_requested()) {
      pollfd writable = {client, POLLOUT, 0};
      if (poll(&writable, 1, 10) <= 0) continue;
      const ssize_t count =
          ::send(client, row.data() + offset, row.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        break;  // gone
      }
      sent_ += static_cast<std::size_t>(count);
      offset = (offset + static_cast<std::size_t>(count)) % row.size();
    }
    return false;
  }

  /// Reads the start-up packet and lets the client in.
  static bool logIn(int client) {
    std::uint32_t length = 0;
    if (recv(client, &length, sizeof length, MSG_WAITALL) != sizeof length) return false;
    std::string packet(ntohl(length) - sizeof length, '\0');
    if (recv(client, packet.data(), packet.size(), MSG_WAITALL) != std::ssize(packet)) return false;
    std::string reply;
    message(reply, 'R', std::string(4, '\0'));  // AuthenticationOk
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
  const int listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool listening_ = false;
  std::atomic<bool> planted_ = false;
  std::atomic<bool> asked_ = false;
  std::atomic<std::size_t> sent_ = 0;
  std::jthread thread_;
};

}  // namespace caller
