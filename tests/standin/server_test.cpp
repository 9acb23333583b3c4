#include "tests/standin/server.hpp"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace caller {
namespace {

/// Whether a server accepts a TCP connection at that address.
bool accepts(const char* address, const std::string& port) {
  sockaddr_in server = {};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  inet_pton(AF_INET, address, &server.sin_addr);
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = connect(client, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
  close(client);
  return connected;
}

class ServerControl : public ExportTest {
 protected:
  Server server;

  int status(const std::string& member) {
    return invoke<int>("PSserver_" + member, server.control);
  }
};

TEST_F(ServerControl, CommittedDataSurvivesAKillAndALostConnectionIsAnException) {
  server.start();
  const Owner db = server.connect("TQDB", "Vantrel");
  invoke<int>("TQDB_insertGrade", db, create("Grade", "committed"));
  number("PSQL_beginAction", db);
  invoke<int>("TQDB_insertGrade", db, create("Grade", "pending"));
  ASSERT_EQ(status("killLocalServer__SWIG_1"), 0) << server.error();
  EXPECT_EQ(status("isALocalServerRunning") + status("isServerRunning"), 0);

  EXPECT_EQ(invoke<Handle>("TQDB_selectAllGrades__SWIG_1", db), nullptr);
  EXPECT_TRUE(failed_with("onnection"));  // "closed the connection" or "Connection reset"
  EXPECT_EQ(number("PSQL_endAction", db), 0U);
  EXPECT_TRUE(failed_with("onnection"));
  EXPECT_EQ(number("PSQL_isConnected", db), 0U);
  EXPECT_EQ(text("PSQL_checkConnectionStatus", db), "connection lost");

  ASSERT_EQ(status("startLocalServer__SWIG_1"), 0) << server.error();  // keeps the password
  const Owner again = server.connect("TQDB", "Vantrel");
  EXPECT_EQ(names_in(own("grade_pt_vector", "TQDB_selectAllGrades__SWIG_1", again), "Grade"),
            Texts{"committed"});
}

TEST_F(ServerControl, NobodyGetsInWithoutThePasswordWhichIsKeptNowhereWhateverTheSettingsSay) {
  server.start("");
  server.connect("PSQL", "Vantrel", "");
  EXPECT_TRUE(failed_with("no password supplied"));
  server.connect("PSQL", "Vantrel");
  EXPECT_TRUE(failed_with("password authentication failed"));
  // What an earlier administrator, or any superuser's statement, may have left for the next start.
  const std::string trusting = server.parent / "trusting.conf";
  std::ofstream(trusting) << "local all all trust\nhost all all all trust\n";
  for (const std::string& setting :
       Texts{"log_statement = 'all'", "listen_addresses = '*'", "unix_socket_directories = '/tmp'",
             "unix_socket_permissions = '0777'", "hba_file = '" + trusting + "'"}) {
    EXPECT_EQ(server.query("ALTER SYSTEM SET " + setting), Texts{});
  }
  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();

  server.start();
  EXPECT_TRUE(accepts("127.0.0.1", server.port));
  EXPECT_FALSE(accepts("127.0.0.2", server.port));  // as any address but the loopback one
  const std::string socket = "/.s.PGSQL." + server.port;
  EXPECT_FALSE(std::filesystem::exists("/tmp" + socket));
  EXPECT_EQ(std::filesystem::status(server.directory + socket).permissions(),
            std::filesystem::perms::owner_all);
  server.connect("PSQL", "Vantrel", "");
  EXPECT_TRUE(failed_with("no password supplied"));
  EXPECT_EQ(number("PSQL_isConnected", server.connect("PSQL", "Vantrel")), 1U);
  EXPECT_EQ(number("PSQL_isConnected", server.connect("PSQL", "Vantrel", "wrong guess")), 0U);
  const std::string refusal = raised();
  EXPECT_NE(refusal.find("password authentication failed"), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("guess"), std::string::npos) << refusal;

  ASSERT_EQ(status("stopLocalServer__SWIG_1"), 0) << server.error();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.directory)) {
    if (!entry.is_regular_file()) continue;
    std::ostringstream content;
    content << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    EXPECT_EQ(content.str().find("; a \\ secret"), std::string::npos) << entry.path();
  }
}

TEST_F(ServerControl, ARunningServerIsInspected) {
  server.start();
  EXPECT_EQ(status("isWellDefined") + status("isALocalServerRunning") + status("isServerRunning"),
            3);
  EXPECT_EQ(text("PSserver_usedPortNumber", server.control), server.port);
  EXPECT_EQ(text("getServerPort", server.directory), server.port);
  EXPECT_EQ(invoke<int>("PSserver_startRemoteServer", server.control, "localhost"), 0);

  server.query("CREATE DATABASE other");
  const Owner client = own("PSQL", "new_PSQL");
  text("PSQL_connectToDatabase__SWIG_2", client, "other", "postgres", kPassword, "localhost",
       server.port);
  EXPECT_EQ(invoke<int>("PSserver_numberOfConnections__SWIG_0", server.control, "other"), 1);
  EXPECT_EQ(invoke<int>("PSserver_numberOfConnections__SWIG_0", server.control, "template1"), 0);
  EXPECT_GE(status("numberOfConnections__SWIG_1"), 1);  // a closed one may linger

  const std::string tables =
      "SELECT tablename FROM pg_tables WHERE schemaname = 'Vantrel' ORDER BY 1";
  EXPECT_EQ(server.query(tables), Texts{});
  EXPECT_EQ(status("restoreSchemaTQDB"), 0);
  EXPECT_EQ(server.query(tables), (Texts{"links", "objects", "property_sets"}));

  int rows = 0;
  invoke<Handle>("PSserver_execToVector", server.control, "nonsense", &rows);
  EXPECT_TRUE(failed_with("syntax error"));
  invoke<Handle>("PSserver_execToVector", server.control, nullptr, &rows);
  EXPECT_TRUE(failed_with("no statement"));

  EXPECT_NE(status("startLocalServer__SWIG_1"), 0);
  EXPECT_NE(server.error().find("already running"), std::string::npos) << server.error();
  const Owner rival = own("PSserver", "new_PSserver__SWIG_0", server.parent / "rival", server.port);
  EXPECT_NE(invoke<int>("PSserver_startLocalServer__SWIG_1", rival), 0);
  EXPECT_NE(text("PSserver_error", rival).find("Address already in use"), std::string::npos);
}

TEST_F(ServerControl, WithoutAServerEachOperationFailsWithAReason) {
  for (const char* member : {"stopLocalServer__SWIG_1", "killLocalServer__SWIG_1",
                             "numberOfConnections__SWIG_1", "restoreSchemaTQDB"}) {
    EXPECT_EQ(status(member), -1) << member;
    EXPECT_NE(server.error(), "") << member;
  }
  EXPECT_NE(invoke<int>("PSserver_startRemoteServer", server.control, "localhost"), 0);
  text("getServerPort", server.directory);
  EXPECT_TRUE(failed_with("no server is running"));

  for (const auto& [directory, port] : {std::pair{"", "5431"},
                                        {"a\nb", "5431"},
                                        {"d", ""},
                                        {"d", "0"},
                                        {"d", "65536"},
                                        {"d", "1\nssl = on"}}) {
    const Owner control = own("PSserver", "new_PSserver__SWIG_0", directory, port);
    EXPECT_EQ(number("PSserver_isWellDefined", control), 0U) << directory << port;
    EXPECT_NE(invoke<int>("PSserver_startLocalServer__SWIG_1", control), 0);
  }
}

TEST_F(ServerControl, VersionsCompareNumberByNumber) {
  EXPECT_EQ(invoke<int>("compareVersionNumber", "1.10", "1.9.5"), 1);
  EXPECT_EQ(invoke<int>("compareVersionNumber", "1.2", "1.2.0"), 0);
  EXPECT_EQ(invoke<int>("compareVersionNumber", "1.2", "1.2.1"), -1);
  invoke<int>("compareVersionNumber", "1.", "1");
  EXPECT_TRUE(failed_with("'1.' is not a version"));
}

}  // namespace
}  // namespace caller
