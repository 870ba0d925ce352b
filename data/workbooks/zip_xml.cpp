#include "data/workbooks/zip_xml.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <expat.h>
#include <memory>
#include <stdexcept>
#include <vector>
#include <zip.h>

#include "data/common/place_error.h"
#include "data/common/translation.h"
#include "rules/error_text.h"
#include "system/file_system.h"
#include "system/system_call.h"

namespace kovirda::data {
namespace {

constexpr char NamespaceSeparator = '\x01';

// The first bytes of an OLE compound file: how an encrypted workbook, or an old .xls, begins.
constexpr std::array<unsigned char, 8> CompoundFileMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool StartsCompoundFile(int fd)
{
    std::array<unsigned char, 8> start{};
    return ReadUpToAt(fd, reinterpret_cast<char *>(start.data()), start.size(), 0) == start.size() &&
           start == CompoundFileMagic;
}

// The streams of the compound file at `fd` among `names` (ASCII), in one pass over the file:
// directory entries, at multiples of 128 bytes, with such a name in UTF-16, its length, and the
// type of a stream.
std::vector<std::string_view> CompoundStreams(int fd, std::initializer_list<std::string_view> names)
{
    std::vector<std::string> entries;
    for (const std::string_view name : names) {
        std::string entry(64, '\0');
        for (std::size_t i = 0; i < name.size(); ++i)
            entry[2 * i] = name[i];
        entry += static_cast<char>(2 * (name.size() + 1));
        entry += '\0';
        entry += '\2';  // a stream
        entries.push_back(std::move(entry));
    }
    std::vector<std::string_view> found;
    constexpr std::size_t EntrySize = 128, ChunkSize = 512 * EntrySize;
    std::string chunk(ChunkSize, '\0');
    for (std::int64_t offset = 0;; offset += ChunkSize) {
        const std::size_t got = ReadUpToAt(fd, chunk.data(), ChunkSize, offset);
        for (std::size_t at = 0; at + EntrySize <= got; at += EntrySize) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::string_view name = names.begin()[i];
                if (std::string_view(chunk).substr(at, entries[i].size()) == entries[i] &&
                    std::find(found.begin(), found.end(), name) == found.end())
                    found.push_back(name);
            }
        }
        if (got < ChunkSize)
            return found;
    }
}

// Called in expat's C frames: an exception must not cross them. It is kept, the parser stopped,
// and the exception raised again once the parser has returned.
// Once one has failed, no handler is called again: expat still reports the end of an empty
// element (<cell/>) whose start failed, in the same step, before it stops.
template <typename Parsing, typename Step>
void Guarded(Parsing *parsing, Step &&step)
{
    if (parsing->failure)
        return;
    try {
        step();
        if (parsing->handler->TakePause())
            XML_StopParser(parsing->parser, XML_TRUE);
    } catch (...) {
        parsing->failure = std::current_exception();
        XML_StopParser(parsing->parser, XML_FALSE);
    }
}

}  // namespace

std::string_view LocalName(std::string_view name)
{
    const std::size_t separator = name.rfind(NamespaceSeparator);
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

const char *Attribute(const char **attributes, std::string_view name)
{
    for (; attributes[0]; attributes += 2) {
        if (name == attributes[0])
            return attributes[1];
    }
    return nullptr;
}

const char *LocalAttribute(const char **attributes, std::string_view local)
{
    for (; attributes[0]; attributes += 2) {
        if (LocalName(attributes[0]) == local)
            return attributes[1];
    }
    return nullptr;
}

ZipArchive::ZipArchive(const std::string &path, std::string kind) : place_(path), kind_(std::move(kind))
{
    Descriptor fd = AtPlace(place_, [&] { return OpenToRead(path); });
    archiveBytes_ = static_cast<std::uint64_t>(std::max<std::int64_t>(0, RegularFileSize(fd.Get())));
    if (AtPlace(place_, [&] { return StartsCompoundFile(fd.Get()); })) {
        // An encrypted workbook of either kind is a compound file holding the encrypted package;
        // an .xls one holds its workbook stream.
        const std::vector<std::string_view> streams =
            AtPlace(place_, [&] { return CompoundStreams(fd.Get(), {"EncryptedPackage", "Workbook", "Book"}); });
        const auto has = [&](std::string_view name) {
            return std::find(streams.begin(), streams.end(), name) != streams.end();
        };
        if (has("EncryptedPackage"))
            throw PasswordProtected();
        if (has("Workbook") || has("Book"))
            throw Unreadable(_("an .xls workbook, the older Excel format: save it as .xlsx or .ods and import that"));
        throw std::runtime_error(Format(_("%s: the workbook is encrypted or in an older format; save it as %s "
                                          "without a password and import that"),
                                        Visible(place_), kind_));
    }
    int error = 0;
    archive_ = zip_fdopen(fd.Get(), ZIP_CHECKCONS, &error);
    if (archive_)
        (void)fd.Release();  // the archive closes it
    else {
        if (error == ZIP_ER_READ || error == ZIP_ER_SEEK)
            throw PlaceError(place_, IoError(IoCodeFromErrno(errno)));
        throw NotAWorkbook(_("it is not a zip archive, or a damaged one"));
    }
}

ZipArchive::~ZipArchive()
{
    if (archive_)
        zip_discard(archive_);
}

std::runtime_error ZipArchive::NotAWorkbook(std::string_view why) const
{
    // `why` may name a part or quote a value the file holds.
    return std::runtime_error(Format(_("%s: not a valid %s file: %s"), Visible(place_), kind_, Visible(why)));
}

std::runtime_error ZipArchive::Unreadable(std::string_view what) const
{
    return std::runtime_error(Visible(place_) + ": " + std::string(what));
}

std::runtime_error ZipArchive::PasswordProtected() const
{
    return Unreadable(_("the workbook is protected by a password: save it without one and import that"));
}

void ZipArchive::Inflated(const std::string &entry, std::uint64_t bytes)
{
    std::uint64_t &counted = counted_[entry];
    if (bytes <= counted)
        return;  // read before, as far as this
    inflated_ += bytes - counted;
    counted = bytes;
    const std::uint64_t budget = PartLimits::ArchiveFloor + PartLimits::PackedRatio * archiveBytes_;
    if (inflated_ > budget)
        throw NotAWorkbook(Format(_("its parts inflate to more than %s bytes, more than its %s bytes can hold "
                                    "in a workbook"),
                                  WithThousands(static_cast<std::int64_t>(budget)),
                                  WithThousands(static_cast<std::int64_t>(archiveBytes_))));
}

struct XmlStream::Parsing {
    XmlStream *stream;
    XmlHandler *handler;
    XML_Parser parser;
    zip_file_t *file;
    std::exception_ptr failure;
    std::uint64_t textRun = 0;  // the bytes of text since the last tag

    ~Parsing()
    {
        XML_ParserFree(parser);
        zip_fclose(file);
    }

    static void OnStart(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        auto *parsing = static_cast<Parsing *>(data);
        parsing->textRun = 0;
        Guarded(parsing, [&] { parsing->handler->Start(name, attributes); });
    }
    static void OnEnd(void *data, const XML_Char *name)
    {
        auto *parsing = static_cast<Parsing *>(data);
        parsing->textRun = 0;
        Guarded(parsing, [&] { parsing->handler->End(name); });
    }
    static void OnText(void *data, const XML_Char *text, int size)
    {
        auto *parsing = static_cast<Parsing *>(data);
        Guarded(parsing, [&] {
            parsing->textRun += static_cast<std::uint64_t>(size);
            if (parsing->textRun > PartLimits::MostTokenBytes)
                throw parsing->stream->archive_.NotAWorkbook(
                    Format(_("%s holds a text of more than %s bytes between two tags, more than any field can use"),
                           Visible(parsing->stream->entry_),
                           WithThousands(static_cast<std::int64_t>(PartLimits::MostTokenBytes))));
            parsing->handler->Text({text, static_cast<std::size_t>(size)});
        });
    }
};

XmlStream::XmlStream(ZipArchive &archive, std::string entry, zip_file_t *file, std::uint64_t mostBytes,
                     XmlHandler &handler)
    : archive_(archive), entry_(std::move(entry)), mostBytes_(mostBytes)
{
    XML_Parser parser = XML_ParserCreateNS("UTF-8", NamespaceSeparator);
    if (!parser) {
        zip_fclose(file);
        throw std::bad_alloc();
    }
    parsing_.reset(new Parsing{this, &handler, parser, file, nullptr});
    XML_SetUserData(parser, parsing_.get());
    XML_SetElementHandler(parser, Parsing::OnStart, Parsing::OnEnd);
    XML_SetCharacterDataHandler(parser, Parsing::OnText);
}

XmlStream::~XmlStream() = default;

// True when the parser stopped for a pause; else raises what stopped it, if anything did.
bool XmlStream::Paused(int status, bool last)
{
    if (parsing_->failure)
        std::rethrow_exception(std::exchange(parsing_->failure, nullptr));
    if (status == XML_STATUS_SUSPENDED) {
        suspended_ = true;
        lastSuspended_ = last;
        return true;
    }
    if (status != XML_STATUS_OK)
        throw archive_.NotAWorkbook(Format(_("%s is not well-formed XML (line %lld: %s)"), Visible(entry_),
                                           XML_GetCurrentLineNumber(parsing_->parser),
                                           XML_ErrorString(XML_GetErrorCode(parsing_->parser))));
    done_ = last;
    return false;
}

bool XmlStream::Resume()
{
    if (done_)
        return false;
    XML_Parser parser = parsing_->parser;
    if (suspended_) {
        suspended_ = false;
        if (Paused(XML_ResumeParser(parser), lastSuspended_))
            return true;
        if (done_)
            return false;
    }
    constexpr int ChunkSize = 64 * 1024;
    for (;;) {
        void *buffer = XML_GetBuffer(parser, ChunkSize);
        if (!buffer)
            throw std::bad_alloc();
        const std::int64_t got = archive_.Inflate(parsing_->file, entry_, mostBytes_, inflated_, buffer, ChunkSize);
        if (Paused(XML_ParseBuffer(parser, static_cast<int>(got), got == 0), got == 0))
            return true;
        // The parser keeps an unfinished token (a tag, a comment) and scans it again with every
        // piece fed: one longer than any field can use is refused before that grows costly.
        // (-1 before the first token is done: all of it is unfinished.)
        const XML_Index done = std::max<XML_Index>(0, XML_GetCurrentByteIndex(parser));
        if (inflated_ - static_cast<std::uint64_t>(done) > PartLimits::MostTokenBytes)
            throw archive_.NotAWorkbook(Format(_("%s holds a tag or comment of more than %s bytes, more than any "
                                                 "field can use"),
                                               Visible(entry_),
                                               WithThousands(static_cast<std::int64_t>(PartLimits::MostTokenBytes))));
        if (done_)
            return false;
    }
}

std::uint64_t ZipArchive::CheckedSize(const std::string &entry) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_, entry.c_str(), 0, &stat) != 0 || (~stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)))
        throw NotAWorkbook(Format(_("it holds no readable %s"), Visible(entry)));
    // What the packed bytes can honestly hold, checked before a byte is inflated.
    const std::uint64_t most =
        std::min(PartLimits::MostPartBytes,
                 PartLimits::PartFloor + PartLimits::PackedRatio * std::min(stat.comp_size, PartLimits::MostPartBytes));
    if (stat.size > most)
        throw NotAWorkbook(Format(_("%s would inflate to %s bytes, more than the %s its %s packed bytes can hold "
                                    "in a workbook"),
                                  Visible(entry), WithThousands(static_cast<std::int64_t>(stat.size)),
                                  WithThousands(static_cast<std::int64_t>(most)),
                                  WithThousands(static_cast<std::int64_t>(stat.comp_size))));
    return stat.size;
}

std::int64_t ZipArchive::Inflate(zip_file_t *file, const std::string &entry, std::uint64_t stated,
                                std::uint64_t &inflated, void *into, std::size_t size)
{
    const zip_int64_t got = zip_fread(file, into, size);
    if (got < 0)
        throw NotAWorkbook(Format(_("%s is damaged (%s)"), Visible(entry), zip_file_strerror(file)));
    // Counted as they come: the sizes the archive states are checked before, but a damaged or
    // forged entry may inflate past them.
    inflated += static_cast<std::uint64_t>(got);
    if (inflated > stated)
        throw NotAWorkbook(Format(_("%s inflates to more than the %s bytes its entry states"), Visible(entry),
                                  WithThousands(static_cast<std::int64_t>(stated))));
    Inflated(entry, inflated);
    return got;
}

std::unique_ptr<XmlStream> ZipArchive::Stream(const std::string &entry, XmlHandler &handler)
{
    const std::uint64_t stated = CheckedSize(entry);
    zip_file_t *file = zip_fopen(archive_, entry.c_str(), 0);
    if (!file)
        throw NotAWorkbook(Format(_("it holds no readable %s"), Visible(entry)));
    return std::make_unique<XmlStream>(*this, entry, file, stated, handler);
}

std::uint64_t ZipArchive::StatedSize(const std::string &entry) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    return zip_stat(archive_, entry.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
}

bool ZipArchive::Has(const std::string &entry) const
{
    return zip_name_locate(archive_, entry.c_str(), 0) >= 0;
}

bool ZipArchive::Mentions(const std::string &entry, std::string_view needle)
{
    const std::uint64_t stated = CheckedSize(entry);  // read within the bounds a parse keeps
    zip_file_t *file = zip_fopen(archive_, entry.c_str(), 0);
    if (!file)
        throw NotAWorkbook(Format(_("it holds no readable %s"), Visible(entry)));
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closing(file, zip_fclose);
    // Each piece is read after the end of the one before, so a needle across two is found.
    constexpr std::size_t ChunkSize = 64 * 1024;
    std::string buffer(needle.size() + ChunkSize, '\0');
    std::size_t kept = 0;
    std::uint64_t inflated = 0;
    for (;;) {
        const std::int64_t got = Inflate(file, entry, stated, inflated, buffer.data() + kept, ChunkSize);
        if (got == 0)
            return false;
        const std::string_view held(buffer.data(), kept + static_cast<std::size_t>(got));
        if (held.find(needle) != std::string_view::npos)
            return true;
        kept = std::min(needle.size() - 1, held.size());
        std::memmove(buffer.data(), held.data() + held.size() - kept, kept);
    }
}

void ZipArchive::Parse(const std::string &entry, XmlHandler &handler)
{
    const std::unique_ptr<XmlStream> stream = Stream(entry, handler);
    while (stream->Resume()) {
    }
}

}  // namespace kovirda::data
