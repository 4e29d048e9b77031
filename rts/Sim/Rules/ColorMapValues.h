// A colour map as the definitions keep it: the RGBA numbers of its definition
// text, four to a colour. Drawing turns them into the gradient that effects
// sample (and loads the bitmap that a text without numbers names); the
// simulation never holds that half, so it reads alike with or without drawing.
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ColorMapValues {
/// Numbers read from a definition at most, and so at most a quarter as many colours.
inline constexpr std::size_t MaxNumbers = 4096;

/// The numbers at the start of the text, each read where the last one ended (white
/// space between them is skipped), up to the first text that is no number or MaxNumbers
/// of them. Empty when the text starts with no number: it then names a bitmap.
std::vector<float> Parse(const std::string& def);
} // namespace ColorMapValues
