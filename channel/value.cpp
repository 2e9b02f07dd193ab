#include "value.h"

namespace vantrel::channel {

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
    for (const auto& [key, value] : entries)
        map.push_back(MapEntry{key, value});
    return Value(std::move(map));
}

}  // namespace vantrel::channel
