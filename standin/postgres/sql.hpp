// The one place that talks to libpq about statements.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace Vantrel::VDB::sql {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Params = std::vector<std::string>;
/// Every value as text; NULL reads as the empty text.
using Rows = std::vector<std::vector<std::string>>;

/// Throws with the server's message if that fails.
Connection connect(const std::string& database, const std::string& user,
                   const std::string& password, const std::string& host, const std::string& port);

/// Whether a server there accepts connections.
bool answers(const std::string& host, const std::string& port);

/// Runs `statement` with `params` as $1, $2, ...; without any, it may be several statements.
Rows run(PGconn* connection, const std::string& statement, const Params& params = {});

std::string quoteIdentifier(PGconn* connection, const std::string& name);

/// The SCRAM verifier of a password, quoted as a literal.
std::string quoteVerifier(PGconn* connection, const std::string& user, const std::string& password);

/// libpq's last message on this connection.
std::string lastError(const PGconn* connection);

// Any bytes, as text that SQL and JSON can carry.
std::string toHex(const std::string& bytes);
std::string fromHex(const std::string& hex);

}  // namespace Vantrel::VDB::sql
