// Builds a NODEINFO.DAT from a text description of its node records, so the
// sample board and the tests need no binary files.
//
// Each line that is not empty and does not start with '#' describes one node:
//   node|security|name|location|baud|yyyy-mm-dd|hh:mm:ss
// Records of nodes that are not described hold zeros (no call).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "callers/node_record.h"

namespace {

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  std::istringstream in(line);
  while (std::getline(in, cur, sep)) parts.push_back(cur);
  return parts;
}

// The text as a record field holds it: at most the field's width.
std::string capped(const std::string& text, kestrel::NodeRecordField field) {
  return text.substr(0, static_cast<std::size_t>(field.size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_nodeinfo DESCRIPTION.txt NODEINFO.DAT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_nodeinfo: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::string> records;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto f = split(line, '|');
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (f.size() != 7 || std::sscanf(f[5].c_str(), "%d-%d-%d", &y, &mo, &d) != 3 ||
        std::sscanf(f[6].c_str(), "%d:%d:%d", &h, &mi, &s) != 3) {
      std::cerr << "make_nodeinfo: line " << lineNumber << " is not node|security|name|"
                << "location|baud|yyyy-mm-dd|hh:mm:ss\n";
      return 1;
    }
    int node = 0;
    unsigned long baud = 0;
    try {
      node = std::stoi(f[0]);
      baud = std::stoul(f[4]);
    } catch (const std::exception&) {
      std::cerr << "make_nodeinfo: line " << lineNumber << ": node and baud must be numbers\n";
      return 1;
    }
    if (baud > 65535) {
      std::cerr << "make_nodeinfo: line " << lineNumber << ": baud must be 0 to 65535\n";
      return 1;
    }
    if (node < 1 || node > 255) {
      std::cerr << "make_nodeinfo: line " << lineNumber << ": node must be 1 to 255\n";
      return 1;
    }
    if (static_cast<int>(records.size()) <= node)
      records.resize(node + 1, std::string(kestrel::kNodeRecordSize, '\0'));
    using namespace std::chrono;
    const auto days =
        sys_days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}} -
        sys_days{year{1900} / January / 1};
    kestrel::NodeRecordText record;
    record.security = capped(f[1], kestrel::kSecurityField);
    record.name = capped(f[2], kestrel::kNameField);
    record.location = capped(f[3], kestrel::kLocationField);
    record.baud = static_cast<std::uint16_t>(baud);
    record.dayCount = static_cast<std::uint16_t>(days.count());
    record.seconds = h * 3600 + mi * 60 + s;
    records[node] = kestrel::encodeNodeRecord(record);
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  for (const auto& rec : records) out << rec;
  if (!out) {
    std::cerr << "make_nodeinfo: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
