#include "data/common/output_file.h"

#include "data/common/place_error.h"

namespace kovirda::data {
OutputFile::OutputFile(std::string path, bool nameless)
try : path_(path), file_(FolderOf(path), NameOf(path), 0666, nameless) {
} catch (const IoError &error) {
    throw PlaceError(path, error);
}

void OutputFile::Commit()
{
    AtPlace(path_, [&] {
        const std::string &hidden = file_.HiddenName();
        if (hidden.empty()) {
            SyncFile(file_.Fd());
        } else {
            // The zip library replaced the file at the hidden name with its own: that one is
            // synced, and its name with it, before it is renamed again.
            SyncFile(OpenToRead(hidden).Get());
            SyncFolder(FolderOf(hidden));
        }
        file_.Name(path_, true);
        SyncFolder(FolderOf(path_));
    });
}

}  // namespace kovirda::data
