/*
 * Signs a channel's connect message with the clock and the channel key.
 */
#include "net/ChannelFrames.h"

#include "base/Md5.h"
#include "base/StrCoding.h"
#include "base/TimeUtil.h"

ChannelAuth MakeChannelAuth(const std::string& key) {
  ChannelAuth a;
  // Integer division drops the milliseconds: 1234567 gives 1234000.
  a.t = std::to_string(GetCurrentTimeMs() / 1000 * 1000);
  a.auth = ToLowerAscii(Md5Hex("connect_" + a.t + "_" + key));
  return a;
}
