// The channel's value encoding and call envelopes: every kind round-trips; truncated, forged
// and too deeply nested input is rejected.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "channel/codec.h"
#include "channel/envelope.h"

namespace vantrel::channel {
namespace {

// Encodes values, calls and replies and checks that decoding gives back an equal object, then
// feeds the decoders damaged bytes and expects an empty result. Sample supplies one map that mixes
// kinds, key types and nesting, and the value, truncation and envelope tests share it. The forged
// messages are written out byte by byte, so they also pin the tags and size forms of the encoding.
// Decoding yields an optional-like result, which is why it is asserted before it is dereferenced.
Value Sample() {
    return MakeMap({
        {"null", Value()},
        {"yes", true},
        {"no", false},
        {"i32", std::int32_t{-7}},
        {"i64", std::int64_t{1} << 40},
        {"pi", 3.25},
        {"text", "中文 ✓"},
        {"list", Value::List{Value(std::int32_t{1}), Value("two"), Value::List{}}},
        {std::int32_t{42}, "integer key"},
        {"nested", MakeMap({{"b", std::int32_t{2}}, {"a", std::int32_t{1}}})},
    });
}

TEST(CodecTest, RoundTripsEveryKindAndKeepsMapOrder) {
    const Value original = Sample();
    // The encoded bytes are a temporary that is gone after this statement, so the decoded value
    // has to own its texts and lists.
    const auto decoded = DecodeValue(EncodeValue(original));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, original);
    // Order is part of the value: the nested map still starts with "b".
    EXPECT_EQ(decoded->Find("nested")->AsMap().front().key, Value("b"));
}

TEST(CodecTest, RoundTripsBoundaryNumbersAndSizes) {
    // The text lengths sit on both sides of each change of size form: 253 and 254, then 65535 and
    // 65536. The list of 300 takes an element count, not a text length, past 253.
    const Value cases[] = {
        Value(std::numeric_limits<std::int32_t>::min()),
        Value(std::numeric_limits<std::int32_t>::max()),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(-0.0),
        Value(std::numeric_limits<double>::infinity()),
        Value("\xF4\x8F\xBF\xBF"),       // U+10FFFF, the last code point
        Value(std::string(253, 'a')),    // largest one-byte size
        Value(std::string(254, 'b')),    // first 16-bit size
        Value(std::string(65535, 'c')),  // largest 16-bit size
        Value(std::string(65536, 'd')),  // first 32-bit size
        Value(Value::List(300, Value(true))),
    };
    for (const Value& v : cases) {
        const auto decoded = DecodeValue(EncodeValue(v));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, v);
    }
    // NaN is unequal to itself, so the loop's equality check cannot cover it.
    const auto nan = DecodeValue(EncodeValue(Value(std::nan(""))));
    ASSERT_TRUE(nan && nan->IsDouble());
    EXPECT_TRUE(std::isnan(nan->AsDouble()));
}

TEST(CodecTest, RejectsEveryTruncationOfAValidMessage) {
    const Bytes full = EncodeValue(Sample());
    // The loop starts at the empty prefix and stops one byte short of the full message, which is
    // the first length that is valid.
    for (std::size_t n = 0; n < full.size(); ++n) {
        EXPECT_FALSE(DecodeValue(std::span(full.data(), n))) << "prefix of " << n << " bytes";
    }
}

TEST(CodecTest, RejectsForgedAndGarbageInput) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The sizes of 0xFFFFFFFF are followed by a few bytes at most, so a claimed size must be held
    // against the bytes left before it is used. The map count of 3 promises six values of at least
    // one byte each, while two bytes remain.
    const Case cases[] = {
        {"unknown tag", {0x63}},
        {"trailing byte", {tag::kNull, 0x00}},
        {"text longer than the input", {tag::kString, 5, 'a', 'b'}},
        {"32-bit text size of 4 GiB", {tag::kString, 255, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"list count of 4 billion", {tag::kList, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"map count beyond the bytes left", {tag::kMap, 3, tag::kNull, tag::kNull}},
        {"invalid UTF-8", {tag::kString, 2, 0xC3, 0x28}},
        {"UTF-8 surrogate", {tag::kString, 3, 0xED, 0xA0, 0x80}},
        {"overlong UTF-8", {tag::kString, 2, 0xC0, 0xAF}},
        {"UTF-8 code point U+110000", {tag::kString, 4, 0xF4, 0x90, 0x80, 0x80}},
        {"UTF-8 lead byte F7 (up to U+1FFFFF)", {tag::kString, 4, 0xF7, 0xBF, 0xBF, 0xBF}},
        {"int64 cut short", {tag::kInt64, 1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodeValue(c.bytes)) << c.what;
}

TEST(CodecTest, RejectsNestingDeeperThanTheLimitWhicheverContainerNests) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        Value (*wrap)(Value inner);
        Bytes level;  // the bytes that open one level of a forged deep message
    };
    // A decoder may descend separately into elements, keys and values, so the limit is tried
    // through each. The value case has a null key in its level bytes, because the key comes before
    // the value; the key case nests right after the count.
    const Case cases[] = {
        {"list element", [](Value v) { return Value(Value::List{std::move(v)}); }, {tag::kList, 1}},
        {"map value",
         [](Value v) {
             return MakeMap({{Value(), std::move(v)}});
         },
         {tag::kMap, 1, tag::kNull}},
        {"map key",
         [](Value v) {
             return MakeMap({{std::move(v), Value()}});
         },
         {tag::kMap, 1}},
    };
    for (const Case& c : cases) {
        // Two-byte levels give 50,000 nested containers here and three-byte levels 33,334. The
        // message is unfinished as well, so the refusal matters less than returning without
        // exhausting the stack; the exact limit is checked below.
        Bytes deep;
        while (deep.size() < 100000)
            deep.insert(deep.end(), c.level.begin(), c.level.end());
        EXPECT_FALSE(DecodeValue(deep)) << c.what;  // and the stack survived

        // The innermost null does not count as a level: kMaxDepth containers around it still
        // decode, and one more is refused.
        Value nested;
        for (int i = 0; i < kMaxDepth; ++i)
            nested = c.wrap(nested);
        EXPECT_TRUE(DecodeValue(EncodeValue(nested))) << c.what;
        EXPECT_FALSE(DecodeValue(EncodeValue(c.wrap(nested)))) << c.what;
    }
}

TEST(EnvelopeTest, CallsAndRepliesRoundTrip) {
    const MethodCall call{"connect", Sample()};
    const auto decoded_call = DecodeMethodCall(EncodeMethodCall(call));
    ASSERT_TRUE(decoded_call);
    EXPECT_EQ(decoded_call->method, "connect");
    EXPECT_EQ(decoded_call->arguments, call.arguments);

    // Success with a null value and not-implemented are separate replies and must stay distinct
    // after decoding.
    const MethodReply replies[] = {
        MethodReply::Success(Value(true)),
        MethodReply::Success(Value()),
        MethodReply::Error("E1", "message", Value("details")),
        MethodReply::Error("E2"),
        MethodReply::NotImplemented(),
    };
    for (const MethodReply& reply : replies) {
        const auto decoded = DecodeReply(EncodeReply(reply));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, reply);
    }
    // Not-implemented is encoded as no bytes at all, so a messenger's empty reply reads as
    // not-implemented without the messenger knowing about envelopes.
    EXPECT_TRUE(EncodeReply(MethodReply::NotImplemented()).empty());
}

TEST(EnvelopeTest, RejectsMalformedEnvelopes) {
    // A call is a text followed directly by one argument value. The int32 in the second row is
    // complete, so it is refused for its type and not for its length.
    const Bytes calls[] = {
        {},                                     // nothing
        {tag::kInt32, 1, 0, 0, 0, tag::kNull},  // name is not a text
        {tag::kString, 1, 'x'},                 // no arguments
        {tag::kString, 1, 'x', tag::kNull, 0},  // trailing byte
    };
    for (const Bytes& bytes : calls)
        EXPECT_FALSE(DecodeMethodCall(bytes));

    // The first byte selects the form: 0 is followed by one value, 1 by code, message and details.
    // Empty input is absent from this list because it is the valid not-implemented reply.
    const Bytes replies[] = {
        {7, tag::kNull},                               // unknown envelope
        {0},                                           // success without a value
        {1, tag::kNull, tag::kNull, tag::kNull},       // error code is not a text
        {1, tag::kString, 0, tag::kTrue, tag::kNull},  // message neither text nor null
        {0, tag::kNull, tag::kNull},                   // trailing value
    };
    for (const Bytes& bytes : replies)
        EXPECT_FALSE(DecodeReply(bytes));
}

}  // namespace
}  // namespace vantrel::channel
