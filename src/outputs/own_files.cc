#include "outputs/own_files.h"

#include <algorithm>

#include "outputs/bulletin_frame.h"
#include "outputs/colour_codes.h"

namespace kestrel {

namespace {

// A box line with the colour codes a colour bulletin puts around it and the
// blanks that centre it taken off.
std::string_view bareBoxLine(std::string_view line) {
  const auto drop = [&](std::string_view code) {
    if (line.starts_with(code)) line.remove_prefix(code.size());
  };
  drop(kCodeGrey.view());
  while (line.starts_with(' ')) line.remove_prefix(1);
  drop(kCodeWhiteOnBlue.view());
  if (line.ends_with(kCodeGrey.view())) line.remove_suffix(kColourCodeLength);
  return line;
}

// A line of the box's frame: `left`, byte 205 repeated, `right`.
bool frameLine(std::string_view line, char left, char right) {
  return line.size() >= 3 && line.front() == left && line.back() == right &&
         std::all_of(line.begin() + 1, line.end() - 1, [](char c) { return c == '\xcd'; });
}

}  // namespace

bool ownsBulletin(std::string_view head, std::string_view tail) {
  if (!tail.ends_with(kLineEnd)) return false;
  std::string_view lines[4];
  for (std::string_view& line : lines) {
    const std::size_t end = head.find(kLineEnd);
    if (end == std::string_view::npos) return false;
    line = head.substr(0, end);
    head.remove_prefix(end + kLineEnd.size());
  }
  if (!lines[0].empty() && lines[0] != "\f" && lines[0] != kClearScreenCode) return false;
  const std::string_view top = bareBoxLine(lines[1]), name = bareBoxLine(lines[2]),
                         bottom = bareBoxLine(lines[3]);
  return frameLine(top, '\xc9', '\xbb') && frameLine(bottom, '\xc8', '\xbc') &&
         name.size() == top.size() && bottom.size() == top.size() && name.front() == '\xba' &&
         name.back() == '\xba' && name[1] == ' ' && name[name.size() - 2] == ' ';
}

bool ownsPage(std::string_view head, std::string_view tail) {
  return head.starts_with("<!doctype html>\n<html lang=\"en\"") &&
         tail.ends_with("</body>\n</html>\n");
}

bool ownsDocument(std::string_view head, std::string_view tail) {
  return (head.starts_with("{\"schema\":\"kestrel-") ||
          head.starts_with("{\n  \"schema\": \"kestrel-")) &&
         tail.ends_with("}\n");
}

bool ownsFeed(std::string_view head, std::string_view tail) {
  return head.starts_with(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed "
             "xmlns=\"http://www.w3.org/2005/Atom\">") &&
         tail.ends_with("</feed>\n");
}

}  // namespace kestrel
