#pragma once
// The captions of the five fields, in the window's order: the labels above its edits and the
// header row of the data tool's CSV.

#include <array>
#include <string_view>

namespace kovirda {

inline constexpr std::array<std::string_view, 5> FieldCaptions = {
    "Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"};

}  // namespace kovirda
