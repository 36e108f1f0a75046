#include "host/text_lines.h"

#include <algorithm>

#include "host/files.h"
#include "host/run_failure.h"

namespace kestrel {

namespace {

constexpr std::size_t kPieceSize = 65536;

// The text before an end-of-file mark; `marked` tells whether there was one.
std::string_view beforeMark(std::string_view text, bool* marked = nullptr) {
  const std::size_t mark = text.find('\x1a');
  if (marked) *marked = mark != std::string_view::npos;
  return mark == std::string_view::npos ? text : text.substr(0, mark);
}

}  // namespace

TextLines::TextLines(std::string_view content) : text_(beforeMark(content)) {}

TextLines::TextLines(Host& host, std::string_view dosName, std::size_t longest)
    : file_(std::make_unique<InputFile>(host, dosName)),
      piece_(std::make_unique_for_overwrite<char[]>(kPieceSize)),
      longest_(longest) {}

TextLines::~TextLines() = default;

// Replaces the text read with the next piece of the file; false at its end
// (or its end-of-file mark), where the file is closed.
bool TextLines::readMore() {
  if (!file_) return false;
  const std::size_t n = file_->read(piece_.get(), kPieceSize);
  bool marked = false;
  text_ = beforeMark(std::string_view(piece_.get(), n), &marked);
  pos_ = 0;
  if (n == 0 || marked) {
    file_->close();
    file_.reset();
  }
  return !text_.empty() || file_;
}

bool TextLines::atEnd() {
  while (pos_ >= text_.size()) {
    if (!readMore()) return true;
  }
  return false;
}

std::string TextLines::next() {
  if (atEnd()) raiseFailure(kFailPastEnd);
  std::string line;
  for (;;) {
    // A plain scan: find_first_of looks each byte up in the set of two.
    std::size_t stop = pos_;
    while (stop < text_.size() && text_[stop] != '\r' && text_[stop] != '\n') ++stop;
    const std::size_t end = stop == text_.size() ? std::string_view::npos : stop;
    if (line.size() < longest_) {
      line.append(text_.substr(pos_, std::min(stop - pos_, longest_ - line.size())));
    }
    if (end != std::string_view::npos) {
      pos_ = end + 1;
      // CR LF is one line end, even when the LF starts the next piece.
      if (text_[end] == '\r' && (pos_ < text_.size() || readMore()) && pos_ < text_.size() &&
          text_[pos_] == '\n') {
        ++pos_;
      }
      return line;
    }
    pos_ = text_.size();
    if (!readMore()) return line;
  }
}

}  // namespace kestrel
