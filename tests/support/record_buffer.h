#pragma once
// Between a record's bytes, as the tests build them, and the program's record type.

#include <cstring>
#include <string>

#include "storage/address_record.h"

namespace kovirda::testing {

inline TAddressRecord RecordOf(const std::string &bytes)
{
    TAddressRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

inline std::string BytesOf(const TAddressRecord &record)
{
    return {reinterpret_cast<const char *>(&record), sizeof record};
}

}  // namespace kovirda::testing
