#pragma once
// Hands a message to the local mail system as cron does: the mail program ($SENDMAIL, else
// /usr/sbin/sendmail) run as "PROGRAM -t -oi" (recipients from the headers; a line of a lone
// dot does not end the message), the message on its standard input. With a sender, "-f SENDER"
// follows: the envelope sender, to which bounces go.
//
// The mail program has a deadline (MailDeadline): one that has not taken the message and
// ended by then is killed with everything it started, and the alert counts as not sent. So is
// one still running when the run is asked to stop. No mail program outlives the call.

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

namespace k32 {

// The mail program's time when $KESTRAMA32_MAIL_TIMEOUT gives none.
inline constexpr int kMailDeadlineSeconds = 60;

// $SENDMAIL when set and not empty, else /usr/sbin/sendmail.
std::string MailProgram();

// $KESTRAMA32_MAIL_TIMEOUT in whole seconds when it is a number from 1 on, else
// kMailDeadlineSeconds.
std::chrono::milliseconds MailDeadline();

// Runs `program` with "-t -oi" (and "-f `sender`" when it is not empty: an address as
// AlertAddressProblem takes it, so never an option) and writes `message` to it. Returns empty when
// it took the message (exit status 0), else one line naming the program and what happened: its exit
// status, the signal that ended it, the deadline that passed, or why it could not be started. After
// `deadline`, or once a stop is asked for through `stop`, the program and the processes it
// started are sent SIGTERM and, a fifth of a second later, SIGKILL, and it is waited for.
std::string SendMail(const std::string& program, std::string_view message,
                     std::stop_token stop = {}, std::chrono::milliseconds deadline = MailDeadline(),
                     const std::string& sender = {});

}  // namespace k32
