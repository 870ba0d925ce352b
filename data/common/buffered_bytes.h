#pragma once
// A byte source read a buffer at a time, for the readers that walk their input byte by byte.

#include <cstddef>
#include <memory>

#include "data/common/input_stream.h"

namespace kovirda::data {

class BufferedBytes {
protected:
    explicit BufferedBytes(ByteSource &source)
        : source_(source), buffer_(std::make_unique_for_overwrite<char[]>(BufferSize))
    {
    }

    // False at the end of the input.
    bool Available() { return pos_ < end_ || Refill(); }

    // The next piece of the input, from the start of the buffer; false at the end.
    bool Refill()
    {
        if (atEnd_)
            return false;
        pos_ = 0;
        end_ = source_.Read(buffer_.get(), BufferSize);
        atEnd_ = end_ == 0;
        return !atEnd_;
    }

    static constexpr std::size_t BufferSize = 64 * 1024;

    ByteSource &source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0, end_ = 0;  // the bytes of buffer_ not yet read
    bool atEnd_ = false;
};

}  // namespace kovirda::data
