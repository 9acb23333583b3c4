#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Property* CSharp_VDB_new_Property__SWIG_0() {
  return call(constructor<Property>);
}

VDB_EXPORT Property* CSharp_VDB_new_Property__SWIG_1(Text name) {
  return call(constructor<Property, std::string>, name);
}

VDB_EXPORT void CSharp_VDB_delete_Property(Property* self) {
  destroy(self);
}

VDB_EXPORT ManagedText CSharp_VDB_Property_name(Property* self) {
  return call_on(self, &Property::name);
}

VDB_EXPORT Int CSharp_VDB_Property_type(Property* self) {
  return call_on(self, &Property::type);
}

VDB_EXPORT Flag CSharp_VDB_Property_isInitialized(Property* self) {
  return call_on(self, &Property::isInitialized);
}

VDB_EXPORT void CSharp_VDB_Property_reset(Property* self) {
  call_on(self, &Property::reset);
}

VDB_EXPORT Flag CSharp_VDB_Property_vdb_property_equal(Property* self, Property* other) {
  return call_on(self, &Property::operator==, other);
}

// Integer

VDB_EXPORT Flag CSharp_VDB_Property_isInteger(Property* self) {
  return call_on(self, &Property::isInteger);
}

VDB_EXPORT void CSharp_VDB_Property_integer__SWIG_0(Property* self, Int value) {
  call_on(self, overload<const int&>(&Property::integer), value);
}

VDB_EXPORT Int CSharp_VDB_Property_integer__SWIG_1(Property* self) {
  return call_on(self, overload<>(&Property::integer));
}

// Real

VDB_EXPORT Flag CSharp_VDB_Property_isReal(Property* self) {
  return call_on(self, &Property::isReal);
}

VDB_EXPORT void CSharp_VDB_Property_real__SWIG_0(Property* self, double value, Text unit) {
  call_on(self, overload<const double&, String>(&Property::real), value, unit);
}

VDB_EXPORT void CSharp_VDB_Property_real__SWIG_1(Property* self, double value) {
  const auto set = [](Property& property, double v) { property.real(v); };
  call_on(self, set, value);
}

VDB_EXPORT double CSharp_VDB_Property_real__SWIG_2(Property* self) {
  return call_on(self, overload<>(&Property::real));
}

VDB_EXPORT Flag CSharp_VDB_Property_hasUnit(Property* self) {
  return call_on(self, &Property::hasUnit);
}

VDB_EXPORT ManagedText CSharp_VDB_Property_unit(Property* self) {
  return call_on(self, &Property::unit);
}

// Text

VDB_EXPORT Flag CSharp_VDB_Property_isText(Property* self) {
  return call_on(self, &Property::isText);
}

VDB_EXPORT void CSharp_VDB_Property_text__SWIG_0(Property* self, Text value) {
  call_on(self, overload<String>(&Property::text), value);
}

VDB_EXPORT ManagedText CSharp_VDB_Property_text__SWIG_1(Property* self) {
  return call_on(self, overload<>(&Property::text));
}

// Large object

VDB_EXPORT Flag CSharp_VDB_Property_isLargeObject(Property* self) {
  return call_on(self, &Property::isLargeObject);
}

VDB_EXPORT void CSharp_VDB_Property_large_object__SWIG_0(Property* self, Int oid) {
  call_on(self, overload<const Long&>(&Property::large_object), oid);
}

VDB_EXPORT void CSharp_VDB_Property_large_object__SWIG_1(Property* self, path_t* file, Int oid) {
  call_on(self, overload<const path_t&, const Long&>(&Property::large_object), file, oid);
}

VDB_EXPORT void CSharp_VDB_Property_large_object__SWIG_2(Property* self, path_t* file) {
  const auto set = [](Property& property, const path_t& f) { property.large_object(f); };
  call_on(self, set, file);
}

VDB_EXPORT void CSharp_VDB_Property_large_object__SWIG_3(Property* self, Text file, Int oid) {
  call_on(self, overload<String, const Long&>(&Property::large_object), file, oid);
}

VDB_EXPORT void CSharp_VDB_Property_large_object__SWIG_4(Property* self, Text file) {
  const auto set = [](Property& property, String f) { property.large_object(f); };
  call_on(self, set, file);
}

VDB_EXPORT Int CSharp_VDB_Property_oid(Property* self) {
  return call_on(self, &Property::oid);
}

VDB_EXPORT Flag CSharp_VDB_Property_hasPath(Property* self) {
  return call_on(self, &Property::hasPath);
}

/// A new copy on every call, and the interface has no export that frees one.
VDB_EXPORT path_t* CSharp_VDB_Property_path(Property* self) {
  return call_on(self, &Property::path);
}

VDB_EXPORT void CSharp_VDB_Property_convertToLOtext(Property* self) {
  call_on(self, &Property::convertToLOtext);
}

VDB_EXPORT ManagedText CSharp_VDB_Property_LOtext(Property* self) {
  return call_on(self, &Property::LOtext);
}

}  // namespace binding
