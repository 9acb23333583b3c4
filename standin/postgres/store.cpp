#include "standin/postgres/store.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>

namespace Vantrel::VDB {
namespace {

using nlohmann::json;
using std::to_string;

// A link holds its target back from deletion, so that a collection cannot take an object from under
// a transaction that has just linked to it. The comment on `objects` is the version of the tables.
constexpr char kTables[] = R"(
  CREATE TABLE IF NOT EXISTS @objects (
    id          integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    kind        text NOT NULL,
    name        text NOT NULL,
    properties  jsonb NOT NULL,
    proportions jsonb NOT NULL,
    by_name     boolean NOT NULL,  -- whether no other of its kind may have its name
    kept        boolean NOT NULL); -- whether it stays when nothing links to it
  CREATE INDEX IF NOT EXISTS objects_name ON @objects (kind, name);
  CREATE UNIQUE INDEX IF NOT EXISTS objects_by_name ON @objects (kind, name) WHERE by_name;
  CREATE TABLE IF NOT EXISTS @links (
    owner    integer REFERENCES @objects ON DELETE CASCADE,
    position bigint GENERATED ALWAYS AS IDENTITY,
    target   integer NOT NULL REFERENCES @objects,
    PRIMARY KEY (owner, position));
  CREATE INDEX IF NOT EXISTS links_target ON @links (target);
  CREATE TABLE IF NOT EXISTS @property_sets (
    id         integer,
    label      text,
    properties jsonb NOT NULL,
    PRIMARY KEY (id, label));
  COMMENT ON TABLE @objects IS )";

// Most links may share an owner, or a target. From the statistics alone the planner would then
// expect each object to have as many links as the most common one, and scan all links to find
// those of a few. It takes an average of two instead, as for the tree that the links form, and
// keeps the most common values that it sees. This holds from the next ANALYZE on.
constexpr char kEstimates[] =
    "ALTER TABLE @links ALTER owner SET (n_distinct = -0.5), ALTER target SET (n_distinct = -0.5)";

// Around a condition on $2: the objects of the kind $1 that meet it and all that they link to,
// then the links from each, a row apiece. Both are found by the identifiers that were reached, in
// one index scan each, not by a query for each object: for that one the planner would scan every
// link, once its statistics say that most links share an owner; nor by a join with what was
// reached, whose size it can only guess. The order of the links is restored here, where sorting
// them costs less than on a server that would spill them to disk.
constexpr char kLoadBefore[] = R"(
  WITH RECURSIVE reached(id) AS (
    SELECT id FROM @objects WHERE kind = $1 AND )";
constexpr char kLoadAfter[] = R"(
    UNION SELECT target FROM @links JOIN reached ON owner = id)
  SELECT id, kind, name, properties, proportions, NULL, NULL FROM @objects
  WHERE id = ANY(ARRAY(TABLE reached))
  UNION ALL
  SELECT owner, NULL, NULL, NULL, NULL, position, target FROM @links
  WHERE owner = ANY(ARRAY(TABLE reached)))";
// The same without what they link to.
constexpr char kLoadAlone[] = R"(
  SELECT id, kind, name, properties, proportions, NULL, NULL FROM @objects WHERE kind = $1 AND )";

// Deletes the objects $1 that meet a condition, and gives what they linked to. The statement sees
// the links as they were before it, and the deletion of the links from the objects waits until its
// end. Its links are found by the identifiers themselves, whose links the planner can estimate.
constexpr char kDropBefore[] = "WITH gone AS (DELETE FROM @objects WHERE id = ANY($1) ";
constexpr char kDropAfter[] =
    " RETURNING id) SELECT DISTINCT target FROM @links "
    "WHERE owner = ANY($1) AND owner IN (SELECT id FROM gone)";

bool isKnownByName(const std::string& kind) {
  return kind == kKind<Grade> || kind == kKind<Hardware> || kind == kKind<StandardTest> ||
         kind == kKind<SpecimenGeometry>;
}

/// Whether equal objects of this kind are one stored object, whoever links to them.
bool isShared(const std::string& kind) {
  return isKnownByName(kind) || kind == kKind<Supplier> || kind == kKind<Material>;
}

/// Whether an owner has at most one link to this kind.
bool isSingle(const std::string& kind) {
  return kind == kKind<Microstructure> || kind == kKind<SpecimenGeometry>;
}

/// The identifiers, as a parameter of the type `integer[]`.
std::string idsOf(const std::vector<Record>& records) {
  std::string ids;
  for (const Record& record : records) ids += (ids.empty() ? "" : ",") + to_string(record.id);
  return "{" + ids + "}";
}
/// The same of the first column.
std::string idsOf(const sql::Rows& rows) {
  std::string ids;
  for (std::size_t row = 0; row < rows.size(); ++row) ids += (row ? "," : "") + rows.at(row);
  return "{" + ids + "}";
}

/// The rows of a load: the row of each object, the objects in the order of storing, and the
/// targets of each owner in order.
struct Loaded {
  sql::Rows rows;
  std::unordered_map<long_t, std::size_t> byId;
  std::vector<long_t> stored;
  std::unordered_map<long_t, std::vector<long_t>> targets;
  std::unordered_map<long_t, int> owners;             // of each target
  std::unordered_map<long_t, Record> assembled = {};  // of each target with several owners
};
enum Column { kId, kKindName, kName, kProperties, kProportions, kPosition, kTarget };

Loaded collate(sql::Rows rows) {
  Loaded loaded{std::move(rows), {}, {}, {}, {}};
  std::unordered_map<long_t, std::vector<std::pair<long long, long_t>>> links;  // position, target
  for (std::size_t row = 0; row < loaded.rows.size(); ++row) {
    const auto id = [&](Column column) { return std::stoi(loaded.rows.at(row, column)); };
    if (loaded.rows.at(row, kPosition).empty()) {
      loaded.byId[id(kId)] = row;
      loaded.stored.push_back(id(kId));
    } else {
      links[id(kId)].emplace_back(std::stoll(loaded.rows.at(row, kPosition)), id(kTarget));
    }
  }
  std::ranges::sort(loaded.stored);
  for (auto& [owner, found] : links) {
    std::ranges::sort(found);
    std::vector<long_t>& targets = loaded.targets[owner];
    targets.reserve(found.size());
    for (const auto& [position, target] : found) {
      targets.push_back(target);
      ++loaded.owners[target];
    }
  }
  return loaded;
}

Record linked(Loaded& loaded, long_t id, int depth);

Record assemble(Loaded& loaded, long_t id, int depth) {
  // From hardware down to a specimen geometry there are four links.
  if (depth > 4) throw VDBexception("the stored links form a cycle");
  const auto value = [&, row = loaded.byId.at(id)](Column column) -> const std::string& {
    return loaded.rows.at(row, column);
  };
  Record record{id, value(kKindName), value(kName), json::parse(value(kProperties)),
                json::parse(value(kProportions))};
  if (const auto targets = loaded.targets.find(id); targets != loaded.targets.end()) {
    record.links.reserve(targets->second.size());
    for (const long_t target : targets->second) {
      record.links.push_back(linked(loaded, target, depth + 1));
    }
  }
  record.groupLinks();
  return record;
}

/// The record of a target. One that several link to is assembled once, and then copied.
Record linked(Loaded& loaded, long_t id, int depth) {
  if (loaded.owners.at(id) == 1) return assemble(loaded, id, depth);
  if (const auto done = loaded.assembled.find(id); done != loaded.assembled.end()) {
    return done->second;
  }
  return loaded.assembled.emplace(id, assemble(loaded, id, depth)).first->second;
}

constexpr std::size_t kLongestName = 63;  // in bytes, the server's limit

std::string tooLong(const std::string& schema) {
  return "the schema name '" + schema + "' is longer than " + to_string(kLongestName) + " bytes";
}

}  // namespace

void Store::checkName(const std::string& schema) {
  if (schema.empty()) throw VDBexception("the schema name is empty");
  if (schema.size() > kLongestName) throw VDBexception(tooLong(schema));  // in UTF-8
}

Store::Store(PGconn* connection, const std::string& schema)
    : connection_(connection), schema_(schema) {
  checkName(schema_);
  // As text first, or the parameter itself would be a name, cut short on its way in.
  const sql::Rows kept =
      sql::run(connection_, "SELECT $1::text::name::text = $1, current_setting('server_encoding')",
               {schema_});
  if (kept.at(0, 0) != "t") {
    throw VDBexception(tooLong(schema_) + " in the server's encoding, " + kept.at(0, 1));
  }
}
Store::Store(const PSQL& database, const std::string& schema)
    : Store(connectionOf(database), schema) {}
Store::Store(const PSQL& database)
    : connection_(connectionOf(database)), schema_(database.schema_) {
  checkName(schema_);
}

PGconn* Store::connectionOf(const PSQL& database) {
  if (!database.connection_) throw VDBexception("not connected to a database");
  return database.connection_;
}

sql::Rows Store::run(const std::string& statement, const sql::Params& params) const {
  const std::string prefix = sql::quoteIdentifier(connection_, schema_) + ".";
  std::string qualified;
  for (const char c : statement) qualified += c == '@' ? prefix : std::string(1, c);
  return sql::run(connection_, qualified, params);
}

void Store::atomically(const std::function<void()>& work) const {
  const bool nested = PQtransactionStatus(connection_) != PQTRANS_IDLE;
  run(nested ? "SAVEPOINT vdb" : "BEGIN");
  try {
    work();
  } catch (...) {
    // If this fails too, the connection is lost or ended, and the server rolls back.
    try {
      sql::run(connection_, nested ? "ROLLBACK TO vdb; RELEASE vdb" : "ROLLBACK");
    } catch (const std::exception&) {
    }
    throw;
  }
  run(nested ? "RELEASE vdb" : "COMMIT");
}

bool Store::hasSchema() const {
  return !run("SELECT FROM pg_namespace WHERE nspname = $1", {schema_}).empty();
}

bool Store::hasTables() const {
  constexpr char kQuery[] =
      "SELECT FROM pg_tables WHERE schemaname = $1 "
      "AND tablename IN ('objects', 'links', 'property_sets')";
  return run(kQuery, {schema_}).size() == 3;
}

void Store::createMissingTables() const {
  // Tables made before the estimates were set get them, from their owner.
  constexpr char kWithoutEstimates[] =
      "SELECT FROM pg_class JOIN pg_attribute ON attrelid = pg_class.oid "
      "WHERE pg_class.oid = (quote_ident($1) || '.links')::regclass "
      "AND attname IN ('owner', 'target') AND attoptions IS NULL "
      "AND pg_has_role(relowner, 'USAGE')";
  const auto lacksEstimates = [&] { return !run(kWithoutEstimates, {schema_}).empty(); };
  if (hasTables() && !lacksEstimates()) return;
  atomically([&] {
    run("SELECT pg_advisory_xact_lock(hashtext($1))", {schema_});  // one creator at a time
    if (!hasSchema()) {
      sql::run(connection_, "CREATE SCHEMA " + sql::quoteIdentifier(connection_, schema_));
    }
    if (!hasTables()) {
      run(kTables + ("'" + to_string(kVersion) + "'"));
      run(kEstimates);
    } else if (lacksEstimates()) {
      run(kEstimates);
    }
  });
}

int Store::version() const {
  const std::string comment =
      run("SELECT obj_description((quote_ident($1) || '.objects')::regclass, 'pg_class')",
          {schema_})
          .at(0);
  return std::atoi(comment.c_str());
}

std::vector<Record> Store::all(const std::string& kind, bool links) const {
  return load(kind, links, "true", {});
}

std::vector<Record> Store::named(const std::string& kind, const std::string& name,
                                 bool links) const {
  return load(kind, links, "name = $2", {name});
}

std::vector<Record> Store::numbered(const std::string& kind, long_t id) const {
  return load(kind, true, "id = $2", {to_string(id)});
}

std::vector<long_t> Store::targets(long_t owner, const std::string& kind) const {
  const sql::Rows found =
      run("SELECT target FROM @links JOIN @objects ON id = target "
          "WHERE owner = $1 AND kind = $2 ORDER BY position",
          {to_string(owner), kind});
  std::vector<long_t> ids;
  for (std::size_t row = 0; row < found.size(); ++row) ids.push_back(std::stoi(found.at(row)));
  return ids;
}

Record Store::require(const std::string& kind, const std::string& name, bool links) const {
  std::vector<Record> found = named(kind, name, links);
  if (found.empty()) throw VDBexception("no " + kind + " '" + name + "' is stored");
  return std::move(found.front());
}

std::vector<Record> Store::load(const std::string& kind, bool links, const std::string& condition,
                                sql::Params params) const {
  params.insert(params.begin(), kind);
  Loaded loaded =
      collate(run(links ? kLoadBefore + condition + kLoadAfter : kLoadAlone + condition, params));
  std::vector<Record> records;
  for (const long_t id : loaded.stored) {
    if (loaded.rows.at(loaded.byId.at(id), kKindName) == kind) {
      records.push_back(assemble(loaded, id, 0));
    }
  }
  return records;
}

long_t Store::insert(const Record& record, const std::string& ownerKind, long_t owner) const {
  long_t id = 0;
  atomically([&] {
    if (owner == 0) {
      id = put(record, true);
      return;
    }
    // A row of the owner is enough: its links are kept from deletion by the new link.
    if (run("SELECT FROM @objects WHERE id = $1 AND kind = $2", {to_string(owner), ownerKind})
            .empty()) {
      throw VDBexception("no " + ownerKind + " has the identifier " + to_string(owner));
    }
    if (isSingle(record.kind)) unlink(owner, record.kind);
    id = put(record, false);
    link(owner, id);
  });
  return id;
}

long_t Store::put(const Record& record, bool onItsOwn) const {
  const bool byName = isKnownByName(record.kind);
  if (isShared(record.kind)) {
    const std::string taken = record.kind + " '" + record.name + "' is already stored";
    // Alone, it may not be stored at all: whatever is stored, its links need not be read.
    const bool alone = byName && onItsOwn;
    for (const Record& stored : named(record.kind, record.name, !alone)) {
      if (alone) throw VDBexception(taken);
      if (stored == record) return stored.id;
      if (byName) throw VDBexception(taken + " with other content");
    }
  }
  const long_t id =
      std::stoi(run("INSERT INTO @objects (kind, name, properties, proportions, by_name, kept) "
                    "VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
                    {record.kind, record.name, toText(record.properties),
                     toText(record.proportions), to_string(byName), to_string(byName || onItsOwn)})
                    .at(0));
  for (const Record& target : record.links) link(id, put(target, false));
  return id;
}

void Store::link(long_t owner, long_t target) const {
  run("INSERT INTO @links (owner, target) VALUES ($1, $2)", {to_string(owner), to_string(target)});
}

void Store::remove(const std::vector<Record>& records) const {
  atomically([&] {
    run("DELETE FROM @links WHERE target = ANY($1)", {idsOf(records)});
    collect(run(kDropBefore + std::string(kDropAfter), {idsOf(records)}));
  });
}

bool Store::unlink(long_t owner, const std::string& kind,
                   const std::optional<std::string>& name) const {
  // By name, the links are found from the few objects of that name, not from all of the owner's.
  const std::string statement =
      "DELETE FROM @links USING @objects WHERE owner = $1 AND target = id AND kind = $2" +
      std::string(name ? " AND name = $3" : "") + " RETURNING target";
  sql::Params params = {to_string(owner), kind};
  if (name) params.push_back(*name);
  bool unlinked = false;
  atomically([&] {
    const sql::Rows targets = run(statement, params);
    unlinked = targets.size() != 0;
    collect(targets);
  });
  return unlinked;
}

void Store::collect(const sql::Rows& unlinked) const {
  const std::string orphans = kDropBefore +
                              std::string(
                                  "AND NOT kept AND NOT EXISTS "
                                  "(SELECT FROM @links WHERE target = id)") +
                              kDropAfter;
  // Each round frees the next level down, from what the one before unlinked.
  for (std::string ids = idsOf(unlinked); ids != "{}";) ids = idsOf(run(orphans, {ids}));
}

}  // namespace Vantrel::VDB
