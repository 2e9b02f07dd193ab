/*
 * Walks a JSON value recursively and builds the channel value from it: array elements and object
 * members go back through the same conversion, and numbers go through a helper that chooses their
 * width. Nothing is kept between calls, and the recursion goes as deep as the input is nested.
 */
#include "channel_values.h"

#include <QJsonArray>
#include <QVariant>
#include <limits>

namespace vantrel::app {
namespace {

channel::Value numberValue(const QJsonValue& json) {
    // toVariant tells a whole number written without a fraction from a real one.
    const QVariant variant = json.toVariant();
    // A number such as 1.5 leaves here as floating point, so the range check below sees whole
    // numbers only.
    if (variant.typeId() != QMetaType::LongLong) return channel::Value(json.toDouble());
    const qint64 whole = variant.toLongLong();
    // Both ends are included: 2147483647 still becomes 32-bit, 2147483648 falls through to the
    // 64-bit return.
    if (whole >= std::numeric_limits<std::int32_t>::min() &&
        whole <= std::numeric_limits<std::int32_t>::max()) {
        return channel::Value(static_cast<std::int32_t>(whole));
    }
    return channel::Value(static_cast<std::int64_t>(whole));
}

}  // namespace

channel::Value toChannelValue(const QJsonValue& json) {
    switch (json.type()) {
        case QJsonValue::Bool:
            return channel::Value(json.toBool());
        case QJsonValue::Double:
            return numberValue(json);
        case QJsonValue::String:
            return channel::Value(json.toString().toStdString());
        case QJsonValue::Array: {
            channel::Value::List list;
            for (const QJsonValue& element : json.toArray())
                list.push_back(toChannelValue(element));
            return channel::Value(std::move(list));
        }
        case QJsonValue::Object:
            return toChannelValue(json.toObject());
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    // Null and undefined both become the default value, so a receiver cannot tell them apart.
    return channel::Value();
}

channel::Value toChannelValue(const QJsonObject& json) {
    channel::Value::Map map;
    for (auto it = json.begin(); it != json.end(); ++it) {
        map.push_back({channel::Value(it.key().toStdString()), toChannelValue(it.value())});
    }
    return channel::Value(std::move(map));
}

}  // namespace vantrel::app
