// Reading the echo area's new messages into the store of received posts,
// and the store's file beside the save file.
#pragma once

#include <string>
#include <string_view>

#include "interbbs/interbbs_settings.h"
#include "interbbs/received_store.h"

namespace kestrel {

class Host;

/// The store's DOS name: the save file's, with the extension IBB
/// (C:\WC\KESTREL.SAV keeps its posts in C:\WC\KESTREL.IBB).
std::string storeName(std::string_view saveFilePath);

/// The store as its file holds it; an empty store when there is none or it
/// cannot be read as one. Read failures other than a missing file raise
/// RunFailure.
ReceivedStore loadStore(Host& host, std::string_view name);

/// Writes the store through the atomic writer, flushed to disk.
void saveStore(Host& host, std::string_view name, const ReceivedStore& store);

/// "JAM <base>" or "MSG <directory>": the area the settings read.
std::string areaSource(const InterbbsConfig& settings);

/// This board's rules for the posts it reads (its address, name and telnet
/// address, the posts kept), with the host's local time now.
MergeRules mergeRulesFor(Host& host, const InterbbsConfig& settings, std::string_view bbsName);

/// Reads the messages of the area after the store's last-read number and
/// merges them (mergeMessages). The base is only read: while another
/// program holds its lock it waits up to `lockWaitMs`, then leaves the
/// store's posts and pointer as they are and notes why in its tally, as it
/// does for an area that cannot be read. Never raises for the area's
/// faults: a broken base costs no call.
void readArea(Host& host, const InterbbsConfig& settings, ReceivedStore& store,
              const MergeRules& rules, int lockWaitMs = 2000);

}  // namespace kestrel
