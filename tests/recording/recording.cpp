/*
 * Implements the database classes without a database: a member turns its arguments into text, adds
 * the call to a shared log and makes up its answer. Control runs from the member into `record`,
 * which calls `show` on each argument and then either throws the scripted error or lets `fill`
 * build the result. The script is the state they share: a test sets its error, number and text
 * before a call and reads the log afterwards. Members that also answer through a reference do that
 * part themselves, and destructors take no part in any of this.
 */
#include <type_traits>

#include "tests/recording/script.hpp"
#include "vdb/vdb.hpp"

recording::Script& recording::script() {
  // Built on the first call and kept until the program ends. `getValue` and `getKey` return
  // references into it, so it has to outlive each call.
  static Script script;
  return script;
}

namespace Vantrel::VDB {
namespace {

using recording::script;
using Text = const std::string&;
using std::shared_ptr;
template <class T>
using List = std::vector<shared_ptr<T>>;

// How an argument is noted.
std::string show(Text text) {
  // Quotes inside the text are not escaped, so a text that contains `', '` looks like two
  // arguments in the log.
  return "'" + text + "'";
}
// A null pointer is noted as a bare `null`, which the quotes tell apart from the text 'null'. The
// check has to come first, because a std::string cannot be made from a null pointer.
std::string show(const char* text) {
  return text ? show(std::string(text)) : "null";
}
// Without this overload a flag would go to the general template and be noted as 1 or 0. An int
// still prefers the template, since that needs no conversion.
std::string show(bool flag) {
  return flag ? "true" : "false";
}
// Notes the address as a decimal number and never follows it, so a test may pass any made-up value
// as a connection.
std::string show(pg_conn* connection) {
  return std::to_string(std::uintptr_t(connection));
}
// A database is told apart by its `log_msg`, so a test can set that member and then see which
// object was passed.
std::string show(const TQDB& database) {
  return "<" + database.log_msg + ">";
}
// Chosen over the general template for shared pointers because it is the more specialized of the
// two. An empty pointer is noted as `empty` and is not followed.
template <class T>
std::string show(const shared_ptr<T>& object) {
  return object ? "<" + object->name() + ">" : "empty";
}
template <class T>
std::string show(const T& value) {
  // The order of the branches decides for a type that has both members: it is noted by its name
  // and not by its size.
  if constexpr (requires { value.name(); }) {
    return "<" + value.name() + ">";
  } else if constexpr (requires { value.size(); }) {
    // Only the count is noted, so a vector of two grades reads `<2 items>` whatever the grades are
    // called.
    return "<" + std::to_string(value.size()) + " items>";
  } else {
    // Floating-point values get the six decimals of std::to_string, so 0.5 is noted as `0.500000`.
    return std::to_string(value);
  }
}

// How an answer is made.
void fill(std::string& text) {
  text = script().text;
}
void fill(Property& property) {
  property = Property(script().text);
}
template <class Number>
void fill(Number& number) {
  // Serves bool, the integers and double alike. With number 3 a flag becomes true and an int
  // becomes 3; a value too large for the target type is converted as the cast does it.
  number = static_cast<Number>(script().number);
}
template <class T>
void fill(shared_ptr<T>& object) {
  // With number 0 the pointer keeps what it held, which for an answer made by `record` is nothing.
  if (script().number != 0) object = std::make_shared<T>(script().text);
}
template <class T>
void fill(std::vector<T>& list) {
  // Appends a single element and fills it by its own type, so a vector of vectors gets one row
  // with one item. Existing elements stay, which matters where the caller's own list is passed in.
  if (script().number != 0) fill(list.emplace_back());
}
template <class T>
void fill(std::map<std::string, T>& map) {
  // Makes one entry, with the scripted text as key. The number passes through int on its way to
  // the map's type, so 1 becomes 1.0 in a map of doubles.
  if (script().number != 0) map[script().text] = static_cast<int>(script().number);
}

// Notes a call, then throws or answers. The comma fold visits the arguments from left to right, so
// `record("f", 1, true)` adds `f(1, true)` to the log. R must be default-constructible unless it
// is void, because the answer starts out empty and is then filled.
template <class R = void, class... Args>
R record(const char* member, const Args&... args) {
  std::string list;
  ((list += (list.empty() ? "" : ", ") + show(args)), ...);
  // Comes before the throw, so that a failing call is in the log too. Nothing separates one call
  // from the next. The inner parentheses make the sum start from a std::string, as two character
  // pointers cannot be added.
  script().calls += member + ("(" + list + ")");
  // The exception stays in the script, so later calls throw it as well until the test clears it.
  if (script().error) std::rethrow_exception(script().error);
  // Decided at compile time, because an object of type void cannot be declared.
  if constexpr (!std::is_void_v<R>) {
    R answer{};
    fill(answer);
    return answer;
  }
}

}  // namespace

// clang-format off

// The flags behind the inline members are the two lowest bits of the number at construction.
PSQL::PSQL() : actionStarted_(script().number & 1), localDB_(script().number & 2) { record(__func__); }
// Not noted: `record` may throw, and an exception that leaves a destructor ends the program.
PSQL::~PSQL() = default;
// The class is spelled out because `TQDB` has a member of the same name, and `__func__` would note
// both alike.
bool PSQL::checkDatabaseComptability() { return record<bool>("PSQL::checkDatabaseComptability"); }
std::string PSQL::connectToDatabase(Text a, Text b, Text c, Text d, Text e, Text f, bool g) { return record<std::string>(__func__, a, b, c, d, e, f, g); }
std::string PSQL::connectToDatabase(pg_conn* a) { return record<std::string>(__func__, a); }
void PSQL::closeConnection() { record(__func__); }
int PSQL::exitnicely() { return record<int>(__func__); }
bool PSQL::isConnected() const { return record<bool>(__func__); }
std::string PSQL::checkConnectionStatus() const { return record<std::string>(__func__); }
std::string PSQL::getDBsetting(Text a) const { return record<std::string>(__func__, a); }
std::string PSQL::getHost() { return record<std::string>(__func__); }
std::string PSQL::getUser() const { return record<std::string>(__func__); }
int PSQL::getPostgresSQLVersion() const { return record<int>(__func__); }
void PSQL::selectOwner(std::string a) { record(__func__, a); }
void PSQL::selectSchema() { record(__func__); }
void PSQL::selectSchema(Text a) { record(__func__, a); }
std::string PSQL::selectedSchema() { return record<std::string>(__func__); }
bool PSQL::beginAction() { return record<bool>(__func__); }
bool PSQL::endAction() { return record<bool>(__func__); }
bool PSQL::exitAction() { return record<bool>(__func__); }
std::string PSQL::readLargeObject(const long_t& a) { return record<std::string>(__func__, a); }
int PSQL::writeLargeObject(Text a, const long_t& b) { return record<int>(__func__, a, b); }
// The set is noted but gets nothing from the script, so the caller finds in it what it passed.
void PSQL::select(MultiPropertySet& a, long_t b) { record(__func__, a, b); }
void PSQL::insertJson(const MultiPropertySet& a, Text b, long_t c) { record(__func__, a, b, c); }
void PSQL::selectJson(MultiPropertySet& a, Text b, long_t c) { record(__func__, a, b, c); }
void PSQL::deleteData(long_t a) { record(__func__, a); }
void PSQL::deleteAllPropertiesFromDB() { record(__func__); }

// Only the lowest bit counts, so number 2 leaves the flag false.
PSserver::PSserver(Text a, Text b) : wellDefined_(script().number & 1) { record(__func__, a, b); }
PSserver::~PSserver() = default;
std::string PSserver::error() const { return record<std::string>(__func__); }
std::string PSserver::usedPortNumber() const { return record<std::string>(__func__); }
int PSserver::startLocalServer(Text a) { return record<int>(__func__, a); }
int PSserver::stopLocalServer(Text a) { return record<int>(__func__, a); }
int PSserver::killLocalServer(Text a) { return record<int>(__func__, a); }
int PSserver::startRemoteServer(Text a) { return record<int>(__func__, a); }
bool PSserver::isALocalServerRunning() const { return record<bool>(__func__); }
bool PSserver::isServerRunning() const { return record<bool>(__func__); }
int PSserver::numberOfConnections(Text a) { return record<int>(__func__, a); }
int PSserver::restoreSchemaTQDB() { return record<int>(__func__); }
// The second parameter is also an output: with 4 in it, the log shows 4 and the caller finds 5.
// The increment happens before `record` runs, so it stays even if the call throws.
std::vector<std::string> PSserver::execToVector(const char* a, int& b) const { return record<std::vector<std::string>>(__func__, a, b++); }
std::string getServerPort(Text a) { return record<std::string>(__func__, a); }
int compareVersionNumber(Text a, Text b) { return record<int>(__func__, a, b); }

TQDB::TQDB() { record(__func__); }
bool TQDB::checkDatabaseComptability() { return record<bool>("TQDB::checkDatabaseComptability"); }
std::string TQDB::getVantrelVersion() const { return record<std::string>(__func__); }
int TQDB::getSchemeVersion() { return record<int>(__func__); }
Property TQDB::readJsonData(Text a, Text b, int c, Text d) { return record<Property>(__func__, a, b, c, d); }
long_t TQDB::insertGrade(shared_ptr<const Grade> a) { return record<long_t>(__func__, a); }
Grade_ptr TQDB::selectGrade(Text a, bool b) { return record<Grade_ptr>(__func__, a, b); }
List<Grade> TQDB::selectAllGrades(bool a) { return record<List<Grade>>(__func__, a); }
List<Grade> TQDB::selectAllGrades(const Property& a, bool b) { return record<List<Grade>>(__func__, a, b); }
List<Grade> TQDB::selectAllGrades(const Property& a, Text b, bool c) { return record<List<Grade>>(__func__, a, b, c); }
// The list is noted with its size before the call, then gains one grade if the number is not 0. If
// `record` throws, the list is left alone.
void TQDB::selectAllGrades_for_defined_schema(List<Grade>& a, const Property& b, Text c, bool d) { record(__func__, a, b, c, d); fill(a); }
void TQDB::deleteGrade(shared_ptr<const Grade> a) { record(__func__, a); }
void TQDB::deleteAllGrades() { record(__func__); }
bool TQDB::isGradenameExist(Text a) { return record<bool>(__func__, a); }
void TQDB::checkIfGradeMatchingExisting(shared_ptr<const Grade> a) { record(__func__, a); }
long_t TQDB::component_id_from_Tradename(Text a) { return record<long_t>(__func__, a); }
std::map<std::string, int> TQDB::getMicrostructureIdForGrade(Text a) { return record<std::map<std::string, int>>(__func__, a); }
std::map<std::string, double> TQDB::getMatrixDensities() const { return record<std::map<std::string, double>>(__func__); }
long_t TQDB::insertStandardTest(shared_ptr<const StandardTest> a) { return record<long_t>(__func__, a); }
shared_ptr<StandardTest> TQDB::selectStandardTest(Text a) { return record<shared_ptr<StandardTest>>(__func__, a); }
shared_ptr<StandardTest> TQDB::selectStandardTest(const long_t& a) { return record<shared_ptr<StandardTest>>(__func__, a); }
List<StandardTest> TQDB::selectAllStandardTests() { return record<List<StandardTest>>(__func__); }
void TQDB::deleteStandardTest(shared_ptr<const StandardTest> a) { record(__func__, a); }
void TQDB::deleteAllStandardTests() { record(__func__); }
long_t TQDB::insertSpecimenGeometry(shared_ptr<const SpecimenGeometry> a, const long_t& b) { return record<long_t>(__func__, a, b); }
shared_ptr<SpecimenGeometry> TQDB::selectSpecimenGeometry(Text a) { return record<shared_ptr<SpecimenGeometry>>(__func__, a); }
shared_ptr<SpecimenGeometry> TQDB::selectSpecimenGeometry(const long_t& a) { return record<shared_ptr<SpecimenGeometry>>(__func__, a); }
List<SpecimenGeometry> TQDB::selectAllSpecimenGeometries(shared_ptr<const StandardTest> a) { return record<List<SpecimenGeometry>>(__func__, a); }
void TQDB::deleteSpecimenGeometry(Text a) { record(__func__, a); }
long_t TQDB::id_from_SpecimenGeometryName(Text a) { return record<long_t>(__func__, a); }
std::string TQDB::getSpecimenGeometryLoid(Text a) { return record<std::string>(__func__, a); }
bool TQDB::isNormSpecimenGeometryExist(Text a, Text b) { return record<bool>(__func__, a, b); }
long_t TQDB::insertTest(const Test& a, long_t b) { return record<long_t>(__func__, a, b); }
shared_ptr<Test> TQDB::selectTest(const long_t& a) { return record<shared_ptr<Test>>(__func__, a); }
void TQDB::selectTest(shared_ptr<Test> a) { record(__func__, a); }
std::vector<long_t> TQDB::selectAllTests(Text a) { return record<std::vector<long_t>>(__func__, a); }
long_t TQDB::insertMicrostructure(shared_ptr<const Microstructure> a, const long_t& b) { return record<long_t>(__func__, a, b); }
shared_ptr<Microstructure> TQDB::selectMicrostructure(const long_t& a) { return record<shared_ptr<Microstructure>>(__func__, a); }
long_t TQDB::insertVantrelModel(const VantrelModel& a, long_t b) { return record<long_t>(__func__, a, b); }
shared_ptr<VantrelModel> TQDB::selectVantrelModel(const long_t& a) { return record<shared_ptr<VantrelModel>>(__func__, a); }
void TQDB::deleteVantrelModel(shared_ptr<const VantrelModel> a) { record(__func__, a); }
// Leaves one more row in the first table and one more header, which `getResults` can then show.
// Repeated runs add to what is there, and number 0 adds nothing.
void TQDB::runFilter(int a, int b) { record(__func__, a, b); fill(results_[0]); fill(headers_); }
std::size_t TQDB::getFilterSize() const { return record<std::size_t>(__func__); }
// Answers with the scripted number, not with the count of rows that `runFilter` has stored.
std::size_t TQDB::getResultSize(db_type a) const { return record<std::size_t>(__func__, a); }
// The first table comes back whichever type is asked for; the type appears only in the log.
const TQDB::Table& TQDB::getResults(db_type a) const { record(__func__, a); return results_[0]; }
// Returns the script's own text and not a copy, so the reference shows whatever the test sets
// there later.
Text TQDB::getValue(db_type a, int b, Text c) const { record(__func__, a, b, c); return script().text; }
Text TQDB::getKey(int a) const { record(__func__, a); return script().text; }
// A free function, yet noted in the same form as the members. Its last argument appears as the
// database's `log_msg`.
void insertGrade(Text a, Text b, Text c, Text d, Text e, Text f, Text g, const double& h, bool i, Text j, TQDB& k) { record(__func__, a, b, c, d, e, f, g, h, i, j, k); }
void insertMAT(Text a, Text b, Text c, Text d, Text e, Text f, Text g, TQDB& h) { record(__func__, a, b, c, d, e, f, g, h); }

KPDB::KPDB() { record(__func__); }
KPDB::~KPDB() = default;
long_t KPDB::insertHardware(shared_ptr<const Hardware> a) { return record<long_t>(__func__, a); }
shared_ptr<Hardware> KPDB::selectHardware(Text a) { return record<shared_ptr<Hardware>>(__func__, a); }
List<Hardware> KPDB::selectAllHardwares() { return record<List<Hardware>>(__func__); }
// Reports success for any number other than 0.
bool KPDB::deleteHardware(shared_ptr<const Hardware> a) { return record<bool>(__func__, a); }
void KPDB::deleteAllHardwares() { record(__func__); }
bool KPDB::deleteHardwareGradeAssociation(shared_ptr<const Hardware> a, Text b) { return record<bool>(__func__, a, b); }
bool KPDB::deleteAllHardwareGradeAssociations(shared_ptr<const Hardware> a) { return record<bool>(__func__, a); }

// clang-format on

}  // namespace Vantrel::VDB
