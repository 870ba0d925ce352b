/*
 * Exercises the file system and terminal helpers against real files: resolving links, creating a
 * file that gets its name last, silencing standard error, and normalizing paths as text. The tests
 * that touch the disk work in a TempDir and check the outcome by reading the files back or listing
 * the folder. Block scopes matter here, because several checks are about what a destructor leaves
 * behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "system/file_system.h"
#include "system/io_error.h"
#include "system/terminal.h"
#include "tests/support/temp_dir.h"

using namespace kovirda;
using namespace kovirda::testing;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// A path leads to the file itself, through links, also to one that is yet to be made.
TEST(FileSystem, APathIsResolvedToTheFileItself)
{
    TempDir dir;
    // The temporary folder may itself lie behind a link, so the expected paths are built from its
    // canonical form; otherwise they could differ from a fully resolved result.
    const fs::path real = fs::canonical(dir.Path());
    fs::create_directory(real / "data");
    fs::create_directory(real / "links");
    std::ofstream(real / "data" / "adatok.dat") << "";
    fs::create_symlink(real / "data" / "adatok.dat", real / "links" / "absolute");
    fs::create_symlink("../data/adatok.dat", real / "links" / "relative");
    // The target is never created, so the "dangling" and "chain" cases need a resolver that
    // accepts a missing last component.
    fs::create_symlink("../data/new.dat", real / "links" / "dangling");
    fs::create_symlink("dangling", real / "links" / "chain");
    struct Case {
        fs::path given, resolved;
    };
    const Case cases[] = {
        {real / "data" / "adatok.dat", real / "data" / "adatok.dat"},
        {real / "links" / "absolute", real / "data" / "adatok.dat"},
        {real / "links" / "relative", real / "data" / "adatok.dat"},
        {real / "links" / "dangling", real / "data" / "new.dat"},
        {real / "links" / "chain", real / "data" / "new.dat"},
        {real / "links" / ".." / "data" / "missing.dat", real / "data" / "missing.dat"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ResolvedPath(c.given.string()), c.resolved.string()) << c.given;
    }
}

// A new file has no name until it is given one: dropped, it leaves nothing; named, it appears
// whole, over an old file only where asked to.
TEST(FileSystem, ANewFileAppearsOnlyWhenNamed)
{
    // Both ways of holding the unnamed file must behave alike, so the whole scenario runs once for
    // each, in a fresh folder.
    for (const bool nameless : {true, false}) {
        SCOPED_TRACE(nameless ? "nameless" : "hidden name");
        TempDir dir;
        const std::string folder = dir.Path().string();
        {
            // The inner block ends this file's life before the folder is checked for being empty.
            NewFile dropped(folder, "out.csv", 0644, nameless);
            ASSERT_EQ(::write(dropped.Fd(), "abc", 3), 3);
        }
        EXPECT_TRUE(fs::is_empty(dir.Path())) << "a file dropped unnamed left a name";

        std::ofstream(dir / "out.csv") << "old";
        NewFile made(folder, "out.csv", 0644, nameless);
        ASSERT_EQ(::write(made.Fd(), "new", 3), 3);
        // The contents can already be read through Reachable() while "out.csv" still holds the old
        // text.
        EXPECT_EQ(Read(made.Reachable()), "new");
        try {
            // The refused naming must leave both sides intact: the old file keeps its text, and
            // `made` can still be named by the second call.
            made.Name((dir / "out.csv").string(), false);
            ADD_FAILURE() << "an existing name was replaced";
        } catch (const IoError &) {
        }
        EXPECT_EQ(Read(dir / "out.csv"), "old");
        made.Name((dir / "out.csv").string(), true);
        EXPECT_EQ(Read(dir / "out.csv"), "new");
        // One entry means that only "out.csv" is left and no temporary name stayed beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    }
}

TEST(FileSystem, TheStandardErrorIsQuietOnlyWhileAskedAndErrnoOutlivesIt)
{
    const TempDir dir;
    const std::string path = (dir / "stderr.txt").string();
    // Keeps a duplicate of the real standard error, so that it can be put back once the test has
    // pointed descriptor 2 at a file.
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    ASSERT_EQ(::write(STDERR_FILENO, "before ", 7), 7);
    {
        const QuietStandardError quiet;
        EXPECT_EQ(::write(STDERR_FILENO, "[ERROR] a library's own line\n", 29), 29);
        // Set inside the block so that the destructor of `quiet` runs afterwards and has to
        // preserve it.
        errno = ENOSPC;  // the library's failure, which the caller reads after
    }
    EXPECT_EQ(errno, ENOSPC);
    ASSERT_EQ(::write(STDERR_FILENO, "after", 5), 5);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The line written while quiet is missing, and the two others follow each other directly.
    EXPECT_EQ(Read(path), "before after");
}

// A path's "." parts and "name/.." pairs go by their letters alone, as the program's folder is
// joined to where its files are installed relative to it.
TEST(FileSystem, APathIsMadeLexicallyNormal)
{
    // Nothing here needs to exist on disk. In "a/../../b" the first ".." cancels "a" and the
    // second has nothing to cancel, so it stays: "../b". Above the root it is dropped instead, as
    // in "/../etc".
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/../lib/x86_64-linux-gnu/kovirda/kovirda-data-sheets.so",
         "/usr/lib/x86_64-linux-gnu/kovirda/kovirda-data-sheets.so"},
        {"/opt/k/bin/../share/locale", "/opt/k/share/locale"},
        {"/usr/bin/./kovirda-data", "/usr/bin/kovirda-data"},
        {"/usr//bin/", "/usr/bin"},
        {"/../etc", "/etc"},
        {"a/../../b", "../b"},
        {"./a/..", "."},
        {"/", "/"},
    };
    for (const auto &[given, normal] : cases)
        EXPECT_EQ(LexicallyNormal(given), normal) << given;
}
