#include <gtest/gtest.h>

#include "data/import/record_changes.h"
#include "tests/data/import/pipeline_support.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

struct Counts {
    std::int64_t Kept, Moved, Changed, Added, Removed;
    bool operator==(const Counts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Counts &c)
{
    return out << "kept " << c.Kept << ", moved " << c.Moved << ", changed " << c.Changed << ", added " << c.Added
               << ", removed " << c.Removed;
}

// The file holding `old` (and `stray` after it) compared with the rows `now`, listed or not.
Comparison Compared(const std::vector<std::string> &old, const std::vector<std::string> &now, bool list,
                    const std::string &stray = "")
{
    TempDir dir;
    const std::string dataFile = (dir / "adatok.dat").string();
    WriteBytes(dataFile, Joined(old) + stray);
    RecordFile file;
    file.OpenReadOnly(dataFile);
    const auto journal = JournalOf(dataFile, now);
    return CompareRecords(file, now.empty() ? nullptr : journal.get(), list);
}

Counts CountsOf(const Comparison &comparison)
{
    const RecordCounts &c = comparison.Counts;
    return {c.Kept, c.Moved, c.Changed, c.Added, c.Removed};
}

std::vector<std::string> People(int count, const std::string &prefix = "P")
{
    std::vector<std::string> people;
    for (int i = 0; i < count; ++i)
        people.push_back(Person(prefix + std::to_string(i), std::to_string(1000 + i), i));
    return people;
}

}  // namespace

// What a clerk does in the sheet reads as what was done, records matched by what they show.
TEST(RecordChanges, TheSummaryReadsAsWhatWasDoneInTheSheet)
{
    const std::vector<std::string> old = People(30);
    std::vector<std::string> deleted = old, inserted = old, edited = old, sorted = old, swapped = old;
    deleted.erase(deleted.begin() + 4);
    inserted.insert(inserted.begin() + 10, Person("Új Ember", "555"));
    edited[7] = Person("P7", "06-1-999");  // the same name, another telephone
    std::reverse(sorted.begin(), sorted.end());
    swapped[3] = Person("Más Valaki", "777");  // neither name nor telephone alike
    std::string pastName = old[2];
    pastName[1 + 2 + 5] = 'q';  // a byte past the name: the window shows the same
    std::vector<std::string> withOldBytes = old;
    withOldBytes[2] = pastName;
    struct Case {
        const char *what;
        std::vector<std::string> before, after;
        Counts counts;
    };
    const Case cases[] = {
        {"unchanged", old, old, {30, 0, 0, 0, 0}},
        {"a row deleted", old, deleted, {29, 0, 0, 0, 1}},
        {"a row inserted", old, inserted, {30, 0, 0, 1, 0}},
        {"a telephone edited", old, edited, {29, 0, 1, 0, 0}},
        {"another person in a row", old, swapped, {29, 0, 0, 1, 1}},
        {"sorted the other way", old, sorted, {1, 29, 0, 0, 0}},
        {"a stored record with a byte past its name, exported and brought back", withOldBytes, old, {30, 0, 0, 0, 0}},
        {"every row gone", old, {}, {0, 0, 0, 0, 30}},
        {"into no file", {}, old, {0, 0, 0, 30, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CountsOf(Compared(c.before, c.after, false)), c.counts) << c.what;
        EXPECT_EQ(CountsOf(Compared(c.before, c.after, true)), c.counts) << c.what << ", listed";
    }
}

// The file stays byte for byte only where every byte would; runs of records already there are
// named, so that the write leaves them.
TEST(RecordChanges, ItTellsWhichRecordsStayByteForByte)
{
    const std::vector<std::string> old = People(10);
    std::vector<std::string> edited = old;
    edited[4] = Person("P4", "06-1-999", 4);
    std::string pastName = old[0];
    pastName[1 + 2 + 5] = 'q';
    std::vector<std::string> withOldBytes = old;
    withOldBytes[0] = pastName;

    EXPECT_TRUE(Compared(old, old, false).Identical);
    EXPECT_FALSE(Compared(old, old, false, "xy").Identical) << "stray bytes after the records go";
    EXPECT_FALSE(Compared(withOldBytes, old, false).Identical) << "kept, but its bytes change";
    EXPECT_FALSE(Compared(old, edited, false).Identical);
    const Comparison comparison = Compared(old, edited, false);
    ASSERT_EQ(comparison.Unchanged.size(), 2u);
    EXPECT_EQ(comparison.Unchanged[0].From, 0);
    EXPECT_EQ(comparison.Unchanged[0].To, 4);
    EXPECT_EQ(comparison.Unchanged[1].From, 5);
    EXPECT_EQ(comparison.Unchanged[1].To, 10);
    EXPECT_EQ(comparison.NewSize, 10 * std::int64_t{RecordSize});
    EXPECT_EQ(comparison.NewDigest, Compared(edited, edited, false).NewDigest) << "the digest of the file after";
}

// Past the records matching holds, records are compared place by place: the counts are the same
// whether the records are listed (read a second time) or only counted on the first pass.
TEST(RecordChanges, PastTheMatchedWindowRecordsAreComparedByPlace)
{
    const int count = static_cast<int>(MatchedWindow) + 1000;
    const std::vector<std::string> old = People(count);
    std::vector<std::string> now = old;
    Counts expected{0, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        if (i < 10 || i >= count - 10) {
            ++expected.Kept;
        } else if (i % 3 == 0) {
            now[i] = Person("P" + std::to_string(i), "06", i);  // the same person edited
            ++expected.Changed;
        } else if (i % 3 == 1) {
            now[i] = Person("Q" + std::to_string(i), "07" + std::to_string(i), i);  // another person
            ++expected.Added, ++expected.Removed;
        } else {
            ++expected.Kept;
        }
    }
    std::vector<std::string> shorter = now;
    shorter.erase(shorter.end() - 100, shorter.end());
    Counts cut = expected;
    cut.Kept -= 10, cut.Removed += 100;
    for (int i = count - 100; i < count - 10; ++i) {
        // The last 100 rows gone: those records are removed, not compared.
        if (i % 3 == 0)
            --cut.Changed;
        else if (i % 3 == 1)
            --cut.Added, --cut.Removed;
        else
            --cut.Kept;
    }
    const struct {
        const char *what;
        const std::vector<std::string> &after;
        Counts counts;
    } cases[] = {{"as many rows", now, expected}, {"the last rows gone", shorter, cut}};
    for (const auto &c : cases) {
        EXPECT_EQ(CountsOf(Compared(old, c.after, false)), c.counts) << c.what;
        EXPECT_EQ(CountsOf(Compared(old, c.after, true)), c.counts) << c.what << ", listed";
    }
}
