// Byte and rate texts, including the half-way cases binary rounding gets wrong.
#include <gtest/gtest.h>

#include "app/ui/display_format.h"

namespace vantrel::app {
namespace {

// The unit is picked from the unrounded byte count: 1048575 is one byte short of 1 MB, so it stays
// in KB and rounds to "1024.0 KB". GB is the last unit, so 2^50 bytes prints as 1048576.0 GB.
TEST(FormatBytes, WritesOneDecimalInTheLargestUnitBelow1024) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {-5, "0 KB"},
        {1, "0.0 KB"},
        {512, "0.5 KB"},
        {1280, "1.3 KB"},  // 1.25 exactly: half-way rounds up
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741824, "1.0 GB"},
        {qint64(1) << 50, "1048576.0 GB"},
        {qint64(1536) * 1024 * 1024 + 52428, "1.5 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatBytes(c.bytes).toStdString(), c.text) << c.bytes;
}

// The number of decimals also depends on the rate before rounding: 99.95 is below 100 and gives
// "100.0", while 100 itself gives "100".
TEST(FormatRate, UsesOneDecimalBelow100AndNoneFrom100) {
    const struct {
        double rate;
        const char* text;
    } cases[] = {
        {0, "0.0"},     {99.94, "99.9"}, {99.95, "100.0"}, {99.96, "100.0"},
        {100, "100"},   {100.5, "101"},  {2048.4, "2048"}, {0.25, "0.3"},
        {2.675, "2.7"}, {12.05, "12.1"}, {0.04, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatRate(c.rate).toStdString(), c.text) << c.rate;
}

TEST(FormatFixedHalfUp, CarriesThroughNinesAndKeepsSign) {
    EXPECT_EQ(formatFixedHalfUp(9.995, 2), "10.00");
    EXPECT_EQ(formatFixedHalfUp(999.5, 0), "1000");
    // Half-way goes away from zero for negatives, so -1.25 becomes -1.3, not -1.2.
    EXPECT_EQ(formatFixedHalfUp(-1.25, 1), "-1.3");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(formatFixedHalfUp(-0.04, 1), "0.0");
}

}  // namespace
}  // namespace vantrel::app
