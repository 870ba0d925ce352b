#pragma once
// Buffered output to a file descriptor: text is gathered and written out in big pieces, so a
// row costs no system call.

#include <cstddef>
#include <string>
#include <string_view>

namespace kovirda::data {

// A name in kovirda-data's own words, marked N_(), translated only when a message uses it.
struct Untranslated {
    const char *Text;
};

class OutputStream {
public:
    // `place` names the output in error texts (a path, "standard output").
    OutputStream(int fd, std::string place);
    OutputStream(int fd, Untranslated place);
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
    const char *untranslatedPlace_ = nullptr;
    std::string held_;
    bool terminal_;
};

}  // namespace kovirda::data
