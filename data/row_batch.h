#pragma once
// Rows copied out of the reader to be composed on another thread, and what composing made of
// them. A batch is bounded in rows and in bytes, so it costs the same memory however long the
// input is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/compose_workers.h"
#include "data/csv_reader.h"
#include "data/row_composer.h"

namespace kovirda::data {

class RowBatch : public ComposeJob {
public:
    static constexpr std::size_t MostRows = 512;
    static constexpr std::size_t MostBytes = 128 * 1024;

    // Lays out every buffer at its full size at once, so that an import costs the same memory
    // whether it reads ten rows or ten million.
    RowBatch();

    void Clear();
    // Copies the row in; a full batch takes no more.
    void Add(const CsvReader::Row &row);
    [[nodiscard]] bool Full() const { return rows_.size() >= MostRows || used_ >= MostBytes; }
    [[nodiscard]] std::size_t Size() const { return rows_.size(); }
    // Row i as it was read. Valid until the next Add or Clear.
    [[nodiscard]] CsvReader::Row At(std::size_t i) const;

    // Composes every row: each refused one's message in Refusals (empty for one composed),
    // the composed records packed one after another in Packed.
    void Compose(RowComposer &composer) override;

    std::vector<std::string> Refusals;
    std::size_t RefusedCount = 0;
    std::string Packed;

private:
    struct Header {
        std::int64_t line;
        std::size_t fieldCount;
        CsvProblem problem;
        std::size_t firstSpan, kept, bytesAt;
    };
    std::vector<Header> rows_;
    std::vector<CsvReader::Span> spans_;
    std::vector<char> bytes_;  // every row's kept bytes, and ReadAhead more after the last
    std::size_t used_ = 0;
};

}  // namespace kovirda::data
