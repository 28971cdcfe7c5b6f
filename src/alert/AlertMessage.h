#pragma once
// The alert e-mail: a message for the local mail system (lines ended by LF, as its submission
// program reads them), with its recipients in the To header, dated when it is sent and named by
// a Message-ID of its own. Headers are ASCII, a subject with
// other characters encoded as UTF-8 encoded words; the body is a plain-text table in UTF-8
// (quoted-printable), and the trend page is attached (base64).

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "alert/AlertRule.h"

namespace k32 {

struct AlertMail {
    std::vector<std::string> to;
    std::string from;          // the sender; empty: the mail program's own (the user running it)
    std::string po;            // the post office's name, UTF-8
    std::string runDate;       // "YYYY-MM-DD" of the run's log
    std::string previousDate;  // of the previous run; empty for a post office's first run
    std::uint32_t days = 30;
    std::size_t count = 0;                // the mailboxes named, all of them
    std::vector<AlertMailbox> mailboxes;  // the ones listed (AlertList)
    std::string attachmentName;           // the trend page's file name
    std::string attachment;               // its bytes
    std::time_t sentAt = 0;               // the Date header
    std::string messageId;  // "<…@…>" (NewMessageId); empty: none, the mail program adds one
};

// A Message-ID for a message sent at `sentAt`: "<YYYYMMDDhhmmss.RANDOM.kestrama32@HOST>", RANDOM
// 64 bits from the system's random source in hex, HOST this machine's name when it is a valid
// domain, else "kestrama32.invalid".
std::string NewMessageId(std::time_t sentAt);

// A date as the Date header gives it, in UTC: "Sun, 13 Dec 2026 07:46:00 +0000".
std::string MailDate(std::time_t t);

// "Kestrama 32: 3 mailboxes of Harbour near their limit" (one: "1 mailbox of Harbour near its
// limit").
std::string AlertSubject(std::size_t count, std::string_view po);

// The table of the mailboxes as plain text, one line each under a line of captions, columns
// padded to their widest value (counted in characters).
std::string AlertTable(const std::vector<AlertMailbox>& mailboxes, std::uint32_t days);

// The whole message.
std::string AlertMessageText(const AlertMail& mail);

// A whole header line "NAME: TEXT" without its line end, folded so that no line passes 78
// characters. Printable ASCII text stays as it is, folded at its blanks; text with other
// characters, with "=?" in it, or with a word too long for a line becomes UTF-8 encoded words
// (base64) of at most 75 characters each, whole characters in each, one to a line.
std::string FoldedHeader(std::string_view name, std::string_view utf8);

}  // namespace k32
