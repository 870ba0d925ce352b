/*
 * Checks both halves of the I/O error mapping: IoErrorText and IoError turn a code into text, and
 * IoCodeFromErrno turns a system errno into such a code. The first test also chains them, from
 * errno through code to text.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "storage/io_error.h"

using namespace kovirda;

TEST(IoError, EachCodeHasItsText)
{
    // The 103 and 131 rows expect the fallback form, the number itself behind "I/O error ".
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
    // An errno without a code of its own is shown by its number.
    EXPECT_EQ(IoErrorText(IoCodeFromErrno(EOVERFLOW)), "I/O error " + std::to_string(EOVERFLOW));
}

TEST(IoError, SystemErrorsMapToTheProgramsCodes)
{
    // Several errnos may share one code: EMFILE and ENFILE both give 4.
    const std::pair<int, int> cases[] = {
        {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},   {EMFILE, 4},
        {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},        {EROFS, 5},   {EISDIR, 5},
        {ETXTBSY, 5},  {ENOSPC, 101}, {EDQUOT, 101},    {EFBIG, 101}, {EIO, EIO},
        {EOVERFLOW, EOVERFLOW},
    };
    for (const auto &[error, code] : cases)
        EXPECT_EQ(IoCodeFromErrno(error), code) << "errno " << error;
}
