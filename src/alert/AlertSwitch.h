#pragma once
// The alert's addresses, days and sender as the command line and the Settings tab take them:
// "ADDRESS[,ADDRESS…][,DAYS:N][,FROM:ADDRESS]", DAYS: and FROM: anywhere in the list. There is no
// limit to the number of addresses or the length of the list. An address is a local user
// ("postmaster") or user@domain, in ASCII, with no blank, quote, bracket, comma or control
// character: the message is handed to the mail system with its recipients in its headers, so
// nothing typed may end a header or start a new one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k32 {

struct AlertSwitch {
    std::vector<std::string> addresses;
    std::uint32_t days = 0;
    bool daysGiven = false;
    std::string from;  // the sender; empty when not given
};

// Reads "ADDRESS[,ADDRESS…][,DAYS:N][,FROM:ADDRESS]" (blanks around the items ignored; DAYS and
// FROM in any case, DAYS from 0 to kMaxAlertDays, FROM an address as the others). Raises the
// conversion error, its text saying what is wrong with which item, for an empty list, an address
// that is not one, days that are not a number in range, or DAYS: or FROM: given twice.
AlertSwitch ReadAlertSwitch(std::string_view value);

// Why `address` cannot be used, or empty when it can.
std::string AlertAddressProblem(std::string_view address);

// The addresses joined as the settings keep them: "a@b, c@d".
std::string JoinAlertAddresses(const std::vector<std::string>& addresses);

}  // namespace k32
