#include "vdb/psql.hpp"

#include <atomic>
#include <cstdint>
#include <utility>

#include "standin/postgres/store.hpp"

namespace Vantrel::VDB {
namespace {

using std::to_string;

std::string value(const PSQL& database, const char* query, const sql::Params& params = {}) {
  return sql::run(Store::connectionOf(database), query, params).at(0);
}

bool isLocal(const PGconn* connection) {
  const std::string address = PQhostaddr(connection);  // empty for a socket in the file system
  return address.empty() || address.starts_with("127.") || address == "::1";
}

/// The server's identifiers of large objects have 32 bits too, but no sign.
std::string oidText(long_t oid) {
  return to_string(static_cast<std::uint32_t>(oid));
}

/// What an action finds of the transaction that it began.
enum class Found { kOwn, kOwnFailed, kOther };

/// The transaction of an action. The lender of a connection may end it and begin one of its own,
/// and another borrower an action, so an action commits or rolls back only a transaction that
/// carries its mark, which no other action in this process has: as a setting, which a healthy
/// transaction can read, and as a savepoint, which even a failed one, where no query runs, can roll
/// back to.
class Action {
 public:
  /// Begins a transaction with a new mark, and returns its number.
  static std::uint64_t begin(PGconn* connection) {
    static std::atomic<std::uint64_t> last = 0;
    const std::uint64_t number = ++last;
    const std::string mark = markOf(number);
    sql::run(connection, "BEGIN; SET LOCAL vdb.action = '" + mark + "'; SAVEPOINT " + mark);
    return number;
  }

  Action(PGconn* connection, std::uint64_t number)
      : connection_(connection), mark_(markOf(number)) {}

  /// Commits or rolls back the transaction if it is the action's own; a failed one is rolled back
  /// either way. Leaves any other as it is. Throws libpq's message if the connection is lost.
  Found end(bool commit) const {
    const Found found = find();
    if (found != Found::kOther) {
      sql::run(connection_, commit && found == Found::kOwn ? "COMMIT" : "ROLLBACK");
    }
    return found;
  }

 private:
  static std::string markOf(std::uint64_t number) { return "vdb_action_" + to_string(number); }

  Found find() const {
    switch (PQtransactionStatus(connection_)) {
      case PQTRANS_INTRANS:
        return sql::run(connection_, "SELECT current_setting('vdb.action', true)").at(0) == mark_
                   ? Found::kOwn
                   : Found::kOther;
      case PQTRANS_INERROR:
        // Only the action's own transaction has that savepoint; another stays failed, as it was.
        try {
          sql::run(connection_, "ROLLBACK TO SAVEPOINT " + mark_);
          return Found::kOwnFailed;
        } catch (const VDBexception&) {
          if (PQstatus(connection_) != CONNECTION_OK) throw;
          return Found::kOther;
        }
      case PQTRANS_UNKNOWN:
        throw VDBexception(sql::lastError(connection_));
      default:
        return Found::kOther;
    }
  }

  PGconn* connection_;
  std::string mark_;
};

MultiPropertySet decodeFirst(const sql::Rows& rows, const std::string& what) {
  if (rows.empty()) throw VDBexception("no " + what + " is stored");
  return decode(nlohmann::json::parse(rows.at(0)));
}

}  // namespace

PSQL::PSQL() = default;
PSQL::~PSQL() {
  closeConnection();
}

bool PSQL::checkDatabaseComptability() {
  return Store(*this).hasTables();
}

std::string PSQL::connectToDatabase(const std::string& database, const std::string& user,
                                    const std::string& password, const std::string& host,
                                    const std::string& port, const std::string& schema,
                                    bool create) {
  Store::checkName(schema);
  sql::Connection connection =
      sql::connect({database, user, password, host, port, sql::Origin::kCaller});
  const Store store(connection.get(), schema);
  if (create) store.createMissingTables();
  schema_ = schema;
  return use(connection.release(), /*borrowed=*/false);
}

std::string PSQL::connectToDatabase(pg_conn* connection) {
  if (!connection) throw VDBexception("no connection was given");
  if (PQstatus(connection) != CONNECTION_OK) throw VDBexception(sql::lastError(connection));
  schema_ = kDefaultSchema;
  return use(connection, /*borrowed=*/true);
}

std::string PSQL::use(pg_conn* connection, bool borrowed) {
  closeConnection();
  connection_ = connection;
  borrowed_ = borrowed;
  localDB_ = isLocal(connection);
  return checkConnectionStatus();
}

void PSQL::closeConnection() {
  exitnicely();
}

int PSQL::exitnicely() {
  bool rolledBack = false;
  try {
    rolledBack = actionStarted_ && Action(connection_, action_).end(false) != Found::kOther;
  } catch (const std::exception&) {  // the connection is lost, and with it the transaction
  }
  if (!borrowed_) PQfinish(connection_);
  connection_ = nullptr;
  actionStarted_ = localDB_ = false;
  return rolledBack ? 1 : 0;
}

bool PSQL::isConnected() const {
  return PQstatus(connection_) == CONNECTION_OK;
}

std::string PSQL::checkConnectionStatus() const {
  if (!connection_) return "not connected";
  if (!isConnected()) return "connection lost";
  return std::string("connected to ") + PQdb(connection_) + " at " + PQhost(connection_) + ":" +
         PQport(connection_);
}

std::string PSQL::getDBsetting(const std::string& name) const {
  return value(*this, "SELECT current_setting($1)", {name});
}
std::string PSQL::getHost() {
  return PQhost(Store::connectionOf(*this));
}
std::string PSQL::getUser() const {
  return value(*this, "SELECT current_user");
}
int PSQL::getPostgresSQLVersion() const {
  return std::stoi(getDBsetting("server_version_num"));
}

void PSQL::selectOwner(std::string role) {
  value(*this, "SELECT set_config('role', $1, false)", {std::move(role)});
}

void PSQL::selectSchema() {
  selectSchema(kDefaultSchema);
}

void PSQL::selectSchema(const std::string& schema) {
  if (!Store(*this, schema).hasSchema()) throw VDBexception("no schema '" + schema + "'");
  schema_ = schema;
}

std::string PSQL::selectedSchema() {
  return schema_;
}

bool PSQL::beginAction() {
  const PGTransactionStatusType status = PQtransactionStatus(Store::connectionOf(*this));
  if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) return false;
  action_ = Action::begin(connection_);
  actionStarted_ = true;
  return true;
}

bool PSQL::endAction() {
  PGconn* const connection = Store::connectionOf(*this);
  if (!std::exchange(actionStarted_, false)) return false;
  switch (Action(connection, action_).end(true)) {
    case Found::kOwn:
      return true;
    case Found::kOwnFailed:
      throw VDBexception("the action was rolled back, because a statement in it failed");
    case Found::kOther:
      break;
  }
  throw VDBexception("the action's transaction was ended outside it: it is not committed as one");
}

bool PSQL::exitAction() {
  PGconn* const connection = Store::connectionOf(*this);
  if (!std::exchange(actionStarted_, false)) return false;
  return Action(connection, action_).end(false) != Found::kOther;
}

std::string PSQL::readLargeObject(const long_t& oid) {
  return sql::fromHex(value(*this, "SELECT encode(lo_get($1), 'hex')", {oidText(oid)}));
}

int PSQL::writeLargeObject(const std::string& content, const long_t& oid) {
  return std::stoi(value(*this, "SELECT lo_from_bytea($1, decode($2, 'hex'))::integer",
                         {oidText(oid), sql::toHex(content)}));
}

void PSQL::select(MultiPropertySet& set, long_t id) {
  set = decodeFirst(
      Store(*this).run("SELECT properties FROM @objects WHERE id = $1", {to_string(id)}),
      "object " + to_string(id));
}

void PSQL::insertJson(const MultiPropertySet& set, const std::string& label, long_t id) {
  const Store store(*this);
  store.atomically([&] {
    store.run(
        "INSERT INTO @property_sets VALUES ($1, $2, $3) "
        "ON CONFLICT (id, label) DO UPDATE SET properties = $3",
        {to_string(id), label, toText(encode(set))});
  });
}

void PSQL::selectJson(MultiPropertySet& set, const std::string& label, long_t id) {
  set = decodeFirst(
      Store(*this).run("SELECT properties FROM @property_sets WHERE id = $1 AND label = $2",
                       {to_string(id), label}),
      "property set '" + label + "' " + to_string(id));
}

void PSQL::deleteData(long_t id) {
  const sql::Rows touched = Store(*this).run(
      "WITH sets AS (DELETE FROM @property_sets WHERE id = $1 RETURNING id),"
      "  emptied AS (UPDATE @objects SET properties = '{}' WHERE id = $1 RETURNING id) "
      "TABLE sets UNION TABLE emptied",
      {to_string(id)});
  if (touched.empty()) throw VDBexception("nothing is stored under " + to_string(id));
}

void PSQL::deleteAllPropertiesFromDB() {
  Store(*this).run(
      "WITH sets AS (DELETE FROM @property_sets) UPDATE @objects SET properties = '{}'");
}

}  // namespace Vantrel::VDB
