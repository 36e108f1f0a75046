#include "interbbs/received_store.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

namespace kestrel {

namespace {

constexpr std::string_view kStoreMark = "KESTREL INTERBBS 1";

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

/// The key that tells one call from another when the MSGIDs do not.
std::tuple<std::string, std::string, std::int64_t> callKey(const ReceivedCall& c) {
  return {upper(c.fields.alias), upper(c.fields.board), c.called / 60};
}

bool isOwnPost(const AreaMessage& m, const ReceivedCall& call, const MergeRules& rules) {
  if (!rules.ownAddress.empty()) {
    const std::string_view id(m.msgid);
    if (id.substr(0, id.find(' ')) == rules.ownAddress) return true;
    if (m.origin == rules.ownAddress) return true;
  }
  return !rules.ownBoard.empty() && upper(call.fields.board) == upper(rules.ownBoard) &&
         upper(call.fields.address) == upper(rules.ownTelnet);
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = line.find('\t');
    parts.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return parts;
    line.remove_prefix(at + 1);
  }
}

bool numberOf(std::string_view s, std::int64_t& value) {
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty() || s.size() > 18) return false;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  value = negative ? -n : n;
  return true;
}

/// A field as the store keeps it: no tab, no line end, no control byte.
std::string storedField(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
  return out;
}

}  // namespace

void mergeMessages(ReceivedStore& store, std::span<const AreaMessage> messages,
                   const MergeRules& rules) {
  ReadTally tally;
  std::set<std::string> ids;
  std::set<std::tuple<std::string, std::string, std::int64_t>> keys;
  for (const ReceivedCall& c : store.calls) {
    if (!c.msgid.empty()) ids.insert(c.msgid);
    keys.insert(callKey(c));
  }
  for (const AreaMessage& m : messages) {
    ++tally.found;
    PostReading reading = readPost(m, rules.now, rules.utcOffsetSeconds);
    if (reading.call && isOwnPost(m, *reading.call, rules)) {
      reading.call.reset();
      reading.reason = DropReason::OwnPost;
    }
    if (reading.call && rules.isForgotten && rules.isForgotten(reading.call->fields.alias)) {
      reading.call.reset();
      reading.reason = DropReason::Forgotten;
    }
    if (reading.call) {
      const ReceivedCall& call = *reading.call;
      if ((!call.msgid.empty() && ids.contains(call.msgid)) || keys.contains(callKey(call))) {
        reading.call.reset();
        reading.reason = DropReason::Duplicate;
      }
    }
    if (!reading.call) {
      ++tally.dropped[static_cast<std::size_t>(reading.reason)];
      continue;
    }
    if (!reading.call->msgid.empty()) ids.insert(reading.call->msgid);
    keys.insert(callKey(*reading.call));
    store.calls.push_back(std::move(*reading.call));
    ++tally.listed;
  }
  std::stable_sort(store.calls.begin(), store.calls.end(),
                   [](const ReceivedCall& a, const ReceivedCall& b) {
                     if (a.written != b.written) return a.written > b.written;
                     return a.called > b.called;
                   });
  const auto keep = static_cast<std::size_t>(std::clamp(rules.keep, 1, kMostKept));
  if (store.calls.size() > keep) store.calls.resize(keep);
  for (const AreaMessage& m : messages) store.lastRead = std::max(store.lastRead, m.number);
  // A read that finds nothing new leaves the tally of the last one that did.
  if (!messages.empty()) store.tally = tally;
}

void notePosted(ReceivedStore& store, std::uint32_t serial) {
  if (wasPosted(store, serial)) return;
  store.posted.push_back(serial);
  if (store.posted.size() > kPostedKept)
    store.posted.erase(
        store.posted.begin(),
        store.posted.begin() + static_cast<std::ptrdiff_t>(store.posted.size() - kPostedKept));
}

bool wasPosted(const ReceivedStore& store, std::uint32_t serial) {
  return std::find(store.posted.begin(), store.posted.end(), serial) != store.posted.end();
}

std::string storeText(const ReceivedStore& store) {
  std::string out(kStoreMark);
  out += "\r\n";
  out += "SOURCE\t" + storedField(store.source) + "\r\n";
  out += "LASTREAD\t" + std::to_string(store.lastRead) + "\r\n";
  const ReadTally& t = store.tally;
  out += "TALLY\t" + std::to_string(t.found) + "\t" + std::to_string(t.listed) + "\t" +
         std::to_string(t.unreadable) + "\t";
  bool first = true;
  for (int r = 0; r < kDropReasons; ++r) {
    if (t.dropped[static_cast<std::size_t>(r)] == 0) continue;
    if (!first) out += ",";
    first = false;
    out += std::string(dropReasonKey(static_cast<DropReason>(r))) + "=" +
           std::to_string(t.dropped[static_cast<std::size_t>(r)]);
  }
  out += "\t" + storedField(t.fault) + "\r\n";
  for (std::uint32_t serial : store.posted) out += "POSTED\t" + std::to_string(serial) + "\r\n";
  if (!store.postFault.empty()) out += "POSTFAULT\t" + storedField(store.postFault) + "\r\n";
  for (const ReceivedCall& c : store.calls) {
    const PostFields& f = c.fields;
    out += "CALL\t" + std::to_string(c.layout) + "\t" + std::to_string(c.written) + "\t" +
           std::to_string(c.called) + "\t" + storedField(c.msgid);
    for (const std::string* field :
         {&f.alias, &f.board, &f.date, &f.time, &f.location, &f.system, &f.address})
      out += "\t" + storedField(*field);
    out += "\r\n";
  }
  return out;
}

ReceivedStore parsedStore(std::string_view text) {
  ReceivedStore store;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty() || lines[0] != kStoreMark) return store;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> f = fieldsOf(lines[i]);
    std::int64_t n = 0, m = 0, k = 0;
    if (f[0] == "SOURCE" && f.size() == 2) {
      store.source = std::string(f[1]);
    } else if (f[0] == "LASTREAD" && f.size() == 2 && numberOf(f[1], n) && n >= 0 &&
               n <= 0xFFFFFFFFLL) {
      store.lastRead = static_cast<std::uint32_t>(n);
    } else if (f[0] == "TALLY" && f.size() == 6 && numberOf(f[1], n) && numberOf(f[2], m) &&
               numberOf(f[3], k)) {
      store.tally.found = static_cast<int>(n);
      store.tally.listed = static_cast<int>(m);
      store.tally.unreadable = static_cast<int>(k);
      std::string_view counts = f[4];
      while (!counts.empty()) {
        const auto comma = counts.find(',');
        const std::string_view item = counts.substr(0, comma);
        const auto eq = item.find('=');
        std::int64_t count = 0;
        if (eq != std::string_view::npos && numberOf(item.substr(eq + 1), count))
          if (const auto reason = dropReasonOfKey(item.substr(0, eq)))
            store.tally.dropped[static_cast<std::size_t>(*reason)] = static_cast<int>(count);
        if (comma == std::string_view::npos) break;
        counts.remove_prefix(comma + 1);
      }
      store.tally.fault = std::string(f[5]);
    } else if (f[0] == "POSTFAULT" && f.size() == 2) {
      store.postFault = std::string(f[1]);
    } else if (f[0] == "POSTED" && f.size() == 2 && numberOf(f[1], n) && n >= 0 &&
               n <= 0xFFFFFFFFLL) {
      notePosted(store, static_cast<std::uint32_t>(n));
    } else if (f[0] == "CALL" && f.size() == 12 && numberOf(f[1], n) && numberOf(f[2], m) &&
               numberOf(f[3], k)) {
      ReceivedCall c;
      c.layout = static_cast<int>(n);
      c.written = m;
      c.called = k;
      c.msgid = std::string(f[4]);
      c.fields = {std::string(f[5]), std::string(f[6]),  std::string(f[7]), std::string(f[8]),
                  std::string(f[9]), std::string(f[10]), std::string(f[11])};
      // What a hand may have put in the file is held to the reader's rules.
      for (std::string* field : {&c.fields.alias, &c.fields.board, &c.fields.location,
                                 &c.fields.system, &c.fields.address})
        *field = cleanField(*field, kFieldWidth);
      if (!c.fields.alias.empty() && !c.fields.board.empty()) store.calls.push_back(std::move(c));
    }
  }
  return store;
}

std::vector<HeardBoard> heardBoards(std::span<const ReceivedCall> calls) {
  std::map<std::string, HeardBoard> byName;
  for (const ReceivedCall& c : calls) {
    HeardBoard& b = byName[upper(c.fields.board)];
    if (b.board.empty()) {
      b.board = c.fields.board;
      b.address = c.fields.address;  // the newest post's
    }
    ++b.calls;
  }
  std::vector<HeardBoard> boards;
  for (auto& [key, board] : byName) boards.push_back(std::move(board));
  std::stable_sort(boards.begin(), boards.end(),
                   [](const HeardBoard& a, const HeardBoard& b) { return a.calls > b.calls; });
  return boards;
}

}  // namespace kestrel
