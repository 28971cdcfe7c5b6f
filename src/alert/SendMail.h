#pragma once
// Hands a message to the local mail system as cron does: the mail program ($SENDMAIL, else
// /usr/sbin/sendmail) run as "PROGRAM -t -oi" (recipients from the headers; a line of a lone
// dot does not end the message), the message on its standard input.

#include <string>
#include <string_view>

namespace k32 {

// $SENDMAIL when set and not empty, else /usr/sbin/sendmail.
std::string MailProgram();

// Runs `program` with "-t -oi" and writes `message` to it. Returns empty when it took the
// message (exit status 0), else one line naming the program and what happened: its exit status,
// the signal that ended it, or why it could not be started.
std::string SendMail(const std::string& program, std::string_view message);

}  // namespace k32
