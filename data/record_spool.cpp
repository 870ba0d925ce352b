#include "data/record_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "data/batch_pipeline.h"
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

constexpr TAddressRecord ZeroRecord{};

// Moves a text of `size` bytes (its length byte included) sixteen bytes at a time, the last
// sixteen ending where it ends: nothing is read or written past it. `size` is at least 16.
void MoveLongText(char *to, const char *from, std::size_t size)
{
    for (std::size_t at = 0; at + 16 < size; at += 16)
        std::memcpy(to + at, from + at, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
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
        // The length byte and the text; a short one in one move, past it into PackSpill.
        const std::size_t take = 1 + static_cast<unsigned char>(bytes[field.at]);
        if (take <= 16)
            std::memcpy(out + size, bytes + field.at, 16);
        else
            MoveLongText(out + size, bytes + field.at, take);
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
    std::memcpy(bytes, &ZeroRecord, RecordSize);  // plain stores: a memset here takes longer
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
            MoveLongText(bytes + field.at, in + size, take);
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

    // The records are unpacked on a helper thread while `take` writes the batch before.
    std::size_t held = 0, at = 0;
    std::int64_t left = count_;
    const auto unpackNext = [&](std::span<TAddressRecord> batch) {
        if (left == count_)
            held = Refill(0, 0);
        std::size_t size = 0;
        for (; left > 0 && size < batch.size(); --left) {
            // A packed record may run past what is held: read on first.
            if (held - at < PackedRecordRoom && held == BufferSize) {
                held = Refill(at, held);
                at = 0;
            }
            if (at >= held)  // the spool is shorter than what was put in it
                throw PlaceError("temporary file in " + folder_, IoError(IoCode::ReadBeyondEnd));
            at += UnpackRecord(buffer_.get() + at, batch[size++]);
        }
        return size;
    };
    FillWhileUsing(ReplayRecords, unpackNext, take);
}

}  // namespace kovirda::data
