// VLESS links split into user, host, port and query, and the settings taken from the query.
#include <gtest/gtest.h>

#include "tunnel/vless_link.h"

namespace vantrel::tunnel {
namespace {

using Params = std::map<std::string, std::string>;

TEST(VlessLinkTest, SplitsLinks) {
    struct Case {
        const char* name;
        std::string text;
        std::string user_id, host, port;
        Params params;
    };
    // The rows fix how the cuts are made. The host ends at the first colon after the '@', so
    // "[::1]:8:9" gives host "[" and port ":1]:8:9". A missing colon gives port 8720, but a colon
    // with nothing behind it gives an empty port. The '@' and the '?' are looked for
    // independently: in "U?a=b@h:2" the user id runs up to the '@' while the query starts at the
    // '?', so the two overlap. A vertical tab is not trimmed, and it shields the space behind it.
    const Case cases[] = {
        {"trimmed, prefixed, empty flow",
         "  vless://U@h:443?flow=&sni=x\r\n",
         "U",
         "h",
         "443",
         {{"flow", ""}, {"sni", "x"}}},
        {"no prefix", "U@h:443?flow=&sni=x", "U", "h", "443", {{"flow", ""}, {"sni", "x"}}},
        {"no port", "vless://U@h?sni=x", "U", "h", "8720", {{"sni", "x"}}},
        {"capital prefix is part of the user id",
         "VLESS://U@h:1?a=b",
         "VLESS://U",
         "h",
         "1",
         {{"a", "b"}}},
        {"only the four trim characters", "\v U@h:1?a=b \t", "\v U", "h", "1", {{"a", "b"}}},
        {"port keeps further colons", "U@[::1]:8:9?a=b", "U", "[", ":1]:8:9", {{"a", "b"}}},
        {"'?' before '@'", "U?a=b@h:2", "U?a=b", "h", "2", {{"a", "b@h:2"}}},
        {"'#' joins the last value", "U@h:1?sni=x#label", "U", "h", "1", {{"sni", "x#label"}}},
        {"last duplicate wins", "U@h:1?fp=a&fp=b", "U", "h", "1", {{"fp", "b"}}},
        {"items without '=' and empty items skipped; '=' at start is an empty key",
         "U@h:1?novalue&&=v&k=a=b",
         "U",
         "h",
         "1",
         {{"", "v"}, {"k", "a=b"}}},
        {"percent escapes stay", "U@h:1?spx=%2Fa+b", "U", "h", "1", {{"spx", "%2Fa+b"}}},
        {"empty parts", "@:?", "", "", "", {}},
        {"bare prefix is kept whole when short", "vless:/@h?", "vless:/", "h", "8720", {}},
    };
    for (const Case& c : cases) {
        const auto link = VlessLink::Parse(c.text);
        // Stops the test at a link that did not parse, since the lines below dereference the
        // result.
        ASSERT_TRUE(link) << c.name;
        EXPECT_EQ(link->user_id, c.user_id) << c.name;
        EXPECT_EQ(link->host, c.host) << c.name;
        EXPECT_EQ(link->port, c.port) << c.name;
        EXPECT_EQ(link->params, c.params) << c.name;
    }
}

// The first text lacks the '?', the second the '@', and the others have neither. Both are
// required, even if nothing follows the '?'.
TEST(VlessLinkTest, MalformedWithoutAtOrQuestionMark) {
    for (const char* text : {"vless://U@h:443", "vless://h:443?a=b", "", "   ", "vless://"}) {
        EXPECT_FALSE(VlessLink::Parse(text)) << text;
    }
}

TEST(VlessLinkTest, SettingsPreferAliasThenKeyThenDefault) {
    struct Case {
        const char* query;
        VlessSettings expected;
    };
    // Expected values go by position, so moving a field of VlessSettings changes what each row
    // means. The second row gives both names of every setting, and the short one wins: pbk=A beats
    // publicKey=B. A key that is present but empty still counts, so "sni=" gives an empty server
    // name, while a missing one falls back to the link's host, "h".
    const Case cases[] = {
        {"x=1", {"none", "xtls-rprx-vision", "reality", "", "", "", "chrome", "h"}},
        {"pbk=A&publicKey=B&sid=C&shortId=D&spx=E&spiderX=F&fp=G&fingerprint=H&sni=I&serverName=J",
         {"none", "xtls-rprx-vision", "reality", "A", "C", "E", "G", "I"}},
        {"publicKey=B&shortId=D&spiderX=F&fingerprint=H&serverName=J",
         {"none", "xtls-rprx-vision", "reality", "B", "D", "F", "H", "J"}},
        {"encryption=aes&flow=&security=tls&sni=&fp=", {"aes", "", "tls", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        const auto link = VlessLink::Parse(std::string("U@h:1?") + c.query);
        ASSERT_TRUE(link);
        const auto s = VlessSettings::From(*link);
        const auto& e = c.expected;
        // Compares the eight fields in one step; a field added to VlessSettings goes unchecked
        // until it is listed on both sides.
        EXPECT_EQ(std::tie(s.encryption, s.flow, s.security, s.public_key, s.short_id, s.spider_x,
                           s.fingerprint, s.server_name),
                  std::tie(e.encryption, e.flow, e.security, e.public_key, e.short_id, e.spider_x,
                           e.fingerprint, e.server_name))
            << c.query;
    }
}

}  // namespace
}  // namespace vantrel::tunnel
