// A server's data directory, and PostgreSQL's programs at work on it. Every failure throws.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/postgres/path_rule.hpp"
#include "standin/postgres/program.hpp"
#include "standin/postgres/sql.hpp"

namespace Vantrel::VDB {

inline constexpr unsigned kLastPort = 65535;

/// The number that the whole text spells in decimal, if any.
std::optional<unsigned> toNumber(std::string_view text);

/// The port that the whole text spells as a decimal number, from 1 to kLastPort, if any.
std::optional<unsigned> portNumber(std::string_view text);

/// The directory is found by its path once, when the object is made, and then reached through the
/// descriptor that it holds: whatever becomes of the path later, this is the directory that was
/// checked.
///
/// For root, PostgreSQL's programs and the server run as the directory's owner, and carry nothing
/// of root's: they have a session of their own without a terminal, input from /dev/null, the
/// owner's own groups, a session keyring of their own, no descriptor but their output, a fixed
/// environment, the normal scheduling class at priority 0, the resource limits of the system's
/// first process and an adjustment of 0 for the OOM killer. So root takes a path only if nobody
/// else can change where it leads: each directory on it belongs to root or to the data directory's
/// owner and may be written by its owner alone, or is sticky, as /tmp is, where the next entry is
/// root's. A symbolic link is followed only where root owns it and the directory that holds it, and
/// the data directory itself is never one. Root also refuses a directory whose owner has no
/// account, or that the owner cannot reach, since a directory on the way may not be searched by it.
/// For anyone else, a path leads where it leads, but only to a directory of the caller's own: the
/// server runs in no other, and pg_ctl would signal whatever process of the caller's the lock file
/// there names.
///
/// Every wait on a program ends: one that runs past its limit is ended, and one that does not go
/// away soon after, as one that its owner traces may not, is reported, and reaped once it goes.
class DataDirectory {
 public:
  /// What becomes of a directory that is not there: it is one in which no server runs, or it is
  /// made, with the parents that it lacks.
  enum class Missing { kAbsent, kMade };

  explicit DataDirectory(const std::filesystem::path& path, Missing missing = Missing::kAbsent);
  DataDirectory(const DataDirectory&) = delete;
  DataDirectory& operator=(const DataDirectory&) = delete;
  ~DataDirectory();

  /// Creates the cluster if there is none, and starts its server, without JIT: for the stand-in's
  /// small queries, whose rows the planner overestimates, compiling costs far more than it saves.
  /// `port` is a number.
  void start(const std::string& port) const;
  /// `mode` is one of the shutdown modes of pg_ctl.
  void stop(const char* mode) const;
  bool isRunning() const;
  /// The port of the running server.
  std::string port() const;
  /// The superuser's connection through the private socket, to a server that runs as
  /// `serverAccount()` and to nothing else that answers there. No program runs for it.
  sql::Connection connect() const;
  /// Whether a server of `serverAccount()` answers through the private socket for `port`, a
  /// number; false if the directory is absent.
  bool answers(const std::string& port) const;

 private:
  void create() const;
  /// Where `connect` goes, for the server's socket for `port`.
  sql::Address address(const std::string& port) const;
  /// Throws if the directory is absent.
  int descriptor() const;
  /// The account that the server runs as: for root the directory's owner, else the caller's own.
  std::string serverAccount() const;
  void write(const char* name, const std::string& content) const;
  /// The start of a regular file of the directory's owner; throws for a link or anything else.
  std::string read(const char* name) const;
  /// The port that the lock file names, checked, whether or not a server runs.
  std::string lockedPort() const;
  /// Runs a program in the directory, as its owner, and ends it if it has not ended by `limit`.
  /// These programs hand their arguments on to a shell, so only constants and numbers may be
  /// passed.
  Outcome run(const char* program, std::vector<const char*> arguments,
              std::chrono::seconds limit) const;

  std::filesystem::path path_;
  /// The directories that lead to it, from the root down.
  std::vector<Passage> way_;
  int fd_ = -1;
};

}  // namespace Vantrel::VDB
