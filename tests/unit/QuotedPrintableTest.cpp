// Quoted-printable: which bytes are escaped, and a mail text's lines, blanks at their ends and
// soft breaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "text/QuotedPrintable.h"

using namespace k32;

namespace {

// Byte by byte (the web reports' values) every byte but the escaped ones stands for itself;
// a mail text escapes DEL and a line's last blank as well.
TEST(QuotedPrintable, EscapedBytes) {
    struct Case {
        std::string bytes, byteWise, mail;
    };
    const Case cases[] = {
        {"a b\tc~", "a b\tc~", "a b\tc~"},
        {"a=b", "a=3Db", "a=3Db"},
        {"M\xfc\xff", "M=FC=FF", "M=FC=FF"},
        {std::string("\0\x01\r\x1f", 4), "=00=01=0D=1F", "=00=01=0D=1F"},
        {"x\x7fy", "x\x7fy", "x=7Fy"},
        {"ends in a blank ", "ends in a blank ", "ends in a blank=20"},
        {"ends in a tab\t", "ends in a tab\t", "ends in a tab=09"},
    };
    for (const Case& c : cases) {
        std::string byteWise;
        for (char b : c.bytes)
            AppendQuotedPrintableByte(byteWise, static_cast<unsigned char>(b));
        EXPECT_EQ(byteWise, c.byteWise) << c.bytes;
        EXPECT_EQ(QuotedPrintable(c.bytes), c.mail) << c.bytes;
    }
}

TEST(QuotedPrintable, MailLines) {
    const std::string text = "User  Full name\nZo\xc3\xab  a=b  \n" + std::string(200, 'x') + "\n" +
                             std::string(74, 'y') + " \n";
    const std::string qp = QuotedPrintable(text);
    EXPECT_TRUE(qp.starts_with("User  Full name\nZo=C3=AB  a=3Db =20\n")) << qp;
    // The blank that ends the last line, encoded, goes to a line of its own after a soft break.
    EXPECT_TRUE(qp.ends_with(std::string(74, 'y') + "=\n=20\n")) << qp;
    std::size_t from = 0;
    while (from < qp.size()) {
        const std::size_t end = std::min(qp.find('\n', from), qp.size());
        EXPECT_LE(end - from, 76u);
        from = end + 1;
    }
}

}  // namespace
