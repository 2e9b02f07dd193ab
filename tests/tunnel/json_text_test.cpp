#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "tunnel/dns_tables.h"
#include "tunnel/json_text.h"

namespace vantrel::tunnel {
namespace {

TEST(EscapeJsonTest, EscapesQuotesBackslashesAndControlBytesOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain/text", "plain/text"},  // the slash stays
        {"a\"b", "a\\\"b"},
        {"back\\slash", "back\\\\slash"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x01", 1), "\\u0001"},
        {std::string("\0", 1), "\\u0000"},
        {"\x1f\x0b", "\\u001f\\u000b"},
        {"\x7f", "\x7f"},
        {"中文 ü", "中文 ü"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeJson(c.in), c.out) << c.in;
    EXPECT_EQ(QuoteJson("say \"hi\""), "\"say \\\"hi\\\"\"");
}

TEST(WriteStringListTest, SkipsEmptyTextsAndKeepsOrderAndDuplicates) {
    EXPECT_EQ(WriteStringList({}), "[]");
    EXPECT_EQ(WriteStringList({"", ""}), "[]");
    EXPECT_EQ(WriteStringList({"", "b", "a", "", "b"}), R"(["b", "a", "b"])");
    EXPECT_EQ(WriteStringList(BuiltInDnsServers()),
              R"(["10.0.91.21", "10.0.91.16", "10.0.91.20"])");
}

TEST(WriteHostsObjectTest, WritesEntriesInByteOrderAndSkipsEmptyOnes) {
    const HostsMap hosts{
        {"b.example", {"2.2.2.2"}},
        {"", {"9.9.9.9"}},
        {"A\"x", {"1.1.1.1", "", "1.0.0.1"}},
        {"empty.example", {}},
    };
    EXPECT_EQ(WriteHostsObject(hosts),
              "{\n"
              "      \"A\\\"x\": [\"1.1.1.1\", \"1.0.0.1\"],\n"
              "      \"b.example\": [\"2.2.2.2\"]\n"
              "    }");
    EXPECT_EQ(WriteHostsObject({}), "{\n\n    }");
}

TEST(DnsTablesTest, BuiltInHostsAreFiveNamesSharingThreeAddresses) {
    const HostsMap& hosts = BuiltInDnsHosts();
    ASSERT_EQ(hosts.size(), 5u);
    for (const auto& [name, addresses] : hosts) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(addresses.size(), 3u);
        EXPECT_EQ(addresses, hosts.begin()->second) << name;
    }
    EXPECT_EQ(BuiltInDnsServers(),
              (std::vector<std::string>{"10.0.91.21", "10.0.91.16", "10.0.91.20"}));
}

TEST(DnsTablesTest, TablesAreBuiltOnceWhenThreadsRace) {
    std::vector<const HostsMap*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &BuiltInDnsHosts(); });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<const HostsMap*>(seen.begin(), seen.end()).size(), 1u);
}

}  // namespace
}  // namespace vantrel::tunnel
