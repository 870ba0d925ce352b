#include "data/record_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "data/place_error.h"
#include "storage/data_file.h"
#include "storage/system_call.h"

namespace kovirda::data {
namespace {

constexpr char WholeRecord = '\xFF';  // above any length: the record follows as it is
constexpr std::size_t MostPackedSize = 1 + RecordSize;
constexpr std::size_t HeldBytes = 256 * 1024;
constexpr std::size_t ReplayRecords = 512;

std::string TemporaryFolder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// The parts of a record after its four texts: the salary, Filled and the fill bytes.
constexpr std::size_t TailAt = offsetof(TAddressRecord, Salary);
constexpr std::size_t TailSize = RecordSize - TailAt;

template <std::size_t Capacity>
bool NothingPastText(const ShortString<Capacity> &field)
{
    return field.Length <= Capacity &&
           std::all_of(field.Chars.begin() + field.Length, field.Chars.end(),
                       [](char c) { return c == '\0'; });
}

template <std::size_t Capacity>
void PackText(const ShortString<Capacity> &field, std::string &out)
{
    out += static_cast<char>(field.Length);
    out.append(field.Chars.data(), field.Length);
}

template <std::size_t Capacity>
const char *UnpackText(const char *in, ShortString<Capacity> &field)
{
    field.Length = static_cast<std::uint8_t>(*in++);
    std::memcpy(field.Chars.data(), in, field.Length);
    return in + field.Length;
}

void Pack(const TAddressRecord &record, std::string &out)
{
    const auto *bytes = reinterpret_cast<const char *>(&record);
    if (!NothingPastText(record.Name) || !NothingPastText(record.City) ||
        !NothingPastText(record.Address) || !NothingPastText(record.Phone)) {
        out += WholeRecord;
        out.append(bytes, RecordSize);
        return;
    }
    PackText(record.Name, out);
    PackText(record.City, out);
    PackText(record.Address, out);
    PackText(record.Phone, out);
    out.append(bytes + TailAt, TailSize);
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

RecordSpool::RecordSpool() : place_("temporary file in " + TemporaryFolder())
{
    const std::string folder = TemporaryFolder();
    fd_ = Retrying([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without nameless files: make a named one and take its name away.
        std::string name = folder + "/kovirda-data-XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(name.c_str());
    }
    if (fd_ < 0)
        throw PlaceError(place_, LastSystemError());
    held_.reserve(HeldBytes + MostPackedSize);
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
    Pack(record, held_);
    ++count_;
    if (held_.size() >= HeldBytes)
        WriteHeld();
}

void RecordSpool::WriteHeld()
{
    AtPlace(place_, [&] { WriteAll(fd_, held_.data(), held_.size()); });
    held_.clear();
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
