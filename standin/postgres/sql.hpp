// The one place that talks to libpq about statements.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Vantrel::VDB::sql {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Params = std::vector<std::string>;

/// What a statement returned: every value as text, NULL as the empty text. A server may send
/// fewer rows or columns than the statement asks for, so a value is read through `at` alone, which
/// says so where there is none.
class Rows {
 public:
  /// None yet, of `statement`, with as many columns as `result`.
  Rows(const std::string& statement, const PGresult* result);

  std::size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  std::size_t width() const { return width_; }
  /// Throws unless the reply holds that value.
  const std::string& at(std::size_t row, std::size_t column = 0) const;

  /// Adds the rows of a result with as many columns while all that they take stays within `bound`
  /// bytes; false once a value would pass it, which is then not copied.
  bool add(const PGresult* result, std::size_t bound);

 private:
  std::string command_;
  std::size_t width_;
  std::size_t rows_ = 0;
  std::size_t bytes_ = 0;            // of the values' texts
  std::vector<std::string> values_;  // row by row
};

/// Who a connection is for, and so what fills the settings of libpq that it does not name.
enum class Origin {
  /// The caller's: libpq's conventions, as for any program of theirs. What the caller leaves empty
  /// comes from the PG* variables, a service file and the password file, or libpq's defaults.
  kCaller,
  /// The stand-in's own, to a server that it runs: every setting is named, so that nothing in the
  /// caller's environment changes where the connection goes or how it logs in. A service named in
  /// PGSERVICE, even the empty one, libpq would still look up, and its file could make the
  /// connection fail or wait on a pipe: while PGSERVICE is set, these connections are refused.
  /// libpq also sends PGDATESTYLE, PGTZ and PGGEQO to the server as session settings, which
  /// nothing outranks. Each statement on such a connection has a deadline, kStatementLimit, which
  /// the server also keeps as its `statement_timeout`.
  kOwn,
};

/// How long a login may take, from its first byte to its last, whatever the other end sends.
inline constexpr std::chrono::seconds kLoginLimit{10};

/// How long a statement on a connection of the stand-in's own may take, from its sending to its
/// last result, whatever the other end does. The stand-in's own statements take moments on a server
/// that it runs; the caller's in `PSserver::execToVector` may take longer, to make a database or
/// to wait for a lock that a client holds. Three times the 10 s that a login may take leaves room
/// for those, on a busy machine.
inline constexpr std::chrono::seconds kStatementLimit{30};

/// How much of a reply on a connection of the stand-in's own is kept at most, counted as the bytes
/// of its values and of the room for the texts that hold them. The stand-in's own replies are
/// small; this leaves room for the caller's in `PSserver::execToVector`.
inline constexpr std::size_t kReplyLimit = std::size_t{256} << 20;

/// How long the server of a connection of the stand-in's own gets to say that it has ended a
/// statement that passed its deadline or kReplyLimit, once asked to, cancelling it included.
inline constexpr std::chrono::seconds kEndLimit{10};

/// How much of a message that libpq or a server gives is passed on at most. The server's own are
/// short; what passes this is cut, and says so.
inline constexpr std::size_t kMessageLimit = std::size_t{64} << 10;

/// Where a connection goes and how it logs in. For a connection of the stand-in's own, `place`
/// names its server in every report, and `account` is the account that the server runs as: through
/// a socket in the file system, nothing else that answers is taken.
struct Address {
  std::string database;
  std::string user;
  std::string password;
  std::string host;
  std::string port;
  Origin origin;
  std::string place{};
  std::string account{};
};

/// Logs in by kLoginLimit, whatever the other end sends, with every notice dropped from the first
/// byte on. Throws with the server's message if that fails, and for `Origin::kOwn` while PGSERVICE
/// is set.
Connection connect(const Address& address);

/// Whether a server there answers a login by kLoginLimit: lets it in, asks for a password, or
/// refuses it, unless because it takes no connections yet. Nothing that it sends is kept. Throws
/// for `Origin::kOwn` while PGSERVICE is set.
bool answers(const Address& address);

/// Runs `statement` with `params` as $1, $2, ...; without any, it may be several statements, and
/// the rows are those of the last. On a connection of the stand-in's own, a statement that has not
/// ended by its deadline, or whose reply passes kReplyLimit, notifications counted, is cancelled on
/// the server, which gets kEndLimit to say that it ended it; then the connection is ended, fails at
/// once from then on, and the call throws, naming the statement's command and where its server is,
/// and saying whether the server ended the statement, or it completed before it could be, or the
/// server did not say.
Rows run(PGconn* connection, const std::string& statement, const Params& params = {});

std::string quoteIdentifier(PGconn* connection, const std::string& name);

/// The SCRAM verifier of a password, quoted as a literal.
std::string quoteVerifier(PGconn* connection, const std::string& user, const std::string& password);

/// libpq's last message on this connection, cut to kMessageLimit.
std::string lastError(const PGconn* connection);

// Any bytes, as text that SQL and JSON can carry.
std::string toHex(const std::string& bytes);
std::string fromHex(const std::string& hex);

}  // namespace Vantrel::VDB::sql
