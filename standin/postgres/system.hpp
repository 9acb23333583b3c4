// What the stand-in's own system calls share: a failure as an exception, a descriptor that closes,
// and a bound on what is read from someone else.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

inline struct stat statusOf(int descriptor, const std::filesystem::path& what) {
  struct stat status = {};
  check(fstat(descriptor, &status), what.string());
  return status;
}

}  // namespace Vantrel::VDB
