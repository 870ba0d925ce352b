#pragma once
// What the data tool's writers and readers meet in the tests: an output whose bytes can be read
// back, and input handed over in pieces of a chosen size.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

#include "data/common/input_stream.h"
#include "data/common/output_stream.h"

namespace kovirda::testing {

// An OutputStream into a nameless temporary file.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()), stream_(::fileno(file_), "the test's output") {}
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;
    ~CapturedOutput() { std::fclose(file_); }

    data::OutputStream &Stream() { return stream_; }

    // Everything written so far.
    std::string Text()
    {
        stream_.Flush();
        std::string text;
        char piece[4096];
        ssize_t got;
        while ((got = ::pread(::fileno(file_), piece, sizeof piece, static_cast<off_t>(text.size()))) > 0)
            text.append(piece, static_cast<std::size_t>(got));
        return text;
    }

private:
    std::FILE *file_;
    data::OutputStream stream_;
};

// `text` handed out at most `piece` bytes a read.
class PiecewiseSource : public data::ByteSource {
public:
    PiecewiseSource(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

    std::size_t Read(char *into, std::size_t room) override
    {
        const std::size_t size = std::min({room, piece_, text_.size() - at_});
        text_.copy(into, size, at_);
        at_ += size;
        return size;
    }

private:
    std::string text_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

}  // namespace kovirda::testing
