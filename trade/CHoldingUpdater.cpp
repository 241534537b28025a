#include "trade/CHoldingUpdater.h"

#include <utility>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {

const char* UpdatePath(CHoldingUpdater::Kind kind) {
  return kind == CHoldingUpdater::Kind::kPosition ? "/api/trade/positions/update" : "/api/trade/entrust/update";
}

}  // namespace

std::shared_ptr<CHoldingUpdater> CHoldingUpdater::Create(Kind kind, XHttpClient& client) {
  return std::shared_ptr<CHoldingUpdater>(new CHoldingUpdater(kind, client));
}

bool CHoldingUpdater::Send(int64_t id, const Json::Value& params, Shows shows, Done done, Checking checking) {
  if (busy_ || !client_.IsLogin()) return false;
  busy_ = true;
  keepAlive_ = shared_from_this();
  id_ = id;
  shows_ = std::move(shows);
  done_ = std::move(done);
  checking_ = std::move(checking);
  requestFlag_ = std::make_shared<nbase::WeakFlag>();
  auto self = shared_from_this();
  auto onReply = [this, self](const XResponse& r) { OnReply(r); };
  if (kind_ == Kind::kPosition) client_.DoUpdatePosition(params, requestFlag_, onReply);
  else client_.DoUpdateEntrust(params, requestFlag_, onReply);
  return true;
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
  if (!reply.LostAfterSending(UpdatePath(kind_))) {
    r.end = reply.Answered() ? EditEnd::kRefused : EditEnd::kNotSent;
    Finish(std::move(r));
    return;
  }
  if (checking_) checking_();
  // The lists follow the store; the main window refills it.
  if (win::HWND main = AppServices::GetMainHwnd(); main && win::IsWindow(main))
    win::PostMessage(main, kind_ == Kind::kPosition ? WM_POSITIONS_CHANGED : WM_ENTRUSTS_CHANGED, 0, 0);
  Check(0);
}

void CHoldingUpdater::Check(int read) {
  requestFlag_ = std::make_shared<nbase::WeakFlag>();
  auto self = shared_from_this();
  auto onList = [this, self, read](const XResponse& r) {
    if (!r.IsSuccess()) {
      if (read + 1 < kCheckReads) {
        win::SetTimer(nullptr, 0, kCheckDelayMs, [self, read](win::HWND, win::UINT, win::UINT_PTR timer, win::DWORD) {
          win::KillTimer(nullptr, timer);
          self->Check(read + 1);
        });
        return;
      }
      Finish({EditEnd::kUnconfirmed, r.GetErrorInfo()});
      return;
    }
    const Json::Value data = r.GetData();
    const Json::Value& list = kind_ == Kind::kPosition ? data["holdList"] : data;
    if (list.isArray()) {
      for (const Json::Value& item : list) {
        if (JsonGetInt64(item, "orderId") != id_) continue;
        Finish({shows_ && shows_(item) ? EditEnd::kFoundChanged : EditEnd::kFoundUnchanged, {}});
        return;
      }
    }
    Finish({EditEnd::kGone, {}});
  };
  if (kind_ == Kind::kPosition) client_.GetPositionHoldList(requestFlag_, onList);
  else client_.GetEntrustHoldList(requestFlag_, onList);
}

void CHoldingUpdater::Finish(EditResult result) {
  busy_ = false;
  requestFlag_.reset();
  Done done = std::move(done_);
  done_ = nullptr;
  checking_ = nullptr;
  shows_ = nullptr;
  auto self = std::move(keepAlive_);  // released when this call returns
  if (done) done(result);
}
