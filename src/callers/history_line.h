// The layout of one call's line in the save file and the bulletins, and of
// the save file around those lines, in one place for everything that
// writes, reads or checks a history line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

/// A history line is one call in at most 79 characters of code page 437;
/// the save file and every bulletin end it with CR LF. Columns count from
/// 1:
///
/// | column | width | field                                                   |
/// |--------|-------|---------------------------------------------------------|
/// |      1 |     5 | date of the call, mm/dd                                 |
/// |      7 |     7 | time of the call, " h:mmam" or "hh:mmpm"                |
/// |     15 |     5 | node number, right-aligned                              |
/// |     21 |     5 | connect rate, right-aligned, or "LOCAL"                 |
/// |     27 |     1 | the bar, byte 179                                       |
/// |     29 |    25 | caller's name, padded with blanks                       |
/// |     55 |    25 | caller's location, padded with blanks                   |
///
/// One blank stands between two fields. A call whose time is invalid
/// shows "00:00", two characters short, and every later field stands two
/// columns to the left (a line of 77 characters); readers of the fields
/// after the time find them from the bar. Columns 1 to 20 (date, time and
/// node) and the caller's name tell one call from another: a run that
/// finds its call among the newest stored lines has logged it already.
///
/// The bulletins paint a line in runs of colour: the date and its blank,
/// the time with its blank and the node field's first column, the rest of
/// the node field and its blank, the rate and its blank, the bar and its
/// blank, then name and location. A bulletin without the node column
/// leaves out the node field's last four columns and the blank after them.
struct HistoryField {
  std::size_t column;  ///< the first column, from 1
  std::size_t width;
  /// The column just after the field.
  constexpr std::size_t end() const { return column + width; }
};

inline constexpr HistoryField kHistoryDate{1, 5};
inline constexpr HistoryField kHistoryTime{7, 7};
inline constexpr HistoryField kHistoryNode{15, 5};
inline constexpr HistoryField kHistoryRate{21, 5};
inline constexpr HistoryField kHistoryBar{27, 1};
inline constexpr HistoryField kHistoryName{29, 25};
inline constexpr HistoryField kHistoryLocation{55, 25};

/// The bar's byte, the one character of a history line outside the
/// caller's own texts that marks where they start.
inline constexpr char kHistoryBarByte = static_cast<char>(179);
/// The longest history line; a longer line read is cut to this.
inline constexpr std::size_t kHistoryLineWidth = kHistoryLocation.end() - 1;
/// A line shorter than this holds no call (a blank line, the "<EOF>" line).
inline constexpr std::size_t kShortestHistoryLine = 15;
/// The columns of date, time and node.
inline constexpr std::size_t kHistoryKeyWidth = kHistoryRate.column - 1;

/// The save file is a bulletin of the newest 300 calls: before its calls
/// stand nine header lines, which readers skip without looking at them:
///
/// | line | holds                                                          |
/// |------|----------------------------------------------------------------|
/// |    1 | empty, or the clear-screen mark                                |
/// |  2-4 | the box around the BBS name                                    |
/// |    5 | a blank                                                        |
/// |    6 | "LOG OF LAST 300 CALLERS"                                      |
/// |    7 | a blank                                                        |
/// |    8 | the column headings                                            |
/// |    9 | the rule, 79 times byte 205                                    |
///
/// After the calls: a line with one blank, then "<EOF>".
inline constexpr int kSaveFileHeaderLines = 9;

/// Columns `first` to `last` (from 1, `last` included; npos: to the end)
/// of a history line, or as much of them as the line holds.
constexpr std::string_view historyColumns(std::string_view line, std::size_t first,
                                          std::size_t last = std::string_view::npos) {
  if (line.size() < first) return {};
  return line.substr(first - 1, last == std::string_view::npos ? last : last - first + 1);
}

/// The node number right-aligned in the node field.
std::string formatNodeColumn(int node);

/// The texts of one history line, each as it is shown.
struct HistoryLineText {
  std::string_view date;  ///< mm/dd, or a longer date of which mm/dd is kept
  std::string_view time;
  int node = 0;
  std::string_view rate;
  std::string_view name;      ///< padded to its width by the caller
  std::string_view location;  ///< padded to its width by the caller
};

/// A caller's text as a history line holds it: line breaks, NULs and
/// end-of-file marks as blanks, cut at `width`.
std::string lineText(std::string_view text, std::size_t width);

/// The history line of those texts, cut at kHistoryLineWidth. Line breaks,
/// NULs and end-of-file marks in the caller's texts are written as blanks,
/// so the line stays one whole line.
std::string composeHistoryLine(const HistoryLineText& text);

/// The caller's name of a stored history line, found from the bar
/// (trailing blanks kept); "" for a line without a bar.
std::string_view storedCallerName(std::string_view line);

/// Whether two history lines hold the same call: the same date, time and
/// node (columns 1 to 20) and the same caller's name. Two callers within
/// one minute on one node are two calls; the same call read again is one.
bool sameHistoryCall(std::string_view a, std::string_view b);

/// What sameHistoryCall compares, as one text: two lines hold the same
/// call exactly when their keys are equal.
std::string historyCallKey(std::string_view line);

}  // namespace kestrel
