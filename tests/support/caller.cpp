#include "tests/support/caller.hpp"

#include <array>
#include <set>

#include "tests/support/load.hpp"

namespace caller {
namespace {

/// What the callbacks saw. It is set aside up front, so that they need no memory while an
/// allocation is being failed or counted.
struct Seen {
  Seen() {
    exceptions.reserve(4096);
    text.reserve(4096);
  }
  std::string exceptions;
  std::string text;
  int texts = 0;
};

Seen& seen() {
  static Seen state;
  return state;
}

constexpr std::array kSlots = {"Application", "Arithmetic",       "DivideByZero", "IndexOutOfRange",
                               "InvalidCast", "InvalidOperation", "IO",           "NullReference",
                               "OutOfMemory", "Overflow",         "System"};
constexpr std::array kArgumentSlots = {"Argument", "ArgumentNull", "ArgumentOutOfRange"};

const char* or_null(const char* text) {
  return text ? text : "null";
}

template <std::size_t slot>
void on_exception(const char* message) noexcept {
  seen().exceptions.append(kSlots[slot]).append("(").append(or_null(message)).append(")");
}

template <std::size_t slot>
void on_argument_exception(const char* message, const char* parameter) noexcept {
  seen().exceptions.append(kArgumentSlots[slot]).append("(").append(or_null(message));
  seen().exceptions.append(", ").append(or_null(parameter)).append(")");
}

Handle on_text(const char* text) noexcept {
  ++seen().texts;
  return &seen().text.assign(text);
}

}  // namespace

void* find_export(const std::string& name) {
  return load_function(VDBSWIG_FILE, name);
}

void Owner::reset() {
  if (handle_) invoke("delete_" + type_, std::exchange(handle_, nullptr));
}

std::string text_of(Handle result) {
  return result ? *static_cast<std::string*>(result) : "(null)";
}

Owner create(const std::string& type, const std::string& name) {
  const std::set<std::string> with_one_constructor = {"Grade", "Hardware", "Material", "Supplier",
                                                      "PropertyWithName"};
  if (with_one_constructor.contains(type)) return own(type, "new_" + type, name);
  return own(type, "new_" + type + (type == "Property" ? "__SWIG_1" : "__SWIG_0"), name);
}

Owner container(const std::string& family) {
  return own(family, "new_" + family + "__SWIG_0");
}

Owner properties(const Owner& object) {
  return own("MultiPropertySet", object.type() + "_SWIGSmartPtrUpcast", object);
}

std::string name_of(const Owner& object) {
  return object.get() ? text(object.type() + "_name", object) : "(none)";
}

Texts names_in(const Owner& vector, const std::string& type) {
  Texts names;
  for (Unsigned i = 0; i < number(vector.type() + "_size", vector); ++i) {
    names.push_back(name_of(own(type, vector.type() + "_getitem", vector, i)));
  }
  return names;
}

Texts texts_in(Handle string_vector) {
  Texts texts;
  for (Unsigned i = 0; i < number("string_vector_size", string_vector); ++i) {
    texts.push_back(text("string_vector_getitem", string_vector, i));
  }
  return texts;
}

std::string raised() {
  std::string exceptions = seen().exceptions;
  seen().exceptions.clear();
  return exceptions;
}

int texts_delivered() {
  return seen().texts;
}

void register_callbacks(void* exceptions, void* arguments, void* strings) {
  seen().exceptions.clear();
  [&]<std::size_t... slot>(std::index_sequence<slot...>) {
    invoke_at<void>(exceptions, &on_exception<slot>...);
  }
  (std::make_index_sequence<kSlots.size()>());
  invoke_at<void>(arguments, &on_argument_exception<0>, &on_argument_exception<1>,
                  &on_argument_exception<2>);
  invoke_at<void>(strings, &on_text);
}

void register_callbacks() {
  register_callbacks(find_export("SWIGRegisterExceptionCallbacks_vdbSwig"),
                     find_export("SWIGRegisterExceptionArgumentCallbacks_vdbSwig"),
                     find_export("SWIGRegisterStringCallback_vdbSwig"));
}

}  // namespace caller
