// The exports against the window: each text the data tool writes is the text the window shows
// for the same stored bytes (Unit1::ShownText), and a JSON parser (Qt's) reads the lines back.
// They live with the window's tests so that the data tool's own tests link no Qt.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <climits>

#include "data/csv/csv_writer.h"
#include "data/jsonl_writer.h"
#include "ui/shown_text.h"
#include "tests/data/capture.h"
#include "tests/data/random_records.h"
#include "tests/support/record_bytes.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// Gives each record a fresh writer and capture, so the returned text is that record's row alone,
// line end included, and can be compared whole with ReferenceRow.
std::string RowOf(const std::string &recordBytes, char delimiter)
{
    CapturedOutput out;
    CsvWriter writer(out.Stream(), {delimiter});
    writer.WriteRecord(RecordOf(recordBytes));
    return out.Text();
}

std::string LineOf(std::int64_t index, const std::string &recordBytes)
{
    CapturedOutput out;
    JsonLinesWriter(out.Stream()).WriteRecord(index, RecordOf(recordBytes));
    return out.Text();
}

// The row as the window shows the record, quoted by the rule.
std::string ReferenceRow(const TAddressRecord &record, char delimiter)
{
    std::string row;
    // Quoting is left to CsvField; what the reference adds is the text from ShownText and the
    // column order. Each text brings its own delimiter, so the salary closes the row without one:
    // a, b, c, d and 5 with ';' give a;b;c;d;5 and CR LF.
    for (const std::string_view stored :
         {record.Name.Text(), record.City.Text(), record.Address.Text(), record.Phone.Text()})
        row += CsvField(Unit1::ShownText(stored).toStdString(), delimiter) + delimiter;
    return row + std::to_string(record.Salary.Get()) + "\r\n";
}

}  // namespace

TEST(ExportAsShown, CsvEveryByteValueWritesAsTheWindowShowsIt)
{
    // Bytes 1 to 255 spread over the four texts, 80, 50, 50 and 20 at a time.
    std::string all;
    // Zero is left out because a shown text ends at its first zero byte. Position i holds byte i +
    // 1, hence the from + 1 in the failure message.
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    // Steps of 50 cut the 255 bytes into six parts, the last holding just 251 to 255. Name, city
    // and address each take the whole part, so each byte value is covered there; the phone takes
    // at most the first 20.
    for (std::size_t from = 0; from < all.size(); from += 50) {
        const std::string part = all.substr(from, 50);
        const TAddressRecord record = RecordOf(RecordBytes(part, part, part, part.substr(0, 20), 0));
        for (const char delimiter : {',', ';'})
            EXPECT_EQ(RowOf(RecordBytes(part, part, part, part.substr(0, 20), 0), delimiter),
                      ReferenceRow(record, delimiter))
                << "bytes from " << from + 1;
    }
}

TEST(ExportAsShown, CsvRandomRecordsWriteAsTheWindowShowsThem)
{
    RandomRecords records(20241215);
    for (int i = 0; i < 3000; ++i) {
        const TAddressRecord record = records.Next();
        // Record 0 is written with a comma, 1 with a semicolon, 2 with a tab, and so on round,
        // which gives each delimiter 1000 records.
        const char delimiter = ",;\t"[i % 3];
        CapturedOutput out;
        CsvWriter(out.Stream(), {delimiter}).WriteRecord(record);
        ASSERT_EQ(out.Text(), ReferenceRow(record, delimiter)) << "record " << i;
    }
}

TEST(ExportAsShown, JsonLinesEveryControlCharacterIsEscapedAsJsonRequires)
{
    for (int byte = 1; byte < 0x20; ++byte) {
        const std::string line = LineOf(0, RecordBytes(std::string(1, static_cast<char>(byte)), "", "", "", 0));
        const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        ASSERT_TRUE(parsed.isObject()) << line;
        // Parsing back shows that the escape stands for the same character; the scan below shows
        // that the character was not written raw, which a lenient parser might let pass.
        EXPECT_EQ(parsed.object().value("name").toString(), QString(QChar(byte))) << byte;
        ASSERT_EQ(line.back(), '\n');
        // The closing line feed is itself below 0x20, so it is checked first and left out here.
        // Without the cast, a byte from 0x80 up would be negative where char is signed and fail
        // the comparison.
        for (const char c : line.substr(0, line.size() - 1))
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control character in " << line;
    }
}

TEST(ExportAsShown, JsonLinesRandomRecordsParseBackToWhatTheWindowShows)
{
    // One writer and one stream take all 3000 records, so splitting at line feeds also proves that
    // no record spills over a second line.
    CapturedOutput out;
    JsonLinesWriter writer(out.Stream());
    RandomRecords records(42);
    std::vector<TAddressRecord> written;
    for (int i = 0; i < 3000; ++i) {
        written.push_back(records.Next());
        writer.WriteRecord(i, written.back());
    }
    const QList<QByteArray> lines = QByteArray::fromStdString(out.Text()).split('\n');
    ASSERT_EQ(lines.size(), 3001);  // the last line end leaves an empty piece
    for (int i = 0; i < 3000; ++i) {
        QJsonParseError error{};
        // A failed parse yields an empty object, so the error is asserted before its members are
        // compared.
        const QJsonObject object = QJsonDocument::fromJson(lines[i], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        const TAddressRecord &record = written[static_cast<std::size_t>(i)];
        EXPECT_EQ(object.value("index").toInteger(), i);
        EXPECT_EQ(object.value("name").toString(), Unit1::ShownText(record.Name.Text()));
        EXPECT_EQ(object.value("city").toString(), Unit1::ShownText(record.City.Text()));
        EXPECT_EQ(object.value("address").toString(), Unit1::ShownText(record.Address.Text()));
        EXPECT_EQ(object.value("phone").toString(), Unit1::ShownText(record.Phone.Text()));
        EXPECT_EQ(object.value("salary").toInteger(), record.Salary.Get());
        // The six are index, name, city, address, phone and salary; an added member would fail
        // here.
        EXPECT_EQ(object.keys().size(), 6);
    }
    EXPECT_TRUE(lines.last().isEmpty());
}
