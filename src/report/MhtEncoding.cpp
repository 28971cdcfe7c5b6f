/*
 * Turns report values into text for the quoted-printable HTML part, builds file URLs and base64
 * lines. A compile-time table marks the bytes that neither HTML escaping nor quoted-printable
 * changes, so AppendHtmlValue copies a plain prefix in one append and sends the rest through
 * HtmlEntity or AppendQuotedPrintableByte. FileUrl makes a relative path absolute from the working
 * folder and percent-escapes it. AppendBase64Lines encodes a byte buffer and splits the result
 * into 76-character lines.
 */
#include "report/MhtEncoding.h"

#include <unistd.h>

#include <string>

#include "text/HtmlEscape.h"
#include "text/QuotedPrintable.h"

namespace k32 {

namespace {
// Upper-case digits, indexed by a nibble: byte 0x2F gives "%2F".
constexpr char kHex[] = "0123456789ABCDEF";

void AppendPercentEscape(std::string& out, unsigned char b) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
}
}  // namespace

namespace {
// The bytes that neither escaping changes (tab aside, which takes the slow way unchanged).
struct PlainTable {
    // Entries 0 to 31 stay false, so every control byte, tab included, takes the per-byte path.
    bool plain[256] = {};
    // kPlain is constexpr, so this loop runs at compile time, and both called functions must be
    // usable in constant evaluation.
    constexpr PlainTable() {
        for (int b = 32; b < 256; ++b)
            plain[b] = !QuotedPrintableEscapes(static_cast<unsigned char>(b)) &&
                       HtmlEntity(static_cast<char>(b)).empty();
    }
};
constexpr PlainTable kPlain;
}  // namespace

bool IsPlainHtmlValue(std::string_view value) {
    for (char c : value)
        if (!kPlain.plain[static_cast<unsigned char>(c)])
            return false;
    // An empty value counts as plain.
    return true;
}

std::string HtmlValue(std::string_view value) {
    std::string out;
    AppendHtmlValue(out, value);
    return out;
}

void AppendHtmlValue(std::string& out, std::string_view value) {
    // Most values need nothing: names, counts and sizes in plain ASCII.
    std::size_t i = 0;
    while (i < value.size() && kPlain.plain[static_cast<unsigned char>(value[i])])
        ++i;
    out.append(value.substr(0, i));
    // Covers the empty value and the all-plain value with a single append.
    if (i == value.size())
        return;
    value.remove_prefix(i);
    // Once one byte needs work, every later byte goes through here. An entity is appended as it
    // is, without quoted-printable encoding; any other byte goes to AppendQuotedPrintableByte.
    for (char c : value) {
        if (const std::string_view entity = HtmlEntity(c); !entity.empty())
            out += entity;
        else
            AppendQuotedPrintableByte(out, static_cast<unsigned char>(c));
    }
}

std::string FileUrl(std::string_view path) {
    std::string absolute(path);
    // An empty path becomes the working folder itself; a relative one is joined to it: cwd
    // "/home/u" and "r.mht" give "/home/u/r.mht".
    if (absolute.empty() || absolute[0] != '/') {
        std::string cwd(4096, '\0');
        if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
            // getcwd NUL-terminates, so cutting at the first NUL drops the unused buffer.
            cwd.resize(cwd.find('\0'));
            absolute = cwd + (absolute.empty() ? "" : "/" + absolute);
        } else {
            // When getcwd fails (for example a folder longer than the buffer), the path is rooted
            // at "/" instead.
            absolute = "/" + absolute;
        }
    }
    std::string url = "file://";
    for (char c : absolute) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                           (b >= '0' && b <= '9') || b == '/' || b == '-' || b == '.' || b == '_' ||
                           b == '~';
        if (plain)
            url.push_back(c);
        else
            AppendPercentEscape(url, b);
    }
    return url;
}

void AppendBase64Lines(const unsigned char* data, std::size_t size,
                       std::vector<std::string>& lines) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string all;
    for (std::size_t i = 0; i < size; i += 3) {
        // Packs up to three bytes into 24 bits, zero-filling bytes past the end.
        const unsigned v = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) |
                           (i + 2 < size ? data[i + 2] : 0);
        all.push_back(kAlphabet[(v >> 18) & 63]);
        all.push_back(kAlphabet[(v >> 12) & 63]);
        // Missing input bytes give '=' padding: the single byte 0x4D gives "TQ==".
        all.push_back(i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=');
        all.push_back(i + 2 < size ? kAlphabet[v & 63] : '=');
    }
    // Empty input adds no lines.
    for (std::size_t p = 0; p < all.size(); p += 76)
        lines.push_back(all.substr(p, 76));
}

}  // namespace k32
