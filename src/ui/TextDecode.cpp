/*
 * Turns byte strings into QStrings for display, and display text back into bytes. Bytes that are
 * valid UTF-8 are shown as they are. Other bytes, or a log whose encoding is not UTF-8, are read
 * as Windows-1252 through a readable UTF-8 form. History text has its own stored form.
 */
#include "ui/TextDecode.h"

#include <QByteArray>

#include "text/Cp1252Utf8.h"

namespace k32 {

QString DecodeForDisplay(std::string_view bytes) {
    // The bytes' encoding is guessed here: any bytes that are not valid UTF-8 fall back to
    // Windows-1252.
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string utf8 = ReadableUtf8FromWindows1252(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString DecodeLogText(std::string_view bytes, TextEncoding encoding) {
    // The log's encoding is given, not guessed: a non-UTF-8 log goes through Windows-1252 even
    // when its bytes happen to be valid UTF-8.
    if (encoding == TextEncoding::Utf8)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string utf8 = ReadableUtf8FromWindows1252(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString DecodeHistoryText(std::string_view text) {
    const std::string utf8 = ReadableUtf8FromStored(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string EncodeFromDisplay(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Windows1252FromReadableUtf8(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace k32
