#include "host/run_failure.h"

namespace kestrel {

void raiseFailure(int number) {
  throw RunFailure{number};
}

}  // namespace kestrel
