// The greetings spinner's word list, character set, letter-atlas layout, dish poses and
// wheel angles: the scene's logic without a window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace greet {

// Every wheel carries these characters in this order; the last one is a backslash.
inline const std::string kCharacterSet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ- =+/^*!.:?\\";
inline constexpr size_t kWordCount = 26;

// Status lines of the relay link, greetings, and a blank word of 25 spaces that fixes
// the number of wheels.
const std::vector<std::string>& DefaultWords();

// Checks a word list: every character, upper-cased, must be in the set, and no word may
// be longer than the list's blank last word allows. Throws std::invalid_argument naming
// the word and character.
void ValidateWords(const std::vector<std::string>& words, const std::string& charset);

size_t LongestWord(const std::vector<std::string>& words);

// Word i shifted right by a word-dependent number of spaces (at least two).
std::string PadWord(const std::vector<std::string>& words, size_t longest, size_t index);

// Current and next word from "grspGroup": truncated to a 32-bit integer, then taken
// modulo the word count as an unsigned 64-bit number (so -1 selects word 15 of 26).
struct WordStep {
  uint64_t current;
  uint64_t next;
};
WordStep SelectWords(float group, uint64_t word_count = kWordCount);

// Wheels rest when the transition has not begun or is done; NaN counts as resting.
bool Settled(float progress);

// Index of a displayed character in the set after upper-casing; throws
// std::out_of_range for one outside it.
size_t CharacterIndex(char c, const std::string& charset);

// Turning angle of each of `wheels` wheels for a transition from padded word w1 to w2 at
// progress p, plus the extra rotation in degrees. A wheel whose character stays spins
// one whole turn (odd wheels) or two (even wheels).
std::vector<float> WheelAngles(const std::string& w1, const std::string& w2, float progress,
                               float rotation_degrees, size_t wheels,
                               const std::string& charset);

// Atlas layout: cells per row and column, and the letter rectangle of character i
// (u0, v0, u1, v1), row 0 at the bottom of the atlas.
int LettersPerRow(size_t characters);
std::array<float, 4> LetterRect(size_t index, int letters_per_row);
// A letter cube's face, at the closest the show's camera comes and 1920 x 822 pixels, covers
// about 60 pixels of the screen; 256 texels per cell leave four times that before the
// letters would be magnified, and level 2 of a 1024-texel atlas holds the same picture.
inline constexpr int kCellPixels = 256;
// Side of an atlas in pixels; throws std::runtime_error when it exceeds the largest
// texture the GL implementation takes.
int AtlasSide(int letters_per_row, int max_texture_size);

// Azimuth (pivot) and elevation (dish) keys of the two antennas, one per word; word i
// writes keys i and i + 1 of antenna i mod 2, so a step moves one antenna only.
struct DishKeys {
  std::array<std::vector<float>, 2> pivot;
  std::array<std::vector<float>, 2> dish;
};
DishKeys MakeDishKeys(size_t word_count = kWordCount);

}  // namespace greet
