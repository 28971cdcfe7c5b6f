// The alert e-mail: the switch's addresses, which mailboxes a message names, the message's
// encodings, and handing it to a mail program. The whole message through a real mail system is
// checked by tests/alerts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "TestSupport.h"
#include "alert/AlertMessage.h"
#include "alert/AlertRule.h"
#include "alert/AlertSwitch.h"
#include "alert/SendMail.h"
#include "text/Cp1252Utf8.h"
#include "text/Errors.h"

using namespace k32;
using namespace k32::test;

TEST(AlertSwitch, ReadsAddressesAndDays) {
    struct Case {
        std::string value;
        std::vector<std::string> addresses;
        std::optional<std::uint32_t> days;
        std::string from = {};
    };
    for (const Case& c : std::vector<Case>{
             {"postmaster@example.org", {"postmaster@example.org"}, {}},
             {" a@b.org , c.d+e@f.example ", {"a@b.org", "c.d+e@f.example"}, {}},
             {"postmaster", {"postmaster"}, {}},
             {"a@b,DAYS:14", {"a@b"}, 14},
             {"a@b, days: 0", {"a@b"}, 0},
             {"a@b,c@d,", {"a@b", "c@d"}, {}},
             {"a@b,FROM:k32@example.org", {"a@b"}, {}, "k32@example.org"},
             {" from: k32 , a@b,DAYS:3", {"a@b"}, 3, "k32"},
         }) {
        const AlertSwitch a = ReadAlertSwitch(c.value);
        EXPECT_EQ(a.addresses, c.addresses) << c.value;
        EXPECT_EQ(a.daysGiven, c.days.has_value()) << c.value;
        if (c.days) {
            EXPECT_EQ(a.days, *c.days) << c.value;
        }
        EXPECT_EQ(a.from, c.from) << c.value;
    }
    // However many addresses: far past the 255 bytes of the other switches' values.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "helpdesk" + std::to_string(i) + "@example.org,";
    EXPECT_EQ(ReadAlertSwitch(many + "DAYS:7").addresses.size(), 40u);
}

// Nothing typed may end the To header or add another: the message carries its recipients.
TEST(AlertSwitch, RefusesWhatIsNotAnAddress) {
    for (const std::string value : {"",
                                    ",",
                                    "a@b,,c@d",
                                    "a b@c",
                                    "a@b\nBcc: x@y",
                                    "a@b\r",
                                    "<a@b>",
                                    "\"a\"@b",
                                    "a@b;c@d",
                                    "-oQ/tmp",
                                    "a@@b",
                                    "@b",
                                    "a@",
                                    "Andr\xc3\xa9@example.org",
                                    "a@b,DAYS:91",
                                    "a@b,DAYS:x",
                                    "a@b,DAYS:",
                                    "DAYS:5",
                                    "a@b,DAYS:1,DAYS:2",
                                    "FROM:a@b",
                                    "a@b,FROM:",
                                    "a@b,FROM:x y",
                                    "a@b,FROM:-f",
                                    "a@b,FROM:a,FROM:b",
                                    "a@b,FROM:<a@b>"}) {
        EXPECT_THROW(ReadAlertSwitch(value), KestramaError) << value;
    }
    EXPECT_EQ(JoinAlertAddresses({"a@b", "c"}), "a@b, c");
}

namespace {

// A row of the trends: its band now and at the previous run (none: not in it), its days to the
// limit now and then.
GrowthRow Row(std::string user, QuotaBand band, std::optional<QuotaBand> then,
              std::optional<double> days = {}, std::optional<double> daysThen = {},
              double usedPct = 50) {
    GrowthRow r;
    r.username = user;
    r.fullname = "Name of " + user;
    r.band = band;
    r.bandThen = then;
    r.limitMb = 100;
    r.sizeNow = usedPct;
    r.usedPct = usedPct;
    r.daysToLimit = days;
    r.daysToLimitThen = daysThen;
    if (days)
        r.limitDate = "2027-01-01";
    return r;
}

std::vector<std::string> Named(const std::vector<AlertMailbox>& alerted) {
    std::vector<std::string> names;
    for (const AlertMailbox& a : alerted)
        names.push_back(a.username);
    return names;
}

}  // namespace

// A mailbox is named when it got worse since the previous run by date, never again while it
// stays where it was.
TEST(AlertRule, NamesWhatGotWorseSinceThePreviousRun) {
    using B = QuotaBand;
    using R = AlertReason;
    struct Case {
        GrowthRow row;
        std::optional<AlertReason> why;
    };
    for (const Case& c : std::vector<Case>{
             {Row("greenToAmber", B::Amber, B::Green), R::EnteredAmber},
             {Row("noLimitToAmber", B::Amber, B::NoLimit), R::EnteredAmber},
             {Row("amberToRed", B::Red, B::Amber), R::EnteredRed},
             {Row("newRed", B::Red, std::nullopt), R::EnteredRed},
             {Row("newAmber", B::Amber, std::nullopt), R::EnteredAmber},
             {Row("amberStays", B::Amber, B::Amber), std::nullopt},
             {Row("redStays", B::Red, B::Red), std::nullopt},
             {Row("redToAmber", B::Amber, B::Red), std::nullopt},
             {Row("greenStays", B::Green, B::Green), std::nullopt},
             {Row("crossed", B::Green, B::Green, 12, 40), R::NearLimit},
             {Row("unprojectedThen", B::Green, B::Green, 20), R::NearLimit},
             {Row("exactlyThirty", B::Green, B::Green, 30, 30.5), R::NearLimit},
             {Row("stillNear", B::Green, B::Green, 25, 28), std::nullopt},
             {Row("notYet", B::Green, B::Green, 31, 45), std::nullopt},
             {Row("amberStaysAndNear", B::Amber, B::Amber, 10, 60), R::NearLimit},
             {Row("redToAmberNear", B::Amber, B::Red, 5, std::nullopt), R::NearLimit},
         }) {
        EXPECT_EQ(AlertReasonOf(c.row, 30), c.why) << c.row.username;
    }
    // Days of 0: only what reaches its limit now.
    EXPECT_EQ(AlertReasonOf(Row("x", B::Green, B::Green, 3, 5), 0), std::nullopt);
}

// Every named mailbox is counted, the listed ones are the first by rank whatever order the rows
// come in: red (fullest first), amber, then near (soonest first).
TEST(AlertRule, ListKeepsTheFirstAndCountsAll) {
    using B = QuotaBand;
    const std::vector<GrowthRow> rows = {
        Row("near20", B::Green, B::Green, 20, 40),
        Row("amber90", B::Amber, B::Green, {}, {}, 90),
        Row("red110", B::Red, std::nullopt, {}, {}, 110),
        Row("quiet", B::Green, B::Green),
        Row("near10", B::Green, B::Green, 10, std::nullopt),
        Row("amber95", B::Amber, B::Green, 14, 50, 95),
        Row("red100", B::Red, B::Amber, {}, {}, 100),
    };
    AlertList all(30);
    for (const GrowthRow& r : rows)
        all.Add(r);
    EXPECT_EQ(all.Count(), 6u);
    const std::vector<AlertMailbox> listed = all.Listed();
    EXPECT_EQ(Named(listed), (std::vector<std::string>{"red110", "red100", "amber95", "amber90",
                                                       "near10", "near20"}));
    EXPECT_EQ(listed[0].daysToLimit, 0.0);  // a red mailbox is at its limit
    EXPECT_EQ(listed[2].daysToLimit, 14.0);
    EXPECT_EQ(listed[2].limitDate, "2027-01-01");
    EXPECT_EQ(listed[4].why, AlertReason::NearLimit);

    for (std::size_t keep : {0u, 1u, 3u}) {
        AlertList some(30, keep);
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
            some.Add(*r);
        EXPECT_EQ(some.Count(), 6u);
        const std::vector<std::string> names = Named(listed);
        const std::vector<std::string> first(names.begin(),
                                             names.begin() + static_cast<long>(keep));
        EXPECT_EQ(Named(some.Listed()), first) << keep;
    }
}

namespace {

std::string DecodedBase64(std::string_view text) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        bits = (bits << 6) | static_cast<std::uint32_t>(kDigits.find(c));
        if ((count += 6) >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// The text of a folded header line as a reader takes it: unfolded, and when it is encoded words,
// each decoded alone (whole characters: valid UTF-8 by itself), the blanks between them dropped.
// Fails the test for a line over 78 characters or an encoded word over 75.
std::string ReadHeader(const std::string& header, std::string_view name) {
    std::string unfolded;
    for (std::size_t from = 0; from < header.size();) {
        const std::size_t end = std::min(header.find('\n', from), header.size());
        EXPECT_LE(end - from, 78u) << header;
        unfolded += header.substr(from, end - from);
        from = end + 1;
    }
    const std::string start = std::string(name) + ": ";
    EXPECT_TRUE(unfolded.starts_with(start)) << header;
    const std::string body = unfolded.substr(start.size());
    if (!body.starts_with("=?"))
        return body;
    std::string text;
    for (std::size_t from = 0; from < body.size();) {
        const std::size_t end = std::min(body.find(' ', from), body.size());
        const std::string word = body.substr(from, end - from);
        from = end + 1;
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        const std::string decoded = DecodedBase64(word.substr(10, word.size() - 12));
        EXPECT_TRUE(IsValidUtf8(decoded)) << word;
        text += decoded;
    }
    return text;
}

}  // namespace

// Header lines stay within 78 characters: plain text folded at its blanks, other text in encoded
// words of whole characters; either way a reader gets the text back.
TEST(AlertMessage, HeadersAreFoldedWithinTheLineLength) {
    const std::string accented = AlertSubject(1,
                                              "H\xc3\xa4"
                                              "fen \xe2\x82\xac" +
                                                  std::string(40, 'x'));
    struct Case {
        std::string text;
        bool encoded;
        std::size_t lines;
    };
    for (const Case& c : std::vector<Case>{
             {"Kestrama 32: 3 mailboxes of Harbour near their limit", false, 1},
             {AlertSubject(100, "Rathaus S" + std::string(60, 'u') + "d Nord"), false, 3},
             {AlertSubject(1, std::string(90, 'x')), true, 3},
             {AlertSubject(2, "=?UTF-8?B?QQ==?="), true, 2},
             {accented, true, 3},
             {AlertSubject(7,
                           "\xe2\x82\xac\xe2\x82\xac" + std::string(100, 'y') + "\xf0\x9f\x93\xab"),
              true, 4},
         }) {
        const std::string header = FoldedHeader("Subject", c.text);
        EXPECT_EQ(header.find("=?UTF-8?B?") != std::string::npos, c.encoded) << header;
        EXPECT_EQ(static_cast<std::size_t>(std::count(header.begin(), header.end(), '\n')) + 1,
                  c.lines)
            << header;
        EXPECT_EQ(ReadHeader(header, "Subject"), c.text) << header;
    }
    // The subject that once ran to 81 characters on its first line.
    EXPECT_LE(FoldedHeader("Subject", accented).find('\n'), 78u);
}

// A message is dated when it is sent and named by a Message-ID of its own; the sender, when set,
// is its From.
TEST(AlertMessage, DateMessageIdAndSender) {
    AlertMail mail;
    mail.to = {"a@b"};
    mail.po = "Harbour";
    mail.runDate = "2026-12-07";
    mail.count = 1;
    mail.sentAt = 1797148000;  // Sun, 13 Dec 2026 07:46:40 UTC
    mail.messageId = NewMessageId(mail.sentAt);
    std::string text = AlertMessageText(mail);
    const std::string headers = text.substr(0, text.find("\n\n") + 1);
    EXPECT_NE(headers.find("\nDate: " + MailDate(mail.sentAt) + "\n"), std::string::npos);
    EXPECT_EQ(MailDate(mail.sentAt).substr(0, 17), "Sun, 13 Dec 2026 ");
    EXPECT_EQ(MailDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    EXPECT_NE(headers.find("\nMessage-ID: " + mail.messageId + "\n"), std::string::npos);
    EXPECT_EQ(headers.find("From:"), std::string::npos);
    mail.from = "k32@example.org";
    text = AlertMessageText(mail);
    EXPECT_NE(text.substr(0, text.find("\n\n")).find("\nFrom: k32@example.org\n"),
              std::string::npos);

    // "<YYYYMMDDhhmmss.RANDOM.kestrama32@DOMAIN>", a new random part each time.
    const std::string id = NewMessageId(mail.sentAt);
    EXPECT_TRUE(id.starts_with("<") && id.ends_with(">")) << id;
    EXPECT_EQ(id.substr(1, 15), "20261213" + id.substr(9, 6) + ".") << id;
    const std::size_t at = id.find('@');
    ASSERT_NE(at, std::string::npos) << id;
    EXPECT_EQ(id.substr(at - 11, 11), ".kestrama32") << id;
    for (const char c : id.substr(at + 1, id.size() - at - 2))
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') << id;
    EXPECT_NE(NewMessageId(mail.sentAt), id);
}

// Columns are padded by characters, so an accented name keeps the table straight.
TEST(AlertMessage, TableColumnsLineUp) {
    AlertMailbox zoe{"zoe", "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m",
                     95.5,  100,
                     95.5,  {},
                     "",    AlertReason::EnteredAmber};
    AlertMailbox bob{"bob", "Bob", 20, 100, 20, 12.7, "2027-01-01", AlertReason::NearLimit};
    EXPECT_EQ(
        AlertTable({zoe, bob}, 30),
        "User  Full name     Size (MB)  Limit (MB)  Used (%)  Days to limit  "
        "Limit reached on  Why\n"
        "zoe   Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m       95.5         100      95.5              "
        "-  -                 entered amber\n"
        "bob   Bob                  20         100      20.0             12  "
        "2027-01-01        limit within 30 days\n");
}

TEST(SendMail, SaysWhyTheMailDidNotGo) {
    TempDir dir;
    const std::string got = dir / "got";
    // A mail program that keeps what it is given and its arguments.
    const std::string program = dir / "mailer";
    WriteFile(program, "#!/bin/sh\necho \"$@\" > " + got + ".args\ncat > " + got + "\n");
    ::chmod(program.c_str(), 0755);
    EXPECT_EQ(SendMail(program, "To: a@b\n\nhello\n"), "");
    EXPECT_EQ(ReadFile(got), "To: a@b\n\nhello\n");
    EXPECT_EQ(ReadFile(got + ".args"), "-t -oi\n");
    // A sender is the envelope's too.
    EXPECT_EQ(SendMail(program, "x", {}, MailDeadline(), "k32@example.org"), "");
    EXPECT_EQ(ReadFile(got + ".args"), "-t -oi -f k32@example.org\n");

    EXPECT_EQ(SendMail("/bin/false", "x"), "/bin/false -t -oi ended with exit status 1");
    EXPECT_EQ(SendMail(dir / "none", "x").rfind(dir / "none -t -oi could not be started: ", 0), 0u);
    // A program that reads nothing: the write fails, and the program goes on.
    const std::string problem = SendMail("/bin/true", std::string(1 << 20, 'x'));
    EXPECT_EQ(problem, "/bin/true -t -oi did not read the whole message: Broken pipe");
}

TEST(SendMail, TheProgramComesFromSendmailInTheEnvironment) {
    ::setenv("SENDMAIL", "/opt/mail/bin/sendmail", 1);
    EXPECT_EQ(MailProgram(), "/opt/mail/bin/sendmail");
    ::setenv("SENDMAIL", "", 1);
    EXPECT_EQ(MailProgram(), "/usr/sbin/sendmail");
    ::unsetenv("SENDMAIL");
    EXPECT_EQ(MailProgram(), "/usr/sbin/sendmail");
}
