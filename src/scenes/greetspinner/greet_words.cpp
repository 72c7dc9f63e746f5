/*
 * Prepares the words for the letter wheels and the numbers that animate them. Words are checked
 * against the wheels' character set and length, padded on the left by a shift derived from their
 * index, and picked as a current and next pair from a group track. Each wheel's angle then blends
 * from the current letter to the next, the letter atlas is a square grid sized from the character
 * count, and the dish keys come from a seeded random sequence.
 */
#include "scenes/greetspinner/greet_words.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "util/random.h"
#include "util/saturate.h"

namespace greet {

// Built once, on the first call; the 25-space entry is the longest, so LongestWord returns 25 for
// this list.
const std::vector<std::string>& DefaultWords() {
  static const std::vector<std::string> words = {
      " ",
      "Awaiting signal",
      "Receiving",
      "Syncing",
      "Setting up",
      "Transmitting",
      "Transmitting",
      "Transmitting",
      // Greetings to the groups we share parties with.
      "Nightcore Ops",
      "Vektorhaus",
      "Pixel Lagoon",
      "Quarzdrift",
      "Tessellate",
      "Moiree",
      "Bitfaltung",
      "Cold Cathode",
      "Subharmonic",
      "Ferrofluid",
      "Raster Noir",
      "Polygon Pals",
      "Hexagrams",
      "Zero Page",
      "Lumen:Nord",
      "Copper Bars",
      "Oxtrelle",
      std::string(25, ' '),
  };
  return words;
}

void ValidateWords(const std::vector<std::string>& words, const std::string& charset) {
  if (words.empty()) throw std::invalid_argument("The greetings need at least one word");
  const size_t longest = LongestWord(words);
  for (const std::string& word : words) {
    for (char c : word) {
      // Lower-case letters pass when their upper-case form is in the set.
      const char upper = char(std::toupper(static_cast<unsigned char>(c)));
      if (charset.find(upper) == std::string::npos) {
        throw std::invalid_argument(fmt::format(
            "Greeting \"{}\" has the character '{}', which the letter wheels do not carry",
            word, c));
      }
    }
    // Shorter words are padded by at least two spaces; a word that leaves fewer than
    // two spare wheels would lose its end.
    if (word.size() + 2 > longest && word.find_first_not_of(' ') != std::string::npos) {
      // With a longest word of 25, a 24-letter word is rejected and a 23-letter one passes; words
      // of spaces only are exempt, which lets the blank 25-space entry set the width.
      throw std::invalid_argument(fmt::format(
          "Greeting \"{}\" is {} characters long; the wheels fit {} after padding", word,
          word.size(), longest - 2));
    }
  }
}

size_t LongestWord(const std::vector<std::string>& words) {
  size_t longest = 0;
  for (const std::string& w : words) longest = std::max(longest, w.size());
  return longest;
}

std::string PadWord(const std::vector<std::string>& words, size_t longest, size_t index) {
  const std::string& word = words.at(index);
  const uint64_t d = uint64_t(longest) - uint64_t(word.size());
  // For example, "Receiving" at index 2 with a longest of 25: d is 16, the dividend is 112 + 24 ×
  // 2 = 160 and the divisor 13, leaving 4, so six spaces lead the word.
  const uint64_t dividend = 7 * d + (d + 8) * uint64_t(index);
  const uint64_t divisor = d - 3;
  // Three spare wheels would divide by zero; such a word gets the smallest shift.
  const uint64_t w = divisor == 0 ? 0 : dividend % divisor;
  // The shift is at most a few hundred for the lists used here; anything larger would
  // only push the word off the display, so it is capped there.
  const uint64_t spaces = std::min<uint64_t>(w + 2, 4096);
  return std::string(size_t(spaces), ' ') + word;
}

WordStep SelectWords(float group, uint64_t word_count) {
  // Saturating truncation to int32 comes before the modulo; 27.7 with 26 words picks 1, then 2.
  // word_count must not be zero.
  const int64_t truncated = SaturatingCast<int32_t>(group);
  const uint64_t u = uint64_t(truncated) % word_count;
  return {u, (u + 1) % word_count};
}

// The negated test also counts NaN as settled.
bool Settled(float p) { return !(p >= 0.01f) || p > 0.99f; }

size_t CharacterIndex(char c, const std::string& charset) {
  const char upper = char(std::toupper(static_cast<unsigned char>(c)));
  const size_t at = charset.find(upper);
  if (at == std::string::npos) {
    throw std::out_of_range(fmt::format("No letter cube for character '{}'", c));
  }
  return at;
}

std::vector<float> WheelAngles(const std::string& w1, const std::string& w2, float p,
                               float rotation_degrees, size_t wheels,
                               const std::string& charset) {
  constexpr float kTwoPi = 6.2831853f;
  const float step = kTwoPi / float(charset.size());
  std::vector<float> angles(wheels);
  for (size_t i = 0; i < wheels; ++i) {
    const char c1 = i < w1.size() ? w1[i] : ' ';
    const char c2 = i < w2.size() ? w2[i] : ' ';
    const float l = step * float(CharacterIndex(c1, charset));
    float n = step * float(CharacterIndex(c2, charset));
    // An unchanged letter still makes whole turns, one for odd-indexed wheels and two for
    // even-indexed ones, so the wheels spin out of step yet end on the same letter.
    if (n == l) n += kTwoPi * (i % 2 == 1 ? 1.0f : 2.0f);
    angles[i] = (1.0f - p) * l + p * n + rotation_degrees * 0.017453292f;
  }
  return angles;
}

int LettersPerRow(size_t n) {
  // Rounds the square root up; the two loops correct floating error, so 40 letters give a root of
  // 6 and, as 36 < 40, rows of 7.
  int root = int(std::sqrt(double(n)));
  while (size_t(root + 1) * size_t(root + 1) <= n) ++root;  // exact for every n
  while (size_t(root) * size_t(root) > n) --root;
  return size_t(root) * size_t(root) < n ? root + 1 : root;
}

std::array<float, 4> LetterRect(size_t index, int per_row) {
  const float cell = 1.0f / float(per_row);
  const float u0 = float(index % size_t(per_row)) * cell;
  const float v0 = float(index / size_t(per_row)) * cell;
  // Each rect covers 95% of its cell, leaving a gap before the next; index 9 with 7 per row starts
  // at (2/7, 1/7).
  return {u0, v0, u0 + 0.95f * cell, v0 + 0.95f * cell};
}

int AtlasSide(int per_row, int max_texture_size) {
  const int64_t side = int64_t(per_row) * kCellPixels;
  if (side > max_texture_size) {
    throw std::runtime_error(fmt::format(
        "The letter atlas needs {} x {} pixels, more than the largest texture this GL "
        "implementation takes ({})",
        side, side, max_texture_size));
  }
  return int(side);
}

DishKeys MakeDishKeys(size_t count) {
  DishKeys keys;
  for (int m = 0; m < 2; ++m) {
    keys.pivot[m].assign(count, 0.0f);
    keys.dish[m].assign(count, 0.0f);
  }
  SeedRandom(37);
  for (size_t i = 0; i < count; ++i) {
    // Each draw fills entry i and the entry after it in the set chosen by i's parity; with an odd
    // count the last draw wraps round and overwrites entry 0 of set 0.
    const size_t m = i % 2, next = (i + 1) % count;
    const float a = float(Random()) * 0.00019175345f;
    keys.pivot[m][i] = keys.pivot[m][next] = a;
    const float x = float(Random()) * (1.0f / 32767.0f);
    const float b = ((x - 0.5f) + x - 0.5f) * 1.0367256f;
    keys.dish[m][i] = keys.dish[m][next] = b;
  }
  return keys;
}

}  // namespace greet
