// kestrel --check run as kestrel-node N --check: the request directory, the
// hand-off's DOS files, the settings as the units take them, and files the
// units could not reach.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/fake_host.h"
#include "setup/check_setup.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::crlfLines;
using testing::TempDir;
using testing::writeFile;

// A board with its request directory, and the settings kestrel-node passes
// on: drive C: is the board's root, KESTREL_REQUESTS its C:\KESTREL.
struct HandOffBoard {
  HandOffBoard() : host(dir.at("WC")) {
    writeFile(dir.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({{}, {}}));
    writeFile(dir.at("WC/KESTREL.CFG"),
              crlfLines({"BBSNAME=Test Board", "NODEINFO=C:\\WC\\NODEINFO.DAT",
                         "SAVEFILE=C:\\WC\\KESTREL.SAV", "WRITE=C:\\WC\\BULL\\LAST.BBS"}));
    std::filesystem::create_directories(dir.at("WC/BULL"));
    writeFile(dir.at("KESTREL/KESTREL.BAT"), "@ECHO OFF\r\n");
    writeFile(dir.at("KESTREL/kwait.com"), "\xb4\x4c\xcd\x21");
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"KESTREL_DRIVE_C", dir.path()},
                                                          {"KESTREL_HOME", dir.at("WC")},
                                                          {"KESTREL_REQUESTS", dir.at("KESTREL")},
                                                          {"KESTREL_USER", "daemon"},
                                                          {"PATH", "C:\\WC"},
                                                          {"WCNODEID", "1"}})
      host.setEnv(key, value);
  }
  std::string handOff() {
    const std::string text = checkSetup(host, false).text;
    const std::size_t from = text.find("Hand-off\n");
    return from == std::string::npos ? "" : text.substr(from, text.find("\nResult") - from);
  }

  TempDir dir;
  FakeHost host;
};

TEST(CheckHandOffTest, ARequestDirectoryReadyForTheNodes) {
  HandOffBoard b;
  const std::string text = b.handOff();
  EXPECT_NE(
      text.find("ok    request directory " + b.dir.at("KESTREL") + ", where this user may remove"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("KESTREL.BAT is there"), std::string::npos) << text;
  EXPECT_NE(text.find("KWAIT.COM is there"), std::string::npos) << text;  // in any letter case
  EXPECT_NE(text.find("the units may write in: " + b.dir.path() + " " + b.dir.at("WC") + " " +
                      b.dir.at("KESTREL")),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("FAIL"), std::string::npos) << text;
  EXPECT_EQ(checkSetup(b.host, false).status, 0);
}

TEST(CheckHandOffTest, AnotherDriveThatIsNotThereIsOnlyAWarning) {
  HandOffBoard b;
  b.host.setEnv("KESTREL_DRIVE_D", b.dir.at("gone"));
  const std::string text = b.handOff();
  EXPECT_NE(text.find("warn  KESTREL_DRIVE_D=" + b.dir.at("gone") + " is no directory"),
            std::string::npos)
      << text;
  EXPECT_EQ(checkSetup(b.host, false).status, 0);
}

TEST(CheckHandOffTest, WhatKeepsTheHandOffFromWorking) {
  struct Case {
    const char* what;
    std::function<void(HandOffBoard&)> spoil;
    const char* finding;
  };
  const std::vector<Case> cases = {
      {"no request directory",
       [](HandOffBoard& b) { std::filesystem::remove_all(b.dir.at("KESTREL")); },
       "FAIL  request directory"},
      {"a link at the request directory",
       [](HandOffBoard& b) {
         std::filesystem::rename(b.dir.at("KESTREL"), b.dir.at("REAL"));
         std::filesystem::create_directory_symlink(b.dir.at("REAL"), b.dir.at("KESTREL"));
       },
       "is a link: the watcher touches nothing in it"},
      {"no KWAIT.COM",
       [](HandOffBoard& b) { std::filesystem::remove(b.dir.at("KESTREL/kwait.com")); },
       "FAIL  KWAIT.COM is not in the request directory"},
      {"a user name the units refuse",
       [](HandOffBoard& b) { b.host.setEnv("KESTREL_USER", "Bbs"); },
       "FAIL  the units refuse the board's settings: KESTREL_USER=Bbs is no user name"},
      {"root", [](HandOffBoard& b) { b.host.setEnv("KESTREL_USER", "root"); },
       "FAIL  the units refuse the board's settings: KESTREL_USER=root is root"},
      {"a home that is not there",
       [](HandOffBoard& b) { b.host.setEnv("KESTREL_HOME", b.dir.at("gone")); },
       "FAIL  KESTREL_HOME="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandOffBoard b;
    c.spoil(b);
    const std::string text = b.handOff();
    EXPECT_NE(text.find(c.finding), std::string::npos) << text;
    EXPECT_EQ(checkSetup(b.host, false).status, 1);
  }
}

TEST(CheckHandOffTest, WithoutTheBoardsSettingsTheHandOffIsOnlyNamed) {
  HandOffBoard b;
  b.host.unsetEnv("KESTREL_REQUESTS");
  const std::string text = b.handOff();
  EXPECT_NE(text.find("note  not run through kestrel-node"), std::string::npos) << text;
  EXPECT_EQ(text.find("FAIL"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrel
