#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_new_MultiPropertySet() {
  return call(constructor<MultiPropertySet>);
}

VDB_EXPORT void CSharp_VDB_delete_MultiPropertySet(Shared<MultiPropertySet> self) {
  destroy(self);
}

// Reading

using Range = std::map<std::string, std::vector<Property>>;

/// A member view, valid while the set lives.
VDB_EXPORT Range* CSharp_VDB_MultiPropertySet_range(Shared<MultiPropertySet> self) {
  return call_if_present(self, [](MultiPropertySet& set) -> Range& { return set.range(); });
}

VDB_EXPORT Size CSharp_VDB_MultiPropertySet_size(Shared<MultiPropertySet> self) {
  return call_on(self, &MultiPropertySet::size);
}

VDB_EXPORT std::vector<std::string>* CSharp_VDB_MultiPropertySet_sectionList(
    Shared<MultiPropertySet> self) {
  return call_on(self, &MultiPropertySet::sectionList);
}

VDB_EXPORT Flag CSharp_VDB_MultiPropertySet_hasSection(Shared<MultiPropertySet> self,
                                                       Text section) {
  return call_on(self, &MultiPropertySet::hasSection, section);
}

VDB_EXPORT Flag CSharp_VDB_MultiPropertySet_hasProperty(Shared<MultiPropertySet> self, Text section,
                                                        Text name) {
  return call_on(self, &MultiPropertySet::hasProperty, section, name);
}

VDB_EXPORT Property* CSharp_VDB_MultiPropertySet_getProperty(Shared<MultiPropertySet> self,
                                                             Text section, Text name) {
  return call_on(self, &MultiPropertySet::getProperty, section, name);
}

/// Returns the stream that the member returns, which stays its owner's.
VDB_EXPORT std::ostream* CSharp_VDB_MultiPropertySet_displayProperties(
    Shared<MultiPropertySet> self, std::ostream* stream) {
  return call_on(self, &MultiPropertySet::displayProperties, stream);
}

// Inserting

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertProperty(Shared<MultiPropertySet> self,
                                                           Text section, Property* property) {
  call_on(self, &MultiPropertySet::insertProperty, section, property);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertIntegerProperty(Shared<MultiPropertySet> self,
                                                                  Text section, Text name,
                                                                  Int value) {
  call_on(self, &MultiPropertySet::insertIntegerProperty, section, name, value);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertRealProperty__SWIG_0(
    Shared<MultiPropertySet> self, Text section, Text name, double value, Text unit) {
  call_on(self, &MultiPropertySet::insertRealProperty, section, name, value, unit);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertRealProperty__SWIG_1(
    Shared<MultiPropertySet> self, Text section, Text name, double value) {
  const auto insert = [](MultiPropertySet& set, String s, String n, double v) {
    set.insertRealProperty(s, n, v);
  };
  call_on(self, insert, section, name, value);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertTextProperty(Shared<MultiPropertySet> self,
                                                               Text section, Text name,
                                                               Text value) {
  call_on(self, &MultiPropertySet::insertTextProperty, section, name, value);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertLargeObjectProperty__SWIG_0(
    Shared<MultiPropertySet> self, Text section, Text name, path_t* file, Int oid) {
  const auto insert = overload<String, String, const path_t&, const Long&>(
      &MultiPropertySet::insertLargeObjectProperty);
  call_on(self, insert, section, name, file, oid);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertLargeObjectProperty__SWIG_1(
    Shared<MultiPropertySet> self, Text section, Text name, path_t* file) {
  const auto insert = [](MultiPropertySet& set, String s, String n, const path_t& f) {
    set.insertLargeObjectProperty(s, n, f);
  };
  call_on(self, insert, section, name, file);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertLargeObjectProperty__SWIG_2(
    Shared<MultiPropertySet> self, Text section, Text name, Text file, Int oid) {
  const auto insert =
      overload<String, String, String, const Long&>(&MultiPropertySet::insertLargeObjectProperty);
  call_on(self, insert, section, name, file, oid);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertLargeObjectProperty__SWIG_3(
    Shared<MultiPropertySet> self, Text section, Text name, Text file) {
  const auto insert = [](MultiPropertySet& set, String s, String n, String f) {
    set.insertLargeObjectProperty(s, n, f);
  };
  call_on(self, insert, section, name, file);
}

// Updating and removing

VDB_EXPORT void CSharp_VDB_MultiPropertySet_updateProperty(Shared<MultiPropertySet> self,
                                                           Text section, Property* property) {
  call_on(self, &MultiPropertySet::updateProperty, section, property);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_updateOrInsertProperty(Shared<MultiPropertySet> self,
                                                                   Text section,
                                                                   Property* property) {
  call_on(self, &MultiPropertySet::updateOrInsertProperty, section, property);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_removeProperty(Shared<MultiPropertySet> self,
                                                           Text section, Text name) {
  call_on(self, &MultiPropertySet::removeProperty, section, name);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_removeSection(Shared<MultiPropertySet> self,
                                                          Text section) {
  call_on(self, &MultiPropertySet::removeSection, section);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_clear(Shared<MultiPropertySet> self) {
  call_on(self, &MultiPropertySet::clear);
}

// Free functions on properties and their sets

VDB_EXPORT Size CSharp_VDB_convert(Property* property, std::vector<std::string>* names,
                                   std::vector<std::string>* values) {
  return call(&vdb::convert, property, names, values);
}

VDB_EXPORT ManagedText CSharp_VDB_displayProperties(Shared<MultiPropertySet> set) {
  return call(&vdb::displayProperties, set);
}

VDB_EXPORT Flag CSharp_VDB_findPropertyValue__SWIG_0(Shared<MultiPropertySet> set,
                                                     Property* property, Text section) {
  return call(&vdb::findPropertyValue, set, property, section);
}

VDB_EXPORT Flag CSharp_VDB_findPropertyValue__SWIG_1(Shared<MultiPropertySet> set,
                                                     Property* property) {
  const auto find = [](const MultiPropertySet& s, const Property& p) {
    return vdb::findPropertyValue(s, p);
  };
  return call(find, set, property);
}

VDB_EXPORT void CSharp_VDB_removeSectionIfExist(Shared<MultiPropertySet> set, Text section) {
  call(&vdb::removeSectionIfExist, set, section);
}

}  // namespace binding
