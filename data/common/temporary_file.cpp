#include "data/common/temporary_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "data/common/place_error.h"
#include "data/common/translation.h"
#include "storage/system_call.h"

namespace kovirda::data {

std::string TemporaryFolder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

std::string TemporaryPlace()
{
    return Format(_("temporary file in %s"), TemporaryFolder());
}

int OpenTemporaryFile()
{
    const std::string folder = TemporaryFolder();
    int fd = Retrying([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without nameless files: make a named one and take its name away.
        std::string name = folder + "/kovirda-data-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        throw PlaceError(TemporaryPlace(), LastSystemError());
    return fd;
}

}  // namespace kovirda::data
