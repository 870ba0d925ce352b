#pragma once
// The data file: a headerless run of 212-byte records, opened once and addressed by record number.
// Every operation but the open attempt raises IoError on failure; nothing is buffered here, so a
// record written has reached the operating system when Write returns. The position is kept here
// rather than in the kernel, so a read or write is one pread or pwrite and a seek costs no call.

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "storage/address_record.h"

namespace kovirda {

inline constexpr const char *DataFileName = "adatok.dat";

// The last record a seek can reach: its byte offset must fit in a signed 32-bit number.
inline constexpr std::int32_t LastReachableRecord = 10'129'639;

class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;
    RecordFile(RecordFile &&other) noexcept;
    RecordFile &operator=(RecordFile &&other) noexcept;
    ~RecordFile();

    // Opens an existing file for reading and writing, or creates it empty where there is none.
    // An existing file is never truncated.
    void Open(const std::string &path);
    [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }

    // Whole records in the file: the low 32 bits of its size, divided by 212.
    [[nodiscard]] std::int32_t RecordCount() const;
    // Checks that the record's byte offset fits in a signed 32-bit number, and moves there.
    void Seek(std::int32_t record);
    // Reads the record at the position and moves past it. On a failed read `record` keeps what
    // it held.
    void Read(TAddressRecord &record);
    // Writes at the position, extending the file at its end, and moves past the record.
    void Write(const TAddressRecord &record);
    void Close();

private:
    void RequireOpen() const;

    int fd_ = -1;
    off_t position_ = 0;
};

}  // namespace kovirda
