#include "standin/postgres/sql.hpp"

#include <libpq-events.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "vdb/types.hpp"

namespace Vantrel::VDB::sql {
namespace {

using std::chrono::steady_clock;

constexpr char kTimeoutSeconds[] = "10";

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

/// What libpq keeps with a connection of the stand-in's own, as the data of `ownEvents`: that it is
/// one, and where its server is. It goes with the connection.
struct Own {
  std::string place;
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
void makeOwn(PGconn* connection, const std::string& place) {
  auto own = std::make_unique<Own>(Own{place});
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

  /// Takes in the next result, and gives the bytes that the rows kept now take.
  std::size_t take(Result result) {
    const ExecStatusType status = PQresultStatus(result.get());
    std::size_t bytes = 0;
    if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      if (!rows_ || ended_) rows_.emplace(statement_, result.get());
      ended_ = status != PGRES_SINGLE_TUPLE;
      bytes = rows_->add(result.get());
    } else {
      rows_.reset();
    }
    last_ = std::move(result);
    return bytes;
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

/// Shuts a connection of the stand-in's own down, so that the server sees it end and libpq meets
/// its end at once in whatever comes next, and throws `report`.
[[noreturn]] void endOwn(PGconn* connection, const std::string& report) {
  shutdown(PQsocket(connection), SHUT_RDWR);
  throw VDBexception(report + ", and its connection was ended");
}

/// PQexec, or PQexecParams with `values`, with a deadline, and a row at a time so that no more than
/// kReplyLimit is kept: each wait on the other end is a poll of the connection's socket that ends
/// by then. Past either, the connection is ended.
Rows runByDeadline(PGconn* connection, const std::string& statement,
                   const std::vector<const char*>& values, const Own& own) {
  const auto deadline = steady_clock::now() + kStatementLimit;
  const auto await = [&](short events) {
    for (;;) {
      const int socket = PQsocket(connection);
      if (socket < 0) throw VDBexception(lastError(connection));
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0) {
        endOwn(connection, commandOf(statement) + " took longer than " +
                               std::to_string(kStatementLimit.count()) + " s on the server in " +
                               own.place);
      }
      pollfd ready = {socket, events, 0};
      const int count =
          poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
      if (count > 0) return;
      if (count < 0 && errno != EINTR) {
        throw VDBexception("poll: " + std::generic_category().message(errno));
      }
    }
  };
  const auto consume = [&] {
    if (!PQconsumeInput(connection)) throw VDBexception(lastError(connection));
  };

  if (!submit(connection, statement, values, &PQsendQuery, &PQsendQueryParams) ||
      !PQsetSingleRowMode(connection)) {
    throw VDBexception(lastError(connection));
  }
  // Whatever the server sends meanwhile is taken in, so that neither end waits on the other.
  for (int unsent = 0; (unsent = PQflush(connection)) != 0;) {
    if (unsent < 0) throw VDBexception(lastError(connection));
    await(POLLIN | POLLOUT);
    consume();
  }
  Reply reply(statement);
  for (;;) {
    while (PQisBusy(connection)) {
      await(POLLIN);
      consume();
    }
    Result next(PQgetResult(connection), &PQclear);
    if (!next) break;
    if (reply.take(std::move(next)) > kReplyLimit) {
      endOwn(connection, "the reply to " + commandOf(statement) + " from the server in " +
                             own.place + " passed " + std::to_string(kReplyLimit >> 20) + " MiB");
    }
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

Connection connect(const std::string& database, const std::string& user,
                   const std::string& password, const std::string& host, const std::string& port,
                   Origin origin, const std::string& place, const std::string& account) {
  Settings named = {{"dbname", database},
                    {"user", user},
                    {"password", password},
                    {"host", host},
                    {"port", port},
                    {"client_encoding", "UTF8"},
                    {"connect_timeout", kTimeoutSeconds}};
  if (origin == Origin::kOwn) named.emplace("requirepeer", account);
  Connection connection(withSettings(named, origin, &PQconnectdb, &PQconnectdbParams), &PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    // libpq's own report names the socket by the directory's descriptor.
    throw VDBexception(origin == Origin::kOwn ? "no connection to the server in " + place + ": " +
                                                    lastError(connection.get())
                                              : lastError(connection.get()));
  }
  if (origin == Origin::kOwn) makeOwn(connection.get(), place);
  // By default, notices would go to the standard error of the host process.
  PQsetNoticeProcessor(
      connection.get(), [](void*, const char*) {}, nullptr);
  return connection;
}

bool answers(const std::string& host, const std::string& port, Origin origin) {
  const Settings named = {{"host", host}, {"port", port}, {"connect_timeout", kTimeoutSeconds}};
  return withSettings(named, origin, &PQping, &PQpingParams) == PQPING_OK;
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

std::size_t Rows::add(const PGresult* result) {
  for (int row = 0; row < PQntuples(result); ++row) {
    for (int column = 0; column < PQnfields(result); ++column) {
      bytes_ += values_.emplace_back(PQgetvalue(result, row, column)).size();
    }
    ++rows_;
  }
  return bytes_ + values_.capacity() * sizeof(std::string);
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
  reply.take(Result(submit(connection, statement, values, &PQexec, &PQexecParams), &PQclear));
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
  const std::string message = PQerrorMessage(connection);
  return message.substr(0, message.find_last_not_of('\n') + 1);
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
