#pragma once
// A workbook's parts: XML files in a zip archive, read with libzip and parsed with expat as they
// stream out, a piece at a time, so that a sheet of a million rows costs no more memory than one.

#include <cstdint>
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

class ZipArchive {
public:
    // Opens `path`, a workbook of the kind `kind` names (".xlsx"): I/O errors as the window
    // words them, after the file's name; a file that is no zip archive is said to be no workbook.
    ZipArchive(const std::string &path, std::string kind);
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;
    ~ZipArchive();

    [[nodiscard]] bool Has(const std::string &entry) const;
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

private:
    std::string place_, kind_;
    zip *archive_ = nullptr;
};

// An XML part parsed a piece at a time: as far as the handler's next Pause, or to its end.
class XmlStream {
public:
    XmlStream(const ZipArchive &archive, std::string entry, zip_file_t *file, XmlHandler &handler);
    XmlStream(const XmlStream &) = delete;
    XmlStream &operator=(const XmlStream &) = delete;
    ~XmlStream();

    // Parses on until the handler pauses (true) or the part ends (false, and ever after).
    // Damaged data or XML that is not well-formed raises an error naming the file.
    bool Resume();

private:
    struct Parsing;
    bool Paused(int status, bool last);

    const ZipArchive &archive_;
    std::string entry_;
    std::unique_ptr<Parsing> parsing_;
    bool suspended_ = false, lastSuspended_ = false, done_ = false;
};

}  // namespace kovirda::data
