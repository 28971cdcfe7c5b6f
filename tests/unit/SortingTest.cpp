// Sorting the mailbox table by one of seven fields, ascending or descending.

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "TestSupport.h"
#include "analysis/Sorting.h"
#include "text/Convert.h"
#include "text/Errors.h"
#include "text/TextHelpers.h"

using namespace k32;
using namespace k32::test;

namespace {

// The record field each sort field orders by.
constexpr std::array<std::size_t, 7> kSortField = {kUserName,    kFullName, kInbox, kOutbox,
                                                   kWastebasket, kSize,     kUid};

// Records whose sort field holds the given values; the threshold field holds a tag ("t0",
// "t1", ...) that tells the records apart.
void Fill(MailboxTable& table, std::size_t field, const std::vector<std::string>& values) {
    // Clearing first makes each call start from an empty table, since several tests fill the same
    // table more than once.
    table.Clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Every field starts as "0", so records differ only in the sort field and the tag, and the
        // order of the tags reflects that field alone.
        MailboxRecord r;
        for (Text& t : r)
            t = "0";
        r[field] = values[i];
        // The tag is the record's place in `values`; reading the tags back shows where each record
        // went, which tells equal keys apart when checking stability.
        r[kThreshold] = "t" + std::to_string(i);
        table.Append(r);
    }
}

// Reads one field of every record in table order; places run from 1 to Count, so an empty table
// gives an empty list.
std::vector<std::string> Column(const MailboxTable& table, std::size_t field) {
    std::vector<std::string> out;
    for (std::uint32_t i = 1; i <= table.Count(); ++i)
        out.emplace_back(table.Get(i).field[field]);
    return out;
}

// One case: the sort field and direction exactly as passed to SortMailboxes, the values in the
// order they are filled, and the order they must have afterwards; name becomes the test's name.
struct SortCase {
    const char* name;
    std::uint8_t field, direction;
    std::vector<std::string> values, sorted;
};

class SortOrder : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortOrder, PutsTheValuesInOrder) {
    const SortCase& c = GetParam();
    RunContext ctx;
    MailboxTable table;
    // Fields above 6 have no entry in kSortField, so their values go into the user name field,
    // which is then read back to show nothing moved.
    const std::size_t field = c.field <= 6 ? kSortField[c.field] : kUserName;
    Fill(table, field, c.values);
    SortMailboxes(ctx, table, c.field, c.direction);
    EXPECT_EQ(Column(table, field), c.sorted);
}

// Figures compare as unsigned 32-bit values: in SignedFigures "+5" gives 5, "-2" gives 4294967294
// and "-1" gives 4294967295, so ascending order is 4, +5, -2, -1; text compares upper-cased, so in
// ShorterPrefixFirst "a" comes before "AB", and "AB" before "abc".
INSTANTIATE_TEST_SUITE_P(
    Cases, SortOrder,
    ::testing::Values(
        // The letter B is below the underscore.
        SortCase{"UnderscoreAfterLetters", 0, 0, {"a_b", "ab"}, {"ab", "a_b"}},
        // Accented capitals and small letters are not folded and stand above ASCII.
        SortCase{
            "AccentsAfterAscii", 0, 0, {"\xE4lg", "\xC4lg", "Zeta"}, {"Zeta", "\xC4lg", "\xE4lg"}},
        SortCase{
            "AccentsDescending", 0, 1, {"\xC4lg", "Zeta", "\xE4lg"}, {"\xE4lg", "\xC4lg", "Zeta"}},
        SortCase{"ShorterPrefixFirst", 0, 0, {"abc", "AB", "a"}, {"a", "AB", "abc"}},
        SortCase{"CaseBlindNames", 1, 0, {"bob", "Alice", "carl"}, {"Alice", "bob", "carl"}},
        SortCase{"UidDescending", 6, 1, {"a1x", "C3z", "b2y"}, {"C3z", "b2y", "a1x"}},
        SortCase{"NumbersNotText", 2, 0, {"10", "9", "100"}, {"9", "10", "100"}},
        SortCase{"OutboxDescending", 3, 1, {"3", "30", "12"}, {"30", "12", "3"}},
        SortCase{"WastebinAscending", 4, 0, {"7", "0", "2"}, {"0", "2", "7"}},
        // A negative figure compares as greater than every real one.
        SortCase{"MissingSizeLastAscending", 5, 0, {"-1", "0", "250"}, {"0", "250", "-1"}},
        SortCase{"MissingSizeFirstDescending", 5, 1, {"0", "-1", "250"}, {"-1", "250", "0"}},
        SortCase{"SignedFigures", 5, 0, {"+5", "-2", "4", "-1"}, {"4", "+5", "-2", "-1"}},
        SortCase{"EmptyTable", 5, 1, {}, {}}, SortCase{"OneRecord", 0, 0, {"only"}, {"only"}},
        SortCase{"AlreadySorted", 5, 1, {"900", "600", "5"}, {"900", "600", "5"}},
        // Out of range: the table stays as it is.
        SortCase{"FieldAboveSix", 7, 0, {"b", "a"}, {"b", "a"}},
        SortCase{"DirectionAboveOne", 0, 2, {"b", "a"}, {"b", "a"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sizes 5, 7, 5, 005, 7 hold two keys, since "005" converts to 5: ascending gives the fives t0,
// t2, t3 and then the sevens t1, t4. Descending puts the sevens first, with each group in its
// filled order, so it is not the ascending result reversed.
TEST(SortStability, EqualKeysKeepTheirOrderInBothDirections) {
    for (std::uint8_t direction : {0, 1}) {
        RunContext ctx;
        MailboxTable table;
        Fill(table, kSize, {"5", "7", "5", "005", "7"});
        SortMailboxes(ctx, table, 5, direction);
        const std::vector<std::string> ascending = {"t0", "t2", "t3", "t1", "t4"};
        const std::vector<std::string> descending = {"t1", "t4", "t0", "t2", "t3"};
        EXPECT_EQ(Column(table, kThreshold), direction == 0 ? ascending : descending);

        // The three names match once upper-cased, so in both directions they stay in the order
        // filled.
        Fill(table, kUserName, {"abc", "ABC", "Abc"});
        SortMailboxes(ctx, table, 0, direction);
        EXPECT_EQ(Column(table, kThreshold), (std::vector<std::string>{"t0", "t1", "t2"}));
    }
}

// The empty size fails to convert; the check after the catch shows the table still in its filled
// order.
TEST(SortErrors, AFigureThatDoesNotConvertMovesNothing) {
    RunContext ctx;
    MailboxTable table;
    Fill(table, kSize, {"30", "10", "", "20"});
    try {
        SortMailboxes(ctx, table, 5, 0);
        FAIL() << "no error";
    } catch (const KestramaError& e) {
        EXPECT_EQ(e.kind, ErrorKind::Conversion);
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
    EXPECT_EQ(Column(table, kSize), (std::vector<std::string>{"30", "10", "", "20"}));

    // "1,5" is not a valid integer either, so the descending inbox sort fails the same way and
    // leaves the order alone.
    Fill(table, kInbox, {"2", "1,5"});
    EXPECT_THROW(SortMailboxes(ctx, table, 2, 1), KestramaError);
    EXPECT_EQ(Column(table, kInbox), (std::vector<std::string>{"2", "1,5"}));

    // A lone record is never compared, so its figure is never converted.
    Fill(table, kSize, {"n/a"});
    EXPECT_NO_THROW(SortMailboxes(ctx, table, 5, 0));
    // Text fields are not converted, and out-of-range sorts look at nothing.
    Fill(table, kSize, {"x", "y"});
    EXPECT_NO_THROW(SortMailboxes(ctx, table, 0, 0));
    EXPECT_NO_THROW(SortMailboxes(ctx, table, 5, 2));
    EXPECT_NO_THROW(SortMailboxes(ctx, table, 9, 0));
}

// Each case lists the log lines after their time stamps: the settings as given, "Sorting.", then a
// caption for the field with the direction; field 7 is out of range and logs no caption.
TEST(SortLog, WritesTheSettingsAndTheFieldCaption) {
    struct Case {
        std::uint8_t field, direction;
        std::vector<std::string> lines;  // after the time stamp
    };
    // Builds a debug line in the form the log writes it: the caption padded to 30 characters, then
    // ": " and the value.
    auto debug = [](std::string_view caption, std::string_view value) {
        return "DEBUG ; " + PadRight(caption, 30).str() + ": " + std::string(value);
    };
    const Case cases[] = {
        {2, 1, {debug("Sorting", "2, 1"), "Sorting.", debug("Sorting by Inbox", "Desscending")}},
        {3, 1, {debug("Sorting", "3, 1"), "Sorting.", debug("Sorting by Outbox", "Descending")}},
        {6, 0, {debug("Sorting", "6, 0"), "Sorting.", debug("Sorting by UID", "Ascending")}},
        {7, 0, {debug("Sorting", "7, 0"), "Sorting."}},
    };
    for (const Case& c : cases) {
        // A capture at level 2 takes the debug lines; the table is empty, so the lines depend on
        // the settings alone.
        ContextCapture log(2);
        MailboxTable empty;
        SortMailboxes(log.ctx, empty, c.field, c.direction);
        EXPECT_EQ(log.lines, c.lines);
    }
}

// The order is that of the plain pairwise sort: n passes over neighbours, swapping those out
// of order, numbers compared as unsigned 32-bit values, text as upper-cased unsigned bytes.
std::vector<std::string> PairwiseSortTags(std::vector<std::pair<std::string, std::string>> records,
                                          std::uint8_t field, std::uint8_t direction) {
    // Fields 2 to 5 are the figures of kSortField (inbox, outbox, wastebasket, size); 0, 1 and 6
    // are text.
    const bool number = field >= 2 && field <= 5;
    auto greater = [&](const std::string& a, const std::string& b) {
        if (number)
            return static_cast<std::uint32_t>(StrToInt32(a)) >
                   static_cast<std::uint32_t>(StrToInt32(b));
        return UpperCaseText(a).view() > UpperCaseText(b).view();
    };
    const std::size_t n = records.size();
    // Only strictly greater neighbours swap, so equal keys never pass each other and the reference
    // is stable; n passes are enough to finish.
    for (std::size_t pass = 0; pass < n; ++pass)
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const auto& a = records[i].first;
            const auto& b = records[i + 1].first;
            // Descending swaps when b is greater rather than when a is not greater, so equal keys
            // still stay put.
            if (direction == 0 ? greater(a, b) : greater(b, a))
                std::swap(records[i], records[i + 1]);
        }
    std::vector<std::string> tags;
    for (const auto& r : records)
        tags.push_back(r.second);
    return tags;
}

// Two hundred rounds with a fixed seed, so a failure repeats; each round picks a field from 0 to
// 6, a direction and up to 39 values, then compares the tag order with the reference sort.
TEST(SortRandomTables, MatchTheOrderOfThePairwiseSort) {
    std::mt19937 rng(4711);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string letters = "aAbB_z\xE4\xC4 .";
    for (int round = 0; round < 200; ++round) {
        const auto field = static_cast<std::uint8_t>(pick(7));
        const auto direction = static_cast<std::uint8_t>(pick(2));
        const bool number = field >= 2 && field <= 5;
        std::vector<std::string> values;
        // n may be 0 or 1, so empty and single-record tables come up too.
        const int n = pick(40);
        for (int i = 0; i < n; ++i) {
            std::string v;
            if (number) {
                const int kind = pick(6);
                // Figures mix "-1", zero and small negatives, numbers with a plus sign, the
                // largest signed 32-bit value, small values with many ties, and values below a
                // million.
                v = kind == 0   ? "-1"
                    : kind == 1 ? std::to_string(-pick(5))
                    : kind == 2 ? "+" + std::to_string(pick(10))
                    : kind == 3 ? "2147483647"
                                : std::to_string(pick(kind == 4 ? 10 : 1000000));
            } else {
                // Text values run from empty up to four characters drawn from `letters`: both
                // cases, an underscore, a space, a dot and two bytes above ASCII.
                const int length = pick(5);
                for (int k = 0; k < length; ++k)
                    v += letters[static_cast<std::size_t>(pick(static_cast<int>(letters.size())))];
            }
            values.push_back(v);
        }
        RunContext ctx;
        MailboxTable table;
        Fill(table, kSortField[field], values);
        std::vector<std::pair<std::string, std::string>> reference;
        for (std::size_t i = 0; i < values.size(); ++i)
            reference.push_back({values[i], "t" + std::to_string(i)});

        SortMailboxes(ctx, table, field, direction);
        // ASSERT ends the test at the first round that differs, with the round, field and
        // direction in the message.
        ASSERT_EQ(Column(table, kThreshold), PairwiseSortTags(reference, field, direction))
            << "round " << round << " field " << int(field) << " direction " << int(direction);
    }
}

// A table large enough to be sorted in two parts side by side gives the order of one stable
// sort, in both directions, with many equal keys spread over the parts; a bad figure in each half
// raises the first one's error and moves nothing.
TEST(SortLargeTables, InTwoPartsGiveTheOrderOfOneSort) {
    // 1001 records past kSortInHalvesFrom, with keys below 5000, so many keys repeat across both
    // parts.
    const std::uint32_t n = kSortInHalvesFrom + 1001;
    std::mt19937 rng(99);
    std::vector<std::string> values;
    for (std::uint32_t i = 0; i < n; ++i)
        values.push_back(std::to_string(rng() % 5000));
    RunContext ctx;
    MailboxTable table;
    for (const std::uint8_t direction : {0, 1}) {
        Fill(table, kSize, values);
        // Sorting indices with std::stable_sort under a strict comparison gives the order of one
        // stable sort: equal sizes stay in index order in both directions.
        std::vector<std::uint32_t> expected(n);
        for (std::uint32_t i = 0; i < n; ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            const long x = std::stol(values[a]), y = std::stol(values[b]);
            return direction == 1 ? x > y : x < y;
        });
        SortMailboxes(ctx, table, 5, direction);
        const std::vector<std::string> tags = Column(table, kThreshold);
        for (std::uint32_t k = 0; k < n; ++k)
            ASSERT_EQ(tags[k], "t" + std::to_string(expected[k])) << "place " << k;
    }

    // "early" sits before the middle and "late" after it; the error must name "early", and
    // afterwards the table must still equal the filled values.
    std::vector<std::string> bad = values;
    bad[n - 10] = "late";
    bad[n / 2 - 10] = "early";
    Fill(table, kSize, bad);
    try {
        SortMailboxes(ctx, table, 5, 0);
        FAIL() << "no error";
    } catch (const KestramaError& e) {
        EXPECT_STREQ(e.what(), "'early' is not a valid integer value");
    }
    EXPECT_EQ(Column(table, kSize), bad);
}

}  // namespace
