// The alert e-mail: the switch's addresses, which mailboxes a message names, the message's
// encodings, and handing it to a mail program. The whole message through a real mail system is
// checked by tests/alerts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "TestSupport.h"
#include "alert/AlertMessage.h"
#include "alert/AlertRule.h"
#include "alert/AlertSwitch.h"
#include "alert/SendMail.h"
#include "text/Errors.h"

using namespace k32;
using namespace k32::test;

TEST(AlertSwitch, ReadsAddressesAndDays) {
    struct Case {
        std::string value;
        std::vector<std::string> addresses;
        std::optional<std::uint32_t> days;
    };
    for (const Case& c : std::vector<Case>{
             {"postmaster@example.org", {"postmaster@example.org"}, {}},
             {" a@b.org , c.d+e@f.example ", {"a@b.org", "c.d+e@f.example"}, {}},
             {"postmaster", {"postmaster"}, {}},
             {"a@b,DAYS:14", {"a@b"}, 14},
             {"a@b, days: 0", {"a@b"}, 0},
             {"a@b,c@d,", {"a@b", "c@d"}, {}},
         }) {
        const AlertSwitch a = ReadAlertSwitch(c.value);
        EXPECT_EQ(a.addresses, c.addresses) << c.value;
        EXPECT_EQ(a.daysGiven, c.days.has_value()) << c.value;
        if (c.days) {
            EXPECT_EQ(a.days, *c.days) << c.value;
        }
    }
}

// Nothing typed may end the To header or add another: the message carries its recipients.
TEST(AlertSwitch, RefusesWhatIsNotAnAddress) {
    for (const std::string value :
         {"", ",", "a@b,,c@d", "a b@c", "a@b\nBcc: x@y", "a@b\r", "<a@b>", "\"a\"@b", "a@b;c@d",
          "-oQ/tmp", "a@@b", "@b", "a@", "Andr\xc3\xa9@example.org", "a@b,DAYS:91", "a@b,DAYS:x",
          "a@b,DAYS:", "DAYS:5", "a@b,DAYS:1,DAYS:2"}) {
        EXPECT_THROW(ReadAlertSwitch(value), KestramaError) << value;
    }
    EXPECT_EQ(JoinAlertAddresses({"a@b", "c"}), "a@b, c");
}

namespace {

BandedMailbox Banded(std::string user, QuotaBand now, std::optional<QuotaBand> then,
                     double size = 90, double limit = 100) {
    return {user, "Name of " + user, now, then, size, limit};
}

GrowthRow Reaching(std::string user, double days, std::optional<double> daysThen) {
    GrowthRow r;
    r.username = user;
    r.sizeNow = 50;
    r.limitMb = 100;
    r.usedPct = 50;
    r.daysToLimit = days;
    r.daysToLimitThen = daysThen;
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
TEST(AlertRule, NamesWhatEnteredSinceThePreviousRun) {
    using B = QuotaBand;
    const std::vector<BandedMailbox> banded = {
        Banded("greenToAmber", B::Amber, B::Green),
        Banded("amberStays", B::Amber, B::Amber),
        Banded("amberToRed", B::Red, B::Amber, 100),
        Banded("redToAmber", B::Amber, B::Red),
        Banded("redStays", B::Red, B::Red, 120),
        Banded("newRed", B::Red, std::nullopt, 110),
        Banded("noLimitToAmber", B::Amber, B::NoLimit, 95),
    };
    const std::vector<GrowthRow> reaching = {
        Reaching("crossed", 12, 40),      Reaching("unprojectedThen", 20, std::nullopt),
        Reaching("stillNear", 25, 28),    Reaching("notYet", 31, 45),
        Reaching("greenToAmber", 10, 60),  // named once, for its band
    };
    const std::vector<AlertMailbox> alerted = MailboxesToAlert(banded, reaching, true, 30);
    // Red first, the fullest first; then amber; then the ones near their limit, soonest first.
    EXPECT_EQ(Named(alerted),
              (std::vector<std::string>{"newRed", "amberToRed", "noLimitToAmber", "greenToAmber",
                                        "crossed", "unprojectedThen"}));
    EXPECT_EQ(alerted[0].why, AlertReason::EnteredRed);
    EXPECT_EQ(alerted[0].daysToLimit, 0.0);
    EXPECT_EQ(alerted[3].why, AlertReason::EnteredAmber);
    EXPECT_EQ(alerted[3].daysToLimit, 10.0);  // from its projection
    EXPECT_EQ(alerted[3].limitDate, "2027-01-01");
    EXPECT_EQ(alerted[4].why, AlertReason::NearLimit);

    // A post office's first run: every amber and red mailbox is news.
    EXPECT_EQ(Named(MailboxesToAlert(
                  {Banded("a", B::Amber, std::nullopt), Banded("r", B::Red, std::nullopt, 100)}, {},
                  false, 30)),
              (std::vector<std::string>{"r", "a"}));
    // Nothing changed: nothing to send. Days of 0 name only what reaches its limit now.
    EXPECT_TRUE(MailboxesToAlert({Banded("amberStays", B::Amber, B::Amber)}, {Reaching("x", 3, 5)},
                                 true, 30)
                    .empty());
    EXPECT_TRUE(MailboxesToAlert({}, {Reaching("x", 3, 5)}, true, 0).empty());
}

TEST(AlertMessage, HeaderTextIsEncodedInWholeCharacters) {
    EXPECT_EQ(EncodedHeaderText("Kestrama 32: 3 mailboxes of Harbour near their limit"),
              "Kestrama 32: 3 mailboxes of Harbour near their limit");
    const std::string subject = AlertSubject(1,
                                             "H\xc3\xa4"
                                             "fen \xe2\x82\xac" +
                                                 std::string(40, 'x'));
    EXPECT_EQ(subject.substr(0, 30),
              "Kestrama 32: 1 mailbox of H\xc3\xa4"
              "f");
    const std::string encoded = EncodedHeaderText(subject);
    std::size_t words = 0, from = 0;
    while (from < encoded.size()) {
        const std::size_t end = std::min(encoded.find("\n ", from), encoded.size());
        const std::string word = encoded.substr(from, end - from);
        EXPECT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        EXPECT_LE(word.size(), 75u) << word;
        ++words;
        from = end + 2;
    }
    EXPECT_EQ(words, 3u) << encoded;  // 91 bytes, 45 to a word
}

TEST(AlertMessage, QuotedPrintableLines) {
    const std::string text = "User  Full name\nZo\xc3\xab  a=b  \n" + std::string(200, 'x') + "\n";
    const std::string qp = QuotedPrintable(text);
    EXPECT_TRUE(qp.starts_with("User  Full name\nZo=C3=AB  a=3Db =20\n")) << qp;
    std::size_t from = 0;
    while (from < qp.size()) {
        const std::size_t end = std::min(qp.find('\n', from), qp.size());
        EXPECT_LE(end - from, 76u);
        from = end + 1;
    }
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
