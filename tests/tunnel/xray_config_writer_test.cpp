// The core's configuration document: against hand-written documents, the "{}" failure, policy
// lists in place of the built-in tables, and hostile texts kept inside their strings.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tunnel/xray_config_writer.h"

namespace vantrel::tunnel {
namespace {

// Binary mode keeps the file's bytes as they are, since the tests compare whole documents byte for
// byte. A file that cannot be opened yields empty text, so it shows up as a mismatch.
std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(VANTREL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The request that data/rich_args.json describes.
TunnelRequest RichRequest() {
    TunnelRequest r;
    // The surrounding spaces and line end, the two spellings of the public key, the empty flow and
    // the raw quote and backslash in spx are each settled by the exact comparison with
    // rich_config.json.
    r.vless_url =
        "  vless://uuid-1234@edge.example.net:8443?security=reality&pbk=PBK&publicKey=ignored"
        "&sid=ab12&spx=/p%20a\"th\\x&fp=firefox&sni=cdn.example.com&flow=&type=grpc\r\n";
    // Values go in by position: swapping two text members of the struct would still compile and
    // misplace them. The tab in the third needs escaping in JSON.
    r.wireguard = {"priv+key/=", "10.66.0.2/32", "srv\tkey", "relay.internal", 7000, 1380, 15};
    // Names out of alphabetical order, one capitalised, make the exact comparison pin the order in
    // which hosts are written.
    r.route_policy.dns_hosts = {{"zeta.example", {"1.1.1.1"}},
                                {"Alpha.example", {"2.2.2.2", "3.3.3.3"}},
                                {"beta.example", {"4.4.4.4"}}};
    // The repeated server pins what becomes of duplicates.
    r.route_policy.dns_servers = {"9.9.9.9", "9.9.9.9", "1.0.0.1"};
    return r;
}

// The smallest request that still gives a document: the link has no port, and the relay address
// and policy keep their defaults. Other tests change one part of it at a time.
TunnelRequest MinimalRequest() {
    TunnelRequest r;
    r.vless_url = "vless://u@h?x=1";
    r.wireguard.private_key = "K";
    r.wireguard.address = "10.66.0.9/32";
    r.wireguard.server_public_key = "P";
    return r;
}

std::string WriteMinimal(const TunnelRequest& r) {
    return XrayConfigWriter::Write(r, "10.1.2.3", 10000, 20000);
}

// Gives the first match up to its line end, without the indentation before it. Absent text gives
// "", which fails the caller's comparison. On a last line without a newline the count is
// oversized, and substr cuts it at the end.
std::string Line(const std::string& doc, const std::string& start) {
    const auto at = doc.find(start);
    return at == std::string::npos ? "" : doc.substr(at, doc.find('\n', at) - at);
}

TEST(XrayConfigWriterTest, RichRequestMatchesTheHandWrittenDocument) {
    EXPECT_EQ(XrayConfigWriter::Write(RichRequest(), "192.168.1.20", 40123, 41000),
              ReadData("rich_config.json"));
}

TEST(XrayConfigWriterTest, RequestWithoutPolicyUsesBuiltInTables) {
    const std::string doc = WriteMinimal(MinimalRequest());
    EXPECT_EQ(doc, ReadData("minimal_config.json"));
    EXPECT_EQ(doc.back(), '}');
}

TEST(XrayConfigWriterTest, FailsWithEmptyObjectText) {
    struct Case {
        const char* name;
        void (*change)(TunnelRequest&);
        const char* endpoint_host = "10.1.2.3";
    };
    // Each row spoils one thing in a request that otherwise succeeds, so "{}" can only come from
    // that. "44a" must be refused, not read as 44.
    const Case cases[] = {
        {"no '@'", [](TunnelRequest& r) { r.vless_url = "vless://h:1?x=1"; }},
        {"no '?'", [](TunnelRequest& r) { r.vless_url = "vless://u@h:1"; }},
        {"empty port", [](TunnelRequest& r) { r.vless_url = "vless://u@h:?x=1"; }},
        {"port with a letter", [](TunnelRequest& r) { r.vless_url = "vless://u@h:44a?x=1"; }},
        {"negative port", [](TunnelRequest& r) { r.vless_url = "vless://u@h:-1?x=1"; }},
        {"no private key", [](TunnelRequest& r) { r.wireguard.private_key.clear(); }},
        {"no address", [](TunnelRequest& r) { r.wireguard.address.clear(); }},
        {"no server key", [](TunnelRequest& r) { r.wireguard.server_public_key.clear(); }},
        {"no endpoint host", [](TunnelRequest&) {}, ""},
    };
    for (const Case& c : cases) {
        TunnelRequest r = MinimalRequest();
        c.change(r);
        EXPECT_EQ(XrayConfigWriter::Write(r, c.endpoint_host, 1, 2), "{}") << c.name;
    }
}

TEST(XrayConfigWriterTest, LinkSettingsReachTheirLines) {
    TunnelRequest r = MinimalRequest();
    r.vless_url = "vless://u@h:0443?security=tls";
    const std::string doc = WriteMinimal(r);
    EXPECT_EQ(Line(doc, "\"security\""), "\"security\": \"tls\",");
    // The block is written even though the link asks for tls; only the "security" value follows
    // the link.
    EXPECT_NE(doc.find("\"realitySettings\": {"), std::string::npos);
    EXPECT_EQ(Line(doc, "\"users\""),
              R"("users": [{ "id": "u", "encryption": "none", "flow": "xtls-rprx-vision" }])");
    // A leading zero would make the number invalid JSON.
    EXPECT_EQ(Line(doc, "\"port\": 4"), "\"port\": 443,");
}

TEST(XrayConfigWriterTest, PolicyListsReplaceBuiltInsIndependently) {
    TunnelRequest r = MinimalRequest();
    r.route_policy.dns_servers = {"9.9.9.9"};
    std::string doc = WriteMinimal(r);
    EXPECT_EQ(Line(doc, "\"servers\""), R"("servers": ["9.9.9.9"],)");
    // The one server list also feeds a routing rule, which sends traffic for those addresses
    // through the proxy.
    EXPECT_EQ(Line(doc, "{ \"type\": \"field\", \"ip\": [\"9"),
              R"({ "type": "field", "ip": ["9.9.9.9"], "outboundTag": "proxy" },)");
    EXPECT_NE(doc.find("\"api.openai.com\""), std::string::npos);
    EXPECT_EQ(doc.find("10.0.91.21"), std::string::npos);

    // Starting afresh drops the servers set above, so the built-in ones must return while the
    // hosts are replaced.
    r = MinimalRequest();
    r.route_policy.dns_hosts = {{"only.example", {"1.2.3.4"}}};
    doc = WriteMinimal(r);
    EXPECT_EQ(doc.find("openai"), std::string::npos);
    EXPECT_EQ(Line(doc, "\"servers\""),
              R"("servers": ["10.0.91.21", "10.0.91.16", "10.0.91.20"],)");
}

TEST(XrayConfigWriterTest, HostileTextsStayInsideTheirStrings) {
    TunnelRequest r = MinimalRequest();
    // Unescaped, this would close the string and its containers and add a key "x". The braces at
    // the end would show a second round of placeholder filling.
    const std::string hostile = "\"}], \"x\": {\"\\\x01\n{{HOST}}";
    // The hostile text holds no '@', '?', '&' or '=', so the link still splits at its own
    // separators.
    r.vless_url = "vless://" + hostile + "@" + "h\\q" + "?flow=" + hostile + "&sni=" + hostile;
    r.wireguard.private_key = hostile;
    r.wireguard.address = hostile;
    r.wireguard.relay_address = hostile;
    r.route_policy.dns_hosts = {{hostile, {hostile}}};
    r.route_policy.dns_servers = {hostile};
    const std::string doc = XrayConfigWriter::Write(r, hostile, 1, 2);

    const auto json = nlohmann::json::parse(doc);
    const auto minimal = nlohmann::json::parse(WriteMinimal(MinimalRequest()));
    ASSERT_TRUE(json.is_object());
    // Equal size plus the presence of each minimal key means the top-level keys are the same, with
    // no "x" added.
    EXPECT_EQ(json.size(), minimal.size());
    for (const auto& [key, value] : minimal.items())
        EXPECT_TRUE(json.contains(key)) << key;
    // Outbounds are found by position: WireGuard at 0, the link's server at 2.
    const auto& wg = json["outbounds"][0]["settings"];
    EXPECT_EQ(wg["secretKey"], hostile);
    // The ":1" is the first port passed to Write, joined to the endpoint host.
    EXPECT_EQ(wg["peers"][0]["endpoint"], hostile + ":1");
    EXPECT_EQ(json["outbounds"][2]["settings"]["vnext"][0]["address"], "h\\q");
    EXPECT_EQ(json["dns"]["hosts"][hostile][0], hostile);
}

}  // namespace
}  // namespace vantrel::tunnel
