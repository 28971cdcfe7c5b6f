#include "alert/AlertMessage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>

#include <unistd.h>

#include "report/MhtEncoding.h"
#include "text/Cp1252Utf8.h"
#include "text/QuotedPrintable.h"

namespace k32 {

namespace {

// A name as a person reads it: the history's stand-ins shown as such, and no control
// character, which would break the table's line.
std::string ReadableName(std::string_view stored) {
    std::string text = ReadableUtf8FromStored(stored);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

// Characters, not bytes, for the table's padding: every byte but a continuation byte.
std::size_t CharacterCount(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Figure(const std::optional<double>& value, int decimals) {
    if (!value)
        return "-";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *value);
    return buffer;
}

// MB figures: whole ones as whole numbers, others with one decimal.
std::string Megabytes(const std::optional<double>& value) {
    return Figure(value, value && *value != std::floor(*value) ? 1 : 0);
}

std::string Why(const AlertMailbox& m, std::uint32_t days) {
    switch (m.why) {
        case AlertReason::EnteredRed:
            return "entered red";
        case AlertReason::EnteredAmber:
            return "entered amber";
        case AlertReason::NearLimit:
            break;
    }
    return "limit within " + std::to_string(days) + " days";
}

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool IsPlainHeaderText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f;
    });
}

std::string Base64(std::string_view bytes) {
    std::vector<std::string> lines;
    AppendBase64Lines(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), lines);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The attachment's file name as a parameter: quoted when it is plain ASCII, else in the
// extended form with its UTF-8 bytes percent-encoded.
std::string FileNameParameter(std::string_view key, std::string_view name) {
    const bool plain = IsPlainHeaderText(name) && name.find_first_of("\"\\") == name.npos;
    if (plain)
        return std::string(key) + "=\"" + std::string(name) + "\"";
    std::string value = std::string(key) + "*=UTF-8''";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
            std::string_view("-._~").find(c) != std::string_view::npos) {
            value += c;
        } else {
            value += '%';
            value += kHex[u >> 4];
            value += kHex[u & 15];
        }
    }
    return value;
}

// Header lines are folded to at most this many characters, an encoded word is at most
// kWordMax long.
constexpr std::size_t kLineMax = 78;
constexpr std::size_t kWordMax = 75;

// "START TEXT" folded at the text's blanks so that every line holds at most kLineMax
// characters, or empty when it cannot be: text that is not printable ASCII, that holds "=?"
// (which a reader would take for an encoded word), or a word too long for a line.
std::string PlainFolded(std::string_view start, std::string_view text) {
    if (!IsPlainHeaderText(text) || text.find("=?") != text.npos)
        return {};
    std::string header(start);
    std::size_t lineStart = 0;
    std::size_t from = 0;
    for (bool first = true; from <= text.size(); first = false) {
        const std::size_t blank = std::min(text.find(' ', from), text.size());
        const std::string_view word = text.substr(from, blank - from);
        from = blank + 1;
        // A blank starts each folded line: the text reads the same unfolded. A line of blanks
        // only is not allowed, so an empty word (two blanks in a row) is never moved down.
        if (!first && !word.empty() && header.size() - lineStart + 1 + word.size() > kLineMax) {
            header += "\n";
            lineStart = header.size();
        }
        header += " ";
        header += word;
    }
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = std::min(header.find('\n', at), header.size());
        if (end - at > kLineMax)
            return {};
        at = end + 1;
    }
    return header;
}

// The text as UTF-8 encoded words (base64), one to a line: the first after `taken` characters
// of its line, the others after the blank that starts a folded line. Each word holds whole
// characters, so that each decodes alone.
std::string EncodedWords(std::string_view utf8, std::size_t taken) {
    std::string text;
    std::size_t from = 0;
    while (from < utf8.size()) {
        // "=?UTF-8?B?" and "?=" take 12 characters; 4 of base64 hold 3 bytes. A word has room
        // for a character of 4 bytes at least.
        const std::size_t room = std::max<std::size_t>(
            std::min(kWordMax, kLineMax - std::min(kLineMax, text.empty() ? taken : 1)), 20);
        const std::size_t bytes = (room - 12) / 4 * 3;
        std::size_t end = std::min(from + bytes, utf8.size());
        while (end < utf8.size() && end > from + 1 &&
               (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        std::string encoded = Base64(utf8.substr(from, end - from));
        encoded.pop_back();  // its line end
        text += (text.empty() ? "" : "\n ") + std::string("=?UTF-8?B?") + encoded + "?=";
        from = end;
    }
    return text;
}

// A host name that can stand as the domain of a Message-ID: labels of letters, digits and
// hyphens, separated by dots.
bool IsDomainName(std::string_view name) {
    if (name.empty() || name.size() > 253)
        return false;
    std::size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-')
            return false;
        ++label;
    }
    return label > 0;
}

// "To: a, b", folded before an address that would take the line past 78 characters.
std::string ToHeader(const std::vector<std::string>& to) {
    std::string header = "To:", line = header;
    for (std::size_t i = 0; i < to.size(); ++i) {
        const std::string item = " " + to[i] + (i + 1 < to.size() ? "," : "");
        if (line.size() + item.size() > 78 && i > 0) {
            header += "\n";
            line.clear();
        }
        header += item;
        line += item;
    }
    return header + "\n";
}

}  // namespace

std::string AlertSubject(std::size_t count, std::string_view po) {
    return "Kestrama 32: " + Plural(count, "mailbox", "mailboxes") + " of " + std::string(po) +
           (count == 1 ? " near its limit" : " near their limit");
}

std::string AlertTable(const std::vector<AlertMailbox>& mailboxes, std::uint32_t days) {
    using Row = std::vector<std::string>;
    std::vector<Row> rows = {{"User", "Full name", "Size (MB)", "Limit (MB)", "Used (%)",
                              "Days to limit", "Limit reached on", "Why"}};
    for (const AlertMailbox& m : mailboxes) {
        std::string reached = m.limitDate.empty() ? "-" : m.limitDate;
        if (m.why == AlertReason::EnteredRed)
            reached = "already";
        rows.push_back({ReadableName(m.username), ReadableName(m.fullname), Megabytes(m.sizeMb),
                        Megabytes(m.limitMb), Figure(m.usedPct, 1),
                        m.daysToLimit ? Figure(std::floor(*m.daysToLimit), 0) : "-", reached,
                        Why(m, days)});
    }
    // Names on the left, figures on the right, two blanks between the columns.
    static constexpr bool kRight[] = {false, false, true, true, true, true, false, false};
    std::vector<std::size_t> width(rows.front().size());
    for (const Row& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], CharacterCount(row[c]));
    std::string table;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(width[c] - CharacterCount(row[c]), ' ');
            if (c > 0)
                line += "  ";
            line += kRight[c] ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : "");
        }
        table += line + "\n";
    }
    return table;
}

std::string FoldedHeader(std::string_view name, std::string_view utf8) {
    const std::string start = std::string(name) + ":";
    if (const std::string plain = PlainFolded(start, utf8); !plain.empty())
        return plain;
    return start + " " + EncodedWords(utf8, start.size() + 1);
}

std::string MailDate(std::time_t t) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buffer;
}

std::string NewMessageId(std::time_t sentAt) {
    std::random_device source;
    const std::uint64_t random = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    std::tm tm{};
    gmtime_r(&sentAt, &tm);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "<%04d%02d%02d%02d%02d%02d.%016llx.kestrama32@",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<unsigned long long>(random));
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !IsDomainName(host))
        std::snprintf(host, sizeof host, "%s", "kestrama32.invalid");
    return std::string(buffer) + host + ">";
}

std::string AlertMessageText(const AlertMail& mail) {
    const std::string po = ReadableName(mail.po);
    const std::string boundary = "=_kestrama32_" +
                                 std::to_string(static_cast<long long>(mail.sentAt)) + "_" +
                                 std::to_string(mail.count);
    const bool one = mail.count == 1;
    std::string body =
        Plural(mail.count, "mailbox", "mailboxes") + " of " + po + (one ? " is" : " are") +
        " near " + (one ? "its" : "their") + " limit, by the run of " + mail.runDate +
        (mail.previousDate.empty() ? ", the first of " + po + " in the history.\n"
                                   : " compared with the run of " + mail.previousDate + ".\n");
    body += "\n" + AlertTable(mail.mailboxes, mail.days) + "\n";
    if (mail.count > mail.mailboxes.size())
        body += "These are the first " + std::to_string(mail.mailboxes.size()) + " of the " +
                std::to_string(mail.count) +
                "; the trend page and the reports list every mailbox.\n\n";
    body +=
        "\"entered red\": at or over its limit now, and not at the previous run.\n"
        "\"entered amber\": at or over its warning threshold now, and not at the previous "
        "run.\n"
        "\"limit within " +
        std::to_string(mail.days) +
        " days\": its size, growing as over the recorded runs, reaches the limit within " +
        std::to_string(mail.days) + " days.\n";
    body +=
        "\nThe trend page of " + po + " is attached: " + ReadableName(mail.attachmentName) + "\n";

    std::string m;
    m += ToHeader(mail.to);
    if (!mail.from.empty())
        m += "From: " + mail.from + "\n";
    m += FoldedHeader("Subject", AlertSubject(mail.count, po)) + "\n";
    m += "Date: " + MailDate(mail.sentAt) + "\n";
    if (!mail.messageId.empty())
        m += "Message-ID: " + mail.messageId + "\n";
    // Automatic mail: no out-of-office replies to it.
    m += "Auto-Submitted: auto-generated\n";
    m += "MIME-Version: 1.0\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n";
    m += "\nThis is a message in MIME format.\n";
    m += "\n--" + boundary + "\n";
    m += "Content-Type: text/plain; charset=UTF-8\n";
    m += "Content-Transfer-Encoding: quoted-printable\n\n";
    m += QuotedPrintable(body) + "\n";
    m += "\n--" + boundary + "\n";
    // The file name on a line of its own, so that the usual names keep within 78 characters.
    m += "Content-Type: text/html; charset=UTF-8;\n " +
         FileNameParameter("name", mail.attachmentName) + "\n";
    m += "Content-Transfer-Encoding: base64\n";
    m += "Content-Disposition: attachment;\n " +
         FileNameParameter("filename", mail.attachmentName) + "\n\n";
    m += Base64(mail.attachment);
    m += "\n--" + boundary + "--\n";
    return m;
}

}  // namespace k32
