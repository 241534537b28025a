// What each API path does to the server: only read, or change what it holds.
//
// A read may be sent again when a try fails; a change is sent once, because a try whose reply
// was lost may have been carried out. For a change whose reply was lost, the list that shows its
// effect is named here, so that the client can read it again and the caller find out.
//
// Pure functions over a fixed table; any thread.
#pragma once

#include <json/value.h>

#include <string>

namespace request_kind {

// True for a path (or a whole URL whose path is one) that only reads. Any path not known to only
// read is taken to change something.
bool IsRead(const std::string& pathOrUrl);

// The list that shows whether the change `path` with `request` was carried out, and the
// parameters to read it with; false when no list shows it (or the change's own road reads one).
bool EffectList(const std::string& path, const Json::Value& request, std::string* listPath, Json::Value* listParams);

}  // namespace request_kind
