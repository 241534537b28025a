/*
 * Works out whether a change whose reply was lost took effect, by asking the caller's test about
 * data read again. FateOf also decides whether to look again later, and FateTextId names the text
 * that tells the user.
 */
#include "net/ChangeFate.h"

#include "net/XResponse.h"

ChangeFate FateOf(const XResponse& reply, const ShowsChange& shows) {
  if (!reply.IsUnconfirmed()) return ChangeFate::kAnswered;
  const ChangeFate fate = FateFromList(reply.Reread(), shows);
  // On a late look anything short of a clear success, even a failed reading, asks for another
  // look.
  if (reply.IsLateLook()) {
    if (fate == ChangeFate::kCarriedOut) return ChangeFate::kCarriedOutLate;
    reply.WantLateLooks();
    return ChangeFate::kStillNotCarriedOut;
  }
  if (fate == ChangeFate::kCarriedOut) return fate;
  if (reply.RereadSettles()) {
    // Taken not to land any more, it may land still: looked for a while longer.
    if (fate == ChangeFate::kNotCarriedOut) reply.WantLateLooks();
    return fate;
  }
  // Read too soon: the call may still land. Asked again once it no longer can.
  reply.WantSettling();
  // Not settled and no further reading granted: the outcome stays unconfirmed for good.
  return reply.SettlingWanted() ? ChangeFate::kCannotTellYet : ChangeFate::kUnconfirmed;
}

ChangeFate FateFromList(const XResponse* list, const ShowsChange& shows) {
  // A reading that is absent or failed proves nothing either way, so it never counts as "not
  // carried out".
  if (!list || !list->IsSuccess() || !shows) return ChangeFate::kUnconfirmed;
  const std::optional<bool> shown = shows(list->GetDataRef());
  if (!shown) return ChangeFate::kUnconfirmed;
  return *shown ? ChangeFate::kCarriedOut : ChangeFate::kNotCarriedOut;
}

const wchar_t* FateTextId(ChangeFate fate) {
  switch (fate) {
    case ChangeFate::kCarriedOut:
      return L"change_carried_out";
    case ChangeFate::kNotCarriedOut:
      return L"change_not_carried_out";
    case ChangeFate::kUnconfirmed:
      return L"change_unconfirmed";
    case ChangeFate::kCannotTellYet:
      return L"change_cannot_tell_yet";
    case ChangeFate::kCarriedOutLate:
      return L"change_carried_out_late";
    case ChangeFate::kAnswered:
    case ChangeFate::kStillNotCarriedOut:
      break;
  }
  return L"";
}
