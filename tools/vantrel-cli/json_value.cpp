/*
 * Turns JSON text into a channel::Value without building nlohmann's own tree. The parser calls
 * ValueBuilder as it reads; containers still open wait on a stack, and a finished value goes into
 * the innermost one, or becomes the result when none is open. A callback that returns false ends
 * the parse, and the first message recorded is the one the caller gets.
 */
#include "json_value.h"

#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::tools {
namespace {

using channel::Value;

// Builds values bottom-up from nlohmann's SAX events, which report numbers by their literal
// form and objects in document order.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return Add(Value()); }
    bool boolean(bool b) override { return Add(Value(b)); }
    bool number_integer(number_integer_t n) override { return AddInteger(n); }
    bool number_unsigned(number_unsigned_t n) override {
        // Checked before the cast, which would turn 9223372036854775808 into a negative number.
        if (n > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return Fail("integer " + std::to_string(n) + " does not fit in 64 bits");
        }
        return AddInteger(static_cast<std::int64_t>(n));
    }
    bool number_float(number_float_t d, const string_t& literal) override {
        // nlohmann reports integer literals beyond 64 bits as floats; they are not doubles here.
        if (literal.find_first_of(".eE") == string_t::npos) {
            return Fail("integer " + literal + " does not fit in 64 bits");
        }
        return Add(Value(static_cast<double>(d)));
    }
    bool string(string_t& s) override { return Add(Value(std::move(s))); }
    bool binary(binary_t&) override { return Fail("binary values are not JSON"); }
    bool start_object(std::size_t) override {
        stack_.push_back(Frame{Value(Value::Map{}), std::nullopt});
        return true;
    }
    bool key(string_t& k) override {
        // The key waits in its own object's frame until the value is complete, so a nested object
        // can collect its keys without disturbing it.
        stack_.back().pending_key = Value(std::move(k));
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override {
        stack_.push_back(Frame{Value(Value::List{}), std::nullopt});
        return true;
    }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        return Fail("not JSON at byte " + std::to_string(position) + ": " + ex.what());
    }

    std::optional<Value> result;
    std::string error;

  private:
    struct Frame {
        Value container;
        std::optional<Value> pending_key;
    };

    bool AddInteger(std::int64_t n) {
        // The narrowest fitting type is chosen: 2147483647 is stored as 32 bits, 2147483648 as 64.
        if (n >= std::numeric_limits<std::int32_t>::min() &&
            n <= std::numeric_limits<std::int32_t>::max()) {
            return Add(Value(static_cast<std::int32_t>(n)));
        }
        return Add(Value(n));
    }

    bool Add(Value v) {
        if (stack_.empty()) {
            result = std::move(v);
            return true;
        }
        Frame& top = stack_.back();
        if (top.container.IsList()) {
            top.container.AsList().push_back(std::move(v));
        } else {
            // The parser reports a key before each value in an object, so pending_key is set here.
            // Entries are appended in document order, and a repeated key simply adds another
            // entry.
            top.container.AsMap().push_back(
                channel::MapEntry{std::move(*top.pending_key), std::move(v)});
            top.pending_key.reset();
        }
        return true;
    }

    bool Close() {
        // The container is moved out before its frame is popped, so that Add then sees the parent:
        // in [[1]] the inner list joins the outer one, and the outer becomes the result.
        Value done = std::move(stack_.back().container);
        stack_.pop_back();
        return Add(std::move(done));
    }

    bool Fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    std::vector<Frame> stack_;
};

}  // namespace

JsonValueResult ParseJsonValue(std::string_view text) {
    ValueBuilder builder;
    const bool ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                              /*strict=*/true);
    // A result alone does not mean success: for "1 2" the 1 is already stored when strict parsing
    // rejects what follows.
    if (!ok || !builder.result) {
        return {std::nullopt, builder.error.empty() ? "not JSON" : builder.error};
    }
    return {std::move(builder.result), {}};
}

}  // namespace vantrel::tools
