/*
 * Runs whole imports over rows held in memory and compares the status, both output texts and the
 * bytes left in the data file. Rows plays the source; Imported stores some bytes in a temporary
 * data file, runs Import on it and gathers the results in an Outcome. One test walks a table of
 * small imports, the other takes the error text of one long refused import apart line by line.
 */
#include <gtest/gtest.h>

#include "data/import/import.h"
#include "tests/data/capture.h"
#include "tests/data/import/pipeline_support.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// Rows handed over as a source gives them: five texts each, numbered from line 2.
class Rows : public RowSource {
public:
    explicit Rows(std::vector<std::array<std::string, 5>> texts) : texts_(std::move(texts)) {}
    const SourceRow *Next() override
    {
        if (next_ >= texts_.size())
            return nullptr;
        row_.Clear(static_cast<std::int64_t>(next_) + 2);
        for (std::size_t i = 0; i < 5; ++i)
            row_.Texts[i] = texts_[next_][i];
        ++next_;
        // This points at the one row_ member, which the following call overwrites.
        return &row_;
    }

private:
    std::vector<std::array<std::string, 5>> texts_;
    std::size_t next_ = 0;
    SourceRow row_;
};

struct Outcome {
    int status;
    std::string out, errors, file;
};

// The file is read back while the result is built, before dir is destroyed.
Outcome Imported(std::vector<std::array<std::string, 5>> texts, ImportOptions options, const std::string &stored)
{
    TempDir dir;
    const std::string dataFile = (dir / "adatok.dat").string();
    WriteBytes(dataFile, stored);
    Rows rows(std::move(texts));
    CapturedOutput out, errors;
    const int status = Import(rows, dataFile, options, out.Stream(), errors.Stream());
    return {status, out.Text(), errors.Text(), ReadBytes(dataFile)};
}

}  // namespace

// What an import says besides its count, the same whatever the source: the count, the warnings
// after it, the rows left out; a refused row refuses every row.
TEST(WriteReport, ItSaysWhatHappenedToTheRows)
{
    // The literal is split because a hex escape takes in every hex digit after it, and the c of
    // "cs" is one.
    const std::string kiss = RecordBytes("Kiss Anna", "P\xE9" "cs", "", "1", 5);
    const std::string nagy = RecordBytes("Nagy B\xE9la", "", "", "2", 0);
    const std::array<std::string, 5> kissRow = {"Kiss Anna", "Pécs", "", "1", "5"}, nagyRow = {"Nagy Béla", "", "", "2", "0"};
    struct Case {
        const char *what;
        std::vector<std::array<std::string, 5>> rows;
        ImportOptions options;
        std::string stored;
        Outcome expected;
    };
    const Case cases[] = {
        {"two rows taken", {kissRow, nagyRow}, {}, "", {0, "2\n", "", kiss + nagy}},
        {"a row refused refuses the import", {kissRow, {"Nagy Béla", "", "", "", "0"}}, {}, kiss,
         {1, "", "line 3: A név és a telefonszám mezőket megkell adni\n", kiss}},  // the window's own words
        {"a name cut to its field", {{std::string(60, 'n'), "", "", "1", "0"}}, {}, "",
         {0, "1\n", "line 2: Név cut to 50 characters\n", RecordBytes(std::string(50, 'n'), "", "", "1", 0)}},
        {"duplicates left out and counted", {kissRow, kissRow, nagyRow}, {.SkipDuplicates = true}, kiss,
         {0, "1\n", "2 duplicate rows left out\n", kiss + nagy}},
    };
    for (const Case &c : cases) {
        const Outcome got = Imported(c.rows, c.options, c.stored);
        EXPECT_EQ(got.status, c.expected.status) << c.what;
        EXPECT_EQ(got.out, c.expected.out) << c.what;
        EXPECT_EQ(got.errors, c.expected.errors) << c.what;
        EXPECT_EQ(got.file, c.expected.file) << c.what;
    }
}

// Refusals name their lines; past the hundredth they are only counted, and a grouped salary
// with fillér gets the hint of how to write it.
TEST(WriteReport, RefusalsAreNamedByLineThenCounted)
{
    std::vector<std::array<std::string, 5>> rows;
    for (int i = 0; i < 103; ++i)
        rows.push_back({"N" + std::to_string(i), "", "", "", "0"});
    rows.push_back({"Kiss", "", "", "1", "350 000,50 Ft"});
    const Outcome got = Imported(rows, {}, "");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.file, "") << "nothing written";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < got.errors.size();) {
        const std::size_t end = got.errors.find('\n', at);
        lines.push_back(got.errors.substr(at, end - at));
        at = end + 1;
    }
    // 104 refusals give 100 named lines, one line counting the other 4, and the hint.
    ASSERT_EQ(lines.size(), 102u) << got.errors;
    EXPECT_TRUE(lines[0].starts_with("line 2: ")) << lines[0];
    EXPECT_TRUE(lines[99].starts_with("line 101: ")) << lines[99];
    EXPECT_EQ(lines[100], "… and 4 more rows refused");
    EXPECT_EQ(lines[101], "A salary is a whole number of forints: '350 000,50 Ft' holds fillér; write whole forints, "
                          "such as 350000.");
}
