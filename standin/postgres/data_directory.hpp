// A server's data directory, and PostgreSQL's programs at work on it. Every failure throws.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "standin/postgres/sql.hpp"

namespace Vantrel::VDB {

inline constexpr char kSuperuser[] = "postgres";

class DataDirectory {
 public:
  explicit DataDirectory(std::filesystem::path path) : path_(std::move(path)) {}

  /// Creates the cluster if there is none, and starts its server.
  void start(const std::string& port) const;
  /// `mode` is one of the shutdown modes of pg_ctl.
  void stop(const char* mode) const;
  bool isRunning() const;
  /// The port of the running server.
  std::string port() const;
  /// The superuser's connection through the private socket.
  sql::Connection connect() const;

 private:
  struct Outcome {
    bool succeeded;
    std::string output;
  };

  void create() const;
  void write(const char* name, const std::string& content) const;
  /// The start of a regular file of the directory's owner; throws for a link or anything else.
  std::string read(const char* name) const;
  /// These programs hand their arguments on to a shell, so only constants may be passed.
  Outcome run(const char* program, std::vector<const char*> arguments) const;

  std::filesystem::path path_;
};

}  // namespace Vantrel::VDB
