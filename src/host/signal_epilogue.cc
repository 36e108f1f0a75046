#include "host/signal_epilogue.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "host/cleanup.h"

extern char** environ;

namespace kestrel {

namespace {

constexpr const char* kSelf = "/proc/self/exe";
constexpr std::size_t kSlots = 4;

// Plain buffers, so the handler reads them without allocating.
char programName[64];
char signalText[8];
char slots[kSlots][4096];
char* argumentList[kSlots + 3];
volatile std::sig_atomic_t armed = 0;

}  // namespace

void armSignalEpilogue(std::initializer_list<std::string_view> arguments) {
  const SignalsHeld held;  // the handler never sees a list half made
  armed = 0;
  if (arguments.size() > kSlots || access(kSelf, X_OK) != 0) return;
  std::memcpy(programName, kSignalEpilogueName.data(), kSignalEpilogueName.size());
  programName[kSignalEpilogueName.size()] = '\0';
  std::size_t n = 0;
  argumentList[n++] = programName;
  argumentList[n++] = signalText;
  for (std::string_view argument : arguments) {
    if (argument.size() >= sizeof slots[0] || argument.find('\0') != std::string_view::npos) return;
    std::memcpy(slots[n - 2], argument.data(), argument.size());
    slots[n - 2][argument.size()] = '\0';
    argumentList[n] = slots[n - 2];
    ++n;
  }
  argumentList[n] = nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed = 1;
}

void disarmSignalEpilogue() {
  armed = 0;
}

void runSignalEpilogue(int sig) {
  if (!armed) return;
  // The signal's number in decimal, without the library.
  char digits[8];
  int count = 0;
  for (unsigned v = static_cast<unsigned>(sig); count == 0 || v > 0; v /= 10)
    digits[count++] = static_cast<char>('0' + v % 10);
  for (int i = 0; i < count; ++i) signalText[i] = digits[count - 1 - i];
  signalText[count] = '\0';
  execve(kSelf, argumentList, environ);
}

}  // namespace kestrel
