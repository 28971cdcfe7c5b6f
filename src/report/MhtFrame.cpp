/*
 * Writes the frame shared by both web reports and runs their common skeleton. StageMhtReport
 * builds the image parts, opens the report in replace mode, then calls WriteMhtTop, the report's
 * writeRows and WriteMhtBottom in that order on one LineWriter, and hands the finished file to
 * pending. Values go through Line or AppendHtmlValue to be escaped and quoted-printable encoded,
 * while literal markup is written with its "=" already as "=3D", because the HTML part is declared
 * quoted-printable. The MIME boundary and the image names must agree between the top, the image
 * parts and the img tags.
 */
#include "report/MhtFrame.h"

#include <algorithm>
#include <cstring>

#include "commit/LineWriter.h"
#include "commit/PendingFiles.h"
#include "report/MhtEncoding.h"
#include "report/ReportImages.h"
#include "state/DebugLog.h"
#include "state/ProgramVersion.h"
#include "text/TextHelpers.h"

namespace k32 {

namespace {

// The delimiter line: "--" followed by the boundary declared in WriteMhtTop; the final one adds
// "--".
constexpr std::string_view kDelimiter = "------=_NextPart_000_0000_01C48ED5.5F434980";

// "<td valign=3D"top" width=3D"40%">" and the other fixed cell openings.
constexpr std::string_view kLabelOpen = "<td valign=3D\"top\" width=3D\"40%\">";
constexpr std::string_view kValueOpenFirst =
    "<td valign=3D\"top\" width=3d\"60%\" rowspan=3D\"1\" colspan=3D\"2\">";
constexpr std::string_view kValueOpen =
    "<td valign=3D\"top\" width=3D\"60%\" rowspan=3D\"1\" colspan=3D\"2\">";
constexpr std::string_view kNarrowValueOpen =
    "<td valign=3D\"top\" width=3D\"30%\" rowspan=3D\"1\" colspan=3D\"1\">";
// Closes a cell and row and opens the next row.
constexpr std::string_view kRowEnd = "</td> </tr> <tr>";

// Writes the pieces as one line; the odd pieces are values and are encoded.
void Line(LineWriter& out, std::initializer_list<std::string_view> markupAndValues) {
    // Pieces alternate, starting with markup: {open, w, "\">"} writes open as it is, encodes w,
    // and writes "\">" as it is.
    bool value = false;
    for (std::string_view piece : markupAndValues) {
        if (value)
            AppendHtmlValue(out.Buffer(), piece);
        else
            out.Put(piece);
        value = !value;
    }
    // All pieces, however many, form one line.
    out.EndLine();
}

void InfoRow(LineWriter& out, std::string_view label, std::string_view open, std::string_view value,
             std::string_view valueEnd, std::string_view rowEnd) {
    // The label is a value position, so it is encoded too.
    Line(out, {kLabelOpen, label, "<br>"});
    out.WriteLine("</td>");
    // valueEnd is markup, such as " MB<br>" after a size.
    Line(out, {open, value, valueEnd});
    out.WriteLine(rowEnd);
}

// The URL of an image beside the reports (in the working folder when the base path names no
// folder).
std::string ImageUrl(std::string_view outputFolder, std::string_view name) {
    const std::string folder = SlashPath(outputFolder);
    // An empty folder leaves the bare name, which FileUrl makes absolute from the working folder.
    if (folder.empty())
        return FileUrl(name);
    std::string_view trimmed = folder;
    // Trailing slashes go so the join adds exactly one: "out//" and "a.gif" give "out/a.gif".
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    return FileUrl(std::string(trimmed) + "/" + std::string(name));  // "/" alone stays the root
}

}  // namespace

MhtFrame NewMhtFrame(std::uint32_t count, std::uint32_t rows) {
    MhtFrame frame;
    frame.count = count;
    frame.rows = rows;
    // The default width; the mailbox report sets "600" for a 5.5 log.
    frame.tableWidth = "900";
    return frame;
}

std::string GroupDigits(std::string_view t, std::string_view s) {
    std::string result;
    AppendGroupedDigits(result, t, s);
    // Capped at kTextMax characters, sign and separators included.
    if (result.size() > kTextMax)
        result.resize(kTextMax);
    return result;
}

void AppendGroupedDigits(std::string& out, std::string_view t, std::string_view s) {
    // Short texts are checked before the sign is taken off, so "-123" stays as it is while "-1234"
    // with "." gives "-1.234".
    if (t.size() < 4) {
        out.append(t);
        return;
    }
    if (t[0] == '-' || t[0] == '+') {
        out.push_back(t[0]);
        t.remove_prefix(1);
    }
    // The first group takes what is left over after the groups of three.
    std::size_t first = t.size() % 3 == 0 ? 3 : t.size() % 3;
    out.append(t.substr(0, first));
    for (std::size_t p = first; p < t.size(); p += 3) {
        out.append(s);
        out.append(t.substr(p, 3));
    }
}

std::string SlashPath(std::string_view path) {
    return std::string(Text(path).view());
}

std::vector<std::string> BuildImageParts(std::string_view outputFolder) {
    std::vector<std::string> lines;
    // Each part is: delimiter, headers, a blank line, the base64 lines and a blank line.
    auto part = [&](std::string_view name, const unsigned char* data, std::size_t size) {
        lines.emplace_back(kDelimiter);
        lines.emplace_back("Content-Type: application/octet-stream");
        lines.emplace_back("Content-Transfer-Encoding: base64");
        lines.push_back("Content-Location: " + ImageUrl(outputFolder, name));
        // Web engines refuse file: URLs inside a web archive; the page finds its images by
        // Content-ID.
        lines.push_back("Content-ID: <" + std::string(name) + ">");
        lines.emplace_back("");
        AppendBase64Lines(data, size, lines);
        lines.emplace_back("");
    };
    // These names must match the cid: sources of the img tags written in WriteMhtTop and
    // WriteMhtBottom.
    part("kestrama.gif", kBannerGif, kBannerGifSize);
    part("novell.gif", kBadgeGif, kBadgeGifSize);
    // The closing delimiter ends the multipart message, so it must come after every part.
    lines.push_back(std::string(kDelimiter) + "--");
    return lines;
}

void StageMhtReport(RunContext& ctx, const RunSummary& summary, const ReportSettings& settings,
                    const MhtFrame& frame, const std::function<void(LineWriter&)>& writeRows,
                    PendingFiles& pending) {
    // Built before the report file is opened.
    const std::vector<std::string> imagePartLines = BuildImageParts(summary.OutputFolder.view());
    Text progress("Writing to MHT file: ");
    progress.append(summary.MhtReportPath.view());
    AddProgressLine(ctx, progress.view());
    AddDebugLine(ctx, "Writing to MHT file.", "");
    // Replace mode: the finished file is handed over through Finish and pending rather than
    // written in place here.
    LineWriter out(summary.MhtReportPath.str(), LineWriter::Mode::Replace);
    WriteMhtTop(out, summary, settings.DECSeperator.view(), frame);
    writeRows(out);
    WriteMhtBottom(out, frame, imagePartLines);
    // Reached only when every write above succeeded; an exception leaves nothing added to pending.
    pending.Add(out.Finish());
    AddDebugLine(ctx, "Finished writing to MHT file.", "");
}

void WriteMhtTop(LineWriter& out, const RunSummary& sum, std::string_view sep,
                 const MhtFrame& frame) {
    const std::string_view w = frame.tableWidth;
    // The MIME header and the HTML part's header.
    out.WriteLine("Subject: Kestrama " + std::string(kShortAttribution));
    out.WriteLine("Date: CurrentTime");
    out.WriteLine("MIME-Version: 1.0");
    out.WriteLine("Content-Type: multipart/related;");
    // Must equal kDelimiter without its two leading dashes.
    out.WriteLine("\tboundary=\"----=_NextPart_000_0000_01C48ED5.5F434980\";");
    out.WriteLine("\ttype=\"text/html\"");
    out.WriteLine("X-MimeOLE: Produced By Microsoft MimeOLE V6.00.2800.1441");
    out.WriteLine("");
    out.WriteLine("This is a multi-part message in MIME format.");
    out.WriteLine("");
    out.WriteLine(kDelimiter);
    out.WriteLine("Content-Type: text/html;");
    // The HTML part carries the log's texts as they are: their encoding is its charset.
    const bool utf8 = sum.encoding == TextEncoding::Utf8;
    out.WriteLine(utf8 ? "\tcharset=\"utf-8\"" : "\tcharset=\"iso-8859-1\"");
    out.WriteLine("Content-Transfer-Encoding: quoted-printable");
    out.WriteLine("Content-Location: " + FileUrl(sum.MhtReportPath.view()));
    out.WriteLine("");
    out.WriteLine("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">");
    out.WriteLine("");
    out.WriteLine("<html>");
    out.WriteLine("<head>");
    Line(out, {"<title>Kestrama ", kShortAttribution, "</title>"});
    out.WriteLine("<meta http-equiv=3D\"content-type\"");
    // Inside quoted-printable text each "=" of the meta tag is written as "=3D".
    out.WriteLine(utf8 ? "content=3D\"text/html; charset=3Dutf-8\">"
                       : "content=3D\"text/html; charset=3DISO-8859-1\">");
    out.WriteLine("</head>");
    out.WriteLine(
        "<body text=3D\"#000000\" 3Dbgcolor=3D\"#ffffff\" link=3D\"#ff0000\" vlink=3D\"#ff0000\" "
        "alink=3D\"#ff0000\">");
    out.WriteLine("<font face=3D\"Helvetica, Arial, sans-serif\">");

    // The General Information table, with the banner.
    Line(out,
         {"<table cellpadding=3D\"2\" cellspacing=3D\"2\" border=3D\"1\" width=3D\"", w, "\">"});
    out.WriteLine("<tbody>");
    out.WriteLine("<tr>");
    out.WriteLine("<td valign=3D\"top\" rowspan=3D\"1\" colspan=3D\"3\" width=3D\"100%\">");
    Line(out,
         {"<div align=3D\"center\"><a href=3D\"", kMakerWebAddress, "\" target=3D\"_blank\">"});
    out.WriteLine("<img src=3D\"cid:kestrama.gif\" alt=3D\"Kestrama\" border=3D\"0\">");
    out.WriteLine("</a>");
    out.WriteLine("</div>");
    Line(out, {"<b><center>Kestrama version ", kProgramVersion, ", ", kBannerAttribution, "<br> "});
    Line(out, {"<a href=3D\"", kMakerWebAddress, "\" target=3D\"_blank\">", kMakerWebAddress});
    out.WriteLine("</center> </a></b></td> </tr> <tr>");
    out.WriteLine("<td valign=3D\"top\" rowspan=3D\"1\" colspan=3D\"3\" width=3D\"100%\"><br>");
    out.WriteLine(kRowEnd);
    out.WriteLine("<td valign=3D\"top\" width=3D\"40%\"><b>General Information</b></td>");
    out.WriteLine(
        "<td valign=3D\"top\" width=3D\"60%\" rowspan=3D\"1\" colspan=3D\"2\"><b>Value<br>");
    out.WriteLine("</b></td> </tr> <tr>");

    // When the report lists fewer records than were counted, both show: count 120 and rows 100
    // give "120 ,and displayed: 100".
    std::string counted = std::to_string(frame.count);
    if (frame.rows != frame.count)
        counted += " ,and displayed: " + std::to_string(frame.rows);
    InfoRow(out, "Novell Groupwise Version", kValueOpenFirst, sum.versionText.view(), "<br>",
            kRowEnd);
    InfoRow(out, "Processed on", kValueOpen, sum.processedOn.view(), "<br>", kRowEnd);
    InfoRow(out, "Post Office Name", kValueOpen, sum.postOfficeName.view(), "<br>", kRowEnd);
    InfoRow(out, "Post Office Path", kValueOpen, sum.pathToPO.view(), "<br>", kRowEnd);
    InfoRow(out, "Number of mailboxes counted", kValueOpen, counted, "<br>", kRowEnd);
    InfoRow(out, "Tabel sorted by field", kValueOpen, frame.sortFieldName, "<br>", kRowEnd);
    InfoRow(out, "Logfile language", kNarrowValueOpen, sum.languageName.view(), " <br>", kRowEnd);
    // Sizes are grouped with the same separator as the table's number cells.
    InfoRow(out, "Largest Mailbox", kNarrowValueOpen, GroupDigits(sum.largestSize.view(), sep),
            " MB<br>", kRowEnd);
    InfoRow(out, "Average Mailbox", kNarrowValueOpen, GroupDigits(sum.averageSize.view(), sep),
            " MB<br>", kRowEnd);
    InfoRow(out, "Total Mailbox Size", kNarrowValueOpen, GroupDigits(sum.totalSize.view(), sep),
            " MB<br>", "</td></tr></tbody>");
    out.WriteLine("</table><br>");

    // The report's own table: its header row.
    Line(out,
         {"<table cellpadding=3D\"2\" cellspacing=3D\"2\" border=3D\"1\" width=3D\"", w, "\">"});
    out.WriteLine("<tbody> <tr>");
    for (std::string_view caption : frame.captions)
        Line(out, {"<td valign=3D\"top\" align=3D\"LEFT\"><b>", caption, "<br> </b> </td>"});
    out.WriteLine("</tr>");
}

void AppendMhtCellLine(std::string& out, std::string_view alignment, std::string_view text) {
    out.append("<td valign=3D\"top\" align=3D\"");
    // The closing quote and ">" are written only after a non-empty alignment word.
    if (!alignment.empty()) {
        out.append(alignment);
        out.append("\">");
    }
    AppendHtmlValue(out, text);
    // Written straight into the writer's buffer with its own CR LF, so one call adds a whole line.
    out.append("<br> </td>\r\n");
}

void WriteMhtCell(LineWriter& out, std::string_view alignment, std::string_view text) {
    AppendMhtCellLine(out.Buffer(), alignment, text);
    // Follows the direct Buffer() append, as Line follows its appends with EndLine.
    out.LinesAppended();
}

void WriteMhtBottom(LineWriter& out, const MhtFrame& frame,
                    const std::vector<std::string>& imagePartLines) {
    const std::string_view w = frame.tableWidth;
    out.WriteLine("</tbody> </table>");
    out.WriteLine("<div align=3D\"left\">");
    Line(out,
         {"<table cellpadding=3D\"2\" cellspacing=3D\"2\" border=3D\"0\" width=3D\"", w, "\">"});
    out.WriteLine("<tbody> <tr>");
    out.WriteLine(
        "<td valign=3D\"top\"><font face=3D\"Helvetica, Arial, sans-serif\" size=\"-2\">This "
        "utility is");
    out.WriteLine(
        "distributed \"as is\" and without warranties as to performance, accuracy, or any");
    out.WriteLine("other warranties whether expressed or implied. The author is not responsible");
    out.WriteLine("for any costs or damages incurred, whether incidental or consequential, by the");
    out.WriteLine("use or misuse of this utility.</font><br><td>");
    Line(out, {"<td valign=3D\"top\"><a href=3D\"", kVendorWebAddress, "\""});
    out.WriteLine(
        "target=3D\"_blank\"><img src=3D\"cid:novell.gif\" alt=3D\"Novell\" width=3D\"85\" "
        "height=3D\"20\"");
    out.WriteLine(" align=3D\"right\" border=3D\"0\">");
    out.WriteLine("</a><br></td></tr>");
    out.WriteLine("</tbody>");
    out.WriteLine("</table>");
    out.WriteLine("<br> </div>");
    out.WriteLine("</font>");
    out.WriteLine("</html>");
    // The image parts follow the HTML and end with the closing delimiter from BuildImageParts.
    for (const std::string& line : imagePartLines)
        out.WriteLine(line);
}

}  // namespace k32
