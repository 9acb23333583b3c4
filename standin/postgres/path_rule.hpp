// Root's rule for the path to a data directory, and the account that its programs run as. Every
// failure throws.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "standin/postgres/program.hpp"

namespace Vantrel::VDB {

inline constexpr char kSuperuser[] = "postgres";

/// A directory on the way to a data directory, as it was when the path was walked.
struct Passage {
  std::filesystem::path path;
  uid_t owner;
  gid_t group;
  mode_t mode;
};

// PostgreSQL refuses to run as root, so for root it runs as the owner of the data directory.
inline bool isRoot() {
  return geteuid() == 0;
}

/// The directory at `path`, opened after the path that leads to it was checked, for root, as
/// `DataDirectory` says, and for anyone else, refused unless it is the caller's own; or -1 if it is
/// missing and not to be made. `make` makes it, with the
/// parents that it lacks. `way` gets the directories that lead to it.
int openDirectory(const std::filesystem::path& path, bool make, std::vector<Passage>& way);

/// For root, whom the programs run as: the directory's owner, or the account `postgres` for a
/// directory of root's, which is given to it. Throws unless that account can reach the directory.
Account runnerOf(int directory, const std::filesystem::path& path, const std::vector<Passage>& way);

}  // namespace Vantrel::VDB
