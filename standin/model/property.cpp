#include "vdb/property.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Vantrel::VDB {
namespace {

template <class Kind, class Value>
auto& held(Value& value, const std::string& name, const char* kind) {
  auto* found = std::get_if<Kind>(&value);
  if (!found) throw VDBexception("property '" + name + "' is not " + kind);
  return *found;
}

// The standard path converts between UTF-8 and the system's own form, whatever the locale.
std::filesystem::path fromUtf8(const std::string& text) {
  return std::u8string(text.begin(), text.end());
}

std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace

bool Property::Real::operator==(const Real& other) const {
  return unit == other.unit &&
         (value == other.value || (std::isnan(value) && std::isnan(other.value)));
}

Property::Property() = default;
Property::Property(const std::string& name) : name_(name) {}
Property::Property(const Property&) = default;
Property::Property(Property&&) noexcept = default;
Property& Property::operator=(const Property&) = default;
Property& Property::operator=(Property&&) noexcept = default;
Property::~Property() = default;

Property::Type Property::type() const {
  return static_cast<Type>(value_.index());
}
bool Property::isInitialized() const {
  return type() != Type::None;
}
bool Property::isInteger() const {
  return type() == Type::Integer;
}
bool Property::isReal() const {
  return type() == Type::Real;
}
bool Property::isText() const {
  return type() == Type::Text;
}
bool Property::isLargeObject() const {
  return type() == Type::LargeObject;
}
void Property::reset() {
  value_ = std::monostate{};
}

bool Property::operator==(const Property& other) const {
  return name_ == other.name_ && value_ == other.value_;
}

void Property::integer(const int& value) {
  value_ = value;
}
int Property::integer() const {
  return held<int>(value_, name_, "an integer");
}

void Property::real(const double& value, const std::string& unit) {
  value_ = Real{value, unit};
}
double Property::real() const {
  return held<Real>(value_, name_, "a real").value;
}
std::string Property::unit() const {
  return held<Real>(value_, name_, "a real").unit;
}
bool Property::hasUnit() const {
  return isReal() && unit() != kNoUnit;
}

void Property::text(const std::string& value) {
  value_ = value;
}
std::string Property::text() const {
  return held<std::string>(value_, name_, "a text");
}

void Property::large_object(const long_t& oid) {
  large_object(std::string(), oid);
}

void Property::large_object(const path_t& file, const long_t& oid) {
  large_object(toUtf8(file.native()), oid);
}

void Property::large_object(const std::string& file, const long_t& oid) {
  value_ = LargeObject{file, oid, std::nullopt};
}

long_t Property::oid() const {
  return held<LargeObject>(value_, name_, "a large object").oid;
}

bool Property::hasPath() const {
  return isLargeObject() && !std::get<LargeObject>(value_).file.empty();
}

path_t Property::path() const {
  if (!hasPath()) throw VDBexception("property '" + name_ + "' has no path");
  return {fromUtf8(std::get<LargeObject>(value_).file).native()};
}

void Property::convertToLOtext() {
  const std::filesystem::path file = path().native();
  std::error_code ignored;
  std::ifstream stream;
  if (std::filesystem::is_regular_file(file, ignored)) stream.open(file, std::ios::binary);
  if (!stream.is_open()) {
    throw VDBexception("property '" + name_ + "': cannot read '" + toUtf8(file) + "'");
  }
  std::get<LargeObject>(value_).content = std::string(std::istreambuf_iterator<char>(stream), {});
}

std::string Property::LOtext() const {
  const auto& content = held<LargeObject>(value_, name_, "a large object").content;
  if (!content) throw VDBexception("property '" + name_ + "' has not been converted to text");
  return *content;
}

PropertyWithName::PropertyWithName(const std::string& name) : name_(name) {}
PropertyWithName::~PropertyWithName() = default;

bool PropertyWithName::operator()(const Property& property) const {
  return property.name() == name_;
}

}  // namespace Vantrel::VDB
