#pragma once
// A file written without a name in its folder and given the target's name only when complete and
// synced: a failed or stopped export never leaves half a file where an old one stood, nor a
// file of its own beside it.

#include <string>

#include "system/file_system.h"

namespace kovirda::data {

class OutputFile {
public:
    // Creates the file in the folder of `path`, with the mode a new file would get. `nameless`
    // false gives it a hidden name until Commit, for a library that replaces the file at a name
    // with one of its own.
    explicit OutputFile(std::string path, bool nameless = true);
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    [[nodiscard]] int Fd() const { return file_.Fd(); }
    // Where writers that open files by name (the zip libraries) write.
    [[nodiscard]] std::string TemporaryPath() const { return file_.Reachable(); }

    // Syncs what was written, names it over the target and syncs the folder.
    void Commit();

private:
    std::string path_;
    NewFile file_;
};

}  // namespace kovirda::data
