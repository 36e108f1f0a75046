// A stored message of the echo area, as it comes: any bytes, read as a
// *.MSG file, as a JAM base's three files cut from them, and as the store
// beside the save file. Each reads without fault, a post read never holds a
// control byte or an IP address, and a store written reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "interbbs/post.h"
#include "interbbs/received_store.h"
#include "interbbs/stored_messages.h"

namespace {

bool clean(const std::string& field) {
  for (char c : field)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return field.size() <= kestrel::kFieldWidth && !kestrel::looksLikeIpAddress(field);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ReceivedStore store;
  const MergeRules rules{.ownAddress = "1:2/3",
                         .ownBoard = "Nest",
                         .ownTelnet = "nest.example",
                         .now = 1797883200,
                         .utcOffsetSeconds = 0,
                         .keep = 10};
  if (const std::optional<AreaMessage> m = storedMessage(bytes, 1)) {
    AreaMessage framed = *m;
    framed.from = "ibbslastcall";
    framed.to = "All";
    framed.subject = "ibbslastcall-data";
    for (const AreaMessage& message : {*m, framed}) mergeMessages(store, {&message, 1}, rules);
  }
  // The same bytes as a JAM base: header, text and index in thirds.
  const std::size_t third = size / 3;
  const std::string jhr = "JAM" + std::string(1, '\0') + bytes.substr(0, third);
  const std::string jdt = bytes.substr(third, third);
  const std::string jdx = bytes.substr(2 * third);
  const auto reader = [](const std::string& b) {
    return ReadAt([&b](std::uint64_t at, std::size_t n) {
      return at >= b.size() ? std::string() : b.substr(static_cast<std::size_t>(at), n);
    });
  };
  const JamReading jam = readJamBase({reader(jhr), reader(jdt), reader(jdx)}, 0);
  mergeMessages(store, jam.messages, rules);
  for (const ReceivedCall& c : store.calls) {
    const PostFields& f = c.fields;
    for (const std::string* field : {&f.alias, &f.board, &f.location, &f.system, &f.address})
      if (!clean(*field)) std::abort();
    if (f.alias.empty() || f.board.empty()) std::abort();
  }
  const std::string text = storeText(store);
  if (storeText(parsedStore(text)) != text) std::abort();
  parsedStore(bytes);
  return 0;
}
