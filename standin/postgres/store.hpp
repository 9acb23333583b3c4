// The library's three tables in one schema: objects, the links between them, and loose property
// sets. A `Store` is a short-lived view of a connection and keeps nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standin/postgres/record.hpp"
#include "standin/postgres/sql.hpp"
#include "vdb/psql.hpp"

namespace Vantrel::VDB {

class Store {
 public:
  static constexpr int kVersion = 1;

  /// Throws for an empty schema name, and for one longer than the 63 bytes that a server keeps,
  /// counted in UTF-8. So does each constructor.
  static void checkName(const std::string& schema);

  /// For a schema that is named now. A server counts a name's bytes in its own encoding, and would
  /// take one that it cuts short for another; so this also asks it, and throws unless it keeps the
  /// name whole.
  Store(PGconn* connection, const std::string& schema);
  // These also throw if `database` has no connection.
  Store(const PSQL& database, const std::string& schema);
  /// For the selected schema, which the server kept whole when it was selected.
  explicit Store(const PSQL& database);
  static PGconn* connectionOf(const PSQL& database);

  /// Runs a statement in which `@` stands before each table's name.
  sql::Rows run(const std::string& statement, const sql::Params& params = {}) const;
  /// Does all of `work` or none of it, inside a transaction or outside one.
  void atomically(const std::function<void()>& work) const;

  bool hasSchema() const;
  bool hasTables() const;
  void createMissingTables() const;
  int version() const;

  // Each of these is one query, and gives the records in the order of storing.
  std::vector<Record> all(const std::string& kind, bool links = true) const;
  std::vector<Record> named(const std::string& kind, const std::string& name,
                            bool links = true) const;
  std::vector<Record> numbered(const std::string& kind, long_t id) const;
  /// The identifiers of the objects of a kind that `owner` links to, in the order of linking.
  std::vector<long_t> targets(long_t owner, const std::string& kind) const;
  /// The first of that name; throws if there is none.
  Record require(const std::string& kind, const std::string& name, bool links = true) const;

  /// Stores a record, and links it to the object `owner` of the kind `ownerKind` unless that is 0.
  long_t insert(const Record& record, const std::string& ownerKind = "", long_t owner = 0) const;

  /// Deletes objects, the links to them, and what was stored only through their links.
  void remove(const std::vector<Record>& records) const;
  void removeAll(const std::string& kind) const { remove(all(kind, false)); }
  void removeNamed(const std::string& kind, const std::string& name) const {
    remove({require(kind, name, false)});
  }
  /// Deletes the links from `owner` to the objects of a kind, or to those of that name alone, and
  /// what was stored only through them. Gives whether there were any.
  bool unlink(long_t owner, const std::string& kind,
              const std::optional<std::string>& name = std::nullopt) const;

 private:
  std::vector<Record> load(const std::string& kind, bool links, const std::string& condition,
                           sql::Params params) const;
  long_t put(const Record& record, bool onItsOwn) const;
  void link(long_t owner, long_t target) const;
  /// Deletes, of the objects in the first column of `unlinked`, those that nothing links to and
  /// that are not kept, and so on down what they linked to. It touches only what it deletes and
  /// the links to and from it.
  void collect(const sql::Rows& unlinked) const;

  PGconn* connection_;
  std::string schema_;
};

}  // namespace Vantrel::VDB
