// The envelope around every API request body: {"data":<AES Base64 of the compact request>,
// "sign":<MD5 of "data=<data>&timestamp=<t>">,"t":<seconds since 1970>}. The server rebuilds
// the signature from the same text, so the bytes matter. Stateless; safe on any thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

std::string MakeRequestEnvelope(const Json::Value& request);
// The same with a given time, so the envelope can be reproduced.
std::string MakeRequestEnvelopeAt(const Json::Value& request, int64_t seconds);
