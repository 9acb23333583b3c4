#include "vdb/psserver.hpp"

#include <compare>
#include <functional>
#include <optional>

#include "standin/postgres/data_directory.hpp"
#include "standin/postgres/store.hpp"

namespace Vantrel::VDB {
namespace {

std::vector<unsigned> toVersion(const std::string& text) {
  std::vector<unsigned> numbers;
  for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
    end = text.find('.', start);
    const auto number = toNumber(text.substr(start, end - start));
    if (!number) throw VDBexception("'" + text + "' is not a version");
    numbers.push_back(*number);
  }
  while (!numbers.empty() && numbers.back() == 0) numbers.pop_back();  // 1.2.0 is 1.2
  return numbers;
}

/// Does `work` and gives 0, or gives -1 and the reason.
int attempt(const PSserver& server, std::string& error, const std::function<void()>& work) {
  error.clear();
  try {
    if (!server.isWellDefined()) throw VDBexception("the server needs a data directory and a port");
    work();
    return 0;
  } catch (const std::exception& failure) {
    error = failure.what();
    return -1;
  }
}

}  // namespace

PSserver::PSserver(const std::string& directory, const std::string& port) : port_(port) {
  // The server's lock file names the directory on one line.
  const bool hasDirectory =
      !directory.empty() && directory.find_first_of("\n\r") == std::string::npos;
  const std::optional<unsigned> number = portNumber(port);
  wellDefined_ = hasDirectory && number;
  if (!wellDefined_) return;
  directory_ = std::filesystem::absolute(directory).string();
  port_ = std::to_string(*number);
}

PSserver::~PSserver() = default;

std::string PSserver::error() const {
  return error_;
}
std::string PSserver::usedPortNumber() const {
  return port_;
}

int PSserver::startLocalServer(const std::string& password) {
  return attempt(*this, error_, [&] {
    const DataDirectory directory(directory_, DataDirectory::Missing::kMade);
    directory.start(port_);
    host_.clear();
    if (password.empty()) return;
    try {
      const sql::Connection admin = directory.connect();
      sql::run(admin.get(), "ALTER ROLE CURRENT_USER PASSWORD " +
                                sql::quoteVerifier(admin.get(), kSuperuser, password));
    } catch (...) {
      directory.stop("fast");  // rather than run on with a password that was not asked for
      throw;
    }
  });
}

int PSserver::stopLocalServer(const std::string& /*unused*/) {
  return attempt(*this, error_, [&] { DataDirectory(directory_).stop("fast"); });
}

int PSserver::killLocalServer(const std::string& /*unused*/) {
  return attempt(*this, error_, [&] { DataDirectory(directory_).stop("immediate"); });
}

int PSserver::startRemoteServer(const std::string& host) {
  return attempt(*this, error_, [&] {
    if (host.empty() || !sql::answers({"", "", "", host, port_, sql::Origin::kCaller})) {
      throw VDBexception("no server answers at '" + host + "', port " + port_);
    }
    host_ = host;
  });
}

bool PSserver::isALocalServerRunning() const {
  return wellDefined_ && DataDirectory(directory_).isRunning();
}

bool PSserver::isServerRunning() const {
  // An empty `host_` stands for the local server, which is asked through the socket in its data
  // directory, where nothing but a server of its account is taken: anyone may listen on the
  // loopback port while it is down. A remote one is the caller's.
  if (!wellDefined_) return false;
  return host_.empty() ? DataDirectory(directory_).answers(port_)
                       : sql::answers({"", "", "", host_, port_, sql::Origin::kCaller});
}

int PSserver::numberOfConnections(const std::string& database) {
  int count = -1;
  attempt(*this, error_, [&] {
    count = std::stoi(
        sql::run(DataDirectory(directory_).connect().get(),
                 "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' "
                 "AND pid <> pg_backend_pid() AND ($1 = '' OR datname = $1)",
                 {database})
            .at(0));
  });
  return count;
}

int PSserver::restoreSchemaTQDB() {
  return attempt(*this, error_, [&] {
    Store(DataDirectory(directory_).connect().get(), kDefaultSchema).createMissingTables();
  });
}

std::vector<std::string> PSserver::execToVector(const char* sql, int& rows) const {
  std::vector<std::string> column;
  const int status = attempt(*this, error_, [&] {
    if (!sql) throw VDBexception("no statement was given");
    const sql::Rows found = sql::run(DataDirectory(directory_).connect().get(), sql);
    for (std::size_t row = 0; row < found.size(); ++row) {
      column.push_back(found.width() == 0 ? "" : found.at(row));
    }
  });
  if (status != 0) throw VDBexception(error_);
  rows = static_cast<int>(column.size());
  return column;
}

std::string getServerPort(const std::string& directory) {
  if (directory.empty()) throw VDBexception("no data directory was given");
  return DataDirectory(std::filesystem::absolute(directory)).port();
}

int compareVersionNumber(const std::string& first, const std::string& second) {
  const auto order = toVersion(first) <=> toVersion(second);
  return std::is_gt(order) - std::is_lt(order);
}

}  // namespace Vantrel::VDB
