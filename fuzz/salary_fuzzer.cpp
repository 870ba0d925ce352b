// The salary conversion against a second reading of the rules: both must accept the same texts
// with the same value, and a refused text must raise ConvertError quoting the text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "rules/error_text.h"
#include "rules/str_to_int.h"
#include "tests/support/salary_reference.h"

namespace {

// Longer texts only repeat what shorter ones test (spaces, zeros, digits), and the reference's
// regular expressions recurse once per character: some thousands of characters exhaust the stack.
constexpr std::size_t LongestText = 1024;

std::string Escaped(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        out += (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') ? std::string(1, c) : std::string(hex);
    }
    return out;
}

std::string Describe(const std::optional<std::int32_t> &value)
{
    return value ? std::to_string(*value) : std::string("refused");
}

[[noreturn]] void Finding(std::string_view text, const std::string &what)
{
    std::fprintf(stderr, "FINDING for \"%s\": %s\n", Escaped(text).c_str(), what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > LongestText)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<std::int32_t> expected = kovirda::testing::ReferenceSalary(text);

    std::optional<std::int32_t> converted;
    try {
        converted = kovirda::StrToInt(text);
    } catch (const kovirda::ConvertError &error) {
        // The text as typed: the window shows it so, and kovirda-data escapes it on its way out.
        const std::string expectedMessage = "'" + std::string(text) + "' is not a valid integer value";
        const std::string message(expectedMessage.c_str());  // what() ends at a zero byte
        if (error.what() != message)
            Finding(text, "message \"" + Escaped(error.what()) + "\", expected \"" +
                              Escaped(message) + "\"");
    } catch (const std::exception &error) {
        Finding(text, std::string("unexpected exception: ") + error.what());
    }
    if (converted != expected)
        Finding(text, "StrToInt gives " + Describe(converted) + ", the reference " +
                          Describe(expected));
    return 0;
}
