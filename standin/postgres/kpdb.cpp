/*
 * Stores, loads and deletes hardware, with each call making its own Store from this KPDB. Loaded
 * records pass through a Builder to become objects, while deletions and unlinking first look up
 * the stored records by the given hardware's name.
 */
#include "vdb/kpdb.hpp"

#include <optional>

#include "standin/model/links.hpp"
#include "standin/postgres/store.hpp"

namespace Vantrel::VDB {
namespace {

/// The stored hardware of that name, without what it links to.
std::vector<Record> stored(const Store& store, const std::shared_ptr<const Hardware>& hardware) {
  // Only the name of the object passed in takes part in the lookup, so its other contents need not
  // match what is stored.
  return store.named(kKind<Hardware>, links::require(hardware, "hardware").name(), false);
}

/// Unlinks the grade of that name, or all of them.
bool unlinkGrades(const Store& store, const std::shared_ptr<const Hardware>& hardware,
                  const std::optional<std::string>& name) {
  const std::vector<Record> owners = stored(store, hardware);
  // The emptiness test must come first, as front() needs an element. Only the first record found
  // is unlinked, and std::nullopt as the name means all its grades.
  return !owners.empty() && store.unlink(owners.front().id, kKind<Grade>, name);
}

}  // namespace

KPDB::KPDB() = default;
KPDB::~KPDB() = default;

long_t KPDB::insertHardware(std::shared_ptr<const Hardware> hardware) {
  return Store(*this).insert(toRecord(links::require(hardware, "hardware")));
}

std::shared_ptr<Hardware> KPDB::selectHardware(const std::string& name) {
  return Builder().buildFirst<Hardware>(Store(*this).named(kKind<Hardware>, name));
}

std::vector<std::shared_ptr<Hardware>> KPDB::selectAllHardwares() {
  return Builder().buildAll<Hardware>(Store(*this).all(kKind<Hardware>));
}

bool KPDB::deleteHardware(std::shared_ptr<const Hardware> hardware) {
  const Store store(*this);
  const std::vector<Record> found = stored(store, hardware);
  store.remove(found);
  // Tells whether the lookup found anything to delete.
  return !found.empty();
}

void KPDB::deleteAllHardwares() {
  Store(*this).removeAll(kKind<Hardware>);
}

bool KPDB::deleteHardwareGradeAssociation(std::shared_ptr<const Hardware> hardware,
                                          const std::string& grade) {
  return unlinkGrades(Store(*this), hardware, grade);
}

bool KPDB::deleteAllHardwareGradeAssociations(std::shared_ptr<const Hardware> hardware) {
  return unlinkGrades(Store(*this), hardware, std::nullopt);
}

}  // namespace Vantrel::VDB
