// What every header of the library needs.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>

#if !defined(_WIN32)
#define VDB_API __attribute__((visibility("default")))
#elif defined(VDB_BUILDING)
#define VDB_API __declspec(dllexport)
#else
#define VDB_API __declspec(dllimport)
#endif

/// Declares that the library itself copies, moves and destroys a model class. The moves may throw,
/// so a growing vector copies its elements.
#define VDB_VALUE_MEMBERS(Class)        \
  Class(const Class& other);            \
  Class(Class&& other);                 \
  Class& operator=(const Class& other); \
  Class& operator=(Class&& other);      \
  ~Class()

namespace Vantrel::VDB {

/// The library's `long`, which has 32 bits everywhere.
#if defined(_WIN32)
using long_t = long;
#else
using long_t = std::int32_t;
#endif

using path_t = boost::filesystem::path;

/// What the library throws when it cannot do as asked.
class VDBexception : public std::runtime_error {
 public:
  explicit VDBexception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Vantrel::VDB
