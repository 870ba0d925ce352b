#pragma once
// An import's composed records, held beside the data file (in the same folder, so on the same
// disk) until every one of them is in it. While rows are composed the journal has no name, so
// a refused row or an import stopped then leaves nothing behind. Once every row is composed and
// the append lock is held, Commit names it (".adatok.dat.journal" beside "adatok.dat"), with the
// record count the records go at, and makes it durable; then the records are appended. Should
// the append be stopped in any way, even by a power cut, the next command of the data tool
// finds the named journal and finishes the import (journal_recovery.h). Remove takes the name
// away once the records are on the disk.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "storage/address_record.h"

namespace kovirda::data {

// The journal's name for a data file: hidden, beside it.
[[nodiscard]] std::string JournalPathFor(const std::string &dataFile);

class ImportJournal {
public:
    // A nameless journal in the folder of `dataFile`.
    explicit ImportJournal(const std::string &dataFile);
    // Opens the named journal at `path` to read it back; nullptr where there is none. A file
    // that is no journal raises.
    static std::unique_ptr<ImportJournal> OpenNamed(const std::string &path);
    ImportJournal(const ImportJournal &) = delete;
    ImportJournal &operator=(const ImportJournal &) = delete;
    ~ImportJournal();

    void Add(const TAddressRecord &record);
    [[nodiscard]] std::int64_t Count() const { return count_; }
    // Where the records go in the data file: a record number.
    [[nodiscard]] std::int64_t At() const { return at_; }

    // Gives the journal its name, its header saying the records go at record `at`, and makes
    // both durable.
    void Commit(std::int64_t at);
    // Takes the name away: the records are all in the data file.
    void Remove();

    // Hands every record added back in order, a few hundred at a time.
    void Replay(const std::function<void(std::span<const TAddressRecord>)> &take);

private:
    ImportJournal(std::string path, int fd, std::int64_t at, std::int64_t count);
    void WriteHeld();

    std::string path_;       // the name it has or will have, for error texts
    std::string temporary_;  // its name until committed, where it cannot be nameless
    int fd_ = -1;
    std::unique_ptr<TAddressRecord[]> held_;  // records not yet written
    std::size_t used_ = 0;
    std::int64_t at_ = 0, count_ = 0;
    bool named_ = false;
};

}  // namespace kovirda::data
