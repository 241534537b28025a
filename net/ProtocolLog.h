// What the API client and the channels write about the protocol: the frames sent, order bodies
// and replies go to the program's log at debug level only, never to standard output; and
// whatever is written has the values of its secret members (passwords, tokens, the channels'
// "auth") replaced, so no log holds them at any level.
//
// Thread-safe (the kit's logger is); called from the network threads and the workers.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace protocol_log {

// Whether a member of that name holds a secret: a password, a token or an authentication.
bool IsSecretKey(std::string_view key);
// The value with every secret member, at any depth, holding "***" instead.
Json::Value Redacted(const Json::Value& value);
// A JSON text so redacted (compact); a text that is no JSON says only how long it was.
std::string RedactedText(const std::string& jsonText);
// Writes "<what> <redacted text>" at debug level under the tag; nothing is made while the log
// leaves debug lines out.
void Debug(const char* tag, std::string_view what, const std::string& jsonText);

}  // namespace protocol_log
