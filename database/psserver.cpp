#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT PSserver* CSharp_VDB_new_PSserver__SWIG_0(Text directory, Text port) {
  return call(constructor<PSserver, std::string, std::string>, directory, port);
}

VDB_EXPORT PSserver* CSharp_VDB_new_PSserver__SWIG_1(Text directory) {
  return call(constructor<PSserver, std::string>, directory);
}

VDB_EXPORT PSserver* CSharp_VDB_new_PSserver__SWIG_2() {
  return call(constructor<PSserver>);
}

VDB_EXPORT void CSharp_VDB_delete_PSserver(PSserver* self) {
  destroy(self);
}

// Starting and stopping

VDB_EXPORT Int CSharp_VDB_PSserver_startLocalServer__SWIG_0(PSserver* self, Text password) {
  return call_on(self, &PSserver::startLocalServer, password);
}

VDB_EXPORT Int CSharp_VDB_PSserver_startLocalServer__SWIG_1(PSserver* self) {
  return call_on(self, [](PSserver& server) { return server.startLocalServer(); });
}

VDB_EXPORT Int CSharp_VDB_PSserver_stopLocalServer__SWIG_0(PSserver* self, Text text) {
  return call_on(self, &PSserver::stopLocalServer, text);
}

VDB_EXPORT Int CSharp_VDB_PSserver_stopLocalServer__SWIG_1(PSserver* self) {
  return call_on(self, [](PSserver& server) { return server.stopLocalServer(); });
}

VDB_EXPORT Int CSharp_VDB_PSserver_killLocalServer__SWIG_0(PSserver* self, Text text) {
  return call_on(self, &PSserver::killLocalServer, text);
}

VDB_EXPORT Int CSharp_VDB_PSserver_killLocalServer__SWIG_1(PSserver* self) {
  return call_on(self, [](PSserver& server) { return server.killLocalServer(); });
}

VDB_EXPORT Int CSharp_VDB_PSserver_startRemoteServer(PSserver* self, Text host) {
  return call_on(self, &PSserver::startRemoteServer, host);
}

// The state of the server

VDB_EXPORT Flag CSharp_VDB_PSserver_isWellDefined(PSserver* self) {
  return call_on(self, &PSserver::isWellDefined);
}

VDB_EXPORT Flag CSharp_VDB_PSserver_isALocalServerRunning(PSserver* self) {
  return call_on(self, &PSserver::isALocalServerRunning);
}

VDB_EXPORT Flag CSharp_VDB_PSserver_isServerRunning(PSserver* self) {
  return call_on(self, &PSserver::isServerRunning);
}

VDB_EXPORT ManagedText CSharp_VDB_PSserver_error(PSserver* self) {
  return call_on(self, &PSserver::error);
}

VDB_EXPORT ManagedText CSharp_VDB_PSserver_usedPortNumber(PSserver* self) {
  return call_on(self, &PSserver::usedPortNumber);
}

VDB_EXPORT Int CSharp_VDB_PSserver_numberOfConnections__SWIG_0(PSserver* self, Text database) {
  return call_on(self, &PSserver::numberOfConnections, database);
}

VDB_EXPORT Int CSharp_VDB_PSserver_numberOfConnections__SWIG_1(PSserver* self) {
  return call_on(self, [](PSserver& server) { return server.numberOfConnections(); });
}

// Working on the server

VDB_EXPORT Int CSharp_VDB_PSserver_restoreSchemaTQDB(PSserver* self) {
  return call_on(self, &PSserver::restoreSchemaTQDB);
}

/// The library takes `sql` as a plain pointer, so it passes untested.
VDB_EXPORT std::vector<std::string>* CSharp_VDB_PSserver_execToVector(PSserver* self, Text sql,
                                                                      Int* rows) {
  return call_on(self, &PSserver::execToVector, sql, rows);
}

// Free functions on servers and versions

VDB_EXPORT ManagedText CSharp_VDB_getServerPort(Text directory) {
  return call(&vdb::getServerPort, directory);
}

VDB_EXPORT Int CSharp_VDB_compareVersionNumber(Text first, Text second) {
  return call(&vdb::compareVersionNumber, first, second);
}

}  // namespace binding
