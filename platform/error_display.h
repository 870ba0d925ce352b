#pragma once
// The one place errors end up: every command runs inside RunCommand, and whatever it raises is
// shown in the error box. Nothing thrown reaches the event loop.

namespace kovirda {

// Shows the exception being handled in the error box; call it only from inside a catch block.
void ShowCurrentError() noexcept;

template <typename Command>
void RunCommand(Command &&command) noexcept
{
    try {
        command();
    } catch (...) {
        ShowCurrentError();
    }
}

}  // namespace kovirda
