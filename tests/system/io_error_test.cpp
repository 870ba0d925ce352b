/*
 * Checks how system errors become the program's codes and how codes become text. An errno with a
 * matching meaning gets one of the low codes, and others are expected as 1000 plus their number,
 * which keeps the two ranges apart. The last test sweeps a range of errno values to confirm that
 * separation.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "system/io_error.h"

using namespace kovirda;

TEST(IoError, EachCodeHasItsText)
{
    const std::pair<int, const char *> cases[] = {
        {2, "File not found"},           {3, "Invalid filename"},
        {4, "Too many open files"},      {5, "File access denied"},
        {100, "Read beyond end of file"}, {101, "Disk full"},
        {106, "Invalid numeric input"},  {103, "I/O error 103"},
        {131, "I/O error 131"},
    };
    for (const auto &[code, text] : cases) {
        EXPECT_EQ(IoErrorText(code), text) << code;
        EXPECT_STREQ(IoError(code).what(), text) << code;
        EXPECT_EQ(IoError(code).Code(), code);
    }
    // A failing disk is shown by its own number, never as another code's text.
    EXPECT_EQ(IoErrorText(IoCodeFromErrno(EIO)), "I/O error 1005");
}

TEST(IoError, SystemErrorsMapToTheProgramsCodes)
{
    // On Linux EOVERFLOW is 75, hence 1075, while ENOSPC, EDQUOT and EFBIG all share 101.
    const std::pair<int, int> cases[] = {
        {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},   {EMFILE, 4},
        {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},        {EROFS, 5},   {EISDIR, 5},
        {ETXTBSY, 5},  {ENOSPC, 101}, {EDQUOT, 101},    {EFBIG, 101}, {EIO, 1005},
        {EOVERFLOW, 1075}, {EBADF, 1009}, {EINVAL, 1022}, {ESTALE, 1116}, {ENOLCK, 1037},
    };
    for (const auto &[error, code] : cases)
        EXPECT_EQ(IoCodeFromErrno(error), code) << "errno " << error;
}

TEST(IoError, NoSystemErrorTakesACodeWithATextOfItsOwnUnlessItMeansIt)
{
    // The same codes as in the table of the first test; a code added there belongs here too.
    const std::set<int> ownCodes = {2, 3, 4, 5, 100, 101, 103, 106, 131};
    const std::set<int> meaningful = {ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP, EMFILE, ENFILE,
                                      EACCES, EPERM, EROFS, EISDIR, ETXTBSY, ENOSPC, EDQUOT, EFBIG};
    // Plain numbers are swept, named errno or not. EIO is 5 on Linux, so passed on unshifted it
    // would read as "File access denied".
    for (int error = 1; error < 200; ++error) {
        if (meaningful.count(error) == 0) {
            EXPECT_EQ(ownCodes.count(IoCodeFromErrno(error)), 0u) << "errno " << error;
        }
    }
}
