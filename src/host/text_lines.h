// Reading a text file line by line, as DOS programs read them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kestrel {

class Host;
class InputFile;

/// The longest line kept of a text file read from disk: the longest text the
/// board's BASIC programs could hold, far beyond any meaningful line of
/// KESTREL.CFG or DOOR.SYS. The rest of a longer line is read past and
/// dropped, so a file of any size is read in bounded memory.
inline constexpr std::size_t kLongestTextLine = 32767;

/// The lines of a text: a line ends at CR LF, LF or a lone CR, and an
/// end-of-file mark (byte 26) ends the text.
class TextLines {
 public:
  /// A text in memory; its lines are read whole, however long.
  explicit TextLines(std::string_view content);
  /// A file, read a piece at a time and only as far as the lines taken;
  /// each line is cut to its first `longest` bytes. Failures raise
  /// RunFailure.
  TextLines(Host& host, std::string_view dosName, std::size_t longest = kLongestTextLine);
  ~TextLines();
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  /// No line is left.
  bool atEnd();
  /// The next line without its line end; raises failure 62 (input past end
  /// of file) when no line is left.
  std::string next();

 private:
  bool readMore();

  std::unique_ptr<InputFile> file_;
  /// The part of the file read last: a buffer made once and never filled
  /// with zeros, since every refill writes over it.
  std::unique_ptr<char[]> piece_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t longest_ = std::string::npos;
};

}  // namespace kestrel
