#include "webshell/wire_format.h"

#include <gtest/gtest.h>

namespace {

struct WireCase {
  const char* what;
  nlohmann::json message;
  const char* text;
};

class WireFormatTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireFormatTest, WritesTheProtocolOrder) {
  EXPECT_EQ(webshell::encodeBridgeMessage(GetParam().message), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WireFormatTest,
    ::testing::Values(
        WireCase{"load", {{"page", "index.html"}, {"type", "load"}},
                 R"({"type":"load","page":"index.html"})"},
        WireCase{"result",
                 {{"type", "result"}, {"status", 1}, {"message", nullptr}, {"keepCallback", false},
                  {"callbackId", "a"}},
                 R"({"type":"result","callbackId":"a","status":1,"message":null,"keepCallback":false})"},
        WireCase{"ad event in the order of its form",
                 {{"type", "event"},
                  {"name", "onAdFailLoad"},
                  {"data",
                   {{"reason", "No ad"}, {"error", 3}, {"adEvent", "onAdFailLoad"},
                    {"adType", "banner"}, {"adNetwork", "AdMob"}}}},
                 R"({"type":"event","name":"onAdFailLoad","data":{"adNetwork":"AdMob","adType":"banner","adEvent":"onAdFailLoad","error":3,"reason":"No ad"}})"},
        WireCase{"whole numbers lose their fraction, others keep it",
                 {{"type", "scene"},
                  {"markers", {{{"tag", 7}, {"x", 100.0}, {"y", 20.5}, {"alpha", 0.5}}}},
                  {"banner", nullptr}},
                 R"({"type":"scene","markers":[{"tag":7,"x":100,"y":20.5,"alpha":0.5}],"banner":null})"},
        WireCase{"unknown keys follow, sorted",
                 {{"zeta", 1}, {"type", "x"}, {"alpha2", 2}},
                 R"({"type":"x","alpha2":2,"zeta":1})"}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
