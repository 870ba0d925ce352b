#include "data/compose_rows.h"

#include <deque>
#include <memory>
#include <vector>

#include "data/csv_reader.h"
#include "data/piece_splitter.h"
#include "data/row_batch.h"
#include "data/row_composer.h"
#include "data/row_piece.h"

namespace kovirda::data {
namespace {

// What the workers made, taken in row order.
class Outcome {
public:
    Outcome(RecordSpool &spool, OutputStream &errors) : spool_(spool), errors_(errors) {}

    void Take(std::string_view refusals, std::int64_t refused, std::string_view packed,
              std::int64_t records)
    {
        errors_.Write(refusals);
        if (refused_ == 0 && refused == 0)
            spool_.AddPacked(packed, records);
        refused_ += refused;
    }
    [[nodiscard]] std::int64_t Refused() const { return refused_; }

private:
    RecordSpool &spool_;
    OutputStream &errors_;
    std::int64_t refused_ = 0;
};

// Jobs handed to the workers and not yet taken back, oldest first. Should anything fail, they
// are waited for before their memory goes.
class Pending {
public:
    explicit Pending(ComposeWorkers &workers) : workers_(workers) {}
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;
    ~Pending()
    {
        for (ComposeJob *job : jobs_) {
            try {
                workers_.Wait(*job);
            } catch (...) {
                // The first failure is the one on its way.
            }
        }
    }

    void Submit(ComposeJob &job)
    {
        workers_.Submit(job);
        jobs_.push_back(&job);
    }
    [[nodiscard]] std::size_t Size() const { return jobs_.size(); }
    // Waits for the oldest job and gives it back.
    template <typename Job>
    Job &TakeOldest()
    {
        ComposeJob *const job = jobs_.front();
        jobs_.pop_front();
        workers_.Wait(*job);
        return static_cast<Job &>(*job);
    }

private:
    ComposeWorkers &workers_;
    std::deque<ComposeJob *> jobs_;
};

// The rows read one at a time by `reader`, composed a batch at a time.
void ComposeBatches(CsvReader &reader, ComposeWorkers &workers, unsigned threads, Outcome &outcome)
{
    std::vector<RowBatch> batches(2 * threads + 1);
    Pending pending(workers);
    std::size_t filled = 0;
    bool more = true;
    while (more || pending.Size() > 0) {
        if (more && pending.Size() < batches.size()) {
            RowBatch &batch = batches[filled % batches.size()];
            batch.Clear();
            const CsvReader::Row *row = nullptr;
            while (!batch.Full() && (row = reader.Next()))
                batch.Add(*row);
            more = row != nullptr;
            if (batch.Size() > 0) {
                pending.Submit(batch);
                ++filled;
            }
            continue;
        }
        RowBatch &batch = pending.TakeOldest<RowBatch>();
        std::string refusals;
        for (std::size_t i = 0; i < batch.Size(); ++i) {
            if (!batch.Refusals[i].empty())
                refusals += RefusalReport(batch.At(i).Line, batch.Refusals[i]);
        }
        outcome.Take(refusals, static_cast<std::int64_t>(batch.RefusedCount), batch.Packed,
                     static_cast<std::int64_t>(batch.Size() - batch.RefusedCount));
    }
}

// The rows from `rest` on, line `line`, read one at a time.
void ComposeOneByOne(std::vector<std::string_view> rest, ByteSource &input, std::int64_t line,
                     char delimiter, ComposeWorkers &workers, unsigned threads, Outcome &outcome)
{
    ChainedSource source(std::move(rest), input);
    CsvReader reader(source, delimiter, RowComposer::FieldCount, RowComposer::KeptBytes,
                     RowOnLine(line));
    ComposeBatches(reader, workers, threads, outcome);
}

}  // namespace

std::int64_t ComposeRows(std::string_view held, ByteSource &input, std::int64_t line,
                         char delimiter, RecordSpool &spool, OutputStream &errors,
                         const ComposeLayout &layout)
{
    Outcome outcome(spool, errors);
    PieceSplitter splitter(held, input, line);
    std::vector<std::unique_ptr<RowPiece>> pieces;
    for (unsigned i = 0; i < 2 * layout.Threads + 1; ++i)
        pieces.push_back(std::make_unique<RowPiece>(layout.PieceBytes, layout.PieceLineEnds, delimiter));
    ComposeWorkers workers(layout.Threads);
    Pending pending(workers);

    std::size_t filled = 0;
    bool splitting = true;
    for (;;) {
        while (splitting && pending.Size() < pieces.size()) {
            RowPiece &piece = *pieces[filled % pieces.size()];
            splitting = splitter.Fill(piece);
            if (splitting) {
                pending.Submit(piece);
                ++filled;
            }
        }
        if (pending.Size() == 0)
            break;
        RowPiece &piece = pending.TakeOldest<RowPiece>();
        outcome.Take(piece.Refusals(), piece.RefusedCount(), piece.Packed(), piece.Records());
        if (piece.Overran()) {
            // Its last row holds the line end it was cut at: from that row on, every byte is
            // read again one row at a time, those of the pieces after it first.
            std::vector<std::string_view> rest{piece.Bytes().substr(piece.RestAt())};
            while (pending.Size() > 0)
                rest.push_back(pending.TakeOldest<RowPiece>().Bytes());
            rest.push_back(splitter.Carry());
            ComposeOneByOne(std::move(rest), input, piece.RestLine(), delimiter, workers,
                            layout.Threads, outcome);
            return outcome.Refused();
        }
    }
    if (!splitter.Carry().empty()) {
        // A row longer than a piece.
        ComposeOneByOne({splitter.Carry()}, input, splitter.Line(), delimiter, workers,
                        layout.Threads, outcome);
    }
    return outcome.Refused();
}

}  // namespace kovirda::data
