#pragma once

#include <QString>
#include <string_view>

namespace Unit1 {

// A stored text as the window shows it: its Windows-1250 characters up to the first zero byte.
[[nodiscard]] QString ShownText(std::string_view stored);

}  // namespace Unit1
