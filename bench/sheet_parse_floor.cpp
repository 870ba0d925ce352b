// The floor of a workbook import: the named parts inflated out of the archive with libzip and
// parsed with expat, namespaces resolved as the readers resolve them, with handlers that do
// nothing, fed 64 KiB at a time as the readers feed them. No cell is looked at, no record
// composed or written: no reader can do less and still see the rows.
//
// Usage: sheet_parse_floor WORKBOOK PART...
//        sheet_parse_floor --inflate-only WORKBOOK PART...   (libzip alone, no parser)
// Prints the inflated bytes of the parts; exits 1 with a reason when a part is missing or not
// well-formed.

#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr int ChunkSize = 64 * 1024;

void OnStart(void *, const XML_Char *, const XML_Char **) {}
void OnEnd(void *, const XML_Char *) {}
void OnText(void *, const XML_Char *, int) {}

// Inflates `part` and parses it unless `inflateOnly`; returns its inflated bytes, or -1.
long long Floor(zip_t *archive, const char *part, bool inflateOnly)
{
    zip_file_t *file = zip_fopen(archive, part, 0);
    if (!file) {
        std::fprintf(stderr, "sheet_parse_floor: no part %s\n", part);
        return -1;
    }
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closing(file, zip_fclose);
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreateNS("UTF-8", '\x01'),
                                                                         XML_ParserFree);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    static char scratch[ChunkSize];
    long long total = 0;
    for (;;) {
        void *buffer = inflateOnly ? scratch : XML_GetBuffer(parser.get(), ChunkSize);
        const zip_int64_t got = zip_fread(file, buffer, ChunkSize);
        if (got < 0) {
            std::fprintf(stderr, "sheet_parse_floor: %s: %s\n", part, zip_file_strerror(file));
            return -1;
        }
        total += got;
        if (!inflateOnly && XML_ParseBuffer(parser.get(), static_cast<int>(got), got == 0) != XML_STATUS_OK) {
            std::fprintf(stderr, "sheet_parse_floor: %s: %s\n", part,
                         XML_ErrorString(XML_GetErrorCode(parser.get())));
            return -1;
        }
        if (got == 0)
            return total;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    int first = 1;
    const bool inflateOnly = argc > 1 && std::string_view(argv[1]) == "--inflate-only";
    first += inflateOnly ? 1 : 0;
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: sheet_parse_floor [--inflate-only] WORKBOOK PART...\n");
        return 2;
    }
    int error = 0;
    zip_t *archive = zip_open(argv[first], ZIP_RDONLY, &error);
    if (!archive) {
        std::fprintf(stderr, "sheet_parse_floor: cannot open %s\n", argv[first]);
        return 1;
    }
    long long total = 0;
    for (int i = first + 1; i < argc; ++i) {
        const long long bytes = Floor(archive, argv[i], inflateOnly);
        if (bytes < 0)
            return 1;
        total += bytes;
    }
    zip_discard(archive);
    std::printf("%lld\n", total);
    return 0;
}
