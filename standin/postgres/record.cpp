#include "standin/postgres/record.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <tuple>

#include "standin/postgres/sql.hpp"

namespace Vantrel::VDB {

using nlohmann::json;

namespace {

// A real is stored as its 64 bits, since JSON has no NaN, no infinity and no negative zero.
json toBits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}
double fromBits(const json& bits) {
  return std::bit_cast<double>(bits.get<std::uint64_t>());
}

template <class T>
void add(Record& record, const std::shared_ptr<T>& target) {
  if (target) record.links.push_back(toRecord(*target));
}

template <class T>
void add(Record& record, const std::vector<std::shared_ptr<T>>& targets) {
  for (const auto& target : targets) add(record, target);
}

}  // namespace

struct PropertyCodec {
  static json encode(const Property& property) {
    json entry = {{"name", property.name()}};
    if (property.isInteger()) entry["integer"] = property.integer();
    if (property.isText()) entry["text"] = property.text();
    if (property.isReal()) {
      entry.update({{"real", toBits(property.real())}, {"unit", property.unit()}});
    }
    if (const auto* object = std::get_if<Property::LargeObject>(&property.value_)) {
      entry.update({{"oid", object->oid}, {"file", object->file}});
      if (object->content) entry["content"] = sql::toHex(*object->content);
    }
    return entry;
  }

  static Property decode(const json& entry) {
    const auto text = [&](const char* key) { return entry.at(key).get<std::string>(); };
    Property property(text("name"));
    if (entry.contains("integer")) property.integer(entry["integer"].get<int>());
    if (entry.contains("text")) property.text(text("text"));
    if (entry.contains("real")) property.real(fromBits(entry["real"]), text("unit"));
    if (entry.contains("oid")) property.large_object(text("file"), entry["oid"].get<long_t>());
    if (entry.contains("content")) {
      std::get<Property::LargeObject>(property.value_).content = sql::fromHex(text("content"));
    }
    return property;
  }
};

json encode(const MultiPropertySet& set) {
  json sections = json::object();
  for (const auto& [section, properties] : set.range()) {
    json& entries = sections[section] = json::array();
    std::ranges::transform(properties, std::back_inserter(entries), &PropertyCodec::encode);
  }
  return sections;
}

MultiPropertySet decode(const json& sections) {
  MultiPropertySet set;
  for (const auto& [section, entries] : sections.items()) {
    std::vector<Property>& properties = set.range()[section];
    for (const json& entry : entries) properties.push_back(PropertyCodec::decode(entry));
  }
  return set;
}

std::string toText(const json& value) {
  try {
    return value.dump();
  } catch (const json::type_error&) {
    throw VDBexception("a text that is not UTF-8 cannot be stored");
  }
}

bool Record::operator==(const Record& other) const {
  return std::tie(kind, name, properties, proportions, links) ==
         std::tie(other.kind, other.name, other.properties, other.proportions, other.links);
}

void Record::groupLinks() {
  // Links mostly come grouped already, many of one kind, which a sort would move all the same.
  if (std::ranges::is_sorted(links, {}, &Record::kind)) return;
  std::ranges::stable_sort(links, {}, &Record::kind);
}

std::vector<Record> Record::linked(const std::string& ofKind) const {
  std::vector<Record> found;
  std::ranges::copy_if(links, std::back_inserter(found),
                       [&](const Record& link) { return link.kind == ofKind; });
  return found;
}

void addLinks(Record& record, Hardware hardware) {
  add(record, hardware.associatedGrade());
  add(record, hardware.associatedProcess());
  add(record, hardware.associatedSupplier());
}

void addLinks(Record& record, Grade grade) {
  add(record, grade.associatedMaterials());
  add(record, grade.associatedVantrelModels());
  add(record, grade.associatedSupplier());
  add(record, grade.associatedTests());
  for (const double value : grade.inclusion_proportions) {
    record.proportions.push_back(toBits(value));
  }
}

void addLinks(Record& record, Test test) {
  add(record, test.associatedMicrostructure());
  add(record, test.associatedStandardTest());
}

void addLinks(Record& record, StandardTest standardTest) {
  add(record, standardTest.associatedSpecimenGeometry());
}

void Builder::link(Hardware& hardware, const Record& record) {
  for (const auto& to : buildAll<Grade>(record.links)) hardware.associatedGrade(to);
  for (const auto& to : buildAll<Process>(record.links)) hardware.associatedProcess(to);
  for (const auto& to : buildAll<Supplier>(record.links)) hardware.associatedSupplier(to);
}

void Builder::link(Grade& grade, const Record& record) {
  for (const auto& to : buildAll<Material>(record.links)) grade.associatedMaterial(to);
  for (const auto& to : buildAll<VantrelModel>(record.links)) grade.associatedVantrelModel(to);
  for (const auto& to : buildAll<Supplier>(record.links)) grade.associatedSupplier(to);
  for (const auto& to : buildAll<Test>(record.links)) grade.associatedTest(to);
  grade.inclusion_proportions.clear();
  for (const json& bits : record.proportions) grade.inclusion_proportions.push_back(fromBits(bits));
}

void Builder::link(Test& test, const Record& record) {
  for (const auto& to : buildAll<Microstructure>(record.links)) test.associatedMicrostructure(to);
  for (const auto& to : buildAll<StandardTest>(record.links)) test.associatedStandardTest(to);
}

void Builder::link(StandardTest& standardTest, const Record& record) {
  for (const auto& to : buildAll<SpecimenGeometry>(record.links)) {
    standardTest.associatedSpecimenGeometry(to);
  }
}

}  // namespace Vantrel::VDB
