// What became of a change whose reply was lost after it was sent (XResponse::IsUnconfirmed), as
// the list read again after it shows. Every window that makes a change judges its lost reply here
// and tells the trader with the same words (FateTextId); only what "shows the change" means is the
// window's own.
//
// Pure functions; any thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <optional>

class XResponse;

enum class ChangeFate {
  kAnswered,       // the broker answered: its reply says how the change went
  kCarriedOut,     // the reply was lost; the list shows the change made
  kNotCarriedOut,  // the reply was lost; the list read after the late calls shows it not made,
                   // so it may be tried again
  kUnconfirmed,    // the reply was lost and the list could not tell (or could not be read)
  kCannotTellYet,  // the reply was lost and the list does not show it made, but the call may
                   // still be carried out: nothing may be tried again yet. The reply is
                   // delivered once more once the list can tell.
  kCarriedOutLate,       // told kNotCarriedOut before; the list read since shows it made: the
                         // call was held longer than any call was taken to be
  kStillNotCarriedOut,   // told kNotCarriedOut before; the list read since has changed, but not
                         // by this change: nothing to tell
};

// From a list's "data": true when it shows the change made, false when it shows it not made,
// nullopt when it cannot tell.
using ShowsChange = std::function<std::optional<bool>(const Json::Value& data)>;

// The fate of the change whose reply this is, from the list the client read again after it. A
// list read before a late call could still land tells only a change made; otherwise the reply
// is judged kCannotTellYet and delivered again later (XResponse::WantSettling). A change judged
// kNotCarriedOut is looked for a while longer: its reply comes again as a late look whenever
// the list has changed (XResponse::WantLateLooks), judged kCarriedOutLate or
// kStillNotCarriedOut.
ChangeFate FateOf(const XResponse& reply, const ShowsChange& shows);
// The same from a list the caller read itself, after the late calls (null or failed:
// kUnconfirmed).
ChangeFate FateFromList(const XResponse* list, const ShowsChange& shows);
// The list shows the change made, in time or late.
inline bool CarriedOut(ChangeFate fate) { return fate == ChangeFate::kCarriedOut || fate == ChangeFate::kCarriedOutLate; }
// The language-table id of the sentence that tells the trader a lost reply's fate; empty for
// kAnswered and kStillNotCarriedOut.
const wchar_t* FateTextId(ChangeFate fate);
