// Between model objects and the one form in which all of them are stored.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "vdb/model.hpp"

namespace Vantrel::VDB {

template <class T>
inline constexpr auto kKind = nullptr;
template <>
inline constexpr auto kKind<Grade> = "grade";
template <>
inline constexpr auto kKind<Hardware> = "hardware";
template <>
inline constexpr auto kKind<Material> = "material";
template <>
inline constexpr auto kKind<Microstructure> = "microstructure";
template <>
inline constexpr auto kKind<Process> = "process";
template <>
inline constexpr auto kKind<SpecimenGeometry> = "specimen geometry";
template <>
inline constexpr auto kKind<StandardTest> = "standard test";
template <>
inline constexpr auto kKind<Supplier> = "supplier";
template <>
inline constexpr auto kKind<Test> = "test";
template <>
inline constexpr auto kKind<VantrelModel> = "model";

/// An object with everything below it.
struct Record {
  long_t id = 0;  ///< 0 unless it was read from the database
  std::string kind;
  std::string name;
  nlohmann::json properties;
  nlohmann::json proportions = nlohmann::json::array();  ///< only a grade has any
  std::vector<Record> links = {};

  /// Compares all but the identifiers.
  bool operator==(const Record& other) const;
  /// Orders the links by kind, so that only their order within a kind tells records apart.
  void groupLinks();
  std::vector<Record> linked(const std::string& ofKind) const;
};

nlohmann::json encode(const MultiPropertySet& set);
MultiPropertySet decode(const nlohmann::json& sections);

/// The text of a JSON value; throws if it holds a text that is not UTF-8.
std::string toText(const nlohmann::json& value);

// Each adds the links of one class to its record. They take a copy, whose links are its source's,
// because the members that read links are not constant.
void addLinks(Record& record, Hardware hardware);
void addLinks(Record& record, Grade grade);
void addLinks(Record& record, Test test);
void addLinks(Record& record, StandardTest standardTest);
inline void addLinks(Record& /*record*/, const MultiPropertySet& /*without links*/) {}

template <class T>
Record toRecord(const T& object) {
  Record record{.kind = kKind<T>, .name = object.name(), .properties = encode(object)};
  addLinks(record, object);
  record.groupLinks();
  return record;
}

/// Makes new objects of records. An object that several records link to is made once.
class Builder {
 public:
  template <class T>
  std::shared_ptr<T> build(const Record& record) {
    std::shared_ptr<void>& built = built_[record.id];
    if (!built) {
      auto object = std::make_shared<T>(record.name);
      static_cast<MultiPropertySet&>(*object) = decode(record.properties);
      link(*object, record);
      built = object;
    }
    return std::static_pointer_cast<T>(built);
  }

  template <class T>
  std::vector<std::shared_ptr<T>> buildAll(const std::vector<Record>& records) {
    std::vector<std::shared_ptr<T>> objects;
    for (const Record& record : records) {
      if (record.kind == kKind<T>) objects.push_back(build<T>(record));
    }
    return objects;
  }

  /// The first, or an empty pointer.
  template <class T>
  std::shared_ptr<T> buildFirst(const std::vector<Record>& records) {
    return records.empty() ? nullptr : build<T>(records.front());
  }

  // Each links an object to new objects for the links of its record.
  void link(Hardware& hardware, const Record& record);
  void link(Grade& grade, const Record& record);
  void link(Test& test, const Record& record);
  void link(StandardTest& standardTest, const Record& record);
  void link(MultiPropertySet& /*without links*/, const Record& /*record*/) {}

 private:
  std::unordered_map<long_t, std::shared_ptr<void>> built_;
};

}  // namespace Vantrel::VDB
