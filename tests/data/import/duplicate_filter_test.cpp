#include <gtest/gtest.h>

#include "data/import/duplicate_filter.h"
#include "tests/data/import/pipeline_support.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// A stored record whose name shows as "Kiss Anna" but holds more bytes than the window shows:
// its length byte above the field's capacity, or bytes after the length, or after a zero byte.
std::string WithBytesPastName(int how)
{
    std::string record = Person("Kiss Anna", "06301234567");
    if (how == 0) {  // length byte 55, the name cut to 50 characters: what the window shows
        const std::string fifty(50, 'x');
        record = Person(fifty, "06301234567");
        record[0] = static_cast<char>(55);
    } else if (how == 1) {
        record[1 + 9 + 3] = 'z';  // after the name's length
    } else {
        record[0] = static_cast<char>(12);  // "Kiss Anna\0ab": the window shows up to the zero byte
        record[1 + 9] = '\0';
        record[1 + 10] = 'a';
        record[1 + 11] = 'b';
    }
    return record;
}

}  // namespace

// Records are the same as the user sees them: the five fields as the window shows them. Bytes
// past a text make no difference; a different salary or text does.
TEST(DuplicateFilter, ARecordIsSeenWhenItShowsTheSameAsOneStoredOrTakenEarlier)
{
    struct Case {
        const char *what;
        std::string stored, row;
        bool seen;
    };
    const std::string fifty(50, 'x');
    const Case cases[] = {
        {"the same bytes", Person("Kiss Anna", "1", 5), Person("Kiss Anna", "1", 5), true},
        {"a length byte of 55 shown as 50 characters", WithBytesPastName(0), Person(fifty, "06301234567"), true},
        {"a byte past the name's length", WithBytesPastName(1), Person("Kiss Anna", "06301234567"), true},
        {"bytes after a zero byte in the name", WithBytesPastName(2), Person("Kiss Anna", "06301234567"), true},
        {"another salary", Person("Kiss Anna", "1", 5), Person("Kiss Anna", "1", 6), false},
        {"another telephone", Person("Kiss Anna", "1", 5), Person("Kiss Anna", "2", 5), false},
        {"another city", Person("Kiss Anna", "1", 5, "Győr"), Person("Kiss Anna", "1", 5), false},
        {"the name's text moved into the city", RecordBytes("Kiss", "Anna", "", "1", 0), RecordBytes("KissAnna", "", "", "1", 0), false},
    };
    for (const Case &c : cases) {
        TempDir dir;
        WriteBytes(dir / "adatok.dat", Person("Nagy Béla", "9") + c.stored);
        DuplicateFilter filter((dir / "adatok.dat").string());
        EXPECT_EQ(filter.Seen(RecordOf(c.row)), c.seen) << c.what;
        EXPECT_TRUE(filter.Seen(RecordOf(c.row))) << c.what << ": the second row alike";
    }
}

// Without a data file nothing is stored: the first of each record is taken, the rows after it
// alike are seen.
TEST(DuplicateFilter, WithoutAFileOnlyEarlierRowsCount)
{
    TempDir dir;
    DuplicateFilter filter((dir / "adatok.dat").string());
    const std::vector<std::pair<std::string, bool>> rows = {
        {Person("A", "1"), false}, {Person("B", "1"), false}, {Person("A", "1"), true}, {Person("A", "1", 1), false},
        {Person("B", "1"), true}};
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(filter.Seen(RecordOf(rows[i].first)), rows[i].second) << "row " << i + 1;
    EXPECT_FALSE(std::filesystem::exists(dir / "adatok.dat"));
}
