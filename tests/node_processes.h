// Real runs of the kestrel binary, several at once, against one board
// directory: the board itself, starting runs together and waiting for them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace kestrel::testing {

/// The caller's name on node `node` of the test board.
inline std::string boardCaller(int node) {
  return "CALLER NUMBER" + std::to_string(node);
}

/// A board in `dir` (drive C): KESTREL.CFG, a NODEINFO.DAT with a call on
/// each of `nodes` nodes, no save file yet.
inline void writeBoard(const TempDir& dir, int nodes) {
  writeFile(dir.at("KESTREL.CFG"),
            "BBSNAME=Kestrel Test Board\r\n"
            "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
            "SAVEFILE=C:\\WC\\CALLERS.TXT\r\n");
  std::vector<NodeRecordSpec> records;
  for (int node = 1; node <= nodes; ++node) {
    NodeRecordSpec r;
    r.name = boardCaller(node);
    r.seconds = 36000 + 60 * node;
    records.push_back(r);
  }
  writeFile(dir.at("WC/NODEINFO.DAT"), nodeInfoFile(records));
}

/// One started run of the binary.
struct RunningNode {
  pid_t pid = -1;
  std::string outputPath;
};

/// Starts one run for `node` in `dir`, standard input from `inputPath` (no
/// keys by default), standard output into `outputPath`. When `gate` is a
/// pipe's read end, the run waits there until the pipe is closed, so several
/// start together. `unattended` passes --unattended.
inline RunningNode startNode(const std::string& dir, int node, const std::string& outputPath,
                             int gate = -1, int gateWriteEnd = -1,
                             const std::string& inputPath = "/dev/null", bool unattended = false) {
  RunningNode r;
  r.outputPath = outputPath;
  r.pid = fork();
  if (r.pid == 0) {
    if (gate >= 0) {
      close(gateWriteEnd);
      char c;
      while (read(gate, &c, 1) > 0) {
      }
      close(gate);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open(inputPath.c_str(), O_RDONLY);
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    std::string nodeVar = "WCNODEID=" + std::to_string(node);
    std::string pathVar = "PATH=C:\\DOS";
    // A sanitized build's options go on to the run (a test that turns its
    // leak check off where it cannot work, say).
    const char* asan = getenv("ASAN_OPTIONS");
    std::string asanVar = std::string("ASAN_OPTIONS=") + (asan ? asan : "");
    char* envp[] = {nodeVar.data(), pathVar.data(), asanVar.data(), nullptr};
    char option[] = "--unattended";
    char* argv[] = {const_cast<char*>(KESTREL_BINARY), unattended ? option : nullptr, nullptr};
    execve(KESTREL_BINARY, argv, envp);
    _exit(127);
  }
  return r;
}

/// How a run ended.
struct NodeEnding {
  bool exited = false;  ///< ended through exit(), not killed by a signal
  int status = -1;      ///< the exit status, or the signal that killed it
  std::string output;
};

/// Waits for the run to end; kills it and reports a hang after `limit`.
inline NodeEnding waitForNode(const RunningNode& r, std::chrono::seconds limit) {
  NodeEnding e;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int st = 0;
  while (waitpid(r.pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(r.pid, SIGKILL);
      waitpid(r.pid, &st, 0);
      e.output = "(hung)";
      return e;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  e.exited = WIFEXITED(st);
  e.status = e.exited ? WEXITSTATUS(st) : WTERMSIG(st);
  e.output = readFile(r.outputPath);
  return e;
}

/// Waits until `path` exists; false after `limit`.
inline bool waitForFile(const std::string& path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fileExists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

/// How often `word` stands in `text`.
inline int occurrences(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

/// A whole number from the environment, or `fallback` when it is unset.
inline int countFromEnvironment(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

/// Temporary files the writers leave beside their targets.
inline std::vector<std::string> temporaryFilesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : listDir(dir)) {
    if (name.rfind(".kestrel-", 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace kestrel::testing
