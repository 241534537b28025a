#include "net/ChangeFate.h"

#include "net/XResponse.h"

ChangeFate FateOf(const XResponse& reply, const ShowsChange& shows) {
  if (!reply.IsUnconfirmed()) return ChangeFate::kAnswered;
  return FateFromList(reply.Reread(), shows);
}

ChangeFate FateFromList(const XResponse* list, const ShowsChange& shows) {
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
    case ChangeFate::kAnswered:
      break;
  }
  return L"";
}
