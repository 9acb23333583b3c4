#include "standin/postgres/sql.hpp"

#include <libpq-events.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "vdb/types.hpp"

namespace Vantrel::VDB::sql {
namespace {

using std::chrono::steady_clock;
using Deadline = steady_clock::time_point;

/// libpq's settings, by keyword.
using Settings = std::map<std::string, std::string>;

// What the stand-in names besides on a connection of its own. It goes through the server's socket
// or to the loopback address, where neither encryption nor keepalives are of use, so neither the
// caller's certificates nor their Kerberos credentials take part. Without keepalives, libpq reads
// none of their timings, whose empty values it would refuse. It finds no password file below a
// device, while /dev/null itself would draw its warning that it is not a plain file.
constexpr std::pair<const char*, const char*> kOwnSettings[] = {{"sslmode", "disable"},
                                                                {"gssencmode", "disable"},
                                                                {"keepalives", "0"},
                                                                {"passfile", "/dev/null/none"}};

/// A connection string that names every setting that libpq has, also those of a later libpq:
/// `named` where it holds one, else libpq's compiled default, else the empty value. A list of
/// parameters would take an empty value as unset and fill it from the environment; a connection
/// string keeps it. Only `service` stays unnamed, since a named one is looked up, even the empty
/// one.
std::string everySetting(Settings named) {
  const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconndefaults(),
                                                                             &PQconninfoFree);
  if (!options) throw VDBexception("libpq could not list its settings");
  std::string conninfo;
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    const std::string keyword = option->keyword;
    if (keyword == "service") continue;
    const auto ours = named.extract(keyword);
    const std::string value = ours ? ours.mapped() : option->compiled ? option->compiled : "";
    // A NUL would end the string early, and leave the settings after it to the environment.
    if (value.find('\0') != std::string::npos) throw VDBexception("a setting holds a NUL byte");
    conninfo += keyword + "='";
    for (const char c : value) {
      if (c == '\\' || c == '\'') conninfo += '\\';
      conninfo += c;
    }
    conninfo += "' ";
  }
  if (!named.empty()) throw VDBexception("libpq has no setting '" + named.begin()->first + "'");
  return conninfo;
}

/// What libpq gives for `named` from one of a pair of its functions: the one that takes a
/// connection string, or the one that takes lists.
template <class Result>
Result withSettings(Settings named, Origin origin, Result (*fromString)(const char*),
                    Result (*fromLists)(const char* const*, const char* const*, int)) {
  if (origin == Origin::kOwn) {
    // Even listing libpq's settings would read the service's file.
    if (const char* const service = std::getenv("PGSERVICE")) {
      throw VDBexception("PGSERVICE is set, to '" + std::string(service) +
                         "', and libpq would look that service up: the stand-in makes no "
                         "connection of its own while it is set");
    }
    named.insert(std::begin(kOwnSettings), std::end(kOwnSettings));
    return fromString(everySetting(std::move(named)).c_str());
  }
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (const auto& [keyword, value] : named) {
    keywords.push_back(keyword.c_str());
    values.push_back(value.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  return fromLists(keywords.data(), values.data(), /*expand_dbname=*/0);
}

Settings settingsOf(const Address& address) {
  Settings named = {{"dbname", address.database},   {"user", address.user},
                    {"password", address.password}, {"host", address.host},
                    {"port", address.port},         {"client_encoding", "UTF8"}};
  if (address.origin == Origin::kOwn) {
    named.emplace("requirepeer", address.account);
    // The server ends a statement by the stand-in's deadline itself, should a cancel not reach it.
    const auto limit = std::chrono::milliseconds(kStatementLimit).count();
    named.emplace("options", "-c statement_timeout=" + std::to_string(limit));
  }
  return named;
}

/// Waits until the connection's socket is ready for `events`; false once `deadline` has passed.
bool await(const PGconn* connection, short events, Deadline deadline) {
  for (;;) {
    const int socket = PQsocket(connection);  // which may change during a login
    if (socket < 0) throw VDBexception(lastError(connection));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready = {socket, events, 0};
    const int count = poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (count > 0) return true;
    if (count < 0 && errno != EINTR) {
      throw VDBexception("poll: " + std::generic_category().message(errno));
    }
  }
}

/// Whether what waits on a login's socket, once libpq has sent the start-up packet, is a server's
/// reply to it: anything but the end of the connection, or an error with the code of a server that
/// takes no connections yet. It is looked at, not read.
bool isReply(int socket) {
  std::array<char, 1024> bytes{};
  const ssize_t count = recv(socket, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
  if (count <= 0) return false;
  constexpr std::string_view kNotYet("\0C57P03\0", 8);
  const std::string_view reply(bytes.data(), static_cast<std::size_t>(count));
  return reply.front() != 'E' || reply.find(kNotYet) == std::string_view::npos;
}

/// A login that libpq has begun, taken on until it ends or its deadline passes.
struct Login {
  Connection connection;
  /// Whether a server replied to it, as `isReply` says.
  bool replied = false;
  bool late = false;
};

/// Logs in by `deadline`, in a loop of polls of the stand-in's own: libpq's own `connect_timeout`
/// bounds only each silence of the other end, not a login that it keeps talking through.
Login logIn(const Settings& named, Origin origin, Deadline deadline) {
  Login login{
      Connection(withSettings(named, origin, &PQconnectStart, &PQconnectStartParams), &PQfinish)};
  PGconn* const connection = login.connection.get();
  if (!connection) throw VDBexception("libpq could not allocate a connection");
  // Nothing has been read yet. By default, notices would go to the standard error of the host
  // process.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  for (PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
       polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED &&
       PQstatus(connection) != CONNECTION_BAD;
       polling = PQconnectPoll(connection)) {
    if (!await(connection, polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
      login.late = true;
      break;
    }
    if (PQstatus(connection) == CONNECTION_AWAITING_RESPONSE && !login.replied) {
      login.replied = isReply(PQsocket(connection));
    }
  }
  return login;
}

/// What libpq keeps with a connection of the stand-in's own, as the data of `ownEvents`: that it is
/// one, where its server is, and how to reach that server again. It goes with the connection.
struct Own {
  std::string place;
  Settings settings;
};

int ownEvents(PGEventId event, void* info, void* /*passThrough*/) {
  if (event == PGEVT_CONNDESTROY) {
    PGconn* const connection = static_cast<PGEventConnDestroy*>(info)->conn;
    delete static_cast<Own*>(PQinstanceData(connection, &ownEvents));
  }
  return 1;
}

/// Marks a connection as the stand-in's own. Its statements then have a deadline, and so that
/// neither they nor its end can wait on the other end, it never blocks.
void makeOwn(PGconn* connection, Own mark) {
  auto own = std::make_unique<Own>(std::move(mark));
  if (!PQregisterEventProc(connection, &ownEvents, "vdb", nullptr) ||
      !PQsetInstanceData(connection, &ownEvents, own.get()) ||
      PQsetnonblocking(connection, 1) != 0) {
    throw VDBexception(lastError(connection));
  }
  static_cast<void>(own.release());  // to the connection, which frees it with itself
}

const Own* ownOf(const PGconn* connection) {
  return static_cast<const Own*>(PQinstanceData(connection, &ownEvents));
}

/// What one of a pair of libpq's functions gives for a statement: the one that takes the statement
/// alone, which may be several, or with `values` the one that takes parameters.
template <class Result>
Result submit(PGconn* connection, const std::string& statement,
              const std::vector<const char*>& values, Result (*alone)(PGconn*, const char*),
              Result (*withParams)(PGconn*, const char*, int, const Oid*, const char* const*,
                                   const int*, const int*, int)) {
  if (values.empty()) return alone(connection, statement.c_str());
  return withParams(connection, statement.c_str(), static_cast<int>(values.size()), nullptr,
                    values.data(), nullptr, nullptr, 0);
}

/// A result that libpq allocated.
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

/// What a report calls a statement: by its command, its first word. What follows may be a
/// password's verifier, or the caller's data.
std::string commandOf(const std::string& statement) {
  const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  const auto start = std::find_if_not(statement.begin(), statement.end(), [](char c) {
    return std::isspace(static_cast<unsigned char>(c));
  });
  const std::string word(start, std::find_if_not(start, statement.end(), letter));
  return word.empty() ? "a statement" : "the " + word + " statement";
}

/// What the results of a statement come to, taken in one by one: as PQexec does, the last one,
/// with the rows of the last statement. In single-row mode those come a row a result, and then a
/// result that ends them.
class Reply {
 public:
  explicit Reply(const std::string& statement) : statement_(statement) {}

  /// Takes in the next result while the rows kept stay within `bound` bytes; false once they would
  /// pass it.
  bool take(Result result, std::size_t bound) {
    const ExecStatusType status = PQresultStatus(result.get());
    bool within = true;
    if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      if (!rows_ || ended_) rows_.emplace(statement_, result.get());
      ended_ = status != PGRES_SINGLE_TUPLE;
      within = rows_->add(result.get(), bound);
    } else {
      rows_.reset();
    }
    last_ = std::move(result);
    return within;
  }

  /// Lets go of everything taken in.
  void drop() {
    rows_.reset();
    last_.reset();
  }

  /// Whether libpq ends the exchange with the last result, as PQexec would.
  bool ends(const PGconn* connection) const {
    const ExecStatusType status = PQresultStatus(last_.get());
    return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH ||
           PQstatus(connection) == CONNECTION_BAD;
  }

  /// The rows of the last statement; throws unless it succeeded.
  Rows rows(const PGconn* connection) && {
    const ExecStatusType status = PQresultStatus(last_.get());  // a fatal error without any
    if (status == PGRES_FATAL_ERROR) throw VDBexception(lastError(connection));
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw VDBexception(std::string("the statement ended as ") + PQresStatus(status));
    }
    return std::move(*rows_);
  }

 private:
  std::string statement_;
  std::optional<Rows> rows_;
  bool ended_ = false;
  Result last_{nullptr, &PQclear};
};

/// Why an exchange stopped before its end.
enum class Stop { kNone, kDeadline, kBound };

/// A statement's exchange on a connection that never blocks, a row at a time, by a deadline: each
/// wait on the other end is a poll of the connection's socket that ends by then. libpq keeps every
/// notification that comes until it is taken off, so each is taken off and freed as it comes, and
/// what they took is counted against a bound.
class Exchange {
 public:
  Exchange(PGconn* connection, Deadline deadline, std::size_t bound)
      : connection_(connection), deadline_(deadline), bound_(bound) {}

  /// PQexec, or PQexecParams with `values`, up to the first result.
  Stop send(const std::string& statement, const std::vector<const char*>& values) {
    if (!submit(connection_, statement, values, &PQsendQuery, &PQsendQueryParams) ||
        !PQsetSingleRowMode(connection_)) {
      throw VDBexception(lastError(connection_));
    }
    // Whatever the server sends meanwhile is taken in, so that neither end waits on the other.
    for (int unsent = 0; (unsent = PQflush(connection_)) != 0;) {
      if (unsent < 0) throw VDBexception(lastError(connection_));
      if (!await(connection_, POLLIN | POLLOUT, deadline_)) return Stop::kDeadline;
      consume();
      if (const Stop stop = takeNotifications(); stop != Stop::kNone) return stop;
    }
    return Stop::kNone;
  }

  /// The next result into `result`, or null once there is none.
  Stop next(Result& result) {
    for (;;) {
      if (const Stop stop = takeNotifications(); stop != Stop::kNone) return stop;
      if (!PQisBusy(connection_)) break;
      if (!await(connection_, POLLIN, deadline_)) return Stop::kDeadline;
      consume();
    }
    result.reset(PQgetResult(connection_));
    return takeNotifications();
  }

  /// What the rows may still take.
  std::size_t room() const { return bound_ - notified_; }

 private:
  void consume() {
    if (!PQconsumeInput(connection_)) throw VDBexception(lastError(connection_));
  }

  /// Takes off what libpq has read of notifications, which is at most its buffer's worth.
  Stop takeNotifications() {
    while (PGnotify* const notification = PQnotifies(connection_)) {
      const std::size_t size = sizeof *notification + std::strlen(notification->relname) +
                               std::strlen(notification->extra) + 2;
      PQfreemem(notification);
      notified_ = size > SIZE_MAX - notified_ ? SIZE_MAX : notified_ + size;
    }
    return notified_ > bound_ ? Stop::kBound : Stop::kNone;
  }

  PGconn* connection_;
  Deadline deadline_;
  std::size_t bound_;
  std::size_t notified_ = 0;
};

/// Asks the server of a connection of the stand-in's own, through another one of its own, to
/// cancel what `backend` runs, and lets that connection go once the request is sent: the server
/// runs what it has received. Its answer is not read, which could be as large as anything else
/// that the server sends. Whatever comes of it, the wait for the statement's end says what became
/// of the statement.
void requestCancel(const Own& own, int backend, Deadline deadline) {
  try {
    const Login login = logIn(own.settings, Origin::kOwn, deadline);
    PGconn* const canceller = login.connection.get();
    if (PQstatus(canceller) != CONNECTION_OK || PQsetnonblocking(canceller, 1) != 0) return;
    const std::string pid = std::to_string(backend);
    Exchange(canceller, deadline, 0).send("SELECT pg_cancel_backend($1)", {pid.c_str()});
  } catch (const std::exception&) {  // it could not be asked
  }
}

/// What became of a statement that the server was asked to end, as its results say.
enum class Fate { kUnknown, kEnded, kCompleted };

/// Reads the results that are left by `deadline`, dropping them, until the server's last word: an
/// error of the server's for the last statement means that it ended, and changed nothing, as a
/// failed statement does; success means that it completed.
Fate awaitFate(PGconn* connection, Deadline deadline) {
  Fate fate = Fate::kUnknown;
  try {
    Exchange rest(connection, deadline, SIZE_MAX);
    for (Result next(nullptr, &PQclear); rest.next(next) == Stop::kNone;) {
      if (!next) return fate;
      const ExecStatusType status = PQresultStatus(next.get());
      if (status == PGRES_FATAL_ERROR) {
        // libpq's own errors, such as for a connection lost, have no code.
        if (!PQresultErrorField(next.get(), PG_DIAG_SQLSTATE)) return Fate::kUnknown;
        fate = Fate::kEnded;
      } else if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        fate = Fate::kCompleted;
      } else if (status != PGRES_SINGLE_TUPLE) {
        return Fate::kUnknown;
      }
    }
  } catch (const VDBexception&) {  // the connection is lost
  }
  return Fate::kUnknown;
}

/// Ends a statement on a connection of the stand-in's own that passed a bound: cancels it on the
/// server and waits for the server's word, then shuts the connection down, so that the server sees
/// it end and libpq meets its end at once in whatever comes next. Throws `report` with what became
/// of the statement.
[[noreturn]] void endStatement(PGconn* connection, const Own& own, const std::string& report) {
  const Deadline deadline = steady_clock::now() + kEndLimit;
  requestCancel(own, PQbackendPID(connection), deadline);
  const Fate fate = awaitFate(connection, deadline);
  shutdown(PQsocket(connection), SHUT_RDWR);
  switch (fate) {
    case Fate::kEnded:
      throw VDBexception(report + ", and the server ended the statement: it changed nothing");
    case Fate::kCompleted:
      throw VDBexception(report +
                         ", but the statement completed on the server before it could be ended: "
                         "it took effect, and its reply was dropped");
    case Fate::kUnknown:
      break;
  }
  throw VDBexception(report + ", and its connection was ended: the server did not say within " +
                     std::to_string(kEndLimit.count()) + " s that it had ended the statement");
}

/// PQexec, or PQexecParams with `values`, by kStatementLimit, and a row at a time so that no more
/// than kReplyLimit is kept. Past either, the statement is ended.
Rows runByDeadline(PGconn* connection, const std::string& statement,
                   const std::vector<const char*>& values, const Own& own) {
  Exchange exchange(connection, steady_clock::now() + kStatementLimit, kReplyLimit);
  Reply reply(statement);
  const auto check = [&](Stop stop) {
    if (stop == Stop::kNone) return;
    reply.drop();
    endStatement(connection, own,
                 stop == Stop::kDeadline
                     ? commandOf(statement) + " took longer than " +
                           std::to_string(kStatementLimit.count()) + " s on the server in " +
                           own.place
                     : "the reply to " + commandOf(statement) + " from the server in " + own.place +
                           " passed " + std::to_string(kReplyLimit >> 20) + " MiB");
  };
  check(exchange.send(statement, values));
  for (;;) {
    Result next(nullptr, &PQclear);
    check(exchange.next(next));
    if (!next) break;
    if (!reply.take(std::move(next), exchange.room())) check(Stop::kBound);
    if (reply.ends(connection)) break;
  }
  return std::move(reply).rows(connection);
}

/// Takes over a text that libpq allocated, or throws the reason why it did not.
std::string take(PGconn* connection, char* text) {
  const std::unique_ptr<char, decltype(&PQfreemem)> owner(text, &PQfreemem);
  if (!text) throw VDBexception(lastError(connection));
  return text;
}

}  // namespace

Connection connect(const Address& address) {
  Settings named = settingsOf(address);
  Login login = logIn(named, address.origin, steady_clock::now() + kLoginLimit);
  PGconn* const connection = login.connection.get();
  if (PQstatus(connection) != CONNECTION_OK) {
    const std::string reason = login.late
                                   ? "the login did not end within " +
                                         std::to_string(kLoginLimit.count()) + " s: timeout expired"
                                   : lastError(connection);
    // libpq's own report names the socket by the directory's descriptor.
    throw VDBexception(address.origin == Origin::kOwn
                           ? "no connection to the server in " + address.place + ": " + reason
                           : reason);
  }
  if (address.origin == Origin::kOwn) makeOwn(connection, {address.place, std::move(named)});
  return std::move(login.connection);
}

bool answers(const Address& address) {
  const Login login = logIn(settingsOf(address), address.origin, steady_clock::now() + kLoginLimit);
  return login.replied || PQstatus(login.connection.get()) == CONNECTION_OK;
}

Rows::Rows(const std::string& statement, const PGresult* result)
    : command_(commandOf(statement)), width_(static_cast<std::size_t>(PQnfields(result))) {}

const std::string& Rows::at(std::size_t row, std::size_t column) const {
  if (row >= rows_ || column >= width_) {
    throw VDBexception("the server's reply to " + command_ + " has no value in row " +
                       std::to_string(row + 1) + ", column " + std::to_string(column + 1));
  }
  return values_[row * width_ + column];
}

bool Rows::add(const PGresult* result, std::size_t bound) {
  for (int row = 0; row < PQntuples(result); ++row) {
    for (int column = 0; column < PQnfields(result); ++column) {
      // Room for the texts as the vector may grow, to at most twice as many.
      const std::size_t room =
          (values_.size() < values_.capacity() ? values_.capacity() : 2 * values_.size() + 1) *
          sizeof(std::string);
      const auto length = static_cast<std::size_t>(PQgetlength(result, row, column));
      if (room > bound || length > bound - room || bytes_ > bound - room - length) return false;
      const char* const value = PQgetvalue(result, row, column);
      bytes_ += values_.emplace_back(value, strnlen(value, length)).size();
    }
    ++rows_;
  }
  return true;
}

Rows run(PGconn* connection, const std::string& statement, const Params& params) {
  std::vector<const char*> values;
  for (const std::string& param : params) {
    if (param.find('\0') != std::string::npos) throw VDBexception("a text holds a NUL byte");
    values.push_back(param.c_str());
  }
  if (const Own* const own = ownOf(connection)) {
    return runByDeadline(connection, statement, values, *own);
  }
  Reply reply(statement);
  reply.take(Result(submit(connection, statement, values, &PQexec, &PQexecParams), &PQclear),
             SIZE_MAX);
  return std::move(reply).rows(connection);
}

std::string quoteIdentifier(PGconn* connection, const std::string& name) {
  return take(connection, PQescapeIdentifier(connection, name.c_str(), name.size()));
}

std::string quoteVerifier(PGconn* connection, const std::string& user,
                          const std::string& password) {
  const std::string verifier =
      take(connection,
           PQencryptPasswordConn(connection, password.c_str(), user.c_str(), "scram-sha-256"));
  return take(connection, PQescapeLiteral(connection, verifier.c_str(), verifier.size()));
}

std::string lastError(const PGconn* connection) {
  // libpq keeps a server's message whole; only its start is copied.
  const char* const whole = PQerrorMessage(connection);
  std::string_view message(whole, strnlen(whole, kMessageLimit + 1));
  const bool cut = message.size() > kMessageLimit;
  if (cut) {
    message.remove_suffix(1);
    // Not within a character of UTF-8.
    while (!message.empty() && (static_cast<unsigned char>(message.back()) & 0xc0) == 0x80) {
      message.remove_suffix(1);
    }
    if (!message.empty() && (static_cast<unsigned char>(message.back()) & 0x80) != 0) {
      message.remove_suffix(1);
    }
  }
  message = message.substr(0, message.find_last_not_of('\n') + 1);
  return std::string(message) +
         (cut ? " (cut at " + std::to_string(kMessageLimit >> 10) + " KiB)" : "");
}

std::string toHex(const std::string& bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(2 * bytes.size(), '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    hex[2 * i] = kDigits[byte >> 4];
    hex[2 * i + 1] = kDigits[byte & 15];
  }
  return hex;
}

std::string fromHex(const std::string& hex) {
  // The value of each byte that is a hexadecimal digit, of either case, and 16 for any other.
  static const std::string kValues = [] {
    std::string values(256, 16);
    for (int digit = 0; digit < 16; ++digit) {
      const auto lower = static_cast<unsigned char>("0123456789abcdef"[digit]);
      values[lower] = values[static_cast<unsigned char>(std::toupper(lower))] =
          static_cast<char>(digit);
    }
    return values;
  }();
  if (hex.size() % 2 != 0) throw std::invalid_argument("a hexadecimal text of odd length");
  std::string bytes(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char high = kValues[static_cast<unsigned char>(hex[2 * i])];
    const char low = kValues[static_cast<unsigned char>(hex[2 * i + 1])];
    if (high == 16 || low == 16) throw std::invalid_argument("a hexadecimal text with a non-digit");
    bytes[i] = static_cast<char>(high << 4 | low);
  }
  return bytes;
}

}  // namespace Vantrel::VDB::sql
