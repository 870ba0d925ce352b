#include "data/record_spool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "data/place_error.h"
#include "storage/data_file.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

// Where each text's length byte lies, and its capacity.
struct TextField {
    std::size_t at, capacity;
};
constexpr TextField TextFields[] = {{0, 50}, {51, 80}, {132, 50}, {183, 20}};
constexpr std::size_t TailAt = 204;  // the salary, Filled and the fill bytes
constexpr std::size_t TailSize = RecordSize - TailAt;
constexpr char WholeRecord = '\xFF';  // above any length: the record follows as it is

std::string TemporaryFolder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

[[noreturn]] void Fail(const std::string &folder, int error)
{
    throw PlaceError("temporary file in " + folder, IoError(IoCodeFromErrno(error)));
}

}  // namespace

std::size_t PackRecord(const TAddressRecord &record, char *out)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&record);
    static constexpr unsigned char Zeros[80] = {};
    // Packable when nothing but zero bytes lies past each text's length.
    const bool packable = std::all_of(
        std::begin(TextFields), std::end(TextFields), [bytes](const TextField &field) {
            const std::size_t length = bytes[field.at];
            return length <= field.capacity &&
                   std::memcmp(bytes + field.at + 1 + length, Zeros, field.capacity - length) == 0;
        });
    if (packable) {
        char packed[PackedRecordRoom + PackSpill];
        const std::size_t size = PackComposed(record, packed);
        std::memcpy(out, packed, size);
        return size;
    }
    out[0] = WholeRecord;
    std::memcpy(out + 1, bytes, RecordSize);
    return PackedRecordRoom;
}

std::size_t PackComposed(const TAddressRecord &record, char *out)
{
    const auto *bytes = reinterpret_cast<const char *>(&record);
    std::size_t size = 0;
    for (const TextField &field : TextFields) {
        // The length byte and the text, sixteen bytes at a time; the last sixteen end where the
        // text ends, so nothing past the record is read.
        const std::size_t take = 1 + static_cast<unsigned char>(bytes[field.at]);
        if (take <= 16) {
            std::memcpy(out + size, bytes + field.at, 16);
        } else {
            for (std::size_t at = 0; at + 16 < take; at += 16)
                std::memcpy(out + size + at, bytes + field.at + at, 16);
            std::memcpy(out + size + take - 16, bytes + field.at + take - 16, 16);
        }
        size += take;
    }
    std::memcpy(out + size, bytes + TailAt, TailSize);
    return size + TailSize;
}

std::size_t UnpackRecord(const char *in, TAddressRecord &record)
{
    if (in[0] == WholeRecord) {
        std::memcpy(&record, in + 1, RecordSize);
        return PackedRecordRoom;
    }
    // Each text moves sixteen bytes at a time and never past its own field: a short one in one
    // masked move (what follows it in the move stays zero), a long one in whole moves, the last
    // of them ending where the text ends.
    alignas(16) static constexpr unsigned char Mask[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto *bytes = reinterpret_cast<char *>(&record);
    std::memset(bytes, 0, RecordSize);
    std::size_t size = 0;
    for (const TextField &field : TextFields) {
        const std::size_t take = 1 + static_cast<unsigned char>(in[size]);
        if (take <= 16) {
            std::uint64_t low, high, keepLow, keepHigh;
            std::memcpy(&low, in + size, 8);
            std::memcpy(&high, in + size + 8, 8);
            std::memcpy(&keepLow, Mask + 16 - take, 8);
            std::memcpy(&keepHigh, Mask + 24 - take, 8);
            low &= keepLow;
            high &= keepHigh;
            std::memcpy(bytes + field.at, &low, 8);
            std::memcpy(bytes + field.at + 8, &high, 8);
        } else {
            for (std::size_t at = 0; at + 16 < take; at += 16)
                std::memcpy(bytes + field.at + at, in + size + at, 16);
            std::memcpy(bytes + field.at + take - 16, in + size + take - 16, 16);
        }
        size += take;
    }
    std::memcpy(bytes + TailAt, in + size, TailSize);
    return size + TailSize;
}

// The buffer is zeroed at once: the same memory for one record as for millions.
RecordSpool::RecordSpool()
    : folder_(TemporaryFolder()), buffer_(new char[BufferSize + PackSpill]())
{
    do {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without nameless files: make a named one and take its name away.
        std::string name = folder_ + "/kovirda-data-XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(name.c_str());
    }
    if (fd_ < 0)
        Fail(folder_, errno);
}

RecordSpool::~RecordSpool()
{
    ::close(fd_);
}

void RecordSpool::Add(const TAddressRecord &record)
{
    char packed[PackedRecordRoom];
    AddPacked({packed, PackRecord(record, packed)}, 1);
}

void RecordSpool::AddPacked(std::string_view packed, std::int64_t records)
{
    // No data file could take more: the last of them would start past a seek's reach.
    if (count_ + records - 1 > LastReachableRecord)
        throw IoError(IoCode::NegativeSeek);
    while (!packed.empty()) {
        if (held_ == BufferSize)
            WriteHeld();
        const std::size_t part = std::min(packed.size(), BufferSize - held_);
        std::memcpy(buffer_.get() + held_, packed.data(), part);
        held_ += part;
        packed.remove_prefix(part);
    }
    count_ += records;
}

void RecordSpool::WriteHeld()
{
    for (std::size_t done = 0; done < held_;) {
        const ssize_t part = ::write(fd_, buffer_.get() + done, held_ - done);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            Fail(folder_, part < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(part);
    }
    held_ = 0;
}

std::size_t RecordSpool::Refill(std::size_t from, std::size_t held)
{
    std::memmove(buffer_.get(), buffer_.get() + from, held - from);
    held -= from;
    while (held < BufferSize) {
        const ssize_t part = ::read(fd_, buffer_.get() + held, BufferSize - held);
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            Fail(folder_, errno);
        if (part == 0)
            break;
        held += static_cast<std::size_t>(part);
    }
    return held;
}

void RecordSpool::Replay(const std::function<void(std::span<const TAddressRecord>)> &take)
{
    WriteHeld();
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        Fail(folder_, errno);

    // A helper thread reads and unpacks the next batch while `take` writes this one: the two
    // halves of the work then cost the time of the longer.
    struct Batch {
        std::vector<TAddressRecord> records = std::vector<TAddressRecord>(ReplayRecords);
        std::size_t size = 0;
        bool full = false;
        std::exception_ptr failure;
    };
    Batch batches[2];
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;

    std::thread unpacking([&] {
        std::size_t held = 0, at = 0;
        std::int64_t left = count_;
        for (std::size_t turn = 0; left > 0; ++turn) {
            Batch &batch = batches[turn % 2];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !batch.full; });
                if (stopping)
                    return;
            }
            try {
                if (turn == 0)
                    held = Refill(0, 0);
                batch.size = 0;
                for (; left > 0 && batch.size < batch.records.size(); --left) {
                    // A packed record may run past what is held: read on first.
                    if (held - at < PackedRecordRoom && held == BufferSize) {
                        held = Refill(at, held);
                        at = 0;
                    }
                    if (at >= held)  // the spool is shorter than what was put in it
                        throw PlaceError("temporary file in " + folder_,
                                         IoError(IoCode::ReadBeyondEnd));
                    at += UnpackRecord(buffer_.get() + at, batch.records[batch.size++]);
                }
            } catch (...) {
                batch.failure = std::current_exception();
                left = 0;
            }
            const std::lock_guard lock(mutex);
            batch.full = true;
            changed.notify_all();
        }
    });

    const auto stop = [&] {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        unpacking.join();
    };
    try {
        std::int64_t left = count_;
        for (std::size_t turn = 0; left > 0; ++turn) {
            Batch &batch = batches[turn % 2];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return batch.full; });
            }
            if (batch.failure)
                std::rethrow_exception(batch.failure);
            take({batch.records.data(), batch.size});
            left -= static_cast<std::int64_t>(batch.size);
            const std::lock_guard lock(mutex);
            batch.full = false;
            changed.notify_all();
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

}  // namespace kovirda::data
