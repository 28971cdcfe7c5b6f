#pragma once
// The two kinds of error that end an action: a failing file operation and a text that does not
// convert to a number. Both carry the system's own message text; `where` optionally names the
// file and line (or the file alone) that caused it, for the user's benefit. A code marks the
// few conditions a caller answers differently, so that no caller reads the message text.

#include <stdexcept>
#include <string>

namespace k32 {

enum class ErrorKind { InputOutput, Conversion };

enum class ErrorCode {
    None,
    // The history location is a file or database of something else, which is left as it is:
    // the user is told to choose another rather than to retry.
    NotAHistoryStore,
};

struct KestramaError : std::runtime_error {
    KestramaError(ErrorKind k, const std::string& message, std::string at = {},
                  ErrorCode c = ErrorCode::None)
        : std::runtime_error(message), kind(k), where(std::move(at)), code(c) {}
    ErrorKind kind;
    std::string where;
    ErrorCode code;
};

// Raises the input/output error for a failed system call on `path`, worded from errno.
[[noreturn]] void ThrowIoError(int err, const std::string& path, bool creating = false);

}  // namespace k32
