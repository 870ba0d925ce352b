#pragma once
// Where the rows to import come from: a source of bytes read in pieces. A file (or standard
// input) for the program; text in memory, in pieces of any size, for the tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/file_system.h"

namespace kovirda::data {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `into` with up to `room` bytes and returns how many; 0 only at the end.
    virtual std::size_t Read(char *into, std::size_t room) = 0;
};

// A file opened for reading, or standard input for the path "-". Failures raise PlaceError
// naming the path.
// The first `bytes` of standard input (fewer when it ends before), read to tell its format; an
// InputFile of "-" reads them again first.
[[nodiscard]] std::string_view StartOfStandardInput(std::size_t bytes);

class InputFile : public ByteSource {
public:
    explicit InputFile(const std::string &path);
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    std::size_t Read(char *into, std::size_t room) override;
    // The size of a regular file given by its path; -1 for standard input, a pipe or a device.
    [[nodiscard]] std::int64_t Size() const;

private:
    std::string place_;
    bool owned_;
    Descriptor file_;  // standard input is not ours to close
};

}  // namespace kovirda::data
