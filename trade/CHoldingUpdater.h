// The one road by which the edit dialogs change a holding (a position's stops, a pending order's
// terms), and learn how the change ended.
//
// A change is sent at most once: while one is under way every further Send is refused. A reply
// that never came back whole (time-out, connection lost mid-reply, a gateway error, an unreadable
// body) is not a failure: the broker may have carried the change out. The updater then says it
// is checking, asks the main window to reload the holdings, reads the hold list itself and lets
// the dialog compare the holding with what it asked for.
//
// Threads: user-interface thread only; replies arrive through XHttpClient::Process. The updater
// keeps itself alive while a change is under way; the dialog's callbacks decide what still applies.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/WeakFlag.h"

class XHttpClient;
class XResponse;

enum class EditEnd {
  kChanged,         // the broker confirmed it: message = its "msg"
  kRefused,         // the broker answered no: message = its error text
  kNotSent,         // it never reached the broker: message = why
  kFoundChanged,    // its reply was lost; the reloaded holding shows the change
  kFoundUnchanged,  // its reply was lost; the reloaded holding does not show it
  kGone,            // its reply was lost and the holding is no longer held
  kUnconfirmed,     // its reply was lost and the holdings could not be read: message = why
};

struct EditResult {
  EditEnd end = EditEnd::kNotSent;
  std::string message;
  bool Changed() const { return end == EditEnd::kChanged || end == EditEnd::kFoundChanged; }
};

class CHoldingUpdater : public std::enable_shared_from_this<CHoldingUpdater> {
 public:
  enum class Kind { kPosition, kEntrust };
  // Whether a record of the reloaded hold list shows the change asked for.
  using Shows = std::function<bool(const Json::Value& record)>;
  using Done = std::function<void(const EditResult&)>;
  using Checking = std::function<void()>;

  // Reads of the hold list after a lost reply, 2 s apart on the program's clock.
  static constexpr int kCheckReads = 3;
  static constexpr unsigned kCheckDelayMs = 2000;

  static std::shared_ptr<CHoldingUpdater> Create(Kind kind, XHttpClient& client);

  // False, and nothing sent, while a change is under way or nobody is signed in. Otherwise the
  // change of holding `id` goes out and done runs exactly once; checking runs first when its
  // reply was lost.
  bool Send(int64_t id, const Json::Value& params, Shows shows, Done done, Checking checking = {});
  bool Busy() const { return busy_; }

 private:
  CHoldingUpdater(Kind kind, XHttpClient& client) : kind_(kind), client_(client) {}
  void OnReply(const XResponse& reply);
  void Check(int read);
  void Finish(EditResult result);

  Kind kind_;
  XHttpClient& client_;
  bool busy_ = false;
  int64_t id_ = 0;
  Shows shows_;
  Done done_;
  Checking checking_;
  nbase::WeakFlagPtr requestFlag_;
  std::shared_ptr<CHoldingUpdater> keepAlive_;
};
