// One item of the pushed-notice pop-up's queue: a pushed notice (kind 1, id 0) or the result of
// an option order (kind 2, the order's id), with the JSON the server sent.
#pragma once

#include <json/value.h>

#include <cstdint>

struct AlertEntry {
  static constexpr int kPushedNotice = 1;
  static constexpr int kOptionResult = 2;

  int64_t id = 0;
  int kind = 0;
  bool shown = false;  // an option result that has been displayed
  Json::Value data;
  uint64_t serial = 0;  // given by the pop-up as it queues the item: tells it from the others
};
