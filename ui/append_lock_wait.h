#pragma once
// Taking the append lock from the window. Another program's append (the data tool's import) may
// hold it for a while: the window keeps painting meanwhile, and gives up after a few seconds
// rather than hang.

#include <chrono>

#include "storage/data_file.h"

namespace Unit1 {

// How long a command of the window waits for another program's append.
inline constexpr std::chrono::milliseconds AppendLockPatience{5000};

// Takes `file`'s append lock, trying again while another open file holds it. Meanwhile the window
// repaints and answers the desktop, but takes no keys or clicks, so no other command starts in the
// middle of this one. After `patience` it gives up with the busy lock's error (EAGAIN), having
// done nothing. Where the file system refuses locks it hands back a lock not held, as
// RecordFile::TryLockAppends does.
[[nodiscard]] kovirda::AppendLock WaitForAppendLock(
    kovirda::RecordFile &file, std::chrono::milliseconds patience = AppendLockPatience);

}  // namespace Unit1
