#include "data/import/write_journal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "data/common/place_error.h"
#include "data/common/translation.h"
#include "data/import/little_endian.h"
#include "rules/error_text.h"
#include "storage/data_file.h"
#include "system/file_system.h"
#include "system/system_call.h"

namespace kovirda::data {
namespace {

constexpr char WholeRecord = '\xFF';  // above any length: the record follows as it is
constexpr std::size_t MostPackedSize = 1 + RecordSize;
constexpr std::size_t HeldBytes = 256 * 1024;
constexpr std::size_t ReplayRecords = 512;

// The header: a mark, then where the records go and how many there are, what names the data file,
// the stray bytes it had after its last whole record (their count, then up to RecordSize - 1 of
// them), the record count the file is cut to once the records are in, and whether they replace
// every record before them; numbers little-endian. The records follow packed, a composed record
// being mostly zero bytes: each text's length and characters, then the salary and the bytes after
// it, or 0xFF and the record whole where anything but zero bytes lie past a text.
// The fourth format names the data file by what it holds, since device and inode numbers change
// when a USB stick, an NTFS drive or a network share is mounted again: an import by the number of
// records just before its place and their checksum (at 32 and 40); a replace by the old file's
// record count (at 288) and, after the packed records (from the offset at 296), each old record's
// checksum, its stray bytes being the fragment. The third format named the file by
// its device and inode (at 32 and 40). No release wrote the first two formats: a journal of them
// is no journal.
constexpr char Mark[16] = {'K', 'O', 'V', 'I', 'R', 'D', 'A', ' ', 'J', 'O', 'U', 'R', 'N', 'A', 'L', '\4'};
constexpr char ThirdMark[16] = {'K', 'O', 'V', 'I', 'R', 'D', 'A', ' ', 'J', 'O', 'U', 'R', 'N', 'A', 'L', '\3'};
constexpr std::size_t BeforeAt = 32;
constexpr std::size_t BeforeSumAt = 40;
constexpr std::size_t FragmentAt = 56;
constexpr std::size_t CutAt = 272;
constexpr std::size_t ReplacesAt = 280;
constexpr std::size_t ThirdHeaderSize = 288;
constexpr std::size_t OldCountAt = 288;
constexpr std::size_t OldSumsAt = 296;
constexpr std::size_t HeaderSize = 304;
// The records before an import's place that name its file: enough that another file is never
// taken for it, few enough that naming costs nothing beside the import.
constexpr std::int64_t MostBefore = 64;
static_assert(FragmentAt + RecordSize - 1 <= CutAt);

// The parts of a record after its four texts: the salary, Filled and the fill bytes.
constexpr std::size_t TailAt = offsetof(TAddressRecord, Salary);
constexpr std::size_t TailSize = RecordSize - TailAt;

// A field is packed and unpacked with copies of a fixed size, with no branch on its length, which
// differs from record to record: packing and unpacking took half the time with one.
//
// 0xFF for every byte of a text, then zero bytes: the mask of a text of length n starts at
// Bytes + LongestText - n.
constexpr std::size_t LongestText = 80;
struct TextMask {
    unsigned char Bytes[2 * LongestText];
    constexpr TextMask() : Bytes()
    {
        for (std::size_t i = 0; i < LongestText; ++i)
            Bytes[i] = 0xFF;
    }
};
constexpr TextMask Masks;

std::uint64_t Word(const void *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

template <std::size_t Capacity>
bool NothingPastText(const ShortString<Capacity> &field)
{
    static constexpr char Zeros[Capacity] = {};
    return field.Length <= Capacity &&
           std::memcmp(field.Chars.data() + field.Length, Zeros, Capacity - field.Length) == 0;
}

// Copies the field's length and all its characters, and returns the end of its text: the next
// field is written over the rest.
template <std::size_t Capacity>
char *PackText(const ShortString<Capacity> &field, char *out)
{
    *out++ = static_cast<char>(field.Length);
    std::memcpy(out, field.Chars.data(), Capacity);
    return out + field.Length;
}

// Copies a field's text from `in`, and zero bytes after it, reading past the text into whatever
// follows it.
template <std::size_t Capacity>
const char *UnpackText(const char *in, ShortString<Capacity> &field)
{
    const std::size_t length = static_cast<std::uint8_t>(*in++);
    const unsigned char *text = Masks.Bytes + LongestText - length;
    const auto copy = [&](std::size_t at) {
        const std::uint64_t word = Word(in + at) & Word(text + at);
        std::memcpy(field.Chars.data() + at, &word, 8);
    };
    for (std::size_t at = 0; at + 8 <= Capacity; at += 8)
        copy(at);
    copy(Capacity - 8);  // the last eight, which may overlap those before
    field.Length = static_cast<std::uint8_t>(length);
    return in + length;
}

// Packs `record` at `out`, which has room for MostPackedSize bytes (a field's copy running past
// its text stays within them), and returns the end.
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

// Whether the packed record at `in` lies whole in the `size` bytes there.
bool WholeIn(const char *in, std::size_t size)
{
    if (*in == WholeRecord)
        return size >= 1 + RecordSize;
    std::size_t at = 0;
    for (const std::size_t capacity : {sizeof(TAddressRecord::Name.Chars), sizeof(TAddressRecord::City.Chars),
                                       sizeof(TAddressRecord::Address.Chars), sizeof(TAddressRecord::Phone.Chars)}) {
        if (at >= size || static_cast<unsigned char>(in[at]) > capacity)
            return false;  // a length no field takes: no packed record
        at += 1 + static_cast<unsigned char>(in[at]);
    }
    return size >= at + TailSize;
}

// Unpacks the record at `in` and returns where the next one starts. Up to RecordSize bytes past
// `in` are read, wherever the record ends.
const char *Unpack(const char *in, TAddressRecord &record)
{
    auto *bytes = reinterpret_cast<char *>(&record);
    if (*in == WholeRecord) {
        std::memcpy(bytes, in + 1, RecordSize);
        return in + 1 + RecordSize;
    }
    in = UnpackText(in, record.Name);
    in = UnpackText(in, record.City);
    in = UnpackText(in, record.Address);
    in = UnpackText(in, record.Phone);
    std::memcpy(bytes + TailAt, in, TailSize);
    return in + TailSize;
}

}  // namespace

void OldRecordChecksums(const char *bytes, std::size_t size, std::string &sums)
{
    for (std::size_t at = 0; at + RecordSize <= size; at += RecordSize) {
        char sum[8];
        PutInt64(RecordsChecksum(bytes + at, RecordSize), sum);
        sums.append(sum, 8);
    }
}

std::uint64_t RecordsChecksum(const char *bytes, std::size_t size)
{
    // Eight bytes at a time, each mixed in by a multiply: a changed byte anywhere changes it.
    std::uint64_t sum = 0x6b6f766972646131 ^ size;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        sum = (sum ^ word) * 0x9E3779B97F4A7C15;
        sum ^= sum >> 29;
    }
    std::uint64_t rest = 0;
    if (size > at)  // no bytes may come with no pointer at all
        std::memcpy(&rest, bytes + at, size - at);
    sum = (sum ^ rest) * 0x9E3779B97F4A7C15;
    return sum ^ (sum >> 32);
}

WriteJournal::WriteJournal(std::string path, Descriptor fd)
    : path_(std::move(path)), fd_(std::move(fd)), held_(std::make_unique_for_overwrite<char[]>(HeldBytes + MostPackedSize))
{
}

WriteJournal::WriteJournal(const std::string &dataFile)
    : WriteJournal(JournalPathFor(ResolvedPath(dataFile)), Descriptor())
{
    const std::string folder = FolderOf(path_);
    try {
        file_ = std::make_unique<NewFile>(folder, NameOf(path_).substr(1), 0600);  // its name without the dot
    } catch (const IoError &error) {
        if (error.Code() != IoCode::AccessDenied)
            throw;  // no such folder, say: the data file's own error
        // The data file may be writable where its folder is not: the folder is what to fix.
        throw std::runtime_error(Format(_("%s: the import's journal cannot be made in this folder, the data "
                                          "file's own: %s The folder must be writable"),
                                        Visible(folder), WithFullStop(error.what())));
    }
    headerSize_ = HeaderSize;
    end_ = HeaderSize;
    // Room for the header, written when the journal is committed.
    const char empty[HeaderSize] = {};
    AtPlace(path_, [&] { WriteAll(Fd(), empty, HeaderSize); });
}

std::unique_ptr<WriteJournal> WriteJournal::Scratch()
{
    std::unique_ptr<WriteJournal> journal(new WriteJournal(TemporaryFolder(), OpenScratchFile()));
    journal->headerSize_ = HeaderSize;
    const char empty[HeaderSize] = {};
    AtPlace(journal->path_, [&] { WriteAll(journal->Fd(), empty, HeaderSize); });
    return journal;
}

std::unique_ptr<WriteJournal> WriteJournal::OpenNamed(const std::string &path)
{
    Descriptor fd = AtPlace(path, [&] { return OpenToRead(path, true); });
    if (!fd.IsOpen())
        return nullptr;
    char header[HeaderSize];
    const std::size_t got = AtPlace(path, [&] { return ReadUpTo(fd.Get(), header, HeaderSize); });
    std::unique_ptr<WriteJournal> journal(new WriteJournal(path, std::move(fd)));
    const auto marked = [&](const char(&mark)[16], std::size_t size) {
        return got >= size && std::memcmp(header, mark, sizeof mark) == 0;
    };
    if (marked(Mark, HeaderSize)) {
        journal->headerSize_ = HeaderSize;
        journal->before_ = GetInt64(header + BeforeAt);
        journal->beforeSum_ = GetInt64(header + BeforeSumAt);
    } else if (marked(ThirdMark, ThirdHeaderSize)) {
        journal->headerSize_ = ThirdHeaderSize;
        journal->dataFile_ = FileIdentity{GetInt64(header + 32), GetInt64(header + 40)};
    } else {
        throw NotAJournal();
    }
    const std::int64_t fragment = GetInt64(header + 48);
    if (fragment < 0 || fragment >= std::int64_t{RecordSize})
        throw NotAJournal();
    journal->fragment_.assign(header + FragmentAt, static_cast<std::size_t>(fragment));
    journal->at_ = GetInt64(header + 16);
    journal->count_ = GetInt64(header + 24);
    journal->cutTo_ = GetInt64(header + CutAt);
    const std::int64_t replaces = GetInt64(header + ReplacesAt);
    if (replaces != 0 && replaces != 1)
        throw NotAJournal();
    journal->replaces_ = replaces == 1;
    if (journal->headerSize_ == HeaderSize) {
        journal->oldCount_ = GetInt64(header + OldCountAt);
        journal->oldSumsAt_ = GetInt64(header + OldSumsAt);
        const std::int64_t size = AtPlace(path, [&] { return RegularFileSize(journal->Fd()); });
        if (journal->before_ < 0 || journal->before_ > std::min(MostBefore, journal->at_) ||
            journal->oldCount_ < 0 || journal->oldCount_ > std::int64_t{LastReachableRecord} + 1 ||
            (journal->replaces_ ? journal->oldSumsAt_ < std::int64_t{HeaderSize} ||
                                      journal->oldSumsAt_ + 8 * journal->oldCount_ != size
                                : journal->oldCount_ != 0 || journal->oldSumsAt_ != 0))
            throw NotAJournal();
    }
    journal->named_ = true;
    if (journal->at_ < 0 || journal->at_ > LastReachableRecord || journal->count_ <= 0 ||
        journal->count_ > std::int64_t{LastReachableRecord} + 1 || journal->cutTo_ != journal->at_ + journal->count_ ||
        (journal->replaces_ && journal->at_ != 0))
        throw NotAJournal();
    return journal;
}

bool WriteJournal::NamesByContent() const
{
    return headerSize_ == HeaderSize;
}

bool WriteJournal::FollowsRecordsOf(RecordFile &file) const
{
    if (!NamesByContent() || replaces_)
        return !dataFile_ || *dataFile_ == file.Identity();
    const std::int64_t from = (at_ - before_) * std::int64_t{RecordSize};
    const auto size = static_cast<std::size_t>(before_) * RecordSize;
    std::vector<char> before(size);
    return file.Size() >= at_ * std::int64_t{RecordSize} && file.ReadBytesAt(from, before.data(), size) == size &&
           RecordsChecksum(before.data(), size) == beforeSum_;
}

void WriteJournal::OldChecksums(std::int64_t from, std::span<std::uint64_t> into)
{
    std::vector<char> bytes(into.size() * 8);
    const std::size_t got = AtPlace(path_, [&] {
        return ReadUpToAt(Fd(), bytes.data(), bytes.size(), oldSumsAt_ + 8 * from);
    });
    if (got != bytes.size())
        throw NotAJournal();
    for (std::size_t i = 0; i < into.size(); ++i)
        into[i] = GetInt64(bytes.data() + 8 * i);
}

WriteJournal::~WriteJournal() = default;

void WriteJournal::Add(const TAddressRecord &record)
{
    // No data file could take more: the last of them would start past a seek's reach.
    if (count_ > LastReachableRecord)
        throw IoError(IoCode::OutOfReach);
    used_ = static_cast<std::size_t>(Pack(record, held_.get() + used_) - held_.get());
    ++count_;
    if (used_ >= HeldBytes)
        WriteHeld();
}

void WriteJournal::WriteHeld()
{
    AtPlace(path_, [&] { WriteAll(Fd(), held_.get(), used_); });
    behind_.Wrote(end_, static_cast<std::int64_t>(used_));
    end_ += static_cast<std::int64_t>(used_);
    used_ = 0;
    // The disk takes the journal as it grows, so that the commit's sync waits for its end only.
    behind_.StartOnStep(Fd());
}

void WriteJournal::WriteOldChecksums(RecordFile &file)
{
    oldCount_ = file.Size() / std::int64_t{RecordSize};
    oldSumsAt_ = end_;
    std::vector<char> records(ReplayRecords * RecordSize);
    std::string sums;
    for (std::int64_t index = 0; index < oldCount_;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(oldCount_ - index, ReplayRecords));
        if (file.ReadBytesAt(index * std::int64_t{RecordSize}, records.data(), wanted * RecordSize) !=
            wanted * RecordSize)
            throw IoError(IoCode::ReadBeyondEnd);  // cut meanwhile by a program that takes no lock
        sums.clear();
        OldRecordChecksums(records.data(), wanted * RecordSize, sums);
        std::memcpy(held_.get(), sums.data(), sums.size());
        used_ = sums.size();
        WriteHeld();
        index += static_cast<std::int64_t>(wanted);
    }
}

void WriteJournal::TakeOldChecksums(const char *sums, std::size_t size)
{
    if (oldTaken_ < 0) {
        WriteHeld();
        oldSumsAt_ = end_;
        oldTaken_ = 0;
    }
    // Written a buffer at a time after the records (Commit writes the last).
    for (std::size_t at = 0; at < size;) {
        if (used_ >= HeldBytes)
            WriteHeld();
        const std::size_t part = std::min(size - at, HeldBytes - used_);
        std::memcpy(held_.get() + used_, sums + at, part);
        used_ += part, at += part;
    }
    oldTaken_ += static_cast<std::int64_t>(size / 8);
}

void WriteJournal::Commit(RecordFile &file, std::int32_t at, bool replaces)
{
    WriteHeld();
    at_ = replaces ? 0 : at;
    cutTo_ = at_ + count_;
    replaces_ = replaces;
    char header[HeaderSize] = {};
    // What a replace overwrites is named by each old record's checksum, and the stray bytes after
    // them; an import's first record overwrites the stray bytes after the last whole one, which an
    // undone import must not leave for others.
    if (replaces && oldTaken_ == file.Size() / std::int64_t{RecordSize})
        oldCount_ = oldTaken_;  // handed over as the backup was written
    else if (replaces)
        WriteOldChecksums(file);
    const std::int64_t strayAt = replaces ? oldCount_ * std::int64_t{RecordSize} : std::int64_t{at} * std::int64_t{RecordSize};
    const std::size_t stray = file.ReadBytesAt(strayAt, header + FragmentAt, RecordSize - 1);
    fragment_.assign(header + FragmentAt, stray);
    if (!replaces) {
        before_ = std::min<std::int64_t>(at_, MostBefore);
        const auto size = static_cast<std::size_t>(before_) * RecordSize;
        std::vector<char> before(size);
        if (file.ReadBytesAt((at_ - before_) * std::int64_t{RecordSize}, before.data(), size) != size)
            throw IoError(IoCode::ReadBeyondEnd);
        beforeSum_ = RecordsChecksum(before.data(), size);
    }
    std::memcpy(header, Mark, sizeof Mark);
    PutInt64(at_, header + 16);
    PutInt64(count_, header + 24);
    PutInt64(before_, header + BeforeAt);
    PutInt64(beforeSum_, header + BeforeSumAt);
    PutInt64(stray, header + 48);
    PutInt64(cutTo_, header + CutAt);
    PutInt64(replaces ? 1 : 0, header + ReplacesAt);
    PutInt64(oldCount_, header + OldCountAt);
    PutInt64(replaces ? oldSumsAt_ : 0, header + OldSumsAt);
    path_ = file.JournalPath();
    AtPlace(path_, [&] {
        // Whoever may read the records may read the journal too, and export those before it.
        file_->SetPermissions(file.Permissions() & 0666);
        WriteAllAt(Fd(), header, HeaderSize, 0);
        SyncFile(Fd());
        file_->Name(path_, false);
        named_ = true;
        SyncFolder(FolderOf(path_));
        // Read back through a descriptor of its own: FAT through FUSE (fusefat) reads a file at the
        // wrong place on a descriptor that has written it.
        fd_ = OpenToRead(path_);
        file_.reset();
    });
    headerSize_ = HeaderSize;
}

void WriteJournal::Remove()
{
    if (!named_)
        return;
    AtPlace(path_, [&] {
        RemoveName(path_);
        // Durable before anything is reported: a journal brought back by a power cut would add
        // an undone import's records, or block a file whose records were changed since.
        SyncFolder(FolderOf(path_));
        named_ = false;
    });
}

void WriteJournal::Replay(const std::function<void(std::span<const TAddressRecord>)> &take)
{
    if (!named_)
        WriteHeld();
    AtPlace(path_, [&] { SeekTo(Fd(), static_cast<std::int64_t>(headerSize_)); });
    constexpr std::size_t Buffered = 256 * 1024;
    std::string buffer(Buffered + 2 * MostPackedSize, '\0');  // the last record's texts are read past: room for them
    std::size_t held = 0, at = 0;
    bool ended = false;  // the file's end was read: the last records are all held
    std::vector<TAddressRecord> batch(ReplayRecords);
    for (std::int64_t left = count_; left > 0;) {
        std::size_t size = 0;
        for (; left > 0 && size < batch.size(); --left) {
            // A packed record may run past what is held: read on first.
            if (held - at < MostPackedSize && !ended) {
                buffer.erase(0, at);
                held -= at;
                at = 0;
                buffer.resize(Buffered + 2 * MostPackedSize);
                const std::size_t room = buffer.size() - MostPackedSize - held;
                const std::size_t got = AtPlace(path_, [&] { return ReadUpTo(Fd(), buffer.data() + held, room); });
                held += got;
                ended = got < room;
            }
            if (at >= held || !WholeIn(buffer.data() + at, held - at))
                throw NotAJournal();  // shorter than its header says
            at = static_cast<std::size_t>(Unpack(buffer.data() + at, batch[size++]) - buffer.data());
        }
        take({batch.data(), size});
    }
}

}  // namespace kovirda::data
