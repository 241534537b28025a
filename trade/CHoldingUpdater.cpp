/*
 * Sends one change at a time and turns its reply, or a series of them when the first is
 * unconfirmed, into an EditResult. Send stores the callbacks and keeps the object alive; OnReply
 * settles a confirmed answer directly and otherwise judges by the reread list, using Find and the
 * caller's shows_ test; Finish releases the state and reports.
 */
#include "trade/CHoldingUpdater.h"

#include <utility>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "net/ChangeFate.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

std::shared_ptr<CHoldingUpdater> CHoldingUpdater::Create(Kind kind, XHttpClient& client) {
  return std::shared_ptr<CHoldingUpdater>(new CHoldingUpdater(kind, client));
}

bool CHoldingUpdater::Send(int64_t id, const Json::Value& params, Shows shows, Done done, Checking checking) {
  if (busy_ || !client_.IsLogin()) return false;
  busy_ = true;
  checked_ = false;
  // Held until Finish, so the updater can outlive the dialog that owns it and still report the
  // outcome.
  keepAlive_ = shared_from_this();
  id_ = id;
  shows_ = std::move(shows);
  done_ = std::move(done);
  checking_ = std::move(checking);
  // A new flag: the last change's late looks end here; what the list shows may be this one.
  requestFlag_ = std::make_shared<nbase::WeakFlag>();
  auto self = shared_from_this();
  auto onReply = [this, self](const XResponse& r) { OnReply(r); };
  if (kind_ == Kind::kPosition) client_.DoUpdatePosition(params, requestFlag_, onReply);
  else client_.DoUpdateEntrust(params, requestFlag_, onReply);
  return true;
}

const Json::Value* CHoldingUpdater::Find(const Json::Value& data) const {
  // Position data may be an object with the records under holdList; otherwise the data itself has
  // to be the array.
  const Json::Value& list = kind_ == Kind::kPosition && data.isObject() ? data["holdList"] : data;
  if (!list.isArray()) return nullptr;
  for (const Json::Value& item : list)
    if (JsonGetInt64(item, "orderId") == id_) return &item;
  return nullptr;
}

void CHoldingUpdater::OnReply(const XResponse& reply) {
  EditResult r;
  if (reply.IsSuccess()) {
    r.end = EditEnd::kChanged;
    r.message = reply.GetDataString("msg");
    Finish(std::move(r));
    return;
  }
  r.message = reply.GetErrorInfo();
  if (!reply.IsUnconfirmed()) {
    r.end = reply.Answered() ? EditEnd::kRefused : EditEnd::kNotSent;
    Finish(std::move(r));
    return;
  }
  // OnReply can run more than once for a request; checked_ lets the checking notice and the reload
  // of the lists happen a single time.
  if (!checked_) {
    checked_ = true;
    if (checking_) checking_();
    // The lists follow the store; the main window refills it.
    if (win::HWND main = AppServices::GetMainHwnd(); main && win::IsWindow(main))
      win::PostMessage(main, kind_ == Kind::kPosition ? WM_POSITIONS_CHANGED : WM_ENTRUSTS_CHANGED, 0, 0);
  }
  const XResponse* list = reply.Reread();
  if (list && list->IsSuccess() && !Find(list->GetDataRef())) {
    // Closed, filled or cancelled: nothing is left to change. Looked for late, it is told no more.
    if (reply.IsLateLook()) requestFlag_.reset();
    else Finish({EditEnd::kGone, {}});
    return;
  }
  // The test gives no value when the order is missing from the list, and otherwise whether its
  // record shows the change. Without a shows_ test, a record that is found counts as unchanged.
  const ChangeFate fate = FateOf(reply, [this](const Json::Value& data) -> std::optional<bool> {
    const Json::Value* record = Find(data);
    if (!record) return std::nullopt;
    return shows_ && shows_(*record);
  });
  switch (fate) {
    case ChangeFate::kCarriedOut:
      return Finish({EditEnd::kFoundChanged, {}});
    case ChangeFate::kCarriedOutLate:
      return Finish({EditEnd::kCarriedOutLate, {}});
    case ChangeFate::kNotCarriedOut:
      // Watching goes on: busy_ falls so that the trader can send again, while the request flag,
      // done_ and shows_ stay for a later look that may find the change carried out after all.
      return Finish({EditEnd::kNotCarriedOut, {}}, true);
    case ChangeFate::kCannotTellYet:
      // Still under way: told, and told again once the list can say.
      if (done_) done_({EditEnd::kCannotTellYet, {}});
      return;
    case ChangeFate::kStillNotCarriedOut:
      return;
    case ChangeFate::kUnconfirmed:
    case ChangeFate::kAnswered:
      break;
  }
  Finish({EditEnd::kUnconfirmed, list ? list->GetErrorInfo() : r.message});
}

void CHoldingUpdater::Finish(EditResult result, bool watching) {
  busy_ = false;
  // Copied because done_ may be cleared below, and called last, so that a callback which starts
  // another Send does not have its new state wiped by this call.
  Done done = done_;
  if (!watching) {
    requestFlag_.reset();
    done_ = nullptr;
    shows_ = nullptr;
  }
  checking_ = nullptr;
  auto self = std::move(keepAlive_);  // released when this call returns
  if (done) done(result);
}
