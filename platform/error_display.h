#pragma once
// The one place errors end up: every command runs inside RunCommand, and whatever it raises is
// shown in the error box. Nothing thrown reaches the event loop.

#include <functional>

namespace kovirda {

void RunCommand(const std::function<void()> &command) noexcept;

}  // namespace kovirda
