#pragma once

#include <optional>
#include <string>
#include <variant>

#include "vdb/types.hpp"

namespace Vantrel::VDB {

/// The unit of a real that has none.
inline constexpr char kNoUnit[] = "NO_DIM";

/// A named value of one kind. A setter replaces value and kind; reading another kind throws.
class VDB_API Property {
 public:
  enum class Type : int { None, Integer, Real, Text, LargeObject };

  Property();
  explicit Property(const std::string& name);
  Property(const Property& other);
  Property(Property&& other) noexcept;
  Property& operator=(const Property& other);
  Property& operator=(Property&& other) noexcept;
  ~Property();

  const std::string& name() const { return name_; }
  Type type() const;
  /// Whether it holds a value of any kind.
  bool isInitialized() const;
  /// Drops the value and keeps the name.
  void reset();
  /// Compares name, kind, value and unit. A NaN equals a NaN, so a copy equals its source.
  bool operator==(const Property& other) const;

  bool isInteger() const;
  void integer(const int& value);
  int integer() const;

  bool isReal() const;
  void real(const double& value, const std::string& unit = kNoUnit);
  double real() const;
  /// Whether it is a real whose unit is not "NO_DIM".
  bool hasUnit() const;
  std::string unit() const;

  bool isText() const;
  void text(const std::string& value);
  std::string text() const;

  bool isLargeObject() const;
  /// Refers to a large object of the database server by its identifier.
  void large_object(const long_t& oid);
  /// Refers to a file, which is not touched yet.
  void large_object(const path_t& file, const long_t& oid = 0);
  /// The same, with the path as UTF-8 text.
  void large_object(const std::string& file, const long_t& oid = 0);
  long_t oid() const;
  /// Whether it is a large object that refers to a file.
  bool hasPath() const;
  path_t path() const;
  /// Reads the file for `LOtext`; throws if there is none or it cannot be read.
  void convertToLOtext();
  /// What `convertToLOtext` read; throws before that.
  std::string LOtext() const;

 private:
  friend struct PropertyCodec;

  struct Real {
    double value;
    std::string unit;
    bool operator==(const Real& other) const;
  };
  struct LargeObject {
    std::string file;
    long_t oid;
    std::optional<std::string> content;
    bool operator==(const LargeObject& other) const = default;
  };

  std::string name_;
  std::variant<std::monostate, int, Real, std::string, LargeObject> value_;  // in order of `Type`
};

/// A predicate: has a property this name?
class VDB_API PropertyWithName {
 public:
  explicit PropertyWithName(const std::string& name);
  ~PropertyWithName();

  bool operator()(const Property& property) const;

 private:
  std::string name_;
};

}  // namespace Vantrel::VDB
