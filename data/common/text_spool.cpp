/*
 * Gathers text in memory and moves it to a temporary file whenever 64 KiB is reached, so the file
 * holds the older text and memory the newest.
 */
#include "data/common/text_spool.h"

#include "data/common/place_error.h"
#include "data/common/temporary_file.h"
#include "system/system_call.h"

namespace kovirda::data {

void TextSpool::Add(std::string_view text)
{
    held_ += text;
    if (held_.size() >= HeldBytes)
        WriteHeld();
}

void TextSpool::WriteHeld()
{
    if (!fd_.IsOpen())
        fd_ = OpenTemporaryFile();
    AtPlace(TemporaryPlace(), [&] { WriteAll(fd_.Get(), held_.data(), held_.size()); });
    held_.clear();
}

void TextSpool::Clear()
{
    held_.clear();
    fd_ = Descriptor();
}

void TextSpool::WriteTo(OutputStream &out)
{
    if (fd_.IsOpen()) {
        // Writing left the offset at the file's end, so reading has to go back to the start.
        AtPlace(TemporaryPlace(), [&] { SeekTo(fd_.Get(), 0); });
        std::string piece(HeldBytes, '\0');
        while (const std::size_t got =
                   AtPlace(TemporaryPlace(), [&] { return ReadUpTo(fd_.Get(), piece.data(), piece.size()); }))
            out.Write({piece.data(), got});
    }
    // Added after everything in the file, so written last.
    out.Write(held_);
    held_.clear();
}

}  // namespace kovirda::data
