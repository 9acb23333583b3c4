#include "standin/postgres/sql.hpp"

#include "vdb/types.hpp"

namespace Vantrel::VDB::sql {
namespace {

constexpr char kTimeoutSeconds[] = "10";

/// Takes over a text that libpq allocated, or throws the reason why it did not.
std::string take(PGconn* connection, char* text) {
  const std::unique_ptr<char, decltype(&PQfreemem)> owner(text, &PQfreemem);
  if (!text) throw VDBexception(lastError(connection));
  return text;
}

}  // namespace

Connection connect(const std::string& database, const std::string& user,
                   const std::string& password, const std::string& host, const std::string& port) {
  const char* const keys[] = {
      "dbname", "user", "password", "host", "port", "client_encoding", "connect_timeout", nullptr};
  const char* const values[] = {database.c_str(), user.c_str(), password.c_str(), host.c_str(),
                                port.c_str(),     "UTF8",       kTimeoutSeconds,  nullptr};
  Connection connection(PQconnectdbParams(keys, values, /*expand_dbname=*/0), &PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) throw VDBexception(lastError(connection.get()));
  // By default, notices would go to the standard error of the host process.
  PQsetNoticeProcessor(
      connection.get(), [](void*, const char*) {}, nullptr);
  return connection;
}

bool answers(const std::string& host, const std::string& port) {
  const char* const keys[] = {"host", "port", "connect_timeout", nullptr};
  const char* const values[] = {host.c_str(), port.c_str(), kTimeoutSeconds, nullptr};
  return PQpingParams(keys, values, /*expand_dbname=*/0) == PQPING_OK;
}

Rows run(PGconn* connection, const std::string& statement, const Params& params) {
  std::vector<const char*> values;
  for (const std::string& param : params) {
    if (param.find('\0') != std::string::npos) throw VDBexception("a text holds a NUL byte");
    values.push_back(param.c_str());
  }
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(
      values.empty() ? PQexec(connection, statement.c_str())
                     : PQexecParams(connection, statement.c_str(), static_cast<int>(values.size()),
                                    nullptr, values.data(), nullptr, nullptr, 0),
      &PQclear);

  const ExecStatusType status = PQresultStatus(result.get());
  if (status == PGRES_FATAL_ERROR) throw VDBexception(lastError(connection));
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw VDBexception(std::string("the statement ended as ") + PQresStatus(status));
  }

  Rows rows;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    auto& cells = rows.emplace_back();
    for (int column = 0; column < PQnfields(result.get()); ++column) {
      cells.emplace_back(PQgetvalue(result.get(), row, column));
    }
  }
  return rows;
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
  std::string hex;
  for (const char byte : bytes) hex += {kDigits[(byte >> 4) & 15], kDigits[byte & 15]};
  return hex;
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

}  // namespace Vantrel::VDB::sql
