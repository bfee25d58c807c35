// The real app over the stdio bridge: the pages' ad calls and the events they bring, with the
// simulated network filling every load or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ad_event_expectation.h"
#include "support/app_process.h"
#include "support/test_support.h"

namespace {

using ads_test::event;
using nlohmann::json;
using testing_support::AppProcess;
using testing_support::TempDir;

constexpr double kTimeout = 10;

class AdApp {
 public:
  AdApp(const TempDir& data, const std::string& fill)
      : app_({"--bridge", "stdio", "--data-dir", data.path().string(), "--ad-fill", fill, "--ad-latency", "0.05",
              "--ad-dismiss-after", "0.2"}) {}

  // Sends one call of the ad service; answers its result message (events read meanwhile are kept).
  json call(const std::string& action, json args = json::array()) {
    const std::string callbackId = "cb" + std::to_string(++calls_);
    json message = {{"type", "exec"}, {"service", "AdMob"}, {"action", action}, {"args", args}, {"callbackId", callbackId}};
    EXPECT_TRUE(app_.writeLine(message));
    auto result = readUntil([&](const json& m) { return m.value("type", "") == "result" && m.value("callbackId", "") == callbackId; });
    return result ? json{{"status", (*result)["status"]}, {"message", (*result)["message"]}} : json();
  }
  void send(const json& message) { EXPECT_TRUE(app_.writeLine(message)); }

  // The next `count` events as {"name", "data"}, in order (counting those read during calls).
  std::vector<json> events(size_t count) {
    while (events_.size() < count) {
      if (!readUntil([](const json& m) { return m.value("type", "") == "event"; })) break;
    }
    std::vector<json> taken(events_.begin(), events_.begin() + std::min(count, events_.size()));
    events_.erase(events_.begin(), events_.begin() + taken.size());
    return taken;
  }

  // Reads until a scene satisfies the predicate (events on the way are kept).
  std::optional<json> sceneWhere(const std::function<bool(const json&)>& predicate) {
    return readUntil([&](const json& m) { return m.value("type", "") == "scene" && predicate(m); });
  }

 private:
  std::optional<json> readUntil(const std::function<bool(const json&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kTimeout);
    while (std::chrono::steady_clock::now() < deadline) {
      double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
      auto message = app_.readMessage(left);
      if (!message) return std::nullopt;
      if (message->value("type", "") == "event") events_.push_back({{"name", (*message)["name"]}, {"data", (*message)["data"]}});
      if (done(*message)) return message;
    }
    return std::nullopt;
  }

  AppProcess app_;
  int calls_ = 0;
  std::vector<json> events_;
};

const json kOk = {{"status", 1}, {"message", nullptr}};

TEST(AdMobProcess, FilledBannerLoadsAndShowsItself) {
  TempDir data;
  AdApp app(data, "always");
  EXPECT_EQ(app.call("createBanner", R"([{"adId":"ca-app-pub-1/2","autoShow":true}])"_json), kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdLoaded", "banner,50")});
  auto scene = app.sceneWhere([](const json& s) { return s["banner"].is_object() && s["banner"]["visible"] == true; });
  ASSERT_TRUE(scene);
  EXPECT_EQ((*scene)["banner"]["height"], 50);
}

TEST(AdMobProcess, InterstitialIsShownOnRequestAndDismissedByTheUser) {
  TempDir data;
  AdApp app(data, "always");
  EXPECT_EQ(app.call("prepareInterstitial", R"([{"adId":"ca-app-pub-1/3","autoShow":false}])"_json), kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdLoaded", "interstitial")});
  EXPECT_EQ(app.call("isInterstitialReady")["message"], "true");
  EXPECT_EQ(app.call("showInterstitial"), kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdPresent", "interstitial")});
  ASSERT_TRUE(app.sceneWhere([](const json& s) { return s["presented"] == "interstitial"; }));

  app.send({{"type", "dismissAd"}});
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdDismiss", "interstitial")});
  EXPECT_TRUE(app.sceneWhere([](const json& s) { return s["presented"].is_null(); }));
}

TEST(AdMobProcess, RewardedVideoPlaysGrantsItsRewardAndCloses) {
  TempDir data;
  AdApp app(data, "always");
  EXPECT_EQ(app.call("prepareRewardVideoAd", R"(["ca-app-pub-1/4"])"_json), kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdLoaded", "rewardvideo")});
  EXPECT_EQ(app.call("showRewardVideoAd"), kOk);
  EXPECT_EQ(app.events(4), (std::vector<json>{
                               event("onAdWillPresent", "rewardvideo"),
                               event("onAdWillPresent", "rewardvideo"),
                               event("onAdPresent", "rewardvideo", {{"rewardType", "coins"}, {"rewardAmount", 10}}),
                               event("onAdDismiss", "rewardvideo"),
                           }));
}

TEST(AdMobProcess, UnfilledLoadsFailAndTheVideoCannotBeShown) {
  TempDir data;
  AdApp app(data, "never");
  app.call("createBanner", R"(["ca-app-pub-1/2"])"_json);
  app.call("prepareInterstitial", R"(["ca-app-pub-1/3"])"_json);
  app.call("prepareRewardVideoAd", R"(["ca-app-pub-1/4"])"_json);
  auto failures = app.events(3);
  ASSERT_EQ(failures.size(), 3u);
  std::vector<std::string> types;
  for (const auto& failure : failures) {
    EXPECT_EQ(failure["name"], "onAdFailLoad");
    EXPECT_TRUE(failure["data"]["error"].is_number_integer()) << failure.dump();
    EXPECT_TRUE(failure["data"]["reason"].is_string()) << failure.dump();
    EXPECT_FALSE(failure["data"]["reason"].get<std::string>().empty());
    types.push_back(failure["data"]["adType"]);
  }
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"banner", "interstitial", "rewardvideo"}));
  EXPECT_EQ(app.call("showRewardVideoAd"), (json{{"status", 9}, {"message", nullptr}}));
}

}  // namespace
