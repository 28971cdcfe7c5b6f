/*
 * Converts decimal text strictly: ParseStrict checks the form and caps the magnitude at a bound
 * set for each target type, each converter then applies its own sign rule, and a failure raises
 * the conversion error with the text quoted.
 */
#include "text/Convert.h"

#include <string>

#include "text/Errors.h"
#include "text/Text.h"

namespace k32 {

void ThrowConversionError(std::string_view s) {
    throw KestramaError(ErrorKind::Conversion,
                        "'" + std::string(s) + "' is not a valid integer value");
}

namespace {

// Parses sign and digits into a magnitude; false when the form is wrong or the magnitude
// exceeds `limit`.
bool ParseStrict(std::string_view s, bool& negative, std::uint64_t& magnitude,
                 std::uint64_t limit) {
    std::size_t i = 0;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Empty text or a bare sign has no digits and fails.
    if (i == s.size())
        return false;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9')
            return false;
        unsigned d = static_cast<unsigned>(c - '0');
        // Keeps v*10+d within limit without overflowing: with limit 2147483648 and v 214748364,
        // digit 8 passes and digit 9 fails.
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    magnitude = v;
    return true;
}

}  // namespace

std::int32_t StrToInt32(std::string_view s) {
    bool neg;
    std::uint64_t m;
    // The bound 2147483648 admits -2147483648, while a positive value must still stay at or below
    // 2147483647.
    if (!ParseStrict(s, neg, m, 2147483648ull) || (!neg && m > 2147483647ull))
        ThrowConversionError(s);
    return neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(m))
               : static_cast<std::int32_t>(m);
}

std::optional<std::int64_t> TryStrToInt64(std::string_view s) {
    bool neg;
    std::uint64_t m;
    if (!ParseStrict(s, neg, m, 9223372036854775808ull) || (!neg && m > 9223372036854775807ull))
        return std::nullopt;
    if (neg)
        return m == 9223372036854775808ull ? INT64_MIN : -static_cast<std::int64_t>(m);
    return static_cast<std::int64_t>(m);
}

std::int64_t StrToInt64(std::string_view s) {
    const std::optional<std::int64_t> v = TryStrToInt64(s);
    if (!v)
        ThrowConversionError(s);
    return *v;
}

std::uint32_t StrToUInt32(std::string_view s) {
    bool neg;
    std::uint64_t m;
    // Any minus sign fails, "-0" included.
    if (!ParseStrict(s, neg, m, 4294967295ull) || neg)
        ThrowConversionError(s);
    return static_cast<std::uint32_t>(m);
}

}  // namespace k32
