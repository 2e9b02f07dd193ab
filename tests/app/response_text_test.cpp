// Response bodies decoded by their Content-Type's charset, and bodies that cannot be decoded.
#include <gtest/gtest.h>

#include "app/services/response_text.h"

namespace vantrel::app {
namespace {

TEST(ResponseTextTest, CharsetRuleAndUndecodableBodies) {
    struct Case {
        QByteArray contentType;
        QByteArray body;
        std::optional<QString> text;
    };
    const QString cafe = QString::fromUtf8("café");
    // Byte E9 is é in Latin-1 but incomplete as UTF-8, so JSON without a charset gives nothing for
    // it while text/html and an empty type give "café". An unknown charset gives nothing even for
    // plain ASCII. The euro sign is byte 80 in windows-1252 and A4 in ISO-8859-15, which tells
    // both apart from Latin-1. The UTF-16LE body needs its explicit length of 8, because it
    // contains zero bytes that would otherwise end it early.
    const std::vector<Case> cases = {
        {"application/json", "caf\xc3\xa9", cafe},
        {"Application/JSON ; charset=utf-8", "caf\xc3\xa9", cafe},
        {"application/json", "caf\xe9", std::nullopt},  // not UTF-8
        {"application/json; charset=iso-8859-1", "caf\xe9", cafe},
        {"application/json; charset=UTF-16LE", QByteArray("c\0a\0f\0\xe9\0", 8), cafe},
        {"text/html", "caf\xe9", cafe},
        {"", "caf\xe9", cafe},
        {"application/json; charset=no-such-charset", "cafe", std::nullopt},
        {"application/json; charset=us-ascii", "cafe", QStringLiteral("cafe")},
        {"text/plain; charset=windows-1252", "caf\xe9 \x80", QString::fromUtf8("café €")},
        {"application/json; charset=ISO-8859-15", "caf\xe9 \xa4", QString::fromUtf8("café €")},
        {"application/json; charset=GBK", "\xc4\xe3\xba\xc3", QString::fromUtf8("你好")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeResponseText(c.contentType, c.body), c.text) << c.contentType.toStdString();
    }
}

}  // namespace
}  // namespace vantrel::app
