// The stand-in's API called in process, without the HTTP around it, by the demo trader signed in
// at a fixed start: the base of the route tests that follow the money.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "tools/broker/Broker.h"

class SignedInRoutes : public ::testing::Test {
 protected:
  explicit SignedInRoutes(std::uint64_t seed) : seed_(seed) {}

  void SetUp() override {
    broker::BrokerOptions o;
    o.seed = seed_;
    o.startMs = 1765500000000;
    b = std::make_unique<broker::Broker>(o);
    Json::Value login;
    login["username"] = "demo";
    login["password"] = "demo1234";
    token = Call("/api/user/login", login)["data"]["tradeToken"].asString();
    ASSERT_FALSE(token.empty());
  }

  // The API as the client calls it.
  Json::Value Call(const std::string& path, Json::Value request = Json::Value(Json::objectValue)) {
    if (!token.empty()) request["tradeToken"] = token;
    const Json::Value outer = ParseJson(b->HandleApi(path, MakeRequestEnvelope(request)));
    return ParseJson(AesDecryptFromBase64(outer["data"].asString()));
  }

  // The volume option of the code with that many lots per unit (fees 0.50, 1.00, 1.50 per unit).
  std::string SpecOf(const std::string& code, double lots) {
    std::string id;
    b->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Spec& s : book.Specs())
        if (s.code == code && std::abs(s.lots - lots) < 1e-9) id = s.id;
    });
    return id;
  }

  std::unique_ptr<broker::Broker> b;
  std::string token;

 private:
  std::uint64_t seed_;
};
