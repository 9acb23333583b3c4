#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/standin/fake_server.hpp"
#include "tests/standin/server.hpp"

namespace caller {
namespace {

class Connection : public DatabaseTest {
 protected:
  using Lent = std::unique_ptr<PGconn, decltype(&PQfinish)>;

  /// A libpq connection of the test's own, to lend.
  static Lent lend() {
    return {PQsetdbLogin("localhost", server->port.c_str(), nullptr, nullptr, "postgres",
                         "postgres", kPassword),
            &PQfinish};
  }

  /// A new `TQDB` on a lent connection, in the test's schema.
  static Owner borrow(PGconn* connection) {
    Owner borrower = own("TQDB", "new_TQDB");
    text("PSQL_connectToDatabase__SWIG_5", borrower, connection);
    invoke("PSQL_selectSchema__SWIG_1", borrower, schema());
    return borrower;
  }

  static constexpr const char* kEndings[] = {"endAction", "exitAction", "closeConnection",
                                             "destructor"};

  /// Ends the borrower's action in one of those ways while the connection is in a transaction
  /// that is not the action's, and expects that to say so.
  static void end_elsewhere(Owner& borrower, const std::string& ending) {
    if (ending == "destructor") {
      borrower.reset();
    } else if (ending == "closeConnection") {
      invoke("PSQL_closeConnection", borrower);
    } else {
      EXPECT_EQ(number("PSQL_" + ending, borrower), 0U);
    }
    EXPECT_EQ(raised(), ending == "endAction" ? application("the action's transaction was ended "
                                                            "outside it: it is not committed "
                                                            "as one")
                                              : "");
  }
};

TEST_F(Connection, TellsAboutItselfUntilItIsClosed) {
  EXPECT_EQ(text("PSQL_checkConnectionStatus", db),
            "connected to postgres at localhost:" + server->port);
  EXPECT_EQ(text("PSQL_getHost", db), "localhost");
  EXPECT_EQ(number("PSQL_isLocalDB", db), 1U);
  EXPECT_EQ(text("PSQL_getDBsetting", db, "port"), server->port);
  EXPECT_EQ(Texts{std::to_string(invoke<int>("PSQL_getPostgresSQLVersion", db))},
            server->query("SHOW server_version_num"));
  server->query("CREATE ROLE \"odd'; role\"");
  invoke("PSQL_selectOwner", db, "odd'; role");
  EXPECT_EQ(text("PSQL_getUser", db), "odd'; role");

  invoke("PSQL_closeConnection", db);
  EXPECT_EQ(number("PSQL_isConnected", db), 0U);
  number("TQDB_isGradenameExist", db, "steel");
  EXPECT_TRUE(failed_with("not connected"));
}

TEST_F(Connection, TheDatabaseNameIsNotAConnectionString) {
  text("PSQL_connectToDatabase__SWIG_2", db, "dbname=postgres", "postgres", kPassword, "localhost",
       server->port);
  EXPECT_TRUE(failed_with("database \"dbname=postgres\" does not exist"));
  EXPECT_EQ(text("PSQL_selectedSchema", db), schema());
}

TEST_F(Connection, SchemasAreApartAndCreatedOnlyOnRequest) {
  invoke<int>("TQDB_insertGrade", db, create("Grade", "steel"));
  EXPECT_EQ(invoke<int>("TQDB_getSchemeVersion", db), 1);
  EXPECT_EQ(number("TQDB_checkDatabaseComptability", db), 1U);

  const Owner other = own("TQDB", "new_TQDB");
  text("PSQL_connectToDatabase__SWIG_0", other, "postgres", "postgres", kPassword, "localhost",
       server->port, "absent", 0U);
  EXPECT_EQ(number("TQDB_checkDatabaseComptability", other), 0U);
  invoke("PSQL_selectSchema__SWIG_1", other, "absent");
  EXPECT_TRUE(failed_with("no schema 'absent'"));
  invoke("PSQL_selectSchema__SWIG_1", other, schema());
  EXPECT_EQ(number("TQDB_isGradenameExist", other, "steel"), 1U);

  invoke<int>("PSserver_restoreSchemaTQDB", server->control);
  invoke("PSQL_selectSchema__SWIG_0", other);
  EXPECT_EQ(number("TQDB_isGradenameExist", other, "steel"), 0U);
}

TEST_F(Connection, ASchemaNameIsRefusedWhereTheServerWouldCutItShort) {
  const std::string longest(63, 's');
  std::string umlauts;  // 63 bytes in 32 characters
  for (int i = 0; i < 31; ++i) umlauts += "\xc3\xa4";
  for (const std::string& name : {longest, umlauts + "s"}) {
    const Owner within = server->connect("TQDB", name);
    EXPECT_EQ(text("PSQL_selectedSchema", within), name);
    EXPECT_EQ(number("TQDB_isGradenameExist", within, "steel"), 0U);
    invoke<int>("TQDB_insertGrade", within, create("Grade", "steel"));
  }

  const std::pair<std::string, std::string> refusals[] = {
      {longest + "one", "the schema name '" + longest + "one' is longer than 63 bytes"},
      {longest + "two", "the schema name '" + longest + "two' is longer than 63 bytes"},
      {umlauts + "\xc3\xa4", "the schema name '" + umlauts + "\xc3\xa4' is longer than 63 bytes"},
      {"", "the schema name is empty"}};
  for (const auto& [name, refusal] : refusals) {
    const Owner refused = server->connect("TQDB", name);
    EXPECT_TRUE(failed_with(refusal));
    EXPECT_EQ(text("PSQL_checkConnectionStatus", refused), "not connected");
    invoke("PSQL_selectSchema__SWIG_1", db, name);
    EXPECT_TRUE(failed_with(refusal));
    EXPECT_EQ(text("PSQL_selectedSchema", db), schema());
  }
  EXPECT_EQ(server->query("SELECT nspname FROM pg_namespace WHERE nspname ~ '^(s|\xc3\xa4)+$' "
                          "ORDER BY 1"),
            (Texts{longest, umlauts + "s"}));
}

TEST_F(Connection, ASchemaNameIsRefusedWhereTheServerWouldCutItShortInItsEncoding) {
  ASSERT_EQ(server->query("CREATE DATABASE euc_tw ENCODING 'EUC_TW' TEMPLATE template0 "
                          "LC_COLLATE 'C' LC_CTYPE 'C'"),
            Texts{});
  const auto connect_to = [&](const std::string& name) {
    Owner database = own("TQDB", "new_TQDB");
    text("PSQL_connectToDatabase__SWIG_1", database, "euc_tw", "postgres", kPassword, "localhost",
         server->port, name);
    return database;
  };
  // Three bytes in UTF-8 each, four in EUC_TW: fifteen of them fill 60 bytes of the 63 there.
  std::string fits;
  for (int i = 0; i < 15; ++i) fits += "\xe4\xb8\x87";
  const Owner within = connect_to(fits);
  EXPECT_EQ(raised(), "");
  invoke<int>("TQDB_insertGrade", within, create("Grade", "steel"));

  // 63 bytes in UTF-8, and cut to the 15 characters of the other there.
  for (const std::string sixth : {"\xe4\xb8\x8e", "\xe4\xb8\x8c"}) {
    std::string name = fits;
    for (int i = 0; i < 6; ++i) name += sixth;
    const std::string refusal =
        "the schema name '" + name + "' is longer than 63 bytes in the server's encoding, EUC_TW";
    const Owner refused = connect_to(name);
    EXPECT_TRUE(failed_with(refusal));
    invoke("TQDB_deleteGrade", refused, create("Grade", "steel"));
    EXPECT_TRUE(failed_with("not connected"));
    invoke("PSQL_selectSchema__SWIG_1", within, name);
    EXPECT_TRUE(failed_with(refusal));
    EXPECT_EQ(text("PSQL_selectedSchema", within), fits);
  }
  EXPECT_EQ(number("TQDB_isGradenameExist", within, "steel"), 1U);
  EXPECT_EQ(number("TQDB_isGradenameExist", connect_to(fits), "steel"), 1U);
}

TEST_F(Connection, AnActionIsCommittedOrLeavesNothing) {
  const auto act = [&](const char* grade) {
    EXPECT_EQ(number("PSQL_beginAction", db), 1U);
    EXPECT_EQ(number("PSQL_beginAction", db), 0U);
    EXPECT_EQ(number("PSQL_isActionStarted", db), 1U);
    invoke<int>("TQDB_insertGrade", db, create("Grade", grade));
  };
  act("rolled back");
  EXPECT_EQ(number("PSQL_exitAction", db), 1U);
  EXPECT_EQ(number("PSQL_exitAction", db) + number("PSQL_endAction", db), 0U);

  act("spoilt");
  text("PSQL_getDBsetting", db, "nonsense");
  EXPECT_TRUE(failed_with("unrecognized configuration parameter"));
  EXPECT_EQ(number("PSQL_endAction", db), 0U);
  EXPECT_TRUE(failed_with("the action was rolled back"));

  act("committed");
  EXPECT_EQ(stored(), Texts{});
  EXPECT_EQ(number("PSQL_endAction", db), 1U);

  act("abandoned");
  EXPECT_EQ(invoke<int>("PSQL_exitnicely", db), 1);
  EXPECT_EQ(stored(), Texts{"grade committed"});
}

TEST_F(Connection, ABorrowedConnectionStaysOpenAndShowsWhatListingCosts) {
  const Lent lent = lend();
  PGconn* const connection = lent.get();
  Owner borrower = own("TQDB", "new_TQDB");
  text("PSQL_connectToDatabase__SWIG_5", borrower, nullptr);
  EXPECT_TRUE(failed_with("no connection was given"));
  text("PSQL_connectToDatabase__SWIG_5", borrower, connection);
  invoke("PSQL_selectSchema__SWIG_1", borrower, schema());

  for (int i = 0; i < 20; ++i) {
    const std::string name = std::to_string(i);
    invoke("insertGrade", name, name, name, name, name, "section", "value", 1.0, 0U, "m", db);
  }
  int statements = 0;
  PQclear(PQexec(connection, "SET log_statement = 'all'; SET client_min_messages = 'log'"));
  PQsetNoticeProcessor(
      connection, [](void* count, const char*) { ++*static_cast<int*>(count); }, &statements);
  EXPECT_EQ(number("grade_pt_vector_size",
                   own("grade_pt_vector", "TQDB_selectAllGrades__SWIG_1", borrower)),
            20U);
  EXPECT_EQ(statements, 1);

  number("PSQL_beginAction", borrower);
  borrower.reset();
  EXPECT_EQ(PQtransactionStatus(connection), PQTRANS_IDLE);
}

TEST_F(Connection, AnActionLeavesAloneATransactionThatTheLenderEndedOrBegan) {
  const Lent lent = lend();
  PGconn* const connection = lent.get();
  PQclear(PQexec(connection, "CREATE TEMP TABLE lender (row text)"));
  // What the lender does inside the borrower's action, and how it then ends what is open.
  const struct {
    std::string lender;
    PGTransactionStatusType status;
    const char* after;
  } cases[] = {
      {"ROLLBACK", PQTRANS_IDLE, ""},
      {"COMMIT", PQTRANS_IDLE, ""},
      {"ROLLBACK; BEGIN", PQTRANS_INTRANS, "COMMIT"},
      {"ROLLBACK; BEGIN; INSERT INTO lender VALUES ('kept'); SAVEPOINT sp; SELECT 1/0",
       PQTRANS_INERROR, "ROLLBACK TO SAVEPOINT sp; COMMIT"},
  };
  Texts committed;
  for (const auto& [lender, status, after] : cases) {
    for (const std::string ending : kEndings) {
      const std::string grade = lender + ", " + ending;
      SCOPED_TRACE(grade);
      Owner borrower = borrow(connection);
      EXPECT_EQ(number("PSQL_beginAction", borrower), 1U);
      invoke<int>("TQDB_insertGrade", borrower, create("Grade", grade));
      PQclear(PQexec(connection, lender.c_str()));
      if (lender == "COMMIT") committed.push_back("grade " + grade);

      end_elsewhere(borrower, ending);
      EXPECT_EQ(PQtransactionStatus(connection), status);
      const std::unique_ptr<PGresult, decltype(&PQclear)> ended(PQexec(connection, after),
                                                                &PQclear);
      EXPECT_EQ(PQresultStatus(ended.get()), *after ? PGRES_COMMAND_OK : PGRES_EMPTY_QUERY)
          << PQerrorMessage(connection);
    }
  }
  std::ranges::sort(committed);
  EXPECT_EQ(stored(), committed);
  const std::unique_ptr<PGresult, decltype(&PQclear)> kept(
      PQexec(connection, "SELECT count(*) FROM lender WHERE row = 'kept'"), &PQclear);
  EXPECT_EQ(std::string(PQgetvalue(kept.get(), 0, 0)), std::to_string(std::size(kEndings)));
}

TEST_F(Connection, ABorrowerLeavesAloneTheActionOfTheNextBorrower) {
  const Lent lent = lend();
  PGconn* const connection = lent.get();
  for (const bool spoilt : {false, true}) {
    for (const std::string ending : kEndings) {
      const std::string trace = ending + (spoilt ? ", spoilt" : "");
      SCOPED_TRACE(trace);
      Owner first = borrow(connection);
      const Owner next = borrow(connection);
      EXPECT_EQ(number("PSQL_beginAction", first), 1U);
      invoke<int>("TQDB_insertGrade", first, create("Grade", "first " + trace));
      PQclear(PQexec(connection, "ROLLBACK"));
      EXPECT_EQ(number("PSQL_beginAction", next), 1U);
      invoke<int>("TQDB_insertGrade", next, create("Grade", "next " + trace));
      if (spoilt) {
        text("PSQL_getDBsetting", next, "nonsense");
        EXPECT_TRUE(failed_with("unrecognized configuration parameter"));
      }

      end_elsewhere(first, ending);
      EXPECT_EQ(PQtransactionStatus(connection), spoilt ? PQTRANS_INERROR : PQTRANS_INTRANS);
      EXPECT_EQ(number("PSQL_endAction", next), spoilt ? 0U : 1U);
      EXPECT_EQ(raised(), spoilt ? application("the action was rolled back, because a statement "
                                               "in it failed")
                                 : "");
    }
  }
  EXPECT_EQ(stored(), (Texts{"grade next closeConnection", "grade next destructor",
                             "grade next endAction", "grade next exitAction"}));
}

TEST_F(Connection, ALostConnectionEndsAnActionWithItsCause) {
  const struct {
    const char* session;
    bool terminate;
    const char* cause;
  } causes[] = {
      {"", true, "terminating connection due to administrator command"},
      {"SET idle_in_transaction_session_timeout = 100", false,
       "terminating connection due to idle-in-transaction timeout"},
  };
  for (const auto& [session, terminate, cause] : causes) {
    for (const std::string ending : {"endAction", "exitAction", "exitnicely"}) {
      const Lent lent = lend();
      PQclear(PQexec(lent.get(), session));
      const Owner borrower = own("TQDB", "new_TQDB");
      text("PSQL_connectToDatabase__SWIG_5", borrower, lent.get());
      invoke("PSQL_selectSchema__SWIG_1", borrower, schema());
      EXPECT_EQ(number("PSQL_beginAction", borrower), 1U);
      invoke<int>("TQDB_insertGrade", borrower, create("Grade", "lost"));
      const std::string backend = std::to_string(PQbackendPID(lent.get()));
      if (terminate) server->query("SELECT pg_terminate_backend(" + backend + ")");
      const std::string alive = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + backend;
      for (int wait = 0; wait < 1000 && server->query(alive) != Texts{"0"}; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }

      if (ending == "exitnicely") {
        EXPECT_EQ(invoke<int>("PSQL_exitnicely", borrower), 0) << cause;
        EXPECT_EQ(raised(), "") << cause;
      } else {
        EXPECT_EQ(number("PSQL_" + ending, borrower), 0U) << cause << ", " << ending;
        EXPECT_TRUE(failed_with(cause)) << ending;
      }
    }
  }
  EXPECT_EQ(stored(), Texts{});
}

TEST_F(Connection, LargeObjectsAreTheServers) {
  const int oid = invoke<int>("PSQL_writeLargeObject__SWIG_1", db, "any \xff bytes");
  EXPECT_EQ(invoke<int>("PSQL_writeLargeObject__SWIG_0", db, "high", -2), -2);
  EXPECT_EQ(text("PSQL_readLargeObject", connect(), oid), "any \xff bytes");
  EXPECT_EQ(server->query("SELECT encode(lo_get(4294967294), 'escape')"), Texts{"high"});
  text("PSQL_readLargeObject", db, 1);
  EXPECT_TRUE(failed_with("large object 1 does not exist"));
}

using ReplyWithoutARow = ExportTest;

TEST_F(ReplyWithoutARow, FailsEveryReadOnTheCallersConnectionsSayingSo) {
  const TemporaryDirectory directory;
  FakeServer fake(directory.path(), FakeServer::Answer::kNoRow);
  fake.plant(directory / ".s.PGSQL.1");
  ASSERT_TRUE(fake.planted());
  const std::unique_ptr<PGconn, decltype(&PQfinish)> lent(
      PQsetdbLogin(directory.path().c_str(), "1", nullptr, nullptr, "postgres", "postgres", ""),
      &PQfinish);
  ASSERT_EQ(PQstatus(lent.get()), CONNECTION_OK) << PQerrorMessage(lent.get());
  const Owner borrower = own("TQDB", "new_TQDB");
  text("PSQL_connectToDatabase__SWIG_5", borrower, lent.get());
  ASSERT_EQ(raised(), "");

  const std::pair<const char*, std::function<void()>> reads[] = {
      {"connectToDatabase",
       [&] {
         text("PSQL_connectToDatabase__SWIG_1", own("TQDB", "new_TQDB"), "postgres", "postgres", "",
              directory.path().c_str(), "1", "Vantrel");
       }},
      {"getDBsetting", [&] { text("PSQL_getDBsetting", borrower, "port"); }},
      {"getUser", [&] { text("PSQL_getUser", borrower); }},
      {"getPostgresSQLVersion", [&] { invoke<int>("PSQL_getPostgresSQLVersion", borrower); }},
      {"selectOwner", [&] { invoke("PSQL_selectOwner", borrower, "someone"); }},
      {"readLargeObject", [&] { text("PSQL_readLargeObject", borrower, 1); }},
      {"writeLargeObject", [&] { invoke<int>("PSQL_writeLargeObject__SWIG_1", borrower, "x"); }}};
  for (const auto& [what, read] : reads) {
    read();
    EXPECT_TRUE(
        failed_with("the server's reply to the SELECT statement has no value in row 1, "
                    "column 1"))
        << what;
  }
  EXPECT_TRUE(fake.asked());
}

/// An account of the test's own, removed however the test ends, and its server, in a directory
/// closed to all but that account and root.
class OwnConnection : public ExportTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root makes accounts and runs servers as them";
    removal.emplace(std::vector<std::string>{"/usr/sbin/userdel", "--force", name});
    ASSERT_TRUE(add_account(name));
    const passwd* const account = getpwnam(name.c_str());
    ASSERT_TRUE(account);
    uid = account->pw_uid;
    gid = account->pw_gid;
    ASSERT_EQ(mkdir(theirs.directory.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.directory.c_str(), uid, gid), 0);
    theirs.start();
  }

  const std::string name = "vdbpeer" + std::to_string(getpid());
  std::optional<Afterwards> removal;
  uid_t uid = 0;
  gid_t gid = 0;
  const Server theirs{"data"};
};

/// Whether `report` refuses the server in `directory` for the peer that answered as `peer`.
testing::AssertionResult refused(const std::string& report, const std::string& directory,
                                 const std::string& peer) {
  if (report.starts_with("no connection to the server in " + directory + ": ") &&
      report.find("actual peer user name is \"" + peer + "\"") != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << report;
}

TEST_F(OwnConnection, AsRootTakesOnlyTheServerOfTheAccountThatRunsIt) {
  // The owner of this directory, postgres, puts a link to the account's socket in the place of its
  // server's.
  const Server own;
  own.start("");
  ASSERT_EQ(own.query("SELECT current_setting('port')"), Texts{own.port});
  ASSERT_EQ(invoke<int>("PSserver_stopLocalServer__SWIG_1", own.control), 0) << own.error();
  const std::string socket = own.directory + "/.s.PGSQL." + own.port;
  const std::string link = own.directory + "/link";
  const auto plant = [&] {
    return symlink((theirs.directory + "/.s.PGSQL." + theirs.port).c_str(), link.c_str()) == 0 &&
           as_owner_of(own.directory, link) && rename(link.c_str(), socket.c_str()) == 0;
  };

  // During a start, once the server has made its socket, and after one.
  std::jthread owner([&](const std::stop_token& stop) {
    struct stat entry = {};
    while (!stop.stop_requested()) {
      if (lstat(socket.c_str(), &entry) == 0 && S_ISSOCK(entry.st_mode)) {
        EXPECT_TRUE(plant());
        return;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_NE(invoke<int>("PSserver_startLocalServer__SWIG_0", own.control, "another password"), 0);
  owner.request_stop();
  owner.join();
  EXPECT_TRUE(refused(own.error(), own.directory, name));

  own.start("");
  ASSERT_TRUE(plant());
  const Texts port = own.query("SELECT current_setting('port')");
  EXPECT_EQ(port, Texts{application(own.error())});
  EXPECT_TRUE(refused(own.error(), own.directory, name));
  for (const std::string member : {"restoreSchemaTQDB", "numberOfConnections__SWIG_1"}) {
    EXPECT_EQ(invoke<int>("PSserver_" + member, own.control), -1) << member;
    EXPECT_TRUE(refused(own.error(), own.directory, name)) << member;
  }
  EXPECT_EQ(theirs.query("SELECT count(*) FROM pg_namespace WHERE nspname = 'Vantrel'"),
            Texts{"0"});
  EXPECT_EQ(number("PSQL_isConnected", theirs.connect("PSQL", "Vantrel", kPassword)), 1U);
}

TEST_F(OwnConnection, ForAnyoneElseTakesOnlyAServerOfTheirOwnAccount) {
  // A server of root's that the account may reach, in the place of the account's own.
  const TemporaryDirectory place;
  std::filesystem::permissions(place.path(), std::filesystem::perms(0755));
  FakeServer fake(place.path(), FakeServer::Answer::kNoRow);
  ASSERT_EQ(chmod((place / "fake").c_str(), 0777), 0);
  fake.plant(theirs.directory + "/.s.PGSQL." + theirs.port);
  ASSERT_TRUE(fake.planted());

  // The account's own call, in a process of its own, which reports the error.
  std::array<int, 2> report{};
  ASSERT_EQ(pipe2(report.data(), O_CLOEXEC), 0);
  const pid_t child = fork();
  if (child == 0) {
    std::string error = "could not become " + name;
    if (setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0) {
      const Owner control = own("PSserver", "new_PSserver__SWIG_0", theirs.directory, theirs.port);
      invoke<int>("PSserver_numberOfConnections__SWIG_1", control);
      error = text("PSserver_error", control);
    }
    _exit(write(report[1], error.data(), error.size()) == std::ssize(error) ? 0 : 1);
  }
  close(report[1]);
  std::string error;
  std::array<char, 4096> buffer{};
  pollfd readable = {report[0], POLLIN, 0};
  for (ssize_t count = 1; count > 0 && poll(&readable, 1, 60'000) > 0;) {
    count = read(report[0], buffer.data(), buffer.size());
    if (count > 0) error.append(buffer.data(), static_cast<std::size_t>(count));
  }
  close(report[0]);
  kill(child, SIGKILL);  // should it still run
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(refused(error, theirs.directory, "root"));
  EXPECT_FALSE(fake.asked());
}

using Variables = std::vector<std::pair<std::string, std::string>>;

/// Sets libpq's variables for as long as it lives, then forgets them all again.
class Environment {
 public:
  explicit Environment(const Variables& variables) {
    for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  ~Environment() { forget_libpq_environment(); }
};

using CallersEnvironment = ExportTest;

TEST_F(CallersEnvironment, ReachesTheCallersConnectionsButNoneOfTheStandInsOwn) {
  const Server own;
  // Each of these would send a connection elsewhere, change how it logs in, or let it do less.
  const std::vector<Variables> hostile = {
      {{"PGHOSTADDR", "127.0.0.2"}},
      {{"PGOPTIONS", "-c default_transaction_read_only=on"}},
      {{"PGSSLMODE", "require"}},
      {{"PGGSSENCMODE", "require"}},
      {{"PGCHANNELBINDING", "require"}},
      {{"PGREQUIREPEER", "nobody"}},
      {{"PGTARGETSESSIONATTRS", "standby"}},
      {{"PGAPPNAME", "the caller's"}},
  };
  const auto queries_succeed = [&](const std::string& what) {
    EXPECT_EQ(invoke<int>("PSserver_isServerRunning", own.control), 1) << what;
    EXPECT_EQ(own.query("SELECT format('%s|%s|%s', current_setting('transaction_read_only'), "
                        "current_setting('application_name'), inet_server_addr())"),
              Texts{"off||"})
        << what;
    EXPECT_EQ(invoke<int>("PSserver_restoreSchemaTQDB", own.control), 0)
        << what << ": " << own.error();
  };
  {
    Variables all;
    for (const Variables& variables : hostile) {
      all.insert(all.end(), variables.begin(), variables.end());
    }
    const Environment everything(all);
    ASSERT_NO_THROW(own.start());  // which sets the password
    queries_succeed("all at once");
  }
  for (const Variables& variables : hostile) {
    const Environment one(variables);
    queries_succeed(variables.front().first);
  }

  {
    // As any program of the caller's, a connection that the caller asks for obeys an
    // administrator's settings.
    const Environment administrator(Variables{{"PGSSLMODE", "require"}});
    own.connect("PSQL", "Vantrel");
    EXPECT_TRUE(failed_with("server does not support SSL, but SSL was required"));
  }
  EXPECT_EQ(number("PSQL_isConnected", own.connect("PSQL", "Vantrel")), 1U);
}

TEST_F(CallersEnvironment, ANamedServiceKeepsTheStandInFromConnectionsOfItsOwnAndSaysSo) {
  const Server own;
  own.start();
  const std::string services = own.parent / "services.conf";
  std::ofstream(services) << "[elsewhere]\nhostaddr=127.0.0.2\nreplication=true\n";
  const std::string pipe = own.parent / "pipe.conf";  // which libpq would wait to open
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::pair<std::string, std::string> named[] = {
      {"elsewhere", services}, {"", services}, {"elsewhere", pipe}};
  for (const auto& [service, file] : named) {
    const std::string what = "'" + service + "' in " + file;
    const Environment environment({{"PGSERVICE", service}, {"PGSERVICEFILE", file}});
    const std::string refusal = "PGSERVICE is set, to '" + service +
                                "', and libpq would look that service up: the stand-in makes no "
                                "connection of its own while it is set";
    Unsigned running = 1;
    std::string reported;
    int connections = 0;
    const auto took = timed(
        [&] {
          running = number("PSserver_isServerRunning", own.control);
          reported = raised();
          connections = invoke<int>("PSserver_numberOfConnections__SWIG_1", own.control);
        },
        std::chrono::seconds(10), [&] { close(open(pipe.c_str(), O_RDWR | O_NONBLOCK)); });
    EXPECT_LT(took, std::chrono::seconds(10)) << what;
    EXPECT_EQ(running, 0U) << what;
    EXPECT_EQ(reported, application(refusal)) << what;
    EXPECT_EQ(connections, -1) << what;
    EXPECT_EQ(own.error(), refusal) << what;
  }

  // As any program of the caller's, a connection that the caller asks for goes where the service
  // says.
  const Environment elsewhere({{"PGSERVICE", "elsewhere"}, {"PGSERVICEFILE", services}});
  own.connect("PSQL", "Vantrel");
  EXPECT_TRUE(failed_with("127.0.0.2"));
}

}  // namespace
}  // namespace caller

namespace caller {
namespace {

/// What `call` writes to the standard error of the process, up to 1 MiB of it.
std::string written_to_stderr(const std::function<void()>& call) {
  std::fflush(stderr);
  FILE* const file = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(file), STDERR_FILENO);
  call();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  const off_t size = lseek(fileno(file), 0, SEEK_END);
  std::string written(static_cast<std::size_t>(std::clamp<off_t>(size, 0, 1 << 20)), '\0');
  if (pread(fileno(file), written.data(), written.size(), 0) != std::ssize(written)) {
    written = "(unreadable)";
  }
  std::fclose(file);
  return written;
}

/// A figure of /proc/self/status, in bytes.
std::size_t memory(const std::string& figure) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(figure + ":")) return std::stoul(line.substr(figure.size() + 1)) << 10;
  }
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds what is freed for a while, and adds its shadow to what is used: there the
// peak says nothing of what is kept, and only the builds without it check it.
constexpr bool kPeakShowsWhatIsKept = false;
#else
constexpr bool kPeakShowsWhatIsKept = true;
#endif

/// How far the process's resident memory rises above where it was during `call`.
std::size_t peak_growth(const std::function<void()>& call) {
  std::ofstream("/proc/self/clear_refs") << "5";  // sets the peak to what is resident now
  const std::size_t before = memory("VmRSS");
  call();
  const std::size_t peak = memory("VmHWM");
  return peak > before ? peak - before : 0;
}

/// A server of the test's own, whose socket its owner may take over.
class Listener : public ExportTest {
 protected:
  Listener() {
    server.start();
    forget_libpq_environment();
  }

  std::string socket() const { return server.directory + "/.s.PGSQL." + server.port; }
  int status(const std::string& member) const {
    return invoke<int>("PSserver_" + member, server.control);
  }

  const Server server;
};

TEST_F(Listener, OnlyTheServersOwnSocketSaysThatTheLocalServerRuns) {
  EXPECT_EQ(status("isServerRunning"), 1);
  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();
  // Anyone may listen on the loopback port while the server is down.
  FakeServer other(server.parent.path(), FakeServer::Answer::kNoRow, server.port);
  ASSERT_TRUE(other.listening());
  EXPECT_EQ(status("isServerRunning"), 0);
  EXPECT_FALSE(other.asked());
  // What listens at the server's socket as the server's account is the server.
  FakeServer owners(server.directory, FakeServer::Answer::kNoRow);
  owners.plant(socket());
  ASSERT_TRUE(owners.planted());
  EXPECT_EQ(status("isServerRunning"), 1);
}

/// The same fake at the server's socket, as its owner would put it there, and for the caller's
/// connections at a socket whose path is short enough.
struct Fakes {
  Fakes(const Server& server, FakeServer::Answer answer)
      : owners(server.directory, answer), callers(elsewhere.path(), answer) {
    owners.plant(server.directory + "/.s.PGSQL." + server.port);
    callers.plant(elsewhere / ".s.PGSQL.1");
  }

  bool planted() const { return owners.planted() && callers.planted(); }
  /// What `PSQL_connectToDatabase` gives there.
  std::string connect(const Owner& database) const {
    return text("PSQL_connectToDatabase__SWIG_1", database, "postgres", "postgres", "",
                elsewhere.path().c_str(), "1", "Vantrel");
  }

  FakeServer owners;
  const TemporaryDirectory elsewhere;
  FakeServer callers;
};

TEST_F(Listener, NoNoticeReachesTheStandardErrorFromTheFirstByteOfALogin) {
  Fakes fakes(server, FakeServer::Answer::kNotices);
  ASSERT_TRUE(fakes.planted());
  const Owner database = own("PSQL", "new_PSQL");
  EXPECT_EQ(written_to_stderr([&] {
              EXPECT_EQ(status("isServerRunning"), 1);
              EXPECT_EQ(status("numberOfConnections__SWIG_1"), -1);
              fakes.connect(database);
            }),
            "");
  EXPECT_TRUE(failed_with("has no value in row 1"));
  EXPECT_TRUE(fakes.owners.asked());
  EXPECT_TRUE(fakes.callers.asked());
}

TEST_F(Listener, ALoginThatTheOtherEndTalksThroughEndsByItsDeadline) {
  // The stand-in's bound on a login, and less than the fake's own end.
  constexpr std::chrono::seconds kBound{10};
  constexpr std::chrono::seconds kMargin{4};
  static_assert(kBound + kMargin < FakeServer::kEndlessTime);
  Fakes fakes(server, FakeServer::Answer::kEndlessLogin);
  ASSERT_TRUE(fakes.planted());

  // All at once, each on a thread of its own.
  const Owner database = own("PSQL", "new_PSQL");
  int running = -1;
  int connections = 0;
  std::string connected;
  const std::pair<const char*, std::function<void()>> logins[] = {
      {"isServerRunning", [&] { running = status("isServerRunning"); }},
      {"numberOfConnections", [&] { connections = status("numberOfConnections__SWIG_1"); }},
      {"connectToDatabase", [&] { connected = fakes.connect(database); }}};
  std::vector<std::chrono::steady_clock::duration> took(std::size(logins));
  std::string written;
  {
    std::vector<std::jthread> threads;
    written = written_to_stderr([&] {
      for (std::size_t i = 0; i < std::size(logins); ++i) {
        threads.emplace_back([&, i] {
          took[i] = timed(logins[i].second, kBound + kMargin, [&] {
            fakes.owners.end();
            fakes.callers.end();
          });
        });
      }
      for (std::jthread& thread : threads) thread.join();
    });
  }
  for (std::size_t i = 0; i < std::size(logins); ++i) {
    EXPECT_GE(took[i], kBound) << logins[i].first;
    EXPECT_LT(took[i], kBound + kMargin) << logins[i].first;
  }
  EXPECT_EQ(written, "");
  EXPECT_EQ(running, 1);  // the server replied to the login
  EXPECT_EQ(connections, -1);
  const std::string timeout = "the login did not end within 10 s: timeout expired";
  EXPECT_EQ(server.error(), "no connection to the server in " + server.directory + ": " + timeout);
  EXPECT_EQ(connected, "(null)");
  EXPECT_TRUE(failed_with(timeout));
}

TEST_F(Listener, WhatAReplyKeepsIsBoundedNotificationsAndErrorsToo) {
  using Answer = FakeServer::Answer;
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string passed = "the reply to the SELECT statement from the server in " +
                             server.directory + " passed 256 MiB";
  const std::string cut(64 << 10, 'e');
  const struct {
    Answer answer;
    std::string report;
    /// What libpq itself keeps of the reply at most: a message whole in its buffer, a row once
    /// more, and an error's text four times more.
    std::size_t kept;
  } cases[] = {
      {Answer::kEndlessNotifications, passed, 16 * kMiB},
      {Answer::kLargeRow, passed, 2 * FakeServer::kLargeValue + 32 * kMiB},
      {Answer::kLargeError, "ERROR:  " + cut.substr(8) + " (cut at 64 KiB))",
       5 * FakeServer::kLargeMessage + 16 * kMiB},
  };
  for (const auto& [answer, report, kept] : cases) {
    const std::string what = "answer " + std::to_string(static_cast<int>(answer));
    FakeServer fake(server.directory, answer);
    fake.plant(socket());
    ASSERT_TRUE(fake.planted()) << what;
    int rows = 0;
    Handle column = nullptr;
    const std::size_t growth = peak_growth([&] {
      column = invoke<Handle>("PSserver_execToVector", server.control, "SELECT 1", &rows);
    });
    EXPECT_EQ(column, nullptr) << what;
    const std::string reported = raised();
    EXPECT_TRUE(reported.starts_with("Application(" + report))
        << what << ": " << reported.substr(0, 1000);
    if (kPeakShowsWhatIsKept) {
      EXPECT_LT(growth, kept) << what;
    }
  }
}

using Statement = DatabaseTest;

TEST_F(Statement, OneThatPassesTheReplyBoundIsEndedOrSaysThatItCompleted) {
  // The server's own bound is the stand-in's, should a cancel not reach it.
  EXPECT_EQ(server->query("SHOW statement_timeout"), Texts{"30s"});
  ASSERT_EQ(server->query("CREATE TABLE public.counted (n integer)"), Texts{});
  const std::string passed = " from the server in " + server->directory + " passed 256 MiB";
  const std::tuple<const char*, std::string, const char*> cases[] = {
      // Cancelled while it sends its rows, which its transaction precedes.
      {"INSERT INTO public.counted SELECT n FROM generate_series(1, 300) n; "
       "SELECT repeat('x', 1048576) FROM generate_series(1, 300)",
       "the reply to the INSERT statement" + passed +
           ", and the server ended the statement: it changed nothing",
       "0"},
      // The server runs this to its end before it sends a row, and takes no cancel while it
      // sends them.
      {"INSERT INTO public.counted SELECT n FROM generate_series(1, 300) n "
       "RETURNING repeat('x', 1048576)",
       "the reply to the INSERT statement" + passed +
           ", but the statement completed on the server before it could be ended: it took "
           "effect, and its reply was dropped",
       "300"},
  };
  for (const auto& [statement, report, stored] : cases) {
    EXPECT_EQ(server->query(statement), Texts{application(report)}) << statement;
    EXPECT_EQ(server->query("SELECT count(*) FROM public.counted"), Texts{stored}) << statement;
  }
}

TEST_F(Statement, OneThatPassesItsDeadlineIsEndedOnTheServer) {
  // The stand-in's bound on a statement, and the time that the statement takes. It turns the
  // server's own bound off, which leaves the end to the stand-in alone.
  constexpr std::chrono::seconds kBound{30};
  constexpr std::chrono::seconds kSleep{33};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server->query("SET statement_timeout = 0; "
                          "CREATE TABLE public.late AS SELECT 1 AS x FROM pg_sleep(33)"),
            Texts{application("the SET statement took longer than 30 s on the server in " +
                              server->directory +
                              ", and the server ended the statement: it changed nothing")});
  EXPECT_GE(std::chrono::steady_clock::now() - start, kBound);
  std::this_thread::sleep_until(start + kSleep + std::chrono::seconds(2));
  EXPECT_EQ(server->query("SELECT count(*) FROM pg_tables WHERE tablename = 'late'"), Texts{"0"});
}

}  // namespace
}  // namespace caller
