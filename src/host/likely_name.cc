/*
 * Strips the word and each table name to bare letters, measures how many edits part them, and
 * keeps the nearest name, handed back as the table's own view with its "/" or "=" still on.
 */
#include "host/likely_name.h"

#include <algorithm>
#include <vector>

namespace kestrel {

namespace {

// The letters of a name without the "/" before it or the "=" after it.
std::string_view bare(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (!name.empty() && name.back() == '=') name.remove_suffix(1);
  return name;
}

// Letters added, dropped, changed or two neighbours swapped, to turn `a`
// into `b`.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i letters of `a` and the first j of `b`; row and
  // column 0 stand for an empty prefix.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap costs one, not two changes: for WRTIE and WRITE, d[4][4] becomes d[2][2] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string_view likelyName(std::string_view word, std::span<const std::string_view> names) {
  word = bare(word);
  if (word.size() < 3 || word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != word.npos)
    return {};
  std::string_view best;
  std::size_t bestDistance = 3;
  for (std::string_view name : names) {
    const std::string_view letters = bare(name);
    if (word == letters) return {};
    // Lengths more than two apart can't come within two edits; adding 2 instead of subtracting
    // keeps the unsigned sizes from wrapping.
    if (word.size() > letters.size() + 2 || word.size() + 2 < letters.size()) continue;
    std::size_t distance = editDistance(word, letters);
    if (word.size() == letters.size() + 1 && word.starts_with(letters) && word.back() == 'S')
      distance = 1;
    if (distance == 2 && word.size() < 5) continue;
    // Strictly less, so the earlier name in the table wins a tie.
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace kestrel
