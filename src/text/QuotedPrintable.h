#pragma once
// The one quoted-printable encoding of the program. A byte that cannot stand for itself is
// written as "=" and two upper-case hex digits: "=", every byte of 128 or more, and every control
// byte but tab. The web reports encode their values byte by byte (report/MhtEncoding), the page's
// lines being the page's own; the alert mail encodes its text part whole (alert/AlertMessage),
// with its lines kept to 76 characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace k32 {

// True when `b` is written as "=" and two hex digits wherever it stands.
constexpr bool QuotedPrintableEscapes(unsigned char b) {
    return b == '=' || b >= 128 || (b < 32 && b != '\t');
}

// Appends `b` as "=" and two upper-case hex digits.
inline void AppendQuotedPrintableEscape(std::string& out, unsigned char b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('=');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
}

// Appends `b` escaped when QuotedPrintableEscapes says so, else as itself.
inline void AppendQuotedPrintableByte(std::string& out, unsigned char b) {
    if (QuotedPrintableEscapes(b))
        AppendQuotedPrintableEscape(out, b);
    else
        out.push_back(static_cast<char>(b));
}

// A text of lines in quoted-printable for a mail: its line ends kept as LF, every line at most
// 76 characters through soft breaks ("=" at a line's end). DEL, and a blank or tab that ends a
// line, are escaped as well: on a mail's way the one may be changed and the other dropped.
inline std::string QuotedPrintable(std::string_view text) {
    std::string out;
    std::string piece;
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u == '\n') {
            out += '\n';
            lineLength = 0;
            continue;
        }
        const bool lastOfLine = i + 1 == text.size() || text[i + 1] == '\n';
        const bool blank = u == ' ' || u == '\t';
        piece.clear();
        if (u == 127 || (blank && lastOfLine))
            AppendQuotedPrintableEscape(piece, u);
        else
            AppendQuotedPrintableByte(piece, u);
        if (lineLength + piece.size() > 75) {
            out += "=\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    }
    return out;
}

}  // namespace k32
