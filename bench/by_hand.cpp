// The yardstick: a few exports written out by hand, with the same checks and without the frame.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/compiler.hpp"
#include "vdb/vdb.hpp"

using Vantrel::VDB::Grade;
using Vantrel::VDB::Grade_ptr;
using Set = std::shared_ptr<Vantrel::VDB::MultiPropertySet>;

namespace {

void* (*on_text)(const char*) noexcept = nullptr;
void (*on_error)(const char*) noexcept = nullptr;

template <class Failure = void>
VDB_COLD Failure fail(const char* message) {
  if (on_error) on_error(message);
  return Failure();
}

void* deliver(const std::string& text) {
  return on_text ? on_text(text.c_str()) : nullptr;
}

template <class T>
bool holds(const std::vector<T>& vector, int index) {
  return index >= 0 && index < static_cast<int>(vector.size());
}

/// The grade's name, made in the caller's local; the empty text, and `failed`, if that throws.
std::string name_of(const Grade& grade, bool& failed) noexcept {
  try {
    return grade.name();
  } catch (...) {
    failed = true;
    return {};
  }
}

}  // namespace

VDB_EXPORT void SWIGRegisterStringCallback_vdbSwig(void* (*callback)(const char*) noexcept) {
  on_text = callback;
}

/// Never called, but without it the compiler would drop every report.
VDB_EXPORT void register_error_callback(void (*callback)(const char*) noexcept) {
  on_error = callback;
}

VDB_EXPORT double CSharp_VDB_double_vector_getitem(std::vector<double>* self, int index) {
  if (!self) return fail<double>("null object");
  if (!holds(*self, index)) return fail<double>("index");
  return self->begin()[index];
}

// A text goes to the string callback after everything that can fail: the element's own, by a jump.
VDB_EXPORT void* CSharp_VDB_string_vector_getitem(std::vector<std::string>* self, int index) {
  if (!self) return fail<void*>("null object");
  if (!holds(*self, index)) return fail<void*>("index");
  return deliver(self->begin()[index]);
}

VDB_EXPORT void CSharp_VDB_string_vector_AddRange(std::vector<std::string>* self,
                                                  const std::vector<std::string>* values) try {
  if (!values) return fail("std::vector< std::string > const & type is null");
  if (!self) return fail("null object");
  if (values->size() <= self->capacity() - self->size()) {
    self->insert(self->end(), values->begin(), values->end());
    return;
  }
  // Growing: the new storage is built in order, and nothing moves before every copy exists, so that
  // a failed one leaves `self` as it was.
  const std::size_t size = self->size();
  std::vector<std::string> grown;
  grown.reserve(size + std::max(size, values->size()));
  if (self->empty()) {
    grown.insert(grown.end(), values->begin(), values->end());
  } else {
    std::vector<std::string> copies(*values);
    grown.insert(grown.end(), std::make_move_iterator(self->begin()),
                 std::make_move_iterator(self->end()));
    grown.insert(grown.end(), std::make_move_iterator(copies.begin()),
                 std::make_move_iterator(copies.end()));
  }
  self->swap(grown);
} catch (...) {
  fail("exception");
}

// The standard insertion, with room or growing.
VDB_EXPORT void CSharp_VDB_string_vector_InsertRange(std::vector<std::string>* self, int index,
                                                     const std::vector<std::string>* values) try {
  if (!values) return fail("std::vector< std::string > const & type is null");
  if (!self) return fail("null object");
  if (index < 0 || index > static_cast<int>(self->size())) return fail("index");
  self->insert(self->begin() + index, values->begin(), values->end());
} catch (...) {
  fail("exception");
}

VDB_EXPORT void CSharp_VDB_grade_vector_InsertRange(std::vector<Grade>* self, int index,
                                                    const std::vector<Grade>* values) try {
  if (!values) return fail("std::vector< Vantrel::VDB::Grade > const & type is null");
  if (!self) return fail("null object");
  if (index < 0 || index > static_cast<int>(self->size())) return fail("index");
  self->insert(self->begin() + index, values->begin(), values->end());
} catch (...) {
  fail("exception");
}

VDB_EXPORT void* CSharp_VDB_grade_pt_vector_getitem(std::vector<Grade_ptr>* self, int index) try {
  if (!self) return fail<void*>("null object");
  if (!holds(*self, index)) return fail<void*>("index");
  const Grade_ptr& grade = self->begin()[index];
  return grade ? new Grade_ptr(grade) : nullptr;
} catch (...) {
  return fail<void*>("exception");
}

VDB_EXPORT void CSharp_VDB_delete_Grade(Grade_ptr* self) {
  delete self;
}

VDB_EXPORT int CSharp_VDB_string_int_map_getitem(std::map<std::string, int>* self,
                                                 const char* key) try {
  if (!key) return fail<int>("null string");
  if (!self) return fail<int>("null object");
  const auto found = self->find(key);
  return found == self->end() ? fail<int>("key not found") : found->second;
} catch (...) {
  return fail<int>("exception");
}

// A text returned by value lives in the export's local until the string callback has read it.
VDB_EXPORT void* CSharp_VDB_Grade_name(Grade_ptr* self) {
  if (!self || !*self) return fail<void*>("null object");
  bool failed = false;
  const std::string name = name_of(**self, failed);
  if (failed) return fail<void*>("exception");
  return deliver(name);
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_insertRealProperty__SWIG_0(
    Set* self, const char* section, const char* name, double value, const char* unit) try {
  if (!section || !name || !unit) return fail("null string");
  if (!self || !*self) return fail("null object");
  (*self)->insertRealProperty(section, name, value, unit);
} catch (...) {
  fail("exception");
}

VDB_EXPORT void CSharp_VDB_MultiPropertySet_removeProperty(Set* self, const char* section,
                                                           const char* name) try {
  if (!section || !name) return fail("null string");
  if (!self || !*self) return fail("null object");
  (*self)->removeProperty(section, name);
} catch (...) {
  fail("exception");
}
