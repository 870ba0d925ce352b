#pragma once
// Buffered output to a file descriptor: text is laid straight into a large buffer and written
// out in big pieces, so a row costs no system call and no allocation.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kovirda::data {

class OutputStream {
public:
    // `place` names the output in error texts ("standard output").
    OutputStream(int fd, std::string place);
    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    // Room for at least `bytes` more (at most Capacity), writing out what is held when needed;
    // returns where to put them. Commit says how far they reached. Both are called for every
    // row written, so they are inline.
    [[nodiscard]] char *Reserve(std::size_t bytes)
    {
        if (Capacity - used_ < bytes)
            Flush();
        return buffer_.get() + used_;
    }
    void Commit(char *end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    void Write(std::string_view text);
    // Writes out everything held. A failure raises PlaceError.
    void Flush();

    static constexpr std::size_t Capacity = 64 * 1024;

private:
    int fd_;
    std::string place_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace kovirda::data
