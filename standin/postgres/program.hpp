// Running a program with nothing of the caller's, as another account if need be, and never waiting
// on it without end. Every failure throws.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::VDB {

/// An account that programs run as, looked up before any fork: in the child of a process with
/// other threads, nothing but system calls may run.
struct Account {
  std::string name;
  uid_t uid;
  gid_t group;
  /// The groups that it is a member of, its primary group among them.
  std::vector<gid_t> groups;
};

/// The account of that name, or of that user number, if there is one.
std::optional<Account> accountNamed(const char* name);
std::optional<Account> accountOf(uid_t uid);

/// A program to run, and all that it starts with.
struct Program {
  /// As reports name it.
  const char* name;
  std::string file;
  /// Those after the program's own name.
  std::vector<const char*> arguments;
  /// Ended by a null.
  const char* const* environment;
  /// Its working directory, and what reports call it.
  int directory;
  std::string where;
  /// Whom it runs as; null for the caller's own account.
  const Account* account;
};

struct Outcome {
  bool succeeded;
  std::string output;
};

/// Runs the program in a session of its own without a terminal, with input from /dev/null, no
/// descriptor but its output, no signal handled or blocked and, for another account, that account's
/// groups, a session keyring of its own and what a login gives: the normal scheduling class at
/// priority 0, the resource limits of the system's first process, none above the caller's hard
/// ones where it may not raise those, and an adjustment of 0 for the OOM killer, or the caller's
/// where that is kept above 0. It is ended, with all in its session, if it has not ended by
/// `limit`; one that does not go away soon after, as one that someone traces may not, is reported,
/// and reaped once it goes. While too many are left so, none is run.
Outcome run(Program program, std::chrono::seconds limit);

}  // namespace Vantrel::VDB
