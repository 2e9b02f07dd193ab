/*
 * Splits the Content-Type into its essence and charset, then picks the decoder from them: a named
 * charset comes first, even for JSON. Decoding by name can fail and give nothing, while the
 * Latin-1 fallback accepts any bytes.
 */
#include "response_text.h"

#include <QList>
#include <QStringDecoder>

namespace vantrel::app {
namespace {

struct MediaType {
    QByteArray essence;  // "type/subtype", lower case
    std::optional<QByteArray> charset;
};

MediaType parseMediaType(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    MediaType media{parts.value(0).trimmed().toLower(), std::nullopt};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // Strips one pair of quotes, so "GBK" in quotes becomes GBK; the size check keeps a lone
        // quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        // A later charset parameter replaces an earlier one.
        media.charset = value;
    }
    return media;
}

std::optional<QString> decodeWith(const QByteArray& charset, const QByteArray& body) {
    // By name rather than by Qt's built-in encodings: the name also reaches the system's
    // converters, which know the legacy charsets (us-ascii, windows-1252, GBK, ...).
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    // The decoder returns a lazy result; storing it as a QString runs the conversion, which must
    // happen before hasError is asked.
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<QString> decodeResponseText(const QByteArray& contentType, const QByteArray& body) {
    const MediaType media = parseMediaType(contentType);
    if (media.charset) return decodeWith(*media.charset, body);
    if (media.essence == "application/json") return decodeWith("UTF-8", body);
    return QString::fromLatin1(body);
}

}  // namespace vantrel::app
