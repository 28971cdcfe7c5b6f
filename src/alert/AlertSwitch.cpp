/*
 * Checks and reads the alert switch's value: ReadAlertSwitch splits it at commas, trims each item,
 * takes DAYS: and FROM: items wherever they stand and checks every other item with
 * AlertAddressProblem, which FROM: uses too. JoinAlertAddresses turns the kept list back into the
 * text the settings hold.
 */
#include "alert/AlertSwitch.h"

#include "state/ReportSettings.h"
#include "text/Errors.h"

#include <algorithm>
#include <cctype>

namespace k32 {

namespace {

// Only spaces and tabs are trimmed; any other blank is left in and then rejected by the address
// check.
std::string_view TrimmedBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Whether `item` starts with `key` ("DAYS:", "FROM:") in any letter case.
bool StartsWithKey(std::string_view item, std::string_view key) {
    if (item.size() < key.size())
        return false;
    // `key` must be given in upper case: only the item's characters are upper-cased.
    for (std::size_t i = 0; i < key.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(item[i])) != key[i])
            return false;
    return true;
}

}  // namespace

std::string AlertAddressProblem(std::string_view address) {
    if (address.empty())
        return "an address is empty";
    if (address.size() > 254)
        return "an address is longer than 254 characters";
    // Built only once the length is known to be at most 254, so every message below quotes the
    // address whole.
    std::string quoted(1, '"');
    quoted.append(address).push_back('"');
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7e)
            return quoted + " holds a blank, a control character or a character outside ASCII";
        if (std::string_view("\"(),:;<>[\\]").find(c) != std::string_view::npos)
            return quoted + " holds the character '" + std::string(1, c) +
                   "', which an address given here may not hold";
    }
    if (address.front() == '-')
        return quoted + " starts with '-'";
    // No '@' at all passes, for a local user; otherwise exactly one, with text on both sides, so
    // "a@" and "a@b@c" fail.
    const auto at = address.find('@');
    if (at != std::string_view::npos &&
        (at == 0 || at + 1 == address.size() || address.find('@', at + 1) != address.npos))
        return quoted + " is not user@domain";
    return {};
}

AlertSwitch ReadAlertSwitch(std::string_view value) {
    AlertSwitch result;
    std::size_t from = 0;
    // `<=` so that an empty value still yields one empty item, which fails as "an address is
    // empty"; when the last comma is consumed, `from` becomes size + 1 and the loop ends.
    while (from <= value.size()) {
        const std::size_t comma = std::min(value.find(',', from), value.size());
        const std::string_view item = TrimmedBlanks(value.substr(from, comma - from));
        from = comma + 1;
        // A trailing comma is forgiven only after an address; "DAYS:3," with no address fails on
        // the empty item instead.
        if (item.empty() && comma == value.size() && !result.addresses.empty())
            break;  // a comma at the end
        // Keys are tested before the address check, which would reject their ':'.
        if (StartsWithKey(item, "FROM:")) {
            const std::string_view sender = TrimmedBlanks(item.substr(5));
            // A FROM: already taken is never empty, because the address check refuses empty
            // senders.
            if (!result.from.empty())
                throw KestramaError(ErrorKind::Conversion, "FROM: must be given once");
            if (const std::string problem = AlertAddressProblem(sender); !problem.empty())
                throw KestramaError(ErrorKind::Conversion, "FROM: " + problem);
            result.from = sender;
            continue;
        }
        if (StartsWithKey(item, "DAYS:")) {
            const std::string_view number = TrimmedBlanks(item.substr(5));
            std::uint64_t days = 0;
            // At most five digits, so `days` stays far from overflowing before its range is
            // checked; a second DAYS: fails here with the same message.
            bool ok = !number.empty() && number.size() <= 5 && !result.daysGiven;
            for (const char c : number) {
                ok = ok && c >= '0' && c <= '9';
                days = days * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (!ok || days > kMaxAlertDays)
                throw KestramaError(ErrorKind::Conversion,
                                    "DAYS: must be given once, a whole number from 0 to " +
                                        std::to_string(kMaxAlertDays));
            result.days = static_cast<std::uint32_t>(days);
            result.daysGiven = true;
            continue;
        }
        if (const std::string problem = AlertAddressProblem(item); !problem.empty())
            throw KestramaError(ErrorKind::Conversion, problem);
        result.addresses.emplace_back(item);
    }
    if (result.addresses.empty())
        throw KestramaError(ErrorKind::Conversion, "no address is given");
    return result;
}

// An empty list gives an empty string.
std::string JoinAlertAddresses(const std::vector<std::string>& addresses) {
    std::string joined;
    for (const std::string& a : addresses) {
        if (!joined.empty())
            joined += ", ";
        joined += a;
    }
    return joined;
}

}  // namespace k32
