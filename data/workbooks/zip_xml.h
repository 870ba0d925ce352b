#pragma once
// A workbook's parts: XML files in a zip archive, read with libzip and parsed with expat as they
// stream out, a piece at a time, so that a sheet of a million rows costs no more memory than one.
// What a stranger's file can make this cost is bounded: each part inflates to no more than its
// packed size can honestly hold, the whole archive likewise, and no markup or text token grows
// past what any field can use before the parser sees it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <stdexcept>
#include <string_view>
#include <utility>

struct zip;
struct zip_file;
typedef struct zip_file zip_file_t;

namespace kovirda::data {

// What an XML part is told as expat reads it. Names are "NAMESPACE-URI\x01LOCAL", or just
// "LOCAL" without a namespace.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void Start(std::string_view name, const char **attributes) = 0;
    virtual void End(std::string_view name) = 0;
    // Character data, in pieces of any size.
    virtual void Text(std::string_view text) = 0;

    // Asks the stream to stop once the call under way returns: its reader takes what the
    // handler has found (a row), then resumes.
    void Pause() { pause_ = true; }
    // Whether Pause was asked since the last look.
    bool TakePause() { return std::exchange(pause_, false); }

private:
    bool pause_ = false;
};

// The name without its namespace.
[[nodiscard]] std::string_view LocalName(std::string_view name);
// The value of the attribute named exactly `name` (with its namespace, as above); else nullptr.
[[nodiscard]] const char *Attribute(const char **attributes, std::string_view name);
// The value of the first attribute whose local name is `local`; else nullptr.
[[nodiscard]] const char *LocalAttribute(const char **attributes, std::string_view local);

class XmlStream;

// The bounds every part is read within.
struct PartLimits {
    // Inflated bytes per packed byte past which a part is taken for a bomb, not a workbook: our
    // own export of identical records packs about 150 to 1, and deflate of anything with a
    // period longer than a few hundred bytes (a row) cannot pass some 250 to 1.
    static constexpr std::uint64_t PackedRatio = 300;
    // What any part may inflate to whatever its packed size, and the whole archive besides its
    // parts' ratio.
    static constexpr std::uint64_t PartFloor = 1 << 20;
    static constexpr std::uint64_t ArchiveFloor = 16 << 20;
    // Never more than this, however large the archive.
    static constexpr std::uint64_t MostPartBytes = std::uint64_t{4} << 30;
    // The longest tag (with its attributes), comment or run of text between tags: a field of
    // 32,767 characters written as character references takes some 300 KB.
    static constexpr std::uint64_t MostTokenBytes = 1 << 20;
};

class ZipArchive {
public:
    // Opens `path`, a workbook of the kind `kind` names (".xlsx"): I/O errors as the window
    // words them, after the file's name; a file that is no zip archive is said to be no workbook.
    ZipArchive(const std::string &path, std::string kind);
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;
    ~ZipArchive();

    [[nodiscard]] bool Has(const std::string &entry) const;
    // The inflated size the archive states for `entry` (0 for none): a reader may reserve by it,
    // since no part inflates past it.
    [[nodiscard]] std::uint64_t StatedSize(const std::string &entry) const;
    // Streams the part to `handler`. A missing part, damaged data or XML that is not well-formed
    // raises an error that names the file.
    void Parse(const std::string &entry, XmlHandler &handler);

    // Whether the part's bytes hold `needle` anywhere: a quick look ahead, without parsing.
    // Damaged data raises as Parse does.
    [[nodiscard]] bool Mentions(const std::string &entry, std::string_view needle);

    // The part streamed to `handler` as its reader pulls it (XmlStream::Resume).
    [[nodiscard]] std::unique_ptr<XmlStream> Stream(const std::string &entry, XmlHandler &handler);

    // The error for a workbook that lacks what its kind needs: `why` in a few words.
    [[nodiscard]] std::runtime_error NotAWorkbook(std::string_view why) const;
    // The error for a workbook of a kind not read: the file's name, then `what` it is and what to do.
    [[nodiscard]] std::runtime_error Unreadable(std::string_view what) const;
    // The error for a workbook that needs a password.
    [[nodiscard]] std::runtime_error PasswordProtected() const;

    // Inflates up to `size` more bytes of `entry` from `file` into `into` and returns how many
    // (0 at its end), adding them to `inflated`: a damaged part, one inflating past the `stated`
    // size its entry gives, or an archive past its whole budget raises the error that names it.
    std::int64_t Inflate(zip_file_t *file, const std::string &entry, std::uint64_t stated, std::uint64_t &inflated,
                        void *into, std::size_t size);

private:
    // Counts what has been inflated out of `entry`, `bytes` in all so far, raising the error that
    // names the limit when the archive's whole budget is spent.
    void Inflated(const std::string &entry, std::uint64_t bytes);
    // The size `entry` states, once it is known to lie within what its packed bytes can hold.
    [[nodiscard]] std::uint64_t CheckedSize(const std::string &entry) const;

    std::string place_, kind_;
    zip *archive_ = nullptr;
    std::uint64_t archiveBytes_ = 0, inflated_ = 0;
    // Each part counts once toward the archive's budget, however often it is read.
    std::map<std::string, std::uint64_t> counted_;
};

// An XML part parsed a piece at a time: as far as the handler's next Pause, or to its end.
class XmlStream {
public:
    XmlStream(ZipArchive &archive, std::string entry, zip_file_t *file, std::uint64_t mostBytes,
              XmlHandler &handler);
    XmlStream(const XmlStream &) = delete;
    XmlStream &operator=(const XmlStream &) = delete;
    ~XmlStream();

    // Parses on until the handler pauses (true) or the part ends (false, and ever after).
    // Damaged data or XML that is not well-formed raises an error naming the file.
    bool Resume();

private:
    struct Parsing;
    bool Paused(int status, bool last);
    ZipArchive &archive_;
    std::string entry_;
    std::uint64_t inflated_ = 0, mostBytes_ = 0;
    std::unique_ptr<Parsing> parsing_;
    bool suspended_ = false, lastSuspended_ = false, done_ = false;
};

}  // namespace kovirda::data
