#pragma once
// A file written under a temporary name in its folder and renamed over the target only when
// complete and synced: a failed export never leaves half a file where an old one stood.

#include <string>

namespace kovirda::data {

class OutputFile {
public:
    // Creates the temporary file beside `path`, with the mode a new file would get.
    explicit OutputFile(std::string path);
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();

    [[nodiscard]] int Fd() const { return fd_; }
    // Where writers that open files by name (the zip libraries) write.
    [[nodiscard]] const std::string &TemporaryPath() const { return temporary_; }

    // Syncs what is at the temporary name, renames it over the target and syncs the folder.
    void Commit();

private:
    std::string path_, temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace kovirda::data
