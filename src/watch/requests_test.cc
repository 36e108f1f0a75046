#include "watch/requests.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(RequestsTest, OnlyNodeNumberDotReqInAnyCaseIsARequest) {
  using Kind = RequestName::Kind;
  const struct {
    const char* name;
    Kind kind;
    int node;
  } cases[] = {
      {"NODE1.REQ", Kind::Request, 1},
      {"node255.req", Kind::Request, 255},
      {"Node17.Req", Kind::Request, 17},
      {"NODE0.REQ", Kind::NoNode, 0},
      {"NODE256.REQ", Kind::NoNode, 0},
      {"NODE03.REQ", Kind::NoNode, 0},
      {"NODE1000.REQ", Kind::NoNode, 0},
      {"NODE.REQ", Kind::NotARequest, 0},
      {"NODEX.REQ", Kind::NotARequest, 0},
      {"NODE1 2.REQ", Kind::NotARequest, 0},
      {"NODE5.REQ.TMP", Kind::NotARequest, 0},
      {"NODE1.TMP", Kind::NotARequest, 0},
      {".node1.lock", Kind::NotARequest, 0},
      {"node1.log", Kind::NotARequest, 0},
      {"node$(touch PWNED).req", Kind::NotARequest, 0},
  };
  for (const auto& c : cases) {
    const RequestName r = readRequestName(c.name);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.node, c.node) << c.name;
  }
}

TEST(RequestsTest, AnOddNameIsShownQuotedSoThatItCannotForgeALogLine) {
  EXPECT_EQ(shownName("NODE12.REQ"), "NODE12.REQ");
  EXPECT_EQ(shownName("NODE1\n==== 2026 node 2: ok.REQ"), "$'NODE1\\x0a==== 2026 node 2: ok.REQ'");
  EXPECT_EQ(shownName("it's"), "$'it\\x27s'");
}

}  // namespace
}  // namespace kestrel
