#include "interbbs/stored_messages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>

#include "interbbs/ftn_address.h"
#include "services/calendar.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

std::uint32_t get32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

unsigned get16(std::string_view b, std::size_t at) {
  return static_cast<unsigned>(static_cast<unsigned char>(b[at])) |
         static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

/// A zero-ended field of a fixed size.
std::string fixedField(std::string_view b, std::size_t at, std::size_t size) {
  const std::string_view field = b.substr(at, size);
  return std::string(field.substr(0, field.find('\0')));
}

constexpr std::string_view kJamSignature{"JAM\0", 4};
constexpr std::size_t kJamFixedHeader = 1024;
constexpr std::size_t kJamMessageHeader = 76;
constexpr std::uint32_t kJamDeleted = 0x80000000u;

enum JamSubfield : unsigned {
  kOriginAddress = 0,
  kSenderName = 2,
  kReceiverName = 3,
  kMsgid = 4,
  kSubject = 6,
};

/// One message of the base, or nothing when its header is broken.
std::optional<AreaMessage> jamMessage(const JamFiles& files, std::uint32_t headerAt,
                                      std::uint32_t number, bool& deleted) {
  const std::string head = files.headers(headerAt, kJamMessageHeader);
  if (head.size() < kJamMessageHeader || std::string_view(head).substr(0, 4) != kJamSignature)
    return std::nullopt;
  const std::uint32_t subfieldLength = get32(head, 8);
  const std::uint32_t attribute = get32(head, 52);
  const std::uint32_t textAt = get32(head, 60);
  const std::uint32_t textLength = get32(head, 64);
  if (attribute & kJamDeleted) {
    deleted = true;
    return std::nullopt;
  }
  if (subfieldLength > kLongestMessagePart || textLength > kLongestMessagePart) return std::nullopt;
  AreaMessage m;
  m.number = number;
  m.written = get32(head, 36);
  // Some writers count more subfield bytes than they write: the subfields
  // end where the next header or the file begins, or where one would run
  // past what was read.
  const std::string fields = files.headers(headerAt + kJamMessageHeader, subfieldLength);
  for (std::size_t at = 0; at + 8 <= fields.size();) {
    if (std::string_view(fields).substr(at, 4) == kJamSignature) break;
    const unsigned id = get16(fields, at);
    const std::uint32_t length = get32(fields, at + 4);
    if (length > fields.size() - at - 8) break;
    const std::string data = fields.substr(at + 8, length);
    switch (id) {
      case kOriginAddress:
        if (m.origin.empty()) m.origin = data;
        break;
      case kSenderName:
        m.from = data;
        break;
      case kReceiverName:
        m.to = data;
        break;
      case kMsgid:
        m.msgid = data;
        break;
      case kSubject:
        m.subject = data;
        break;
      default:
        break;
    }
    at += 8 + length;
  }
  m.text = files.texts(textAt, textLength);
  if (m.text.size() < textLength) return std::nullopt;
  // A tosser that leaves the kludges in the text: take the MSGID there.
  if (m.msgid.empty()) m.msgid = textAddresses(m.text).msgid;
  return m;
}

}  // namespace

std::optional<std::uint32_t> jamModCounter(std::string_view fixedHeader) {
  if (fixedHeader.size() < kJamFixedHeader || fixedHeader.substr(0, 4) != kJamSignature)
    return std::nullopt;
  return get32(fixedHeader, 8);
}

JamReading readJamBase(const JamFiles& files, std::uint32_t after) {
  JamReading reading;
  const std::string fixed = files.headers(0, kJamFixedHeader);
  const std::optional<std::uint32_t> counter = jamModCounter(fixed);
  if (!counter) {
    reading.fault = "no JAM header in the .JHR file";
    return reading;
  }
  reading.modCounter = *counter;
  const std::uint32_t base = std::max<std::uint32_t>(get32(fixed, 20), 1);
  // The index, from the first record after `after` to its end, in pieces.
  const std::uint64_t first = after >= base ? std::uint64_t{after} - base + 1 : 0;
  // An index shorter than the last read: the base was packed or made anew
  // since, and is read from its start.
  if (first > 0 && files.index((first - 1) * 8, 8).size() < 8) return readJamBase(files, 0);
  constexpr std::size_t kPiece = 8 * 1024;
  std::deque<std::pair<std::uint32_t, std::uint32_t>> records;  // number, header offset
  std::uint64_t recordsInIndex = first;
  for (std::uint64_t at = first * 8;; at += kPiece) {
    const std::string piece = files.index(at, kPiece);
    for (std::size_t i = 0; i + 8 <= piece.size(); i += 8) {
      const std::uint64_t number = base + recordsInIndex++;
      if (number > 0xFFFFFFFFu) break;
      const std::uint32_t crc = get32(piece, i);
      const std::uint32_t offset = get32(piece, i + 4);
      if (crc == 0xFFFFFFFFu && offset == 0xFFFFFFFFu) continue;
      records.emplace_back(static_cast<std::uint32_t>(number), offset);
      if (records.size() > kMostMessagesRead) records.pop_front();
    }
    if (piece.size() < kPiece) break;
  }
  reading.highest = recordsInIndex > 0 ? static_cast<std::uint32_t>(base + recordsInIndex - 1) : 0;
  for (const auto& [number, offset] : records) {
    bool deleted = false;
    std::optional<AreaMessage> m = jamMessage(files, offset, number, deleted);
    if (m)
      reading.messages.push_back(std::move(*m));
    else
      ++reading.skipped;
  }
  return reading;
}

std::optional<std::int64_t> messageDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (c == '\0') break;
    } else {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  if (!word.empty()) words.push_back(word);
  // The older form starts with the day of the week.
  if (!words.empty() && !words[0].empty() && std::isalpha(static_cast<unsigned char>(words[0][0])))
    words.erase(words.begin());
  if (words.size() < 5) return std::nullopt;
  const auto month = std::find(kMonths.begin(), kMonths.end(), words[1]);
  if (month == kMonths.end()) return std::nullopt;
  int numbers[5] = {};
  const std::size_t which[5] = {0, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    const std::size_t w = which[i];
    if (w >= words.size()) {
      if (w == 5) break;  // no seconds
      return std::nullopt;
    }
    if (words[w].empty() || words[w].size() > 4) return std::nullopt;
    for (char c : words[w])
      if (c < '0' || c > '9') return std::nullopt;
    numbers[i] = std::stoi(words[w]);
  }
  int year = numbers[1];
  if (year < 100) year += year < 80 ? 2000 : 1900;
  const CivilTime t{year, static_cast<int>(month - kMonths.begin()) + 1, numbers[0], 0, 0, 0};
  if (t.day < 1 || t.day > 31 || numbers[2] > 23 || numbers[3] > 59 || numbers[4] > 59)
    return std::nullopt;
  return static_cast<std::int64_t>(daysSinceEpoch(t)) * 86400 + numbers[2] * 3600 +
         numbers[3] * 60 + numbers[4];
}

TextAddresses textAddresses(std::string_view text) {
  TextAddresses found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("\x01MSGID:") && found.msgid.empty()) {
      line.remove_prefix(7);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      found.msgid = std::string(line);
    } else if (line.starts_with(" * Origin:")) {
      const auto open = line.rfind('(');
      const auto close = line.rfind(')');
      if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        found.origin = std::string(line.substr(open + 1, close - open - 1));
    }
  }
  if (found.origin.empty() && !found.msgid.empty()) {
    const std::string_view id(found.msgid);
    const std::string_view address = id.substr(0, id.find(' '));
    if (parseFtnAddress(address)) found.origin = std::string(address);
  }
  return found;
}

std::optional<AreaMessage> storedMessage(std::string_view bytes, std::uint32_t number) {
  constexpr std::size_t kHeader = 190;
  if (bytes.size() < kHeader) return std::nullopt;
  AreaMessage m;
  m.number = number;
  m.from = fixedField(bytes, 0, 36);
  m.to = fixedField(bytes, 36, 36);
  m.subject = fixedField(bytes, 72, 72);
  m.written = messageDate(fixedField(bytes, 144, 20)).value_or(0);
  const std::string_view text = bytes.substr(kHeader);
  m.text = std::string(text.substr(0, text.find('\0')));
  const TextAddresses addresses = textAddresses(m.text);
  m.msgid = addresses.msgid;
  m.origin = addresses.origin;
  return m;
}

std::optional<std::uint32_t> msgFileNumber(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 9) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext != "MSG") return std::nullopt;
  std::uint64_t n = 0;
  for (char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n == 0 || n > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

}  // namespace kestrel
