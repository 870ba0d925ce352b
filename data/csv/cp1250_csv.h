#pragma once
// CSV in Windows-1250, as a Hungarian spreadsheet saves its plain "CSV": the import reads it as
// UTF-8 decoded on the way in; the export writes the stored bytes as they are.

#include <cstddef>
#include <string>
#include <string_view>

#include "data/common/input_stream.h"

namespace kovirda::data {

enum class CsvEncoding { Utf8, Windows1250 };

// The bytes of `source` decoded from Windows-1250 to UTF-8, every byte as its character (the
// five bytes the code page leaves undefined as the control characters of the same number, as
// the window shows them), so the CSV reader and the composing rule see UTF-8 as ever.
class Cp1250Source : public ByteSource {
public:
    explicit Cp1250Source(ByteSource &source) : source_(source) {}

    std::size_t Read(char *into, std::size_t room) override;

private:
    ByteSource &source_;
    std::string decoded_;  // decoded and not yet handed out, from at_
    std::size_t at_ = 0;
};

// A UTF-8 text whose characters Windows-1250 all holds (the captions), in Windows-1250.
[[nodiscard]] std::string Cp1250Of(std::string_view utf8);

}  // namespace kovirda::data
