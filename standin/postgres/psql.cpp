#include "vdb/psql.hpp"

#include <cstdint>
#include <utility>

#include "standin/postgres/store.hpp"

namespace Vantrel::VDB {
namespace {

using std::to_string;

std::string value(const PSQL& database, const char* query, const sql::Params& params = {}) {
  return sql::run(Store::connectionOf(database), query, params)[0][0];
}

bool isLocal(const PGconn* connection) {
  const std::string address = PQhostaddr(connection);  // empty for a socket in the file system
  return address.empty() || address.starts_with("127.") || address == "::1";
}

/// The server's identifiers of large objects have 32 bits too, but no sign.
std::string oidText(long_t oid) {
  return to_string(static_cast<std::uint32_t>(oid));
}

// An action marks its transaction, since the owner of a borrowed connection may end it and begin
// another of its own.
constexpr char kBeginAction[] = "BEGIN; SET LOCAL vdb.action = 'on'";

/// Whether the transaction that the action began has been ended outside it. A failed one can only
/// end, and on a lost connection the next statement says why.
bool isActionGone(PGconn* connection) {
  switch (PQtransactionStatus(connection)) {
    case PQTRANS_IDLE:
      return true;
    case PQTRANS_INTRANS:
      try {
        return sql::run(connection, "SELECT current_setting('vdb.action', true)")[0][0] != "on";
      } catch (const std::exception&) {
        return false;
      }
    default:
      return false;
  }
}

MultiPropertySet decodeFirst(const sql::Rows& rows, const std::string& what) {
  if (rows.empty()) throw VDBexception("no " + what + " is stored");
  return decode(nlohmann::json::parse(rows[0][0]));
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
      sql::connect(database, user, password, host, port, sql::Origin::kCaller);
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
  if (actionStarted_ && !isActionGone(connection_)) PQclear(PQexec(connection_, "ROLLBACK"));
  if (!borrowed_) PQfinish(connection_);
  connection_ = nullptr;
  actionStarted_ = localDB_ = false;
}

int PSQL::exitnicely() {
  const bool rolledBack = actionStarted_;
  closeConnection();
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
  sql::run(connection_, kBeginAction);
  actionStarted_ = true;
  return true;
}

bool PSQL::endAction() {
  PGconn* const connection = Store::connectionOf(*this);
  if (!std::exchange(actionStarted_, false)) return false;
  if (isActionGone(connection)) {
    throw VDBexception("the action's transaction was ended outside it: it is not committed as one");
  }
  const bool failed = PQtransactionStatus(connection) == PQTRANS_INERROR;
  sql::run(connection, "COMMIT");  // after a failed statement, this rolls back without an error
  if (failed) throw VDBexception("the action was rolled back, because a statement in it failed");
  return true;
}

bool PSQL::exitAction() {
  PGconn* const connection = Store::connectionOf(*this);
  if (!std::exchange(actionStarted_, false)) return false;
  if (!isActionGone(connection)) sql::run(connection, "ROLLBACK");
  return true;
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
