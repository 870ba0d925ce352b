#include "data/record_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "data/place_error.h"
#include "data/record_batches.h"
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
    if (!packable) {
        out[0] = WholeRecord;
        std::memcpy(out + 1, bytes, RecordSize);
        return PackedRecordRoom;
    }
    std::size_t size = 0;
    for (const TextField &field : TextFields) {
        const std::size_t length = bytes[field.at];
        std::memcpy(out + size, bytes + field.at, 1 + length);
        size += 1 + length;
    }
    std::memcpy(out + size, bytes + TailAt, TailSize);
    return size + TailSize;
}

std::size_t UnpackRecord(const char *in, TAddressRecord &record)
{
    auto *bytes = reinterpret_cast<unsigned char *>(&record);
    if (in[0] == WholeRecord) {
        std::memcpy(bytes, in + 1, RecordSize);
        return PackedRecordRoom;
    }
    std::memset(bytes, 0, RecordSize);
    std::size_t size = 0;
    for (const TextField &field : TextFields) {
        const std::size_t length = static_cast<unsigned char>(in[size]);
        std::memcpy(bytes + field.at, in + size, 1 + length);
        size += 1 + length;
    }
    std::memcpy(bytes + TailAt, in + size, TailSize);
    return size + TailSize;
}

// The buffer is zeroed at once: the same memory for one record as for millions.
RecordSpool::RecordSpool() : folder_(TemporaryFolder()), buffer_(new char[BufferSize]())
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
    std::vector<TAddressRecord> batch(BatchRecords);
    std::size_t held = Refill(0, 0), at = 0, inBatch = 0;
    for (std::int64_t left = count_; left > 0; --left) {
        // A packed record may run past what is held: read on first.
        if (held - at < PackedRecordRoom && held == BufferSize) {
            held = Refill(at, held);
            at = 0;
        }
        if (at >= held)  // the spool is shorter than what was put in it
            throw PlaceError("temporary file in " + folder_, IoError(IoCode::ReadBeyondEnd));
        at += UnpackRecord(buffer_.get() + at, batch[inBatch++]);
        if (inBatch == batch.size() || left == 1) {
            take({batch.data(), inBatch});
            inBatch = 0;
        }
    }
}

}  // namespace kovirda::data
