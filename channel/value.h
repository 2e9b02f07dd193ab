// The value kinds that travel on a method channel: null, bool, 32/64-bit integers, double,
// UTF-8 text, list and map. Maps keep their entries in insertion order and allow any value
// as a key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel::channel {

struct MapEntry;

class Value {
  public:
    using List = std::vector<Value>;
    using Map = std::vector<MapEntry>;

    enum class Kind { Null, Bool, Int32, Int64, Double, String, List, Map };

    // Every constructor is defined where MapEntry is complete: a map holds values, so the
    // variant's members cannot be instantiated inside this class.
    Value();
    Value(std::nullptr_t);
    Value(bool b);
    Value(std::int32_t i);
    Value(std::int64_t i);
    Value(double d);
    Value(std::string s);
    Value(std::string_view s);
    Value(const char* s);
    Value(List l);
    Value(Map m);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Kind kind() const { return static_cast<Kind>(data_.index()); }

    bool IsNull() const { return kind() == Kind::Null; }
    bool IsBool() const { return kind() == Kind::Bool; }
    bool IsInt32() const { return kind() == Kind::Int32; }
    bool IsInt64() const { return kind() == Kind::Int64; }
    bool IsDouble() const { return kind() == Kind::Double; }
    bool IsString() const { return kind() == Kind::String; }
    bool IsList() const { return kind() == Kind::List; }
    bool IsMap() const { return kind() == Kind::Map; }

    // Accessors; calling one for another kind is a programming error (std::bad_variant_access).
    bool AsBool() const { return std::get<bool>(data_); }
    std::int32_t AsInt32() const { return std::get<std::int32_t>(data_); }
    std::int64_t AsInt64() const { return std::get<std::int64_t>(data_); }
    double AsDouble() const { return std::get<double>(data_); }
    const std::string& AsString() const { return std::get<std::string>(data_); }
    const List& AsList() const { return std::get<List>(data_); }
    List& AsList() { return std::get<List>(data_); }
    const Map& AsMap() const { return std::get<Map>(data_); }
    Map& AsMap() { return std::get<Map>(data_); }

    // Integer of either width, widened; nullptr-free way to read "an integer value".
    bool IsInteger() const { return IsInt32() || IsInt64(); }
    std::int64_t AsInteger() const { return IsInt32() ? AsInt32() : AsInt64(); }

    // First entry of a map whose key is the text `key`; nullptr when absent or not a map.
    const Value* Find(std::string_view key) const;

    friend bool operator==(const Value& a, const Value& b);

  private:
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, List, Map>
        data_;
};

struct MapEntry {
    Value key;
    Value value;
    friend bool operator==(const MapEntry& a, const MapEntry& b) = default;
};

// Builds a map from (key, value) pairs in the order given.
Value MakeMap(std::initializer_list<std::pair<Value, Value>> entries);

}  // namespace vantrel::channel
