#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "vdb/property.hpp"

namespace Vantrel::VDB {

/// Properties in named sections; the base of every model class.
///
/// Inserting a name that its section has already, and getting, updating or removing what is not
/// there, throws and changes nothing. A section begins with its first property.
class VDB_API MultiPropertySet {
 public:
  using Sections = std::map<std::string, std::vector<Property>>;

  MultiPropertySet() = default;
  VDB_VALUE_MEMBERS(MultiPropertySet);

  /// The sections themselves, to read or edit in place.
  Sections& range() { return sections_; }
  const Sections& range() const { return sections_; }

  /// The number of properties in all sections.
  std::size_t size() const;
  /// The names of the sections, in ascending order.
  std::vector<std::string> sectionList() const;
  bool hasSection(const std::string& section) const;
  bool hasProperty(const std::string& section, const std::string& name) const;
  Property getProperty(const std::string& section, const std::string& name) const;
  /// Writes a line per section and a line per property, and returns the stream.
  std::ostream& displayProperties(std::ostream& stream) const;

  void insertProperty(const std::string& section, const Property& property);
  void insertIntegerProperty(const std::string& section, const std::string& name, const int& value);
  void insertRealProperty(const std::string& section, const std::string& name, const double& value,
                          const std::string& unit = kNoUnit);
  void insertTextProperty(const std::string& section, const std::string& name,
                          const std::string& value);
  void insertLargeObjectProperty(const std::string& section, const std::string& name,
                                 const path_t& file, const long_t& oid = 0);
  void insertLargeObjectProperty(const std::string& section, const std::string& name,
                                 const std::string& file, const long_t& oid = 0);

  /// Replaces the property of the same name.
  void updateProperty(const std::string& section, const Property& property);
  void updateOrInsertProperty(const std::string& section, const Property& property);

  /// Leaves the section, even if it is empty then.
  void removeProperty(const std::string& section, const std::string& name);
  void removeSection(const std::string& section);
  void clear();

 private:
  Sections sections_;
};

/// Appends the property's name to `names` and its value, as text, to `values`; returns the size
/// of `values`. Throws if the property holds no value.
VDB_API std::size_t convert(Property& property, std::vector<std::string>& names,
                            std::vector<std::string>& values);

/// What the member of the same name writes.
VDB_API std::string displayProperties(const MultiPropertySet& set);

/// Whether the section holds an equal property; the empty text stands for any section.
VDB_API bool findPropertyValue(const MultiPropertySet& set, const Property& property,
                               const std::string& section = "");

VDB_API void removeSectionIfExist(MultiPropertySet& set, const std::string& section);

}  // namespace Vantrel::VDB
