/*
 * Keeps one random identifier in the settings, so that later calls return the same value.
 */
#include "device_id.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <array>

namespace vantrel::app {
namespace {

const QString kKey = QStringLiteral("device_id");

QString newDeviceId() {
    // Four 32-bit words are 16 bytes, hence 32 hex digits.
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

std::optional<QString> loadOrCreateDeviceId(QSettings& settings) {
    const QString stored = settings.value(kKey).toString();
    if (!stored.isEmpty()) return stored;
    const QString created = newDeviceId();
    settings.setValue(kKey, created);
    // setValue() may only cache the value; sync() forces the write, so status() can report its
    // failure before the identifier is used.
    settings.sync();
    if (settings.status() != QSettings::NoError) return std::nullopt;
    return created;
}

}  // namespace vantrel::app
