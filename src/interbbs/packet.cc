#include "interbbs/packet.h"

#include <algorithm>
#include <array>

namespace kestrel {

namespace {

void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

/// A field of at most `limit` bytes and its closing zero byte.
void putZeroEnded(std::string& out, std::string_view text, std::size_t limit) {
  text = text.substr(0, std::min(limit, text.find('\0')));
  out += text;
  out += '\0';
}

/// "net/node" for the two-dimensional SEEN-BY and PATH lines.
std::string netNode(const FtnAddress& a) {
  return std::to_string(a.net) + "/" + std::to_string(a.node);
}

}  // namespace

std::string packedDate(const CivilTime& t) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return twoDigits(t.day) + " " + std::string(kMonths[static_cast<std::size_t>(t.month - 1)]) +
         " " + twoDigits(t.year % 100) + "  " + twoDigits(t.hour) + ":" + twoDigits(t.minute) +
         ":" + twoDigits(t.second);
}

std::string originLine(std::string_view text, const FtnAddress& address) {
  const std::string tail = " (" + ftnAddressText(address) + ")";
  const std::string head = " * Origin: ";
  const std::size_t room = 79 > head.size() + tail.size() ? 79 - head.size() - tail.size() : 0;
  std::string kept(text.substr(0, room));
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return head + kept + tail;
}

std::string packetBytes(const PacketMessage& m) {
  std::string out;
  out.reserve(512 + m.body.size());
  // The header, 58 bytes. A point sends as net -1 with its net in the
  // auxiliary field, as the type-2+ header has it.
  const bool point = m.from.point != 0;
  put16(out, m.from.node);
  put16(out, m.to.node);
  put16(out, static_cast<unsigned>(m.when.year));
  put16(out, static_cast<unsigned>(m.when.month - 1));
  put16(out, static_cast<unsigned>(m.when.day));
  put16(out, static_cast<unsigned>(m.when.hour));
  put16(out, static_cast<unsigned>(m.when.minute));
  put16(out, static_cast<unsigned>(m.when.second));
  put16(out, 0);  // baud
  put16(out, 2);  // packet type
  put16(out, point ? 0xFFFF : m.from.net);
  put16(out, m.to.net);
  out += static_cast<char>(kProductCode);
  out += static_cast<char>(1);  // revision, major
  std::string password = m.password.substr(0, 8);
  password.resize(8, '\0');
  out += password;
  put16(out, m.from.zone);
  put16(out, m.to.zone);
  put16(out, point ? m.from.net : 0);  // auxiliary net
  put16(out, 0x0100);                  // the capability word, its bytes swapped
  out += static_cast<char>(0);         // product code, high byte
  out += static_cast<char>(13);        // revision, minor
  put16(out, 0x0001);                  // capability word: type 2+
  put16(out, m.from.zone);
  put16(out, m.to.zone);
  put16(out, m.from.point);
  put16(out, m.to.point);
  out.append(4, '\0');  // product data

  // The packed message.
  put16(out, 2);
  put16(out, m.from.node);
  put16(out, m.to.node);
  put16(out, m.from.net);
  put16(out, m.to.net);
  put16(out, 0);  // attributes
  put16(out, 0);  // cost
  putZeroEnded(out, packedDate(m.when), 19);
  putZeroEnded(out, m.toName, 35);
  putZeroEnded(out, m.fromName, 35);
  putZeroEnded(out, m.subject, 71);
  out += "AREA:" + m.area + "\r";
  out += "\x01MSGID: " + m.msgid + "\r";
  out += "\x01PID: " + m.program + "\r";
  std::string body = m.body;
  body.erase(std::remove(body.begin(), body.end(), '\0'), body.end());
  out += body;
  out += "--- " + m.program + "\r";
  out += originLine(m.originText, m.from) + "\r";
  // SEEN-BY the board and its hub (in net/node order), PATH the board; a
  // point is seen by and passes as its boss node.
  FtnAddress board = m.from;
  board.point = 0;
  std::array<FtnAddress, 2> seen = {board, m.to};
  std::sort(seen.begin(), seen.end(), [](const FtnAddress& a, const FtnAddress& b) {
    return a.net != b.net ? a.net < b.net : a.node < b.node;
  });
  out += "SEEN-BY: " + netNode(seen[0]);
  if (!(seen[1].net == seen[0].net && seen[1].node == seen[0].node))
    out += " " + (seen[1].net == seen[0].net ? std::to_string(seen[1].node) : netNode(seen[1]));
  out += "\r\x01PATH: " + netNode(board) + "\r";
  out += '\0';
  put16(out, 0);  // end of the packet
  return out;
}

}  // namespace kestrel
