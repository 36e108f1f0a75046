// Builds a NODEINFO.DAT from a text description of its node records, so the
// sample board and the tests need no binary files.
//
// Each line that is not empty and does not start with '#' describes one node:
//   node|security|name|location|baud|yyyy-mm-dd|hh:mm:ss
// Records of nodes that are not described hold zeros (no call).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRecordSize = 238;

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  std::istringstream in(line);
  while (std::getline(in, cur, sep)) parts.push_back(cur);
  return parts;
}

void putText(std::vector<unsigned char>& rec, int offset, const std::string& text, int cap) {
  const int n = static_cast<int>(text.size()) < cap ? static_cast<int>(text.size()) : cap;
  rec[offset] = static_cast<unsigned char>(n);
  for (int i = 0; i < n; ++i) rec[offset + 1 + i] = static_cast<unsigned char>(text[i]);
}

void putLittle(std::vector<unsigned char>& rec, int offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) rec[offset + i] = static_cast<unsigned char>(value >> (8 * i));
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
  std::vector<std::vector<unsigned char>> records;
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
    const int node = std::stoi(f[0]);
    if (node < 1 || node > 255) {
      std::cerr << "make_nodeinfo: line " << lineNumber << ": node must be 1 to 255\n";
      return 1;
    }
    if (static_cast<int>(records.size()) <= node)
      records.resize(node + 1, std::vector<unsigned char>(kRecordSize, 0));
    auto& rec = records[node];
    putText(rec, 0, f[1], 10);
    putText(rec, 15, f[2], 25);
    putText(rec, 41, f[3], 25);
    putLittle(rec, 118, static_cast<std::uint32_t>(std::stoul(f[4])), 2);
    using namespace std::chrono;
    const auto days =
        sys_days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}} -
        sys_days{year{1900} / January / 1};
    putLittle(rec, 128, static_cast<std::uint32_t>(days.count()), 2);
    putLittle(rec, 130, static_cast<std::uint32_t>(h * 3600 + mi * 60 + s), 4);
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  for (const auto& rec : records) out.write(reinterpret_cast<const char*>(rec.data()), kRecordSize);
  if (!out) {
    std::cerr << "make_nodeinfo: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
