#include "callers/caller_format.h"

namespace kestrel {

void loadMonthLengths(std::array<int, 12>& monthLengths) {
  monthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

}  // namespace kestrel
