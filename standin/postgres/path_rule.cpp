#include "standin/postgres/path_rule.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "standin/postgres/system.hpp"

namespace Vantrel::VDB {
namespace {

namespace fs = std::filesystem;

// The directories that the stand-in makes: the data directory for its owner alone, the others for
// anyone to pass through.
constexpr mode_t kDataMode = 0700;
constexpr mode_t kParentMode = 0755;
// As many as the system follows in one path, so that a loop of links ends.
constexpr int kLinkLimit = 40;

bool maySearch(const Account& account, const Passage& directory) {
  const auto& groups = account.groups;
  const bool member = std::find(groups.begin(), groups.end(), directory.group) != groups.end();
  const mode_t bit = directory.owner == account.uid ? S_IXUSR : member ? S_IXGRP : S_IXOTH;
  return (directory.mode & bit) != 0;
}

/// The names that an absolute path goes through from the root, as the system reads them: all but
/// "." and empty ones, with ".." among them.
std::vector<fs::path> namesOf(const fs::path& path) {
  std::vector<fs::path> names;
  for (const fs::path& name : path.relative_path()) {
    if (!name.empty() && name != ".") names.push_back(name);
  }
  return names;
}

/// The account's name, or its number where it has none.
std::string nameOf(uid_t uid) {
  const std::optional<Account> account = accountOf(uid);
  return account ? account->name : "user number " + std::to_string(uid);
}

VDBexception refusal(const fs::path& path, const fs::path& at, const std::string& why) {
  return VDBexception(nameOf(geteuid()) + " refuses " + path.string() +
                      " as a data directory: " + (at == path ? "it" : at.string()) + " " + why);
}

/// For a caller who is not root, whose programs run as itself: the server refuses to run in a
/// directory of another account's, but whatever lock file is there, pg_ctl would signal the
/// process that it names first, were it the caller's.
void checkOwn(const fs::path& path, const struct stat& directory) {
  if (directory.st_uid != geteuid()) {
    throw refusal(path, path,
                  "belongs to " + nameOf(directory.st_uid) +
                      ", and a server runs only in a directory of its own account");
  }
}

/// Root's rule for a path that leads to a data directory: each step from a directory `holder` to
/// an entry of it, which is at `at`.
class PathRule {
 public:
  explicit PathRule(fs::path path) : path_(std::move(path)) {}

  void step(const fs::path& at, const struct stat& holder, const struct stat& entry, bool last) {
    // Whoever else may write the holder could put another entry in this one's place; in a sticky
    // directory only the entry's owner can, and the data directory is never root's.
    const bool shared = (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (holder.st_mode & S_ISVTX) != 0;
    if (shared && !(sticky && entry.st_uid == 0 && !last)) {
      refuse(at, "is in a directory that others than its owner may write");
    }
    if (S_ISLNK(entry.st_mode)) {
      if (last) refuse(at, "is a symbolic link");
      if (entry.st_uid != 0 || holder.st_uid != 0) {
        refuse(at, "is a symbolic link, and root does not own both it and its directory");
      }
    } else if (entry.st_uid != 0) {
      if (account_ && *account_ != entry.st_uid) refuse(at, differentAccounts);
      account_ = entry.st_uid;
    }
    if (last && account_ && entry.st_uid != *account_) refuse(at, differentAccounts);
  }

  /// Before root makes a directory there, which will be root's.
  void make(const fs::path& at, const struct stat& holder, bool last) {
    struct stat made = {};
    made.st_mode = S_IFDIR;
    if (account_) refuse(at, "is missing, and root makes no directory inside another account's");
    step(at, holder, made, last);
  }

 private:
  static constexpr char differentAccounts[] =
      "and the directories that lead to it belong to different accounts";

  [[noreturn]] void refuse(const fs::path& at, const std::string& why) const {
    throw refusal(path_, at, why);
  }

  fs::path path_;
  // The one owner other than root of directories on the way, if any.
  std::optional<uid_t> account_;
};

}  // namespace

Account runnerOf(int directory, const fs::path& path, const std::vector<Passage>& way) {
  const uid_t owner = statusOf(directory, path).st_uid;
  const std::optional<Account> runner = owner == 0 ? accountNamed(kSuperuser) : accountOf(owner);
  if (!runner && owner == 0) {
    throw VDBexception("there is no account 'postgres' to run the server as");
  }
  if (!runner) {
    throw refusal(path, path,
                  "belongs to user number " + std::to_string(owner) +
                      ", which has no account to run the server as");
  }
  for (const Passage& passage : way) {
    if (!maySearch(*runner, passage)) {
      throw refusal(path, passage.path,
                    "may not be searched by " + runner->name + ", whom the server would run as");
    }
  }
  return *runner;
}

// The path is walked one directory at a time, each reached from the one before, so that what was
// checked is what is opened. At a link, or at "..", the walk begins again from the root, on the
// path that the system would go on: ".." leads to the parent of the directory reached, whose path
// holds no link, since each one starts the walk again.
int openDirectory(const fs::path& path, bool make, std::vector<Passage>& way) {
  const bool checked = isRoot();
  std::vector<fs::path> names = namesOf(fs::absolute(path));
  PathRule rule(std::accumulate(names.begin(), names.end(), fs::path("/"), std::divides{}));
  for (int links = 0;;) {
    Descriptor here(check(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/"));
    struct stat holder = statusOf(here.fd, "/");
    fs::path reached = "/";
    std::optional<std::vector<fs::path>> again;
    way.clear();
    for (auto name = names.begin(); name != names.end(); ++name) {
      if (*name == "..") {
        again = namesOf(reached.parent_path());
        again->insert(again->end(), name + 1, names.end());
        break;
      }
      way.push_back({reached, holder.st_uid, holder.st_gid, holder.st_mode});
      const bool last = name + 1 == names.end();
      const fs::path at = reached / *name;
      // A link to a directory fails here, as not a directory or as a loop, and is looked at below.
      const int flags = (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      int opened = openat(here.fd, name->c_str(), flags);
      struct stat entry = {};
      if (opened < 0 && errno == ENOENT) {
        if (!make) return -1;
        if (checked) rule.make(at, holder, last);
        check(mkdirat(here.fd, name->c_str(), last ? kDataMode : kParentMode), at.string());
        opened =
            check(openat(here.fd, name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                  at.string());
        check(fchmod(opened, last ? kDataMode : kParentMode), at.string());  // whatever the umask
      } else if (opened < 0 && (errno == ELOOP || errno == ENOTDIR) &&
                 fstatat(here.fd, name->c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(entry.st_mode)) {
        if (checked) rule.step(at, holder, entry, last);
        if (++links > kLinkLimit) {
          errno = ELOOP;
          check(-1, path.string());
        }
        std::array<char, PATH_MAX> target{};
        const ssize_t size =
            check(readlinkat(here.fd, name->c_str(), target.data(), target.size()), at.string());
        if (size == std::ssize(target)) throw VDBexception(at.string() + ": the link is too long");
        again = namesOf(reached / std::string(target.data(), static_cast<std::size_t>(size)));
        again->insert(again->end(), name + 1, names.end());
        break;
      }
      Descriptor directory(check(opened, at.string()));
      const struct stat status = statusOf(directory.fd, at);
      if (checked) rule.step(at, holder, status, last);
      if (!checked && last) checkOwn(path, status);
      here = std::move(directory);
      holder = status;
      reached = at;
    }
    if (!again) return here.release();
    names = std::move(*again);
  }
}

}  // namespace Vantrel::VDB
