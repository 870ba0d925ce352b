#include "data/common/text_spool.h"

#include <unistd.h>

#include "data/common/place_error.h"
#include "data/common/temporary_file.h"
#include "storage/system_call.h"

namespace kovirda::data {

TextSpool::~TextSpool()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TextSpool::Add(std::string_view text)
{
    held_ += text;
    if (held_.size() >= HeldBytes)
        WriteHeld();
}

void TextSpool::WriteHeld()
{
    if (fd_ < 0)
        fd_ = OpenTemporaryFile();
    AtPlace(TemporaryPlace(), [&] { WriteAll(fd_, held_.data(), held_.size()); });
    held_.clear();
}

void TextSpool::WriteTo(OutputStream &out)
{
    if (fd_ >= 0) {
        AtPlace(TemporaryPlace(), [&] {
            if (::lseek(fd_, 0, SEEK_SET) != 0)
                throw LastSystemError();
        });
        std::string piece(HeldBytes, '\0');
        while (const std::size_t got =
                   AtPlace(TemporaryPlace(), [&] { return ReadUpTo(fd_, piece.data(), piece.size()); }))
            out.Write({piece.data(), got});
    }
    out.Write(held_);
    held_.clear();
}

}  // namespace kovirda::data
