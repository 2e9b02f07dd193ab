// The JSON text pieces of the core's configuration, and the built-in DNS tables, built once
// even when threads race for their first use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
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

// Threads released together ask for both tables, in a process where nothing asked before.
// Each must get the same objects, complete, and later calls the very same storage: a table
// built per thread, built twice or rebuilt on a later call fails, and under ThreadSanitizer
// an initialisation without a one-time guard is reported as a race.
int RaceForTheTablesAtFirstUse() {
    struct Seen {
        const HostsMap* hosts = nullptr;
        const std::vector<std::string>* servers = nullptr;
        const std::string* first_address = nullptr;  // storage inside the table
        HostsMap hosts_copy;
        std::vector<std::string> servers_copy;
    };
    std::vector<Seen> seen(8);
    std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
    std::vector<std::thread> threads;
    for (Seen& mine : seen) {
        threads.emplace_back([&start, &mine] {
            start.arrive_and_wait();
            const HostsMap& hosts = BuiltInDnsHosts();
            const auto& servers = BuiltInDnsServers();
            mine = {&hosts, &servers, hosts.begin()->second.data(), hosts, servers};
        });
    }
    for (auto& t : threads)
        t.join();

    const Seen& first = seen.front();
    if (first.hosts_copy.size() != 5 || first.servers_copy.size() != 3) {
        std::fprintf(stderr, "incomplete tables\n");
        return 1;
    }
    for (const Seen& s : seen) {
        if (s.hosts != first.hosts || s.servers != first.servers ||
            s.first_address != first.first_address || s.hosts_copy != first.hosts_copy ||
            s.servers_copy != first.servers_copy) {
            std::fprintf(stderr, "threads saw different tables\n");
            return 1;
        }
    }
    if (&BuiltInDnsHosts() != first.hosts ||
        BuiltInDnsHosts().begin()->second.data() != first.first_address ||
        &BuiltInDnsServers() != first.servers) {
        std::fprintf(stderr, "a later call built the tables again\n");
        return 1;
    }
    return 0;
}

TEST(DnsTablesTest, TablesAreBuiltOnceWhenThreadsRaceForTheirFirstUse) {
    // The test runs in a freshly started copy of this program, so the race is over the
    // first use and not over tables that earlier tests already built.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RaceForTheTablesAtFirstUse()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel::tunnel
