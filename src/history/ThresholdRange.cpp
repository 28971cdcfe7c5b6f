/*
 * Parses monitoring threshold ranges, tests a value against one, and writes one back as text.
 * ParseThresholdRange strips an optional "@", splits at the first colon and reads each side with
 * NumberOf. It rejects a start above the end. Alerts and Text read only the three fields it sets.
 */
#include "history/ThresholdRange.h"

#include <charconv>
#include <cmath>

namespace k32 {

namespace {

// A finite number: digits with an optional sign and fraction, nothing else.
std::optional<double> NumberOf(std::string_view text) {
    // std::from_chars takes no leading '+', so it is dropped here; a '-' stays and is read as the
    // sign.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    // The check at != end rejects trailing text such as "10x" or an exponent like "1e3", which the
    // fixed format stops at.
    if (text.empty() || ec != std::errc() || at != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string FigureText(double v) {
    char buffer[32];
    // Without a format, to_chars writes the shortest text that reads back exactly: 10.0 becomes
    // "10".
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

}  // namespace

bool ThresholdRange::Alerts(double value) const {
    // An empty end bounds nothing. For "10:20" and a value of 25, in is false, so the value alerts
    // unless inside is set.
    const bool in = (!start || value >= *start) && (!end || value <= *end);
    return inside ? in : !in;
}

std::string ThresholdRange::Text() const {
    std::string out = inside ? "@" : "";
    // An outside range starting at 0 prints as its bare end, so "0:10" and "10" both give "10".
    if (start && *start == 0 && end && !inside)
        return out + FigureText(*end);
    out += start ? FigureText(*start) : "~";
    out += ':';
    if (end)
        out += FigureText(*end);
    return out;
}

std::optional<ThresholdRange> ParseThresholdRange(std::string_view text) {
    ThresholdRange r;
    if (text.starts_with('@')) {
        r.inside = true;
        text.remove_prefix(1);
    }
    // Only the first colon splits. For "1:2:3", the end text "2:3" fails NumberOf.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        // "10": from 0 to 10.
        r.start = 0.0;
        r.end = NumberOf(text);
        if (!r.end)
            return std::nullopt;
    } else {
        const std::string_view from = text.substr(0, colon), to = text.substr(colon + 1);
        if (from != "~") {
            // An empty start is 0, as in "10" alone.
            r.start = from.empty() ? std::optional<double>(0.0) : NumberOf(from);
            if (!r.start)
                return std::nullopt;
        }
        if (!to.empty()) {
            r.end = NumberOf(to);
            if (!r.end)
                return std::nullopt;
        }
        // A range needs an end: "~:" and ":" alone bound nothing.
        if (!r.end && (!r.start || from.empty()))
            return std::nullopt;
    }
    if (r.start && r.end && *r.start > *r.end)
        return std::nullopt;
    return r;
}

}  // namespace k32
