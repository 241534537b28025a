// Reads the account record of a sign-in, registration or account reply ("data" as JSON text)
// into an AccountInfoModel. Only the record's keys are read; every other member is skipped
// whole. The reader is strict about kinds: a text field takes a quoted string or a bare word,
// the counters take numbers or number-like texts.
//
// Any thread; no state.
#pragma once

#include <string>
#include <string_view>

#include "base/UserDataModels.h"

// False on the first error, with *error = "error at line :<l> col :<c> msg:<why>" (both counted
// from 0). The record keeps what was read before the error; keys that are absent leave their
// fields unchanged.
bool LoadAccountInfo(AccountInfoModel& record, std::string_view text, std::string* error);
