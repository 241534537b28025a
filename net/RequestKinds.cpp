/*
 * Decides by path whether a request may be repeated and which list reveals a change. Each query
 * first cuts its argument down to a bare path. Reads are then found by binary search in a sorted
 * table, while changes are found by a scan of a second table whose entries also build the list's
 * parameters from the change's own request. Both tables are constant, so the queries share nothing
 * that could change between calls.
 */
#include "net/RequestKinds.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace request_kind {

namespace {

// The paths that only read, sorted. A path missing here is sent once: losing a retry costs a
// failed read, sending a change twice costs the trader a second alert, payment or gift.
constexpr std::string_view kReads[] = {
    "/api/activity/banner/list",
    "/api/check/time",
    "/api/dict/login/country",
    "/api/information/analysis",
    "/api/mc/select/",
    "/api/mc/select/gg",
    "/api/mc/select/mail",
    "/api/mc/select/push",
    "/api/mc/select/quo",
    "/api/mc/select/sysnews",
    "/api/mc/select/trade",
    "/api/mc/select/unread",
    "/api/notice/list",
    "/api/notice/whole",
    "/api/option/history/list",
    "/api/option/hold/list",
    "/api/option/notify/list",
    "/api/option/product/list",
    "/api/option/sim/balance/list",
    "/api/option/user/simulation",
    "/api/product/des/info",
    "/api/product/des/stockpk",
    "/api/quotation/favorite/list",
    "/api/quotation/kchat",
    "/api/quotation/kchat/latest",
    "/api/quotation/reminder/list",
    "/api/quotation/reminder/product/setting/list",
    "/api/quotation/symbol/list",
    "/api/quotation/trade/symbols",
    "/api/recharge/type/list",
    "/api/startup/auto/update/version",
    "/api/startup/init",
    "/api/startup/oauth/list",
    "/api/startup/select/buttons",
    "/api/startup/select/recharge",
    "/api/startup/switch",
    "/api/trade/ask/price",
    "/api/trade/copyorder/latest/check",
    "/api/trade/copyorder/list",
    "/api/trade/copyorder/list/ids",
    "/api/trade/copyorder/select/cowuser",
    "/api/trade/entrust/history/list",
    "/api/trade/entrust/hold/list",
    "/api/trade/positions/history/list",
    "/api/trade/positions/hold/list",
    "/api/trade/product/list",
    "/api/trade/product/select/rebate",
    "/api/trade/product/tradetime",
    "/api/translate/google",
    "/api/user/account/exp",
    "/api/user/account/info",
    "/api/user/account/info/V2",
    "/api/user/account/point/select",
    "/api/user/ay/status/select",
    "/api/user/register/emailEnable",
    "/api/user/sign/endorsement/status",
    "/api/user/sign/select",
    "/api/user/task/select/title",
    "/api/user/task/select/type",
    "/api/user/task/unReceive/credit",
    "/api/user/value/list",
    "/api/user/voucher/amounts",
    "/api/user/voucher/list/v2",
    "/api/user/voucher/receive/history",
    "/api/user/voucher/used/history",
    "/api/user/voucher/wallet",
    "/api/user/voucher/wallet/v2",
    "/api/welfare/select/every/day/gift",
};
// The order is by byte value, with a shorter path before the longer ones that begin with it. An
// entry put in the wrong place stops the build; otherwise the search could miss it and its read
// would be taken for a change.
static_assert(std::is_sorted(std::begin(kReads), std::end(kReads)), "looked up by binary search");

// A change and the list that shows it. params: the list's parameters from the change's own. A
// task's reward has none here: only its tab's list shows it, and the claim does not name the tab.
struct Effect {
  // Compared with the result of PathOf, so it is written without host or query.
  std::string_view change;
  std::string_view list;
  Json::Value (*params)(const Json::Value& request);
};

Json::Value NoParams(const Json::Value&) { return Json::Value(Json::objectValue); }

// The list is paged: one page of up to 100000 entries is asked for, so that an alert is not taken
// for missing because it lies on a later page.
Json::Value AllAlerts(const Json::Value&) {
  Json::Value p(Json::objectValue);
  p["page"] = 1;
  p["pageSize"] = 100000;
  return p;
}

// The value is read back under the key it was stored with; a request without the key asks with an
// empty text.
Json::Value SameKey(const Json::Value& request) {
  Json::Value p(Json::objectValue);
  p["optKey"] = request.get("optKey", "");
  return p;
}

Json::Value CopiedOrder(const Json::Value& request) {
  Json::Value p(Json::objectValue);
  const Json::Value& id = request["orderId"];
  // The id may come as text or as a number: "42" and 42 both give "42,". A missing id reads as
  // null and leaves just ",".
  p["ids"] = (id.isString() ? id.asString() : id.isIntegral() ? id.asString() : std::string()) + ",";
  return p;
}

constexpr Effect kEffects[] = {
    {"/api/option/add/sim/balance", "/api/option/user/simulation", NoParams},
    {"/api/quotation/favorite/update", "/api/quotation/favorite/list", NoParams},
    {"/api/quotation/reminder/add", "/api/quotation/reminder/list", AllAlerts},
    {"/api/quotation/reminder/batch/delete", "/api/quotation/reminder/list", AllAlerts},
    {"/api/quotation/reminder/update", "/api/quotation/reminder/list", AllAlerts},
    {"/api/trade/copyorder/update/reason", "/api/trade/copyorder/list/ids", CopiedOrder},
    {"/api/trade/entrust/update", "/api/trade/entrust/hold/list", NoParams},
    {"/api/trade/positions/update", "/api/trade/positions/hold/list", NoParams},
    {"/api/user/info/update/avatar", "/api/user/account/point/select", NoParams},
    {"/api/user/info/update/nick", "/api/user/account/point/select", NoParams},
    {"/api/user/sign/insert", "/api/user/sign/select", NoParams},
    {"/api/user/sign/insert/answer", "/api/user/sign/select", NoParams},
    {"/api/user/value/add", "/api/user/value/list", SameKey},
    {"/api/welfare/receive/every/day/reward", "/api/welfare/select/every/day/gift", NoParams},
};

// The path of a whole URL, without its query; a path as it is.
std::string_view PathOf(std::string_view target) {
  const size_t scheme = target.find("://");
  if (scheme != std::string_view::npos) {
    // The search starts behind the three characters of "://", or its own slashes would be taken
    // for the start of the path. A URL with nothing after the host counts as "/".
    const size_t slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  // With no "?" or "#" the search gives npos, and substr then keeps the whole text.
  return target.substr(0, target.find_first_of("?#"));
}

}  // namespace

// The whole path must match: the entry "/api/mc/select/" covers that path alone, not the longer
// ones beginning with it.
bool IsRead(const std::string& pathOrUrl) {
  const std::string_view path = PathOf(pathOrUrl);
  return std::binary_search(std::begin(kReads), std::end(kReads), path);
}

// The sign-in is named here and not in the table of reads, so IsRead still answers false for it.
bool MaySendAgain(const std::string& pathOrUrl) {
  return IsRead(pathOrUrl) || PathOf(pathOrUrl) == "/api/user/login";
}

// Leaves both outputs untouched when it answers false. Parameters that are not an object are
// replaced by an empty one, because the builders look members up by name and jsoncpp refuses that
// on a text or a number.
bool EffectList(const std::string& path, const Json::Value& request, std::string* listPath, Json::Value* listParams) {
  const std::string_view p = PathOf(path);
  for (const Effect& e : kEffects) {
    if (e.change != p) continue;
    *listPath = std::string(e.list);
    *listParams = e.params(request.isObject() ? request : Json::Value(Json::objectValue));
    return true;
  }
  return false;
}

}  // namespace request_kind
