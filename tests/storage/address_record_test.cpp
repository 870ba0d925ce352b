/*
 * Pins the byte layout of TAddressRecord by turning raw bytes into a record with RecordOf, and
 * back with BytesOf, then comparing fields with bytes at fixed offsets. A text field is a length
 * byte followed by a fixed character area, and the salary takes four bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "storage/address_record.h"
#include "tests/support/record_bytes.h"
#include "tests/support/record_buffer.h"

using namespace kovirda;
using namespace kovirda::testing;

TEST(AddressRecord, FieldsSitAtTheirFileOffsets)
{
    const std::string bytes =
        RecordBytes("Kiss Anna", "Pécs", "Fő utca 1.", "0630123", -1500, 1, 'Z');
    const TAddressRecord record = RecordOf(bytes);

    EXPECT_EQ(record.Name.Text(), "Kiss Anna");
    EXPECT_EQ(record.City.Text(), "Pécs");
    EXPECT_EQ(record.Address.Text(), "Fő utca 1.");
    EXPECT_EQ(record.Phone.Text(), "0630123");
    EXPECT_EQ(record.Salary.Get(), -1500);
    EXPECT_EQ(record.Filled, 1);
    EXPECT_EQ(BytesOf(record), bytes);
}

TEST(AddressRecord, SalaryIsLittleEndianTwosComplement)
{
    std::string bytes(Rec, '\0');
    bytes.replace(SalaryAt, 4, "\xFF\xFF\xFF\xFF", 4);
    EXPECT_EQ(RecordOf(bytes).Salary.Get(), -1);

    bytes.replace(SalaryAt, 4, "\x01\x02\x03\x84", 4);
    // Four different bytes expose any wrong order, and the high bit of the last one makes the
    // value negative.
    EXPECT_EQ(RecordOf(bytes).Salary.Get(), static_cast<std::int32_t>(0x84030201u));

    TAddressRecord record = RecordOf(std::string(Rec, '\0'));
    record.Salary.Set(INT32_MIN);
    // The length 4 is needed because the literal starts with NUL and would otherwise give an empty
    // string.
    EXPECT_EQ(BytesOf(record).substr(SalaryAt, 4), std::string("\x00\x00\x00\x80", 4));
}

TEST(AddressRecord, LengthOnlyDecidesHowManyCharactersAreRead)
{
    std::string bytes(Rec, 'x');
    bytes[NameField.lengthAt] = 3;
    EXPECT_EQ(RecordOf(bytes).Name.Text(), "xxx");

    // A length above the capacity never reaches into the next field.
    bytes[NameField.lengthAt] = static_cast<char>(255);
    // One above the capacities of 80, 50 and 20, the smallest lengths that must be cut.
    bytes[CityField.lengthAt] = 81;
    bytes[AddressField.lengthAt] = 51;
    bytes[PhoneField.lengthAt] = 21;
    const TAddressRecord record = RecordOf(bytes);
    EXPECT_EQ(record.Name.Text(), std::string(50, 'x'));
    EXPECT_EQ(record.City.Text(), std::string(80, 'x'));
    EXPECT_EQ(record.Address.Text(), std::string(50, 'x'));
    EXPECT_EQ(record.Phone.Text(), std::string(20, 'x'));
}

TEST(AddressRecord, AssignCutsToCapacityAndKeepsTheRestOfTheArea)
{
    TAddressRecord record = RecordOf(RecordBytes(std::string(50, 'a'), "", "", "", 0));

    // Only the length and two characters change, so 48 old letters stay in the bytes, though
    // Text() stops before them.
    record.Name.Assign("Bo");
    std::string bytes = BytesOf(record);
    EXPECT_EQ(bytes[NameField.lengthAt], 2);
    EXPECT_EQ(bytes.substr(1, 50), "Bo" + std::string(48, 'a'));

    record.Phone.Assign(std::string(25, '7'));
    bytes = BytesOf(record);
    EXPECT_EQ(bytes[PhoneField.lengthAt], 20);
    // The phone's characters start at 184, after 51 bytes of name, 81 of city, 51 of address and
    // the phone's own length byte.
    EXPECT_EQ(bytes.substr(184, 20), std::string(20, '7'));
    EXPECT_EQ(bytes.substr(SalaryAt, 4), std::string(4, '\0'));  // nothing spilled over
}
