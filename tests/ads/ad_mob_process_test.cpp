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

// Seconds, used both as the deadline of each read and as the stderr wait; every wait on the app
// gives up after this long.
constexpr double kTimeout = 10;

// Drives one app process over its stdio bridge: writes exec messages for the ad service and reads
// its JSON messages, queuing every event seen on the way so event order survives interleaved waits
// for results and scenes.
class AdApp {
 public:
  AdApp(const TempDir& data, const std::string& fill, std::vector<std::string> device = {})
      : app_(arguments(data, fill, std::move(device))) {}

  // Sends one call of the ad service; answers its result message (events read meanwhile are kept).
  json call(const std::string& action, json args = json::array()) {
    return resultOf(send(action, std::move(args)));
  }
  // Sends one call without waiting for its answer; answers its callback id.
  std::string send(const std::string& action, json args = json::array()) {
    // Ids run "cb1", "cb2", ... per instance, so each result can be matched to exactly one call.
    const std::string callbackId = "cb" + std::to_string(++calls_);
    EXPECT_TRUE(app_.writeLine(testing_support::execMessage("AdMob", action, args, callbackId)));
    return callbackId;
  }
  // The result of a call sent earlier, as {"status", "message"}.
  json resultOf(const std::string& callbackId) {
    // A result carrying another id is read and discarded here, so results of calls sent back to
    // back must be awaited in the order they arrive.
    auto result = readUntil([&](const json& m) {
      return m.value("type", "") == "result" && m.value("callbackId", "") == callbackId;
    });
    // On timeout the answer is null JSON, which compares unequal to kOk and so fails the caller's
    // check.
    return result ? json{{"status", (*result)["status"]}, {"message", (*result)["message"]}}
                  : json();
  }
  void send(const json& message) { EXPECT_TRUE(app_.writeLine(message)); }
  bool logged(const std::string& line) { return app_.waitForStderr(line, kTimeout); }

  // The next `count` events as {"name", "data"}, in order (counting those read during calls).
  std::vector<json> events(size_t count) {
    // Reads event by event until enough are queued; a timed-out read stops the loop, so a short
    // vector comes back instead of a hang.
    while (events_.size() < count) {
      if (!readUntil([](const json& m) { return m.value("type", "") == "event"; })) break;
    }
    // Worked case: asking for 4 with only 2 queued after a timeout returns those 2, and the
    // comparison with the 4 expected fails.
    std::vector<json> taken(events_.begin(), events_.begin() + std::min(count, events_.size()));
    events_.erase(events_.begin(), events_.begin() + taken.size());
    return taken;
  }

  // Reads until a scene satisfies the predicate (events on the way are kept).
  std::optional<json> sceneWhere(const std::function<bool(const json&)>& predicate) {
    // Only scene messages are tested; events skipped on the way are queued, other messages are
    // dropped.
    return readUntil([&](const json& m) { return m.value("type", "") == "scene" && predicate(m); });
  }

 private:
  // One deadline covers the whole wait and each read gets only the time left, so a stream of
  // unmatched messages cannot stretch it past kTimeout; a read that yields nothing ends the wait
  // at once.
  std::optional<json> readUntil(const std::function<bool(const json&)>& done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kTimeout);
    while (std::chrono::steady_clock::now() < deadline) {
      double left =
          std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
      auto message = app_.readMessage(left);
      if (!message) return std::nullopt;
      // Queued before the predicate runs, so an event that ends the wait is still kept for
      // events().
      if (message->value("type", "") == "event")
        events_.push_back({{"name", (*message)["name"]}, {"data", (*message)["data"]}});
      if (done(*message)) return message;
    }
    return std::nullopt;
  }

  // Each app uses the stdio bridge, its own data directory and the given fill policy, with the
  // same latency and dismiss delay; device arguments such as --idiom follow them.
  static std::vector<std::string> arguments(const TempDir& data, const std::string& fill,
                                            std::vector<std::string> device) {
    std::vector<std::string> args{
        "--bridge", "stdio",        "--data-dir", data.path().string(), "--ad-fill",
        fill,       "--ad-latency", "0.05",       "--ad-dismiss-after", "0.2"};
    args.insert(args.end(), device.begin(), device.end());
    return args;
  }

  AppProcess app_;
  int calls_ = 0;
  std::vector<json> events_;
};

// The answer of a call that succeeded: status 1 and a null message.
const json kOk = {{"status", 1}, {"message", nullptr}};

// The loaded event's data carries the banner height, 50 here, which the scene repeats once the
// banner is visible.
TEST(AdMobProcess, FilledBannerLoadsAndShowsItself) {
  TempDir data;
  AdApp app(data, "always");
  EXPECT_EQ(app.call("createBanner", R"([{"adId":"ca-app-pub-1/2","autoShow":true}])"_json), kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdLoaded", "banner,50")});
  auto scene = app.sceneWhere(
      [](const json& s) { return s["banner"].is_object() && s["banner"]["visible"] == true; });
  ASSERT_TRUE(scene);
  EXPECT_EQ((*scene)["banner"]["height"], 50);
}

TEST(AdMobProcess, InterstitialIsShownOnRequestAndDismissedByTheUser) {
  TempDir data;
  AdApp app(data, "always");
  EXPECT_EQ(app.call("prepareInterstitial", R"([{"adId":"ca-app-pub-1/3","autoShow":false}])"_json),
            kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdLoaded", "interstitial")});
  // Readiness comes back as the text "true" in the message, not as a boolean.
  EXPECT_EQ(app.call("isInterstitialReady")["message"], "true");
  EXPECT_EQ(app.call("showInterstitial"), kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdPresent", "interstitial")});
  ASSERT_TRUE(app.sceneWhere([](const json& s) { return s["presented"] == "interstitial"; }));

  // Sent as the user's dismiss action; the app answers with the dismiss event and then a scene
  // with nothing presented.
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
  // Four events in this exact order: two will-present events, the present event carrying the
  // reward type and amount, then the dismiss, with no dismiss action sent by the test.
  EXPECT_EQ(
      app.events(4),
      (std::vector<json>{
          event("onAdWillPresent", "rewardvideo"),
          event("onAdWillPresent", "rewardvideo"),
          event("onAdPresent", "rewardvideo", {{"rewardType", "coins"}, {"rewardAmount", 10}}),
          event("onAdDismiss", "rewardvideo"),
      }));
}

// With fill "never" every load fails with code 3 and the same reason, and the video, never loaded,
// answers 9 to show.
TEST(AdMobProcess, UnfilledLoadsFailAndTheVideoCannotBeShown) {
  TempDir data;
  AdApp app(data, "never");
  app.call("createBanner", R"(["ca-app-pub-1/2"])"_json);
  app.call("prepareInterstitial", R"(["ca-app-pub-1/3"])"_json);
  app.call("prepareRewardVideoAd", R"(["ca-app-pub-1/4"])"_json);
  const json noFill = {{"error", 3}, {"reason", "No ad to show."}};
  EXPECT_EQ(app.events(3), (std::vector<json>{
                               event("onAdFailLoad", "banner", noFill),
                               event("onAdFailLoad", "interstitial", noFill),
                               event("onAdFailLoad", "rewardvideo", noFill),
                           }));
  EXPECT_EQ(app.call("showRewardVideoAd"), (json{{"status", 9}, {"message", nullptr}}));
}

// The options of a create call apply to the banner it creates, and a call that follows at once
// does not reach back into it.
TEST(AdMobProcess, OptionsOfACreateCallShapeItsOwnBanner) {
  TempDir data;
  AdApp app(data, "always");
  auto create =
      app.send("createBanner", R"([{"adId":"ca-app-pub-1/2","adSize":"LEADERBOARD"}])"_json);
  auto options = app.send("setOptions", R"([{"adSize":"BANNER"}])"_json);
  EXPECT_EQ(app.resultOf(create), kOk);
  EXPECT_EQ(app.resultOf(options), kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdLoaded", "banner,90")});
}

// A lone entry is no set of options: automatic showing stays on.
TEST(AdMobProcess, CreateCallWithOneEntryChangesNoOption) {
  TempDir data;
  AdApp app(data, "always");
  EXPECT_EQ(app.call("createBanner", R"([{"autoShow":false}])"_json), kOk);
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdLoaded", "banner,50")});
  EXPECT_TRUE(app.sceneWhere(
      [](const json& s) { return s["banner"].is_object() && s["banner"]["visible"] == true; }));
}

struct MissingYCase {
  const char* name;
  std::vector<std::string> device;
  json banner;  // the banner in the scene
  // Lets the test runner print the case name instead of the raw bytes of the struct.
  friend void PrintTo(const MissingYCase& c, std::ostream* os) { *os << c.name; }
};

class ShowAtXYTest : public ::testing::TestWithParam<MissingYCase> {};

// A missing y counts as 0; on a phone the bottom safe area then decides y (844 - 34 - 50).
TEST_P(ShowAtXYTest, MissingYCountsAsZero) {
  TempDir data;
  AdApp app(data, "always", GetParam().device);
  EXPECT_EQ(app.call("setOptions", R"([{"overlap":true}])"_json), kOk);
  EXPECT_EQ(app.call("showBannerAtXY", R"([15])"_json), kOk);
  auto scene = app.sceneWhere(
      [](const json& s) { return s["banner"].is_object() && s["banner"]["visible"] == true; });
  ASSERT_TRUE(scene);
  EXPECT_EQ((*scene)["banner"], GetParam().banner);
}

INSTANTIATE_TEST_SUITE_P(
    Idioms, ShowAtXYTest,
    ::testing::Values(
        MissingYCase{
            "Phone", {}, R"({"x":15,"y":760,"width":390,"height":50,"visible":true})"_json},
        MissingYCase{"Pad",
                     {"--idiom", "pad"},
                     R"({"x":15,"y":0,"width":390,"height":90,"visible":true})"_json}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeviceIdCase {
  const char* name;
  std::string advertisingId;
  friend void PrintTo(const DeviceIdCase& c, std::ostream* os) { *os << c.name; }
};

class TestDeviceIdTest : public ::testing::TestWithParam<DeviceIdCase> {};

// The MD5 digest of the identifier's upper-case text, whatever case it was given in.
TEST_P(TestDeviceIdTest, IsTheDigestOfTheUpperCaseIdentifier) {
  TempDir data;
  AdApp app(data, "always", {"--advertising-id", GetParam().advertisingId});
  EXPECT_EQ(app.call("setOptions", R"([{"isTesting":true}])"_json), kOk);
  EXPECT_EQ(app.call("createBanner", R"(["ca-app-pub-1/2"])"_json), kOk);
  // All three spellings must produce the same expected digest in the log line, which is written
  // only once testing is on and the create call builds a request.
  EXPECT_TRUE(
      app.logged("request.testDevices: f2d1311ca5c1ecb214c19a26e9ddbad0, <Google> tips handled"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestDeviceIdTest,
    ::testing::Values(DeviceIdCase{"UpperCase", "6D92078A-8246-4BA4-AE5B-76104861E7DC"},
                      DeviceIdCase{"LowerCase", "6d92078a-8246-4ba4-ae5b-76104861e7dc"},
                      DeviceIdCase{"MixedCase", "6d92078A-8246-4bA4-AE5B-76104861e7dc"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OrderCase {
  const char* name;
  json calls;  // [[action, args], ...], sent back to back
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class CallOrderTest : public ::testing::TestWithParam<OrderCase> {};

// The last call wins: nothing loads or shows. A rewarded video prepared afterwards loads with the
// same latency, so its event comes first only when nothing else was loading.
TEST_P(CallOrderTest, CallsTakeEffectInTheOrderMade) {
  TempDir data;
  AdApp app(data, "always");
  std::vector<std::string> sent;
  // All calls are written before any answer is read, so they reach the app back to back.
  for (const auto& call : GetParam().calls)
    sent.push_back(app.send(call[0].get<std::string>(), call[1]));
  for (const auto& callbackId : sent) EXPECT_EQ(app.resultOf(callbackId), kOk);

  EXPECT_EQ(app.call("prepareRewardVideoAd", R"(["ca-app-pub-1/4"])"_json), kOk);
  // events(1) takes the oldest queued event, so a loaded event from the removed banner or
  // interstitial arriving first would make this comparison fail.
  EXPECT_EQ(app.events(1), std::vector<json>{event("onAdLoaded", "rewardvideo")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallOrderTest,
    ::testing::Values(
        OrderCase{"CreateThenRemoveBanner",
                  R"([["createBanner", ["ca-app-pub-1/2"]], ["removeBanner", []]])"_json},
        OrderCase{
            "PrepareThenRemoveInterstitial",
            R"([["prepareInterstitial", ["ca-app-pub-1/3"]], ["removeInterstitial", []]])"_json}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
