// What each API path does to the server: only read, or change what it holds.
//
// A read may be sent again when a try fails; a change is sent once, because a try whose reply
// was lost may have been carried out. For a change whose reply was lost, the list that shows its
// effect is named here, so that the client can read it again and the caller find out.
//
// Pure functions over a fixed table; any thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace request_kind {

// How long after its reply was lost a change's call may still reach the broker and be carried
// out: a call held on the way or queued at an overloaded broker lands after the client gave up.
// The API names no request of the client's and gives no deadline, so nothing read sooner shows
// that a call will never be carried out: a change (an order too) is told not carried out only
// from what was read after this, and until then nobody may offer to send it again.
inline constexpr uint64_t kLateArrivalMs = 120000;
// That bound is the program's, not the broker's: a call held longer still lands. So what was
// told not carried out is looked for this long after its lost reply, and told carried out late
// when it turns up (an order's holding is never given to another order it may be this one's).
inline constexpr uint64_t kLateWatchMs = 600000;

// True for a path (or a whole URL whose path is one) that only reads. Any path not known to only
// read is taken to change something.
bool IsRead(const std::string& pathOrUrl);
// True for a path that is sent again when a try's reply is lost, as reads are: the reads, and the
// sign-in, whose every call only opens a new session for the same trader (nothing that a second
// one would double), so a lost reply is a plain failure to try again, never in doubt.
bool MaySendAgain(const std::string& pathOrUrl);

// The list that shows whether the change `path` with `request` was carried out, and the
// parameters to read it with; false when no list shows it (or the change's own road reads one).
bool EffectList(const std::string& path, const Json::Value& request, std::string* listPath, Json::Value* listParams);

}  // namespace request_kind
