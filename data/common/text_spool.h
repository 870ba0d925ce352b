#pragma once
// Text held back to be written later, in constant memory: past a few pages it goes to a nameless
// temporary file. The import keeps its warnings here until it has printed its count.

#include <string>
#include <string_view>

#include "data/common/output_stream.h"
#include "system/file_system.h"

namespace kovirda::data {

class TextSpool {
public:
    TextSpool() = default;
    TextSpool(const TextSpool &) = delete;
    TextSpool &operator=(const TextSpool &) = delete;

    void Add(std::string_view text);
    // Writes everything added, in order, to `out`.
    void WriteTo(OutputStream &out);
    // Drops everything added.
    void Clear();
    [[nodiscard]] bool Empty() const { return held_.empty() && !fd_.IsOpen(); }

private:
    void WriteHeld();

    static constexpr std::size_t HeldBytes = 64 * 1024;

    std::string held_;
    Descriptor fd_;  // opened when the held text first outgrows memory
};

}  // namespace kovirda::data
