/*
 * Writes the expire-statistics web report. The frame gets the counts, the sort field's expire name
 * and one caption per column slot marked html, then StageMhtReport calls the row writer below
 * between the frame's top and bottom. Rows are written one cell at a time on the calling thread,
 * with a stop check before each row and, when progress lines are shown, one trace line per cell.
 * WriteMhtExpireReport stages the file and then commits it.
 */
#include "report/MhtExpireReport.h"

#include <array>
#include <string>

#include "commit/LineWriter.h"
#include "commit/PendingFiles.h"
#include "report/MhtFrame.h"
#include "state/ColumnTable.h"
#include "state/DebugLog.h"
#include "state/StopCheck.h"

namespace k32 {

// An unknown code gives an empty caption.
std::string_view ExpireColumnCaption(std::string_view code) {
    const ColumnInfo* c = ColumnOfCode(code);
    return c ? c->expireCaption : std::string_view();
}

HtmlCellText ExpireHtmlCell(const ExpireRecordView& record, std::string_view code,
                            std::string_view groupSeparator) {
    const int i = CodeIndex(code);
    // A code CodeIndex does not know gives an empty cell.
    if (i < 0)
        return {};
    HtmlCellText cell;
    // Fields 0 and 1 are left-aligned text; 2 to 4 are right-aligned numbers grouped by threes
    // with the separator.
    if (i <= 1) {
        cell = {"LEFT", std::string(record.field[i])};
    } else if (i <= 4) {
        cell = {"RIGHT", GroupDigits(record.field[i], groupSeparator)};
    } else {
        // Codes 5 to 9 have no expire field of their own; they show the previous user's name.
        cell = {"RIGHT", std::string(record.field[6])};
    }
    // Leaves room for the alignment word and the two characters written after it (quote and ">"):
    // with "RIGHT" the text may take kTextMax minus 7.
    const std::size_t room = kTextMax - cell.alignment.size() - 2;
    if (cell.text.size() > room)
        cell.text.resize(room);
    return cell;
}

void StageMhtExpireReport(RunContext& ctx, const ExpireReportData& data, PendingFiles& pending) {
    MhtFrame frame = NewMhtFrame(data.table.Count(), data.rows);
    if (const ColumnInfo* sort = ColumnOfSortField(data.settings.Sort))
        frame.sortFieldName = sort->expireSortName;
    const auto& slots = data.settings.columns;
    for (const ColumnSlot& slot : slots)
        if (slot.html)
            frame.captions.push_back(ExpireColumnCaption(slot.ColumnFieldCode.view()));

    const std::string_view separator = data.settings.DECSeperator.view();
    const bool trace = ProgressLinesShown(ctx);
    auto writeRows = [&](LineWriter& out) {
        // Rows are 1-based and stop at frame.rows, which may be fewer than the records counted.
        for (std::uint32_t i = 1; i <= frame.rows; ++i) {
            // Checked once per row, so a stop request ends the report between rows.
            ThrowIfStopped(ctx);
            const ExpireRecordView rec = data.table.Get(i);
            out.WriteLine("<tr>");
            for (const ColumnSlot& slot : slots) {
                if (!slot.html)
                    continue;
                const HtmlCellText cell =
                    ExpireHtmlCell(rec, slot.ColumnFieldCode.view(), separator);
                WriteMhtCell(out, cell.alignment, cell.text);
                if (trace) {
                    // "#", the cell as it is written (alignment included), "#", the code, "$".
                    Text line("#");
                    line.append(cell.alignment);
                    // Matches AppendMhtCellLine, which writes the closing quote and ">" only after
                    // a non-empty alignment.
                    if (!cell.alignment.empty())
                        line.append("\">");
                    line.append(cell.text);
                    line.append("#");
                    line.append(slot.ColumnFieldCode.view());
                    line.append("$");
                    AddProgressLine(ctx, line.view());
                }
            }
            out.WriteLine("</tr>");
        }
    };
    StageMhtReport(ctx, data.summary, data.settings, frame, writeRows, pending);
}

void WriteMhtExpireReport(RunContext& ctx, const ExpireReportData& data) {
    PendingFiles pending;
    StageMhtExpireReport(ctx, data, pending);
    // Reached only when staging returned; an exception from staging skips the commit.
    pending.CommitAll();
}

}  // namespace k32
