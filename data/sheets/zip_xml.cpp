/*
 * Opens a zip workbook with libzip and pushes its XML parts through expat to a handler. The
 * constructor turns away compound files, then hands the descriptor to libzip; Parse opens one
 * part, makes a parser for it and moves the data over in chunks until the part ends. The callbacks
 * reach the handler through a Parsing on Parse's stack, which also brings the handler's exception
 * back.
 */
#include "data/sheets/zip_xml.h"

#include <array>
#include <cstring>
#include <exception>
#include <expat.h>
#include <memory>
#include <stdexcept>
#include <zip.h>

#include "data/common/place_error.h"
#include "data/common/translation.h"
#include "storage/file_system.h"
#include "storage/system_call.h"

namespace kovirda::data {
namespace {

// XML 1.0 allows this character nowhere in a document, so it cannot be mistaken for part of a URI
// or a name.
constexpr char NamespaceSeparator = '\x01';

// The first bytes of an OLE compound file: how an encrypted workbook, or an old .xls, begins.
constexpr std::array<unsigned char, 8> CompoundFileMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool StartsCompoundFile(int fd)
{
    std::array<unsigned char, 8> start{};
    return ReadUpToAt(fd, reinterpret_cast<char *>(start.data()), start.size(), 0) == start.size() &&
           start == CompoundFileMagic;
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
struct ZipFileClose {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// What the callbacks reach. An exception must not cross expat's C frames: it is kept, the
// parser stopped, and the exception raised again once the parser has returned.
struct Parsing {
    XmlHandler *handler;
    XML_Parser parser;
    std::exception_ptr failure;

    template <typename Step>
    void Guarded(Step &&step)
    {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
            // XML_FALSE ends the parse for good; XML_TRUE would only suspend it.
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

void OnStart(void *data, const XML_Char *name, const XML_Char **attributes)
{
    auto *parsing = static_cast<Parsing *>(data);
    parsing->Guarded([&] { parsing->handler->Start(name, attributes); });
}
void OnEnd(void *data, const XML_Char *name)
{
    auto *parsing = static_cast<Parsing *>(data);
    parsing->Guarded([&] { parsing->handler->End(name); });
}
void OnText(void *data, const XML_Char *text, int size)
{
    auto *parsing = static_cast<Parsing *>(data);
    parsing->Guarded([&] { parsing->handler->Text({text, static_cast<std::size_t>(size)}); });
}

}  // namespace

std::string_view LocalName(std::string_view name)
{
    // Split at the last separator: "urn:a\x01row" gives "row".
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
    // Asked before libzip, which would only find that this is no zip archive, so the user would
    // not hear of the password.
    if (AtPlace(place_, [&] { return StartsCompoundFile(fd.Get()); }))
        throw std::runtime_error(Format(_("%s: the workbook is encrypted or in an older format; save it as %s "
                                          "without a password and import that"),
                                        place_, kind_));
    int error = 0;
    // ZIP_CHECKCONS makes libzip refuse an archive whose directory and entries disagree, here
    // rather than halfway through a part.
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
    // zip_discard writes nothing to the file and has no failure to report, as suits a destructor.
    if (archive_)
        zip_discard(archive_);
}

std::runtime_error ZipArchive::NotAWorkbook(std::string_view why) const
{
    return std::runtime_error(Format(_("%s: not a valid %s file: %s"), place_, kind_, std::string(why)));
}

bool ZipArchive::Has(const std::string &entry) const
{
    // Index 0 is a valid entry and a missing name gives -1; without flags the match is
    // case-sensitive over the full path.
    return zip_name_locate(archive_, entry.c_str(), 0) >= 0;
}

void ZipArchive::Parse(const std::string &entry, XmlHandler &handler)
{
    const std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen(archive_, entry.c_str(), 0));
    if (!file)
        throw NotAWorkbook(Format(_("it holds no readable %s"), entry));
    // UTF-8 overrides the encoding the part declares; element prefixes arrive expanded to their
    // URIs, whichever prefixes the file uses.
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", NamespaceSeparator));
    if (!parser)
        throw std::bad_alloc();
    Parsing parsing{&handler, parser.get(), nullptr};
    XML_SetUserData(parser.get(), &parsing);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);

    constexpr int ChunkSize = 64 * 1024;
    for (;;) {
        // Expat's own memory, asked for anew each round since XML_ParseBuffer consumes it; the
        // data needs no second copy.
        void *buffer = XML_GetBuffer(parser.get(), ChunkSize);
        if (!buffer)
            throw std::bad_alloc();
        const zip_int64_t got = zip_fread(file.get(), buffer, ChunkSize);
        if (got < 0)
            throw NotAWorkbook(Format(_("%s is damaged (%s)"), entry, zip_file_strerror(file.get())));
        // An empty read marks the end, and the final flag then lets expat refuse a cut-off
        // document. With full reads, a part of 100,000 bytes takes 65,536, 34,464 and 0.
        const XML_Status status = XML_ParseBuffer(parser.get(), static_cast<int>(got), got == 0);
        // Checked before the status: a stopped parser reports an error too, which would hide the
        // handler's own.
        if (parsing.failure)
            std::rethrow_exception(parsing.failure);
        if (status != XML_STATUS_OK)
            throw NotAWorkbook(Format(_("%s is not well-formed XML (line %lld: %s)"), entry,
                                      XML_GetCurrentLineNumber(parser.get()),
                                      XML_ErrorString(XML_GetErrorCode(parser.get()))));
        if (got == 0)
            return;
    }
}

}  // namespace kovirda::data
