#pragma once
// A threshold of a monitoring check in the range notation that monitoring systems give their
// checks: "10" (alert outside 0 to 10), "10:" (alert under 10), "~:10" (alert over 10, no lower
// end), "10:20" (alert outside 10 to 20), and any of them after "@" (alert inside instead).

#include <optional>
#include <string>
#include <string_view>

namespace k32 {

struct ThresholdRange {
    std::optional<double> start;  // none: no lower end ("~")
    std::optional<double> end;    // none: no upper end
    bool inside = false;          // "@": alert inside the range rather than outside

    // True when `value` calls for the alert.
    bool Alerts(double value) const;
    // The range as it was given, normalised ("10", "10:", "~:10", "@10:20"), for the
    // thresholds of the performance data.
    std::string Text() const;
};

// Parses a range; none for a text that is no range, or whose start lies above its end.
std::optional<ThresholdRange> ParseThresholdRange(std::string_view text);

}  // namespace k32
