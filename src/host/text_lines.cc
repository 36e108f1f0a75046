#include "host/text_lines.h"

#include "host/run_failure.h"

namespace kestrel {

TextLines::TextLines(std::string_view content) : text_(content) {
  const std::size_t mark = text_.find('\x1a');
  if (mark != std::string_view::npos) text_ = text_.substr(0, mark);
}

std::string TextLines::next() {
  if (atEnd()) raiseFailure(kFailPastEnd);
  // A plain scan: find_first_of looks each byte up in the set of two.
  std::size_t end = pos_;
  while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
  if (end == text_.size()) {
    std::string line(text_.substr(pos_));
    pos_ = text_.size();
    return line;
  }
  std::string line(text_.substr(pos_, end - pos_));
  pos_ = end + 1;
  if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  return line;
}

}  // namespace kestrel
