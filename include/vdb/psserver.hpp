#pragma once

#include <string>
#include <vector>

#include "vdb/types.hpp"

namespace Vantrel::VDB {

/// Controls a PostgreSQL server of one's own. The server outlives this object until it is stopped.
///
/// It listens on loopback, where everyone needs a password, and on a socket in its private data
/// directory. A member that returns a status gives 0, or else leaves the reason in `error()`.
///
/// For root, the server runs as the data directory's owner, with the owner's groups and nothing of
/// root's, and an empty directory of root's is first given to the account `postgres`. Root takes a
/// data directory only where nobody else can change where its path leads: it is no symbolic link,
/// each directory on the way belongs to root or to its owner and may be written by nobody else (a
/// sticky one only on the way to an entry of root's), and each link on the way is root's, in a
/// directory of root's. As for the system, ".." leads to the parent of the directory that the path
/// has reached, where a link has led too. Root makes no missing directory inside another account's.
/// Its owner must have an account, and may search each directory on the way. A caller who is not
/// root takes only a data directory of its own account.
///
/// The stand-in's own connections to the local server, through that socket, name every setting of
/// libpq: its PG* variables change neither where they go nor how they log in. A service named in
/// PGSERVICE libpq would still look up, so while PGSERVICE is set, even to the empty text, they are
/// refused, and the members that need one fail. Through the socket they take only a server that
/// runs as the account that the stand-in runs it as: for root the directory's owner, else the
/// caller. A login on one of them that takes longer than 10 s fails. A statement on one of them
/// that takes longer than 30 s, or whose reply passes 256 MiB, the caller's in `execToVector` too,
/// is cancelled on the server, ends that connection and fails, whatever the other end does, saying
/// whether the server ended it, or it completed first.
class VDB_API PSserver {
 public:
  /// The data directory, which the first start creates, and the port. Contacts nothing.
  explicit PSserver(const std::string& directory = "", const std::string& port = "5431");
  ~PSserver();

  /// Whether directory and port are usable.
  bool isWellDefined() const { return wellDefined_; }
  /// Why the last operation failed; empty if it did not.
  std::string error() const;
  std::string usedPortNumber() const;

  /// Starts the server and makes `password` that of its superuser `postgres`. With the empty text,
  /// an existing directory keeps its password and a new one has none.
  int startLocalServer(const std::string& password = "");
  /// Shuts the server down in good order. The text is not used.
  int stopLocalServer(const std::string& unused = "");
  /// Ends the server at once; its next start recovers what was committed. The text is not used.
  int killLocalServer(const std::string& unused = "");
  /// Controls no other machine: succeeds if a server answers at `host` on this port.
  int startRemoteServer(const std::string& host);

  /// Whether a server runs in the data directory.
  bool isALocalServerRunning() const;
  /// Whether a server answers on this port, at the host that was last started: the local one
  /// through its socket. For the local server, throws while PGSERVICE is set.
  bool isServerRunning() const;

  /// How many clients the local server has in that database, or in all for the empty text; -1
  /// after a failure.
  int numberOfConnections(const std::string& database = "");
  /// Creates the default schema and its tables in the database "postgres", if they are missing.
  int restoreSchemaTQDB();
  /// Runs `sql` as the superuser in the local server's database "postgres". Returns the first
  /// column and writes the number of rows; throws if it fails.
  std::vector<std::string> execToVector(const char* sql, int& rows) const;

 private:
  std::string directory_;
  std::string port_;
  std::string host_;  // a remote server's, or empty for the local one
  mutable std::string error_;
  bool wellDefined_ = false;
};

/// The port of the server that runs in that data directory; throws if none does.
VDB_API std::string getServerPort(const std::string& directory);

/// Compares two versions such as "1.10.2", number by number: -1, 0 or 1. Throws for other texts.
VDB_API int compareVersionNumber(const std::string& first, const std::string& second);

}  // namespace Vantrel::VDB
