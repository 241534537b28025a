// The one road by which the edit dialogs change a holding (a position's stops, a pending order's
// terms), and learn how the change ended.
//
// A change is sent at most once: while one is under way every further Send is refused. A reply
// that never came back whole (time-out, connection lost mid-reply, a gateway error, an unreadable
// body) is not a failure: the broker may have carried the change out, now or later. It follows
// the rule of every change (net/ChangeFate.h): the client reads the hold list again, and the
// updater tells what it shows of the holding: changed, or that it cannot tell yet while the call
// may still land (no second change goes until it can), then changed or not carried out from the
// list read after that. A change told not carried out is looked for a while longer and told
// carried out late if it turns up; the next Send ends that.
//
// Threads: user-interface thread only; replies arrive through XHttpClient::Process. The updater
// keeps itself alive while a change is under way, and its late looks keep it alive while they
// last; the dialog's callbacks decide what still applies.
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
  kCannotTellYet,   // its reply was lost and the holding does not show it yet, but the call may
                    // still land: nothing may be sent yet, and done runs again with the outcome
  kFoundChanged,    // its reply was lost; the holding read again shows the change
  kNotCarriedOut,   // its reply was lost; the holding read once the call could no longer land
                    // does not show it: it may be sent again
  kCarriedOutLate,  // told kNotCarriedOut before; the holding shows the change after all
  kGone,            // its reply was lost and the holding is no longer held
  kUnconfirmed,     // its reply was lost and the holdings could not tell: message = why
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

  static std::shared_ptr<CHoldingUpdater> Create(Kind kind, XHttpClient& client);

  // False, and nothing sent, while a change is under way or nobody is signed in. Otherwise the
  // change of holding `id` goes out and done runs with its end; checking runs first when its
  // reply was lost. done runs again after kCannotTellYet, and may after kNotCarriedOut
  // (kCarriedOutLate).
  bool Send(int64_t id, const Json::Value& params, Shows shows, Done done, Checking checking = {});
  bool Busy() const { return busy_; }

 private:
  CHoldingUpdater(Kind kind, XHttpClient& client) : kind_(kind), client_(client) {}
  void OnReply(const XResponse& reply);
  // The record of the holding in a hold list's "data"; null when it is not held.
  const Json::Value* Find(const Json::Value& data) const;
  // Tells an end; watching: the change may still turn up, and is looked for.
  void Finish(EditResult result, bool watching = false);

  Kind kind_;
  XHttpClient& client_;
  bool busy_ = false;
  bool checked_ = false;  // the lost reply was told
  int64_t id_ = 0;
  Shows shows_;
  Done done_;
  Checking checking_;
  nbase::WeakFlagPtr requestFlag_;
  std::shared_ptr<CHoldingUpdater> keepAlive_;
};
