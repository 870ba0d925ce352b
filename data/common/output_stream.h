#pragma once
// Buffered output to a file descriptor: text is gathered and written out in big pieces, so a
// row costs no system call.

#include <cstddef>
#include <string>
#include <string_view>

namespace kovirda::data {

class OutputStream {
public:
    // `place` names the output in error texts ("standard output").
    OutputStream(int fd, std::string place);
    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    void Write(std::string_view text);
    // Writes out everything held, on a terminal after clearing the progress line. A failure
    // raises PlaceError.
    void Flush();

    static constexpr std::size_t Capacity = 64 * 1024;

private:
    int fd_;
    std::string place_;
    std::string held_;
    bool terminal_;
};

}  // namespace kovirda::data
