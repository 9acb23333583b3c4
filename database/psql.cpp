// The connection. Every member also takes the upcast of a `TQDB` or `KPDB` handle.
#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT PSQL* CSharp_VDB_new_PSQL() {
  return call(constructor<PSQL>);
}

/// Only for what `CSharp_VDB_new_PSQL` made, never for an upcast.
VDB_EXPORT void CSharp_VDB_delete_PSQL(PSQL* self) {
  destroy(self);
}

// Connecting

VDB_EXPORT ManagedText CSharp_VDB_PSQL_connectToDatabase__SWIG_0(PSQL* self, Text database,
                                                                 Text user, Text password,
                                                                 Text host, Text port, Text schema,
                                                                 Flag create) {
  const auto connect =
      overload<String, String, String, String, String, String, bool>(&PSQL::connectToDatabase);
  return call_on(self, connect, database, user, password, host, port, schema, create);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_connectToDatabase__SWIG_1(PSQL* self, Text database,
                                                                 Text user, Text password,
                                                                 Text host, Text port,
                                                                 Text schema) {
  const auto connect = [](PSQL& db, String d, String u, String pw, String h, String p, String s) {
    return db.connectToDatabase(d, u, pw, h, p, s);
  };
  return call_on(self, connect, database, user, password, host, port, schema);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_connectToDatabase__SWIG_2(PSQL* self, Text database,
                                                                 Text user, Text password,
                                                                 Text host, Text port) {
  const auto connect = [](PSQL& db, String d, String u, String pw, String h, String p) {
    return db.connectToDatabase(d, u, pw, h, p);
  };
  return call_on(self, connect, database, user, password, host, port);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_connectToDatabase__SWIG_3(PSQL* self, Text database,
                                                                 Text user, Text password,
                                                                 Text host) {
  const auto connect = [](PSQL& db, String d, String u, String pw, String h) {
    return db.connectToDatabase(d, u, pw, h);
  };
  return call_on(self, connect, database, user, password, host);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_connectToDatabase__SWIG_4(PSQL* self, Text database,
                                                                 Text user, Text password) {
  const auto connect = [](PSQL& db, String d, String u, String pw) {
    return db.connectToDatabase(d, u, pw);
  };
  return call_on(self, connect, database, user, password);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_connectToDatabase__SWIG_5(PSQL* self, pg_conn* connection) {
  return call_on(self, overload<pg_conn*>(&PSQL::connectToDatabase), connection);
}

VDB_EXPORT void CSharp_VDB_PSQL_closeConnection(PSQL* self) {
  call_on(self, &PSQL::closeConnection);
}

VDB_EXPORT Int CSharp_VDB_PSQL_exitnicely(PSQL* self) {
  return call_on(self, &PSQL::exitnicely);
}

// The state of the connection

VDB_EXPORT Flag CSharp_VDB_PSQL_isConnected(PSQL* self) {
  return call_on(self, &PSQL::isConnected);
}

VDB_EXPORT Flag CSharp_VDB_PSQL_isLocalDB(PSQL* self) {
  return call_on(self, &PSQL::isLocalDB);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_checkConnectionStatus(PSQL* self) {
  return call_on(self, &PSQL::checkConnectionStatus);
}

VDB_EXPORT Flag CSharp_VDB_PSQL_checkDatabaseComptability(PSQL* self) {
  return call_on(self, &PSQL::checkDatabaseComptability);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_getDBsetting(PSQL* self, Text name) {
  return call_on(self, &PSQL::getDBsetting, name);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_getHost(PSQL* self) {
  return call_on(self, &PSQL::getHost);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_getUser(PSQL* self) {
  return call_on(self, &PSQL::getUser);
}

VDB_EXPORT Int CSharp_VDB_PSQL_getPostgresSQLVersion(PSQL* self) {
  return call_on(self, &PSQL::getPostgresSQLVersion);
}

VDB_EXPORT void CSharp_VDB_PSQL_selectOwner(PSQL* self, Text owner) {
  call_on(self, &PSQL::selectOwner, owner);
}

VDB_EXPORT void CSharp_VDB_PSQL_selectSchema__SWIG_0(PSQL* self) {
  call_on(self, overload<>(&PSQL::selectSchema));
}

VDB_EXPORT void CSharp_VDB_PSQL_selectSchema__SWIG_1(PSQL* self, Text schema) {
  call_on(self, overload<String>(&PSQL::selectSchema), schema);
}

VDB_EXPORT ManagedText CSharp_VDB_PSQL_selectedSchema(PSQL* self) {
  return call_on(self, &PSQL::selectedSchema);
}

// Actions

VDB_EXPORT Flag CSharp_VDB_PSQL_beginAction(PSQL* self) {
  return call_on(self, &PSQL::beginAction);
}

VDB_EXPORT Flag CSharp_VDB_PSQL_endAction(PSQL* self) {
  return call_on(self, &PSQL::endAction);
}

VDB_EXPORT Flag CSharp_VDB_PSQL_exitAction(PSQL* self) {
  return call_on(self, &PSQL::exitAction);
}

VDB_EXPORT Flag CSharp_VDB_PSQL_isActionStarted(PSQL* self) {
  return call_on(self, &PSQL::isActionStarted);
}

// Large objects

VDB_EXPORT ManagedText CSharp_VDB_PSQL_readLargeObject(PSQL* self, Int oid) {
  return call_on(self, &PSQL::readLargeObject, oid);
}

VDB_EXPORT Int CSharp_VDB_PSQL_writeLargeObject__SWIG_0(PSQL* self, Text content, Int oid) {
  return call_on(self, &PSQL::writeLargeObject, content, oid);
}

VDB_EXPORT Int CSharp_VDB_PSQL_writeLargeObject__SWIG_1(PSQL* self, Text content) {
  const auto write = [](PSQL& db, String c) { return db.writeLargeObject(c); };
  return call_on(self, write, content);
}

// Stored property sets

VDB_EXPORT void CSharp_VDB_PSQL_select(PSQL* self, Shared<MultiPropertySet> set, Int id) {
  call_on(self, &PSQL::select, set, id);
}

VDB_EXPORT void CSharp_VDB_PSQL_selectJson(PSQL* self, Shared<MultiPropertySet> set, Text label,
                                           Int id) {
  call_on(self, &PSQL::selectJson, set, label, id);
}

VDB_EXPORT void CSharp_VDB_PSQL_insertJson(PSQL* self, Shared<MultiPropertySet> set, Text label,
                                           Int id) {
  call_on(self, &PSQL::insertJson, set, label, id);
}

VDB_EXPORT void CSharp_VDB_PSQL_deleteData(PSQL* self, Int id) {
  call_on(self, &PSQL::deleteData, id);
}

VDB_EXPORT void CSharp_VDB_PSQL_deleteAllPropertiesFromDB(PSQL* self) {
  call_on(self, &PSQL::deleteAllPropertiesFromDB);
}

}  // namespace binding
