#pragma once

#include <cstdint>
#include <string>

#include "vdb/property_set.hpp"

struct pg_conn;

namespace Vantrel::VDB {

inline constexpr char kDefaultSchema[] = "Vantrel";

/// A connection to PostgreSQL. Making one contacts nothing, and a member that needs a connection
/// throws while there is none. The destructor is not virtual: delete an object as its own class.
/// Whoever lends a connection keeps it open until each object that borrowed it is closed or
/// destroyed.
class VDB_API PSQL {
 public:
  PSQL();
  PSQL(const PSQL&) = delete;
  PSQL& operator=(const PSQL&) = delete;
  ~PSQL();

  /// Whether the selected schema has the library's tables.
  virtual bool checkDatabaseComptability();

  /// Connects and selects `schema`; `create` makes it and its tables if they are missing. Returns
  /// what `checkConnectionStatus` says. A failure throws and leaves the earlier connection open.
  /// The schema name must not be empty, and the server must keep it whole: at most 63 bytes in
  /// UTF-8 and in the server's encoding. libpq takes each of its settings that the arguments leave
  /// empty or do not give by its conventions, as for any program of the caller's: from the PG*
  /// variables, a service file and the password file, or its defaults. So an administrator's
  /// `PGSSLMODE=require` holds here.
  std::string connectToDatabase(const std::string& database, const std::string& user,
                                const std::string& password, const std::string& host = "localhost",
                                const std::string& port = "5430",
                                const std::string& schema = kDefaultSchema, bool create = true);
  /// Borrows a libpq connection, which is never closed here, and selects the default schema.
  std::string connectToDatabase(pg_conn* connection);
  /// Rolls back an open action, unless its transaction was ended outside it, and lets the
  /// connection go, if there is one.
  void closeConnection();
  /// As `closeConnection`; returns 1 if that rolled back an action, else 0.
  int exitnicely();

  /// False also once a call has found the connection lost.
  bool isConnected() const;
  /// Whether the connection goes to this machine.
  bool isLocalDB() { return localDB_; }
  /// A sentence on what it is connected to, or why not.
  std::string checkConnectionStatus() const;
  /// The value of the server's run-time setting of that name.
  std::string getDBsetting(const std::string& name) const;
  std::string getHost();
  /// The role in force.
  std::string getUser() const;
  /// The server's version as a number: 150004 for 15.4.
  int getPostgresSQLVersion() const;

  /// Acts as that role from now on.
  void selectOwner(std::string role);
  /// Selects the default schema, or the named one, which must exist; a name is refused as in
  /// `connectToDatabase`.
  void selectSchema();
  void selectSchema(const std::string& schema);
  std::string selectedSchema();

  /// Begins a transaction of the action's own; false if one is open already. The lender of a
  /// connection may end it and begin another, and another borrower an action of its own:
  /// `endAction`, `exitAction` and `closeConnection` end only the transaction that this object's
  /// action began, and leave any other alone.
  bool beginAction();
  /// Commits; false if no action is started. Throws if the server rolled back instead, because a
  /// statement in the action failed, or if the transaction was ended outside the action.
  bool endAction();
  /// Rolls back, and returns true; false if no action is started, or if the transaction was ended
  /// outside the action, whatever became of its work there.
  bool exitAction();
  bool isActionStarted() { return actionStarted_; }

  /// The content of the server's large object `oid`.
  std::string readLargeObject(const long_t& oid);
  /// Makes a large object of `content` and returns its identifier: `oid`, or a free one for 0.
  int writeLargeObject(const std::string& content, const long_t& oid = 0);

  /// Replaces `set` by the properties of the stored object `id`.
  void select(MultiPropertySet& set, long_t id);
  /// Stores a set of its own under a label and a number, in place of an earlier one.
  void insertJson(const MultiPropertySet& set, const std::string& label, long_t id);
  /// Replaces `set` by the one stored under that label and number.
  void selectJson(MultiPropertySet& set, const std::string& label, long_t id);
  /// Deletes the properties of the stored object `id` and the sets stored under that number.
  void deleteData(long_t id);
  /// The same for every number. The objects and their links stay.
  void deleteAllPropertiesFromDB();

 private:
  friend class Store;

  /// Puts an open connection in the place of the current one, and returns its status.
  std::string use(pg_conn* connection, bool borrowed);

  pg_conn* connection_ = nullptr;
  std::string schema_ = kDefaultSchema;
  std::uint64_t action_ = 0;  // the number that marks the started action's transaction
  bool actionStarted_ = false;
  bool borrowed_ = false;
  bool localDB_ = false;
};

}  // namespace Vantrel::VDB
