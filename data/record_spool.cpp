#include "data/record_spool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "data/place_error.h"
#include "data/temporary_file.h"
#include "storage/data_file.h"
#include "storage/system_call.h"

namespace kovirda::data {
namespace {

constexpr char WholeRecord = '\xFF';  // above any length: the record follows as it is
constexpr std::size_t MostPackedSize = 1 + RecordSize;
constexpr std::size_t HeldBytes = 256 * 1024;
constexpr std::size_t ReplayRecords = 512;

// The parts of a record after its four texts: the salary, Filled and the fill bytes.
constexpr std::size_t TailAt = offsetof(TAddressRecord, Salary);
constexpr std::size_t TailSize = RecordSize - TailAt;

template <std::size_t Capacity>
bool NothingPastText(const ShortString<Capacity> &field)
{
    static constexpr char Zeros[Capacity] = {};
    return field.Length <= Capacity &&
           std::memcmp(field.Chars.data() + field.Length, Zeros, Capacity - field.Length) == 0;
}

template <std::size_t Capacity>
char *PackText(const ShortString<Capacity> &field, char *out)
{
    *out++ = static_cast<char>(field.Length);
    std::memcpy(out, field.Chars.data(), field.Length);
    return out + field.Length;
}

template <std::size_t Capacity>
const char *UnpackText(const char *in, ShortString<Capacity> &field)
{
    field.Length = static_cast<std::uint8_t>(*in++);
    std::memcpy(field.Chars.data(), in, field.Length);
    return in + field.Length;
}

// Packs `record` at `out`, which has room for MostPackedSize bytes, and returns the end.
char *Pack(const TAddressRecord &record, char *out)
{
    const auto *bytes = reinterpret_cast<const char *>(&record);
    if (!NothingPastText(record.Name) || !NothingPastText(record.City) ||
        !NothingPastText(record.Address) || !NothingPastText(record.Phone)) {
        *out++ = WholeRecord;
        std::memcpy(out, bytes, RecordSize);
        return out + RecordSize;
    }
    out = PackText(record.Name, out);
    out = PackText(record.City, out);
    out = PackText(record.Address, out);
    out = PackText(record.Phone, out);
    std::memcpy(out, bytes + TailAt, TailSize);
    return out + TailSize;
}

// Unpacks the record at `in` and returns where the next one starts.
const char *Unpack(const char *in, TAddressRecord &record)
{
    auto *bytes = reinterpret_cast<char *>(&record);
    if (*in == WholeRecord) {
        std::memcpy(bytes, in + 1, RecordSize);
        return in + 1 + RecordSize;
    }
    record = TAddressRecord{};
    in = UnpackText(in, record.Name);
    in = UnpackText(in, record.City);
    in = UnpackText(in, record.Address);
    in = UnpackText(in, record.Phone);
    std::memcpy(bytes + TailAt, in, TailSize);
    return in + TailSize;
}

}  // namespace

RecordSpool::RecordSpool() : place_(TemporaryPlace()), fd_(OpenTemporaryFile())
{
    held_ = std::make_unique_for_overwrite<char[]>(HeldBytes + MostPackedSize);
}

RecordSpool::~RecordSpool()
{
    ::close(fd_);
}

void RecordSpool::Add(const TAddressRecord &record)
{
    // No data file could take more: the last of them would start past a seek's reach.
    if (count_ > LastReachableRecord)
        throw IoError(IoCode::OutOfReach);
    used_ = static_cast<std::size_t>(Pack(record, held_.get() + used_) - held_.get());
    ++count_;
    if (used_ >= HeldBytes)
        WriteHeld();
}

void RecordSpool::WriteHeld()
{
    AtPlace(place_, [&] { WriteAll(fd_, held_.get(), used_); });
    used_ = 0;
}

void RecordSpool::Replay(const std::function<void(std::span<const TAddressRecord>)> &take)
{
    WriteHeld();
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        throw PlaceError(place_, LastSystemError());

    std::string buffer(HeldBytes + MostPackedSize, '\0');
    std::size_t held = 0, at = 0;
    std::vector<TAddressRecord> batch(ReplayRecords);
    for (std::int64_t left = count_; left > 0;) {
        std::size_t size = 0;
        for (; left > 0 && size < batch.size(); --left) {
            // A packed record may run past what is held: read on first.
            if (held - at < MostPackedSize) {
                buffer.erase(0, at);
                held -= at;
                at = 0;
                buffer.resize(HeldBytes + MostPackedSize);
                held += AtPlace(place_, [&] { return ReadUpTo(fd_, buffer.data() + held, buffer.size() - held); });
            }
            if (at >= held)  // the spool is shorter than what was put in it
                throw PlaceError(place_, IoError(IoCode::ReadBeyondEnd));
            at = static_cast<std::size_t>(Unpack(buffer.data() + at, batch[size++]) - buffer.data());
        }
        take({batch.data(), size});
    }
}

}  // namespace kovirda::data
