#pragma once
// The header row of the data tool's CSV: the window's captions of the five fields, in its order.

#include <array>
#include <string_view>

namespace kovirda::data {

inline constexpr std::array<std::string_view, 5> Captions = {
    "Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"};

}  // namespace kovirda::data
