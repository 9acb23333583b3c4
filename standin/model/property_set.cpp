/*
 * Keeps properties grouped by section and offers them for lookup, change and display. The
 * anonymous-namespace lookups serve both const and mutable access: one gives null for a missing
 * property, the other turns that into a VDBexception. The typed inserts build a Property and pass
 * it to insertProperty, which refuses a duplicate name within a section. The free functions at the
 * end work from outside the class, through range(), and share one routine for turning a value into
 * text.
 */
#include "vdb/property_set.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>

#include "standin/model/value_members.hpp"

namespace Vantrel::VDB {
namespace {

/// The property of that name in the section, or null.
template <class Sections>
auto* find(Sections& sections, const std::string& section, const std::string& name) {
  // The pointer type follows the constness of the sections, so a const set yields a pointer to
  // const and a mutable one a pointer that updateProperty can write through. It points into the
  // section's vector, so it holds only until that vector grows or shrinks.
  decltype(sections.begin()->second.data()) property = nullptr;
  if (const auto entry = sections.find(section); entry != sections.end()) {
    const auto found = std::ranges::find(entry->second, name, &Property::name);
    if (found != entry->second.end()) property = &*found;
  }
  return property;
}

template <class Sections>
auto& require(Sections& sections, const std::string& section, const std::string& name) {
  auto* property = find(sections, section, name);
  if (!property) throw VDBexception("no property '" + name + "' in section '" + section + "'");
  return *property;
}

// Turns the one value that a property holds into text, and throws if it holds none, so callers
// that accept such properties must test isInitialized() first. A real 2.5 with unit mm becomes
// "2.5 mm", and without a unit "2.5".
std::string valueText(const Property& property) {
  if (property.isInteger()) return std::to_string(property.integer());
  if (property.isText()) return property.text();
  if (property.isLargeObject()) return "large object " + std::to_string(property.oid());
  if (!property.isReal()) throw VDBexception("property '" + property.name() + "' has no value");

  std::array<char, 32> digits{};  // more than the shortest exact form of any double, and its NUL
  // to_chars writes no terminating NUL; the zeros that the array starts with end the string that
  // is read from it below.
  std::to_chars(digits.data(), digits.data() + digits.size(), property.real());
  return digits.data() + (property.hasUnit() ? " " + property.unit() : "");
}

}  // namespace

VDB_DEFAULT_VALUE_MEMBERS(MultiPropertySet);

// Counts properties, not sections: sections that hold 2, 3 and 0 properties give 5.
std::size_t MultiPropertySet::size() const {
  std::size_t count = 0;
  for (const auto& [section, properties] : sections_) count += properties.size();
  return count;
}

std::vector<std::string> MultiPropertySet::sectionList() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& [section, properties] : sections_) names.push_back(section);
  return names;
}

bool MultiPropertySet::hasSection(const std::string& section) const {
  return sections_.contains(section);
}

bool MultiPropertySet::hasProperty(const std::string& section, const std::string& name) const {
  return find(sections_, section, name) != nullptr;
}

// Returns a copy, so changing the result leaves the set as it was; updateProperty stores a change.
Property MultiPropertySet::getProperty(const std::string& section, const std::string& name) const {
  return require(sections_, section, name);
}

std::ostream& MultiPropertySet::displayProperties(std::ostream& stream) const {
  // The qualification is needed, since the member of the same name hides the free function here.
  return stream << VDB::displayProperties(*this);
}

// The duplicate check comes before any change, so a refused insert neither adds a property nor
// creates the section. A section that does not exist yet is created with this property as its
// first.
void MultiPropertySet::insertProperty(const std::string& section, const Property& property) {
  if (hasProperty(section, property.name())) {
    throw VDBexception("section '" + section + "' already has a property '" + property.name() +
                       "'");
  }
  if (const auto entry = sections_.find(section); entry != sections_.end()) {
    entry->second.push_back(property);
  } else {
    sections_.emplace(section, std::vector{property});
  }
}

void MultiPropertySet::insertIntegerProperty(const std::string& section, const std::string& name,
                                             const int& value) {
  Property property(name);
  property.integer(value);
  insertProperty(section, property);
}

void MultiPropertySet::insertRealProperty(const std::string& section, const std::string& name,
                                          const double& value, const std::string& unit) {
  Property property(name);
  property.real(value, unit);
  insertProperty(section, property);
}

void MultiPropertySet::insertTextProperty(const std::string& section, const std::string& name,
                                          const std::string& value) {
  Property property(name);
  property.text(value);
  insertProperty(section, property);
}

void MultiPropertySet::insertLargeObjectProperty(const std::string& section,
                                                 const std::string& name, const path_t& file,
                                                 const long_t& oid) {
  Property property(name);
  property.large_object(file, oid);
  insertProperty(section, property);
}

void MultiPropertySet::insertLargeObjectProperty(const std::string& section,
                                                 const std::string& name, const std::string& file,
                                                 const long_t& oid) {
  Property property(name);
  property.large_object(file, oid);
  insertProperty(section, property);
}

// Finds the property by the new one's own name and replaces it in its place in the section, so an
// update cannot rename or reorder. A missing property throws.
void MultiPropertySet::updateProperty(const std::string& section, const Property& property) {
  require(sections_, section, property.name()) = Property(property);  // whole or not at all
}

void MultiPropertySet::updateOrInsertProperty(const std::string& section,
                                              const Property& property) {
  if (hasProperty(section, property.name())) {
    updateProperty(section, property);
  } else {
    insertProperty(section, property);
  }
}

// The section stays when its last property goes, so hasSection still finds it.
void MultiPropertySet::removeProperty(const std::string& section, const std::string& name) {
  const Property& property = require(sections_, section, name);
  std::vector<Property>& properties = sections_.at(section);
  // The reference points into this same vector, so its distance from the start is its index: the
  // third property gives 2, and begin() + 2 is erased.
  properties.erase(properties.begin() + (&property - properties.data()));
}

void MultiPropertySet::removeSection(const std::string& section) {
  if (sections_.erase(section) == 0) throw VDBexception("no section '" + section + "'");
}

void MultiPropertySet::clear() {
  sections_.clear();
}

std::size_t convert(Property& property, std::vector<std::string>& names,
                    std::vector<std::string>& values) {
  // Made before either list grows, so that a property without a value throws while names and
  // values still match in length.
  std::string value = valueText(property);
  names.push_back(property.name());
  values.push_back(std::move(value));
  return values.size();
}

std::string displayProperties(const MultiPropertySet& set) {
  std::string text;
  for (const auto& [section, properties] : set.range()) {
    text += "[" + section + "]\n";
    for (const Property& property : properties) {
      text +=
          property.name() + (property.isInitialized() ? " = " + valueText(property) : "") + "\n";
    }
  }
  return text;
}

// An empty section name searches all sections. The match is by Property's own equality, not by
// name alone.
bool findPropertyValue(const MultiPropertySet& set, const Property& property,
                       const std::string& section) {
  return std::ranges::any_of(set.range(), [&](const auto& entry) {
    return (section.empty() || entry.first == section) &&
           std::ranges::find(entry.second, property) != entry.second.end();
  });
}

void removeSectionIfExist(MultiPropertySet& set, const std::string& section) {
  // Erasing an absent key does nothing, where removeSection would throw.
  set.range().erase(section);
}

}  // namespace Vantrel::VDB
