// The tests play the .NET side: they load the built library, find exports by name and pass plain
// values, knowing none of its declarations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace caller {

using Handle = void*;
using Unsigned = std::uint32_t;
using Texts = std::vector<std::string>;

/// The address of an export, by its full name. Throws if there is none.
void* find_export(const std::string& name);

/// A handle that is freed through the `delete_` export of `type`.
class Owner {
 public:
  Owner(std::string type, Handle handle) : type_(std::move(type)), handle_(handle) {}
  Owner(Owner&& other) noexcept
      : type_(std::move(other.type_)), handle_(std::exchange(other.handle_, nullptr)) {}
  ~Owner() { reset(); }

  void reset();
  Handle get() const { return handle_; }
  const std::string& type() const { return type_; }

 private:
  std::string type_;
  Handle handle_;
};

template <class T>
T plain(T value) {
  return value;
}
inline Handle plain(std::nullptr_t) {
  return nullptr;
}
inline Handle plain(const Owner& owner) {
  return owner.get();
}
inline const char* plain(const std::string& text) {
  return text.c_str();
}

template <class R, class... Args>
R invoke_at(void* address, const Args&... args) {
  return reinterpret_cast<R (*)(decltype(plain(args))...)>(address)(plain(args)...);
}

/// Calls the export `CSharp_VDB_<name>`.
template <class R = void, class... Args>
R invoke(const std::string& name, const Args&... args) {
  return invoke_at<R>(find_export("CSharp_VDB_" + name), args...);
}

/// The text behind a value of the string callback; "(null)" for null.
std::string text_of(Handle result);

/// Calls an export that returns a text.
template <class... Args>
std::string text(const std::string& name, const Args&... args) {
  return text_of(invoke<Handle>(name, args...));
}

/// Calls an export that returns a flag or a size.
template <class... Args>
Unsigned number(const std::string& name, const Args&... args) {
  return invoke<Unsigned>(name, args...);
}

/// Calls an export that returns a new handle of `type`.
template <class... Args>
Owner own(const std::string& type, const std::string& name, const Args&... args) {
  return {type, invoke<Handle>(name, args...)};
}

/// A new model object or `Property` of that name.
Owner create(const std::string& type, const std::string& name);
/// A new empty container.
Owner container(const std::string& family);
/// The property set of a model object.
Owner properties(const Owner& object);
std::string name_of(const Owner& object);
/// The names of the elements in a vector of the model class `type`.
Texts names_in(const Owner& vector, const std::string& type);
Texts texts_in(Handle string_vector);

/// The `shared_ptr` behind a shared handle.
template <class T>
std::shared_ptr<T>& cell(const Owner& handle) {
  return *static_cast<std::shared_ptr<T>*>(handle.get());
}

/// Every exception raised since the last call, as in `Slot(message, parameter)`.
std::string raised();
inline std::string application(const std::string& message) {
  return "Application(" + message + ")";
}
inline std::string null_argument(const std::string& message) {
  return "ArgumentNull(" + message + ", null)";
}
inline std::string bad_parameter(const std::string& name) {
  return "ArgumentOutOfRange(null, " + name + ")";
}

/// How often the string callback has run.
int texts_delivered();

/// Registers the recording callbacks through these three registration functions.
void register_callbacks(void* exceptions, void* arguments, void* strings);
/// The same, with the built library.
void register_callbacks();

/// Fails a test that leaves an exception unclaimed.
class ExportTest : public testing::Test {
 protected:
  ExportTest() { register_callbacks(); }
  void TearDown() override { EXPECT_EQ(raised(), ""); }
};

}  // namespace caller
