// Which outputs a run writes: each one's name resolved once, under the
// lock, and none written over a file the run reads or holds, nor over a
// file that is none of KESTREL's.
#pragma once

#include <vector>

#include "config/config.h"
#include "outputs/own_inputs.h"
#include "outputs/writer.h"

namespace kestrel {

struct Run;

/// The files a run reads or holds, which no WRITE= entry may name: the save
/// file, DOOR.SYS (when `doorSysRead`: the node number is looked for
/// there), NODEINFO.DAT, KESTREL.CFG, the error log, the lock file, and the
/// call log and its backlog (when CALLLOG= names one).
std::vector<RunInput> runInputs(const Config& config, bool doorSysRead);

/// Resolves the names of the save file and every WRITE= entry, once, and
/// drops each WRITE= entry that names one of the run's inputs (runInputs)
/// or a file none KESTREL writes (a FIFO, a file of the board's own, one
/// that cannot be read to tell: own_files.h), showing each on row 14 for a
/// second as a bad name is shown; the others are written as usual. Called
/// under the lock, before the outputs are written; the writing pass
/// replaces each file found under the name found (see ChosenOutputs).
ChosenOutputs chooseOutputs(Run& run);

}  // namespace kestrel
