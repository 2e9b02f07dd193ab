/*
 * Constructs, compares and searches the values that the codec reads and writes.
 */
#include "value.h"

namespace vantrel::channel {

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(bool b) : data_(b) {}
Value::Value(std::int32_t i) : data_(i) {}
Value::Value(std::int64_t i) : data_(i) {}
Value::Value(double d) : data_(d) {}
Value::Value(std::string s) : data_(std::move(s)) {}
Value::Value(std::string_view s) : data_(std::string(s)) {}
// Without this overload a string literal would pick the bool constructor, since pointer to bool is
// a built-in conversion.
Value::Value(const char* s) : data_(std::string(s)) {}
Value::Value(List l) : data_(std::move(l)) {}
Value::Value(Map m) : data_(std::move(m)) {}
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

// Scans in stored order and returns the first match, so a later duplicate key is not seen. Keys
// that aren't text are skipped.
const Value* Value::Find(std::string_view key) const {
    if (!IsMap()) return nullptr;
    for (const MapEntry& entry : AsMap()) {
        if (entry.key.IsString() && entry.key.AsString() == key) return &entry.value;
    }
    return nullptr;
}

bool operator==(const Value& a, const Value& b) {
    return a.data_ == b.data_;
}

Value MakeMap(std::initializer_list<std::pair<Value, Value>> entries) {
    Value::Map map;
    map.reserve(entries.size());
    // Elements of an initializer_list are const, so keys and values are copied, not moved.
    for (const auto& [key, value] : entries)
        map.push_back(MapEntry{key, value});
    return Value(std::move(map));
}

}  // namespace vantrel::channel
