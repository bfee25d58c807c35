// The page actions of the ad-display base: which hooks each one calls, in what order, and what it
// answers; how options and unit ids are read from the arguments.
#include <functional>

#include "ad_display_fixture.h"

namespace adkit_test {
namespace {

// One page call checked on its own: the hook lines it must record, in order, and the status and
// message of its single answer; unless a case says otherwise it expects status 1 with a null
// message.
struct ActionCase {
  const char* name;
  std::vector<Call> before;  // run first; their hook calls are not checked
  Call call;
  std::vector<std::string> hooks;
  int status = 1;
  json message = nullptr;
  // Set on the adapter before anything runs and returned by showRewardVideoAd; the reward-video
  // cases expect status 1 when it is true and 9 when it is false.
  bool rewardShown = false;
  // Lets gtest print a failing case by its name instead of as raw bytes.
  friend void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
};

// Holds the same advertising id that the fixture's SetUp stores in the launch settings, so
// getAdSettings is expected to answer exactly this text.
const std::string kAdSettings =
    R"({"adId":"6D92078A-8246-4BA4-AE5B-76104861E7DC","adTrackingEnabled":true})";

// Worked readings: an object holding only adId is taken as the unit id without parseOptions, while
// two entries go through parseOptions first; showBanner with no banner creates one with no unit id
// and loads it before showing; a missing position or one of the wrong kind (true) falls back to
// the stored 8, the text "5" counts as 5, and 42 is refused with status 9 and no hook;
// showBannerAtXY reaches the hook as position 10, with a missing or null coordinate taken as 0,
// but no coordinates or a non-numeric x are refused.
const ActionCase kActionCases[] = {
    {"SetOptionsParsesFirstArgument",
     {},
     {"setOptions", R"([{"isTesting":true}])"_json},
     {R"(parseOptions {"isTesting":true})"}},
    {"SetOptionsWithoutArguments", {}, {"setOptions", json::array()}, {}},
    {"SetOptionsWithNull", {}, {"setOptions", R"([null])"_json}, {"parseOptions null"}},
    {"CreateBannerWithUnitText",
     {},
     {"createBanner", R"(["unit-1"])"_json},
     {"createAdView unit-1", "loadAdView banner#1"}},
    {"CreateBannerWithLoneUnitIdOption",
     {},
     {"createBanner", R"([{"adId":"unit-1"}])"_json},
     {"createAdView unit-1", "loadAdView banner#1"}},
    {"CreateBannerParsesTwoEntriesBeforeCreating",
     {},
     {"createBanner", R"([{"adId":"unit-1","isTesting":true}])"_json},
     {R"(parseOptions {"adId":"unit-1","isTesting":true})", "createAdView unit-1",
      "loadAdView banner#1"}},
    {"CreateBannerAgainReloads",
     {{"createBanner", R"(["unit-1"])"_json}},
     {"createBanner", json::array()},
     {"loadAdView banner#1"}},
    {"RemoveBanner",
     {{"createBanner", R"(["unit-1"])"_json}},
     {"removeBanner"},
     {"destroyAdView banner#1"}},
    {"RemoveBannerWithoutBanner", {}, {"removeBanner"}, {}},
    {"ShowBannerCreatesFirst",
     {},
     {"showBanner", R"([3])"_json},
     {"createAdView <none>", "loadAdView banner#1", "showBanner 3 0 0"}},
    {"ShowBannerAtStoredPosition", {{"createBanner"}}, {"showBanner"}, {"showBanner 8 0 0"}},
    {"ShowBannerPositionAsText",
     {{"createBanner"}},
     {"showBanner", R"(["5"])"_json},
     {"showBanner 5 0 0"}},
    {"ShowBannerPositionOfWrongKind",
     {{"createBanner"}},
     {"showBanner", R"([true])"_json},
     {"showBanner 8 0 0"}},
    {"ShowBannerUnknownPosition",
     {{"createBanner"}},
     {"showBanner", R"([42])"_json},
     {},
     9,
     "showBanner needs a position from 0 to 10"},
    {"ShowBannerAtXY",
     {},
     {"showBannerAtXY", R"([10, "20"])"_json},
     {"createAdView <none>", "loadAdView banner#1", "showBanner 10 10 20"}},
    {"ShowBannerAtXYWithoutYTakesZero",
     {},
     {"showBannerAtXY", R"([10])"_json},
     {"createAdView <none>", "loadAdView banner#1", "showBanner 10 10 0"}},
    {"ShowBannerAtXYWithNullXTakesZero",
     {},
     {"showBannerAtXY", R"([null, 20])"_json},
     {"createAdView <none>", "loadAdView banner#1", "showBanner 10 0 20"}},
    {"ShowBannerAtXYWithoutCoordinates",
     {},
     {"showBannerAtXY", json::array()},
     {},
     9,
     "showBannerAtXY needs x and y"},
    {"ShowBannerAtXYWithBadX",
     {},
     {"showBannerAtXY", R"(["left", 3])"_json},
     {},
     9,
     "showBannerAtXY needs x and y"},
    {"HideBannerCallsNoHook", {{"showBanner"}}, {"hideBanner"}, {}},
    {"PrepareInterstitial",
     {},
     {"prepareInterstitial", R"(["int-1"])"_json},
     {"createInterstitial int-1", "loadInterstitial interstitial#1"}},
    {"PrepareInterstitialReplacesHeldOne",
     {{"prepareInterstitial", R"(["int-1"])"_json}},
     {"prepareInterstitial", json::array()},
     {"destroyInterstitial interstitial#1", "createInterstitial int-1",
      "loadInterstitial interstitial#2"}},
    {"ShowHeldInterstitial",
     {{"prepareInterstitial", R"(["int-1"])"_json}},
     {"showInterstitial"},
     {"showInterstitial interstitial#1"}},
    {"ShowInterstitialWithoutOne", {}, {"showInterstitial"}, {"createInterstitial <none>"}},
    {"RemoveInterstitial",
     {{"prepareInterstitial"}},
     {"removeInterstitial"},
     {"destroyInterstitial interstitial#1"}},
    {"RemoveInterstitialWithoutOne", {}, {"removeInterstitial"}, {}},
    {"InterstitialNotReady", {{"prepareInterstitial"}}, {"isInterstitialReady"}, {}, 1, "false"},
    {"PrepareRewardVideo",
     {},
     {"prepareRewardVideoAd", R"(["rv-1"])"_json},
     {"prepareRewardVideoAd rv-1"}},
    {"PrepareRewardVideoWithOptions",
     {},
     {"prepareRewardVideoAd", R"([{"adId":"rv-1","autoShow":false}])"_json},
     {R"(parseOptions {"adId":"rv-1","autoShow":false})", "prepareRewardVideoAd rv-1"}},
    // The rewarded video's slot stays empty: what prepare answered is not kept.
    {"ShowRewardVideoShown",
     {{"prepareRewardVideoAd"}},
     {"showRewardVideoAd"},
     {"showRewardVideoAd <none>"},
     1,
     nullptr,
     true},
    {"ShowRewardVideoNotReady",
     {},
     {"showRewardVideoAd"},
     {"showRewardVideoAd <none>"},
     9,
     nullptr,
     false},
    {"GetAdSettings", {}, {"getAdSettings"}, {}, 1, kAdSettings},
};

// gtest builds a fresh fixture for each table row, so a banner or interstitial from one case never
// carries into the next.
class ActionTest : public AdDisplayTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionTest, CallsHooksAndAnswersOnce) {
  const ActionCase& c = GetParam();
  adapter().rewardShown = c.rewardShown;
  // prepare() clears the recorded hook lines, so only the checked call's hooks reach the
  // comparison below.
  prepare(c.before);

  const auto results = run(c.call);

  EXPECT_EQ(adapter().calls, c.hooks);
  ASSERT_EQ(results.size(), 1u) << "every action answers exactly once";
  EXPECT_EQ(results[0]["status"], c.status);
  EXPECT_EQ(results[0]["message"], c.message);
  // No action keeps its callback open after answering.
  EXPECT_EQ(results[0]["keepCallback"], false);
}

INSTANTIATE_TEST_SUITE_P(Actions, ActionTest, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls execute() directly rather than run(), so the main queue is not drained: each of these four
// actions must record nothing until runPending() runs the work it queued.
TEST_F(AdDisplayTest, QueuedActionsRunTheirHooksOnTheMainQueueNotInsideTheCall) {
  for (const char* action :
       {"createBanner", "prepareInterstitial", "showInterstitial", "prepareRewardVideoAd"}) {
    adapter().execute(webshell::InvokedCommand("queued", "AdMob", action, json::array()));
    EXPECT_TRUE(adapter().calls.empty()) << action;
    foundation::RunLoop::main().runPending();
    EXPECT_FALSE(adapter().calls.empty()) << action;
    // Cleared so that the next action's check starts from an empty list; the state the earlier
    // actions left (a created banner, a held interstitial) stays.
    adapter().calls.clear();
  }
}

// A page's calls take effect in the order it made them: a direct action that comes while queued
// ones wait runs after them, so the last call wins.
struct OrderCase {
  const char* name;
  std::vector<Call> calls;  // made one after the other, without running the main queue between
  // Expected hook lines after the single drain; hideBanner records nothing, which is why
  // HideBannerAfterCreateAndShow ends at showBanner.
  std::vector<std::string> hooks;
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

// SetOptionsAfterCreateBanner shows the order rule: setOptions arrives while createBanner still
// waits on the main queue, yet its parseOptions comes after createBanner's hooks, not before them.
const OrderCase kOrderCases[] = {
    {"RemoveBannerAfterCreate",
     {{"createBanner", R"(["b"])"_json}, {"removeBanner"}},
     {"createAdView b", "loadAdView banner#1", "destroyAdView banner#1"}},
    {"HideBannerAfterCreateAndShow",
     {{"createBanner", R"(["b"])"_json}, {"showBanner"}, {"hideBanner"}},
     {"createAdView b", "loadAdView banner#1", "showBanner 8 0 0"}},
    {"RemoveInterstitialAfterPrepare",
     {{"prepareInterstitial", R"(["i"])"_json}, {"removeInterstitial"}},
     {"createInterstitial i", "loadInterstitial interstitial#1",
      "destroyInterstitial interstitial#1"}},
    {"SetOptionsAfterCreateBanner",
     {{"createBanner", R"([{"adId":"b","width":300}])"_json},
      {"setOptions", R"([{"width":728}])"_json}},
     {R"(parseOptions {"adId":"b","width":300})", "createAdView b", "loadAdView banner#1",
      R"(parseOptions {"width":728})"}},
    {"ShowRewardVideoAfterPrepare",
     {{"prepareRewardVideoAd", R"(["rv"])"_json}, {"showRewardVideoAd"}},
     {"prepareRewardVideoAd rv", "showRewardVideoAd <none>"}},
};

class OrderTest : public AdDisplayTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderTest, CallsTakeEffectAndAreAnsweredInTheOrderMade) {
  const OrderCase& c = GetParam();
  std::vector<std::string> made;
  // Ids cb1, cb2, … follow the order in which the calls are made, so comparing the answered ids
  // with this list checks that the answers come back in that order too.
  for (const auto& call : c.calls) {
    made.push_back("cb" + std::to_string(made.size() + 1));
    adapter().execute(webshell::InvokedCommand(made.back(), "AdMob", call.action, call.args));
  }
  // Only now does the main queue run, after every call has been made.
  foundation::RunLoop::main().runPending();

  EXPECT_EQ(adapter().calls, c.hooks);
  std::vector<std::string> answered;
  for (const auto& result : bridge().ofType("result"))
    answered.push_back(result.value("callbackId", ""));
  EXPECT_EQ(answered, made);
}

INSTANTIATE_TEST_SUITE_P(Order, OrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// prepare() drained the queue, so nothing waits: showBanner records its hook and answers during
// execute() itself, with no runPending() in between.
TEST_F(AdDisplayTest, DirectActionsRunInsideTheCallWhenNothingWaits) {
  prepare({{"createBanner", R"(["b"])"_json}});
  adapter().execute(webshell::InvokedCommand("direct", "AdMob", "showBanner", json::array()));
  EXPECT_EQ(adapter().calls, std::vector<std::string>{"showBanner 8 0 0"});
  EXPECT_EQ(bridge().resultFor("direct")["status"], 1);
}

TEST_F(AdDisplayTest, ReadyFlagIsAnsweredAsText) {
  // The ready flag comes back as the text "true", not a JSON boolean, which matches the "false" of
  // InterstitialNotReady.
  adapter().setInterstitialReady(true);
  EXPECT_EQ(run({"isInterstitialReady"}).at(0)["message"], "true");
}

// Starts with automatic showing off; showInterstitial with nothing held turns it back on and keeps
// the interstitial it creates, numbered #1 because none existed before.
TEST_F(AdDisplayTest, ShowingWithoutInterstitialTurnsAutomaticShowingOnAndKeepsTheNewOne) {
  prepare({{"setOptions", R"([{"autoShow":false}])"_json}});
  run({"showInterstitial"});
  EXPECT_TRUE(adapter().autoShowInterstitial());
  EXPECT_EQ(RecordingAdapter::nameOf(adapter().interstitial()), "interstitial#1");
}

// ---- Options ----

struct OptionCase {
  const char* name;
  json options;
  // Reads one setting back from the plugin as an int, so flags and numbers share one table; true
  // reads as 1.
  std::function<int(const adkit::AdDisplayPlugin&)> read;
  int expected;
  friend void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }
};

// Each reader below returns one getter's value; bool getters become 0 or 1.
int testing(const adkit::AdDisplayPlugin& p) {
  return p.isTesting();
}
int position(const adkit::AdDisplayPlugin& p) {
  return p.adPosition();
}
int posX(const adkit::AdDisplayPlugin& p) {
  return p.posX();
}
int width(const adkit::AdDisplayPlugin& p) {
  return p.bannerWidth();
}
int height(const adkit::AdDisplayPlugin& p) {
  return p.bannerHeight();
}
int overlap(const adkit::AdDisplayPlugin& p) {
  return p.overlap();
}
int renew(const adkit::AdDisplayPlugin& p) {
  return p.orientationRenew();
}
// Sums the three automatic-showing flags: 3 when all are on, 0 only when all three are off.
int allAutoShow(const adkit::AdDisplayPlugin& p) {
  return p.autoShowBanner() + p.autoShowInterstitial() + p.autoShowRewardVideo();
}

// Worked readings: text flags such as "YES" read as true and "no" as false; " 10 " is trimmed to
// 10; a non-numeric, out-of-range (11) or zero position keeps the stored 8; 12.9 truncates to 12
// and 1e12 clamps to 2147483647, the largest int; a value of the wrong kind leaves x at 0 and
// height at its 50; orientationRenew 2 reads as on; an array in place of an object changes
// nothing.
const OptionCase kOptionCases[] = {
    {"TestingFromFlag", R"({"isTesting":true})"_json, testing, 1},
    {"TestingFromNumber", R"({"isTesting":1})"_json, testing, 1},
    {"TestingFromText", R"({"isTesting":"YES"})"_json, testing, 1},
    {"TestingFromFalseText", R"({"isTesting":"no"})"_json, testing, 0},
    {"TestingOfWrongKind", R"({"isTesting":[true]})"_json, testing, 0},
    {"PositionFromNumber", R"({"position":3})"_json, position, 3},
    {"PositionFromText", R"({"position":" 10 "})"_json, position, 10},
    {"PositionFromNonNumericText", R"({"position":"top"})"_json, position, 8},
    {"PositionOutOfRange", R"({"position":11})"_json, position, 8},
    {"PositionZeroKeepsStored", R"({"position":0})"_json, position, 8},
    {"XTruncated", R"({"x":12.9})"_json, posX, 12},
    {"XNegativeText", R"({"x":"-7"})"_json, posX, -7},
    {"XClamped", R"({"x":1e12})"_json, posX, 2147483647},
    {"XOfWrongKind", R"({"x":{"v":1}})"_json, posX, 0},
    {"WidthFromText", R"({"width":"300"})"_json, width, 300},
    {"HeightFromNumber", R"({"height":250})"_json, height, 250},
    {"HeightOfWrongKind", R"({"height":null})"_json, height, 50},
    {"OverlapFromText", R"({"overlap":"true"})"_json, overlap, 1},
    {"OrientationRenewFromNumber", R"({"orientationRenew":2})"_json, renew, 1},
    {"AutoShowOffForAllThree", R"({"autoShow":false})"_json, allAutoShow, 0},
    {"NotAnObject", R"(["isTesting", true])"_json, testing, 0},
};

class OptionTest : public AdDisplayTest, public ::testing::WithParamInterface<OptionCase> {};

// setOptions answers status 1 even when it ignores a value it cannot read.
TEST_P(OptionTest, SetOptionsReadsKnownKindsAndIgnoresOthers) {
  const OptionCase& c = GetParam();
  const auto results = run({"setOptions", json::array({c.options})});
  EXPECT_EQ(c.read(adapter()), c.expected);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], 1);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An option object with a single entry is not parsed at all, so autoShow or isTesting alone
// changes nothing; with two or more entries isTesting applies and autoShow turns off only the
// action's own kind.
TEST_F(AdDisplayTest, AdActionOptionsNeedTwoEntriesAndTheirAutoShowConcernsOneKind) {
  struct Case {
    const char* action;
    json options;
    bool testing, banner, interstitial, rewardVideo;
  };
  // For example, prepareRewardVideoAd with "autoShow":"0" and "isTesting":1 gives testing on and
  // turns off only reward-video auto-show; each case begins with pluginInitialize(), so flags do
  // not leak between cases.
  const Case cases[] = {
      {"createBanner", R"({"autoShow":false})"_json, false, true, true, true},
      {"createBanner", R"({"isTesting":true})"_json, false, true, true, true},
      {"createBanner", R"({"adId":"b","isTesting":true,"autoShow":false})"_json, true, false, true,
       true},
      {"prepareInterstitial", R"({"adId":"i","autoShow":false})"_json, false, true, false, true},
      {"prepareInterstitial", R"({"adId":"i","isTesting":true})"_json, true, true, true, true},
      {"prepareRewardVideoAd", R"({"autoShow":"0","isTesting":1})"_json, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.options.dump());
    adapter().pluginInitialize();
    run({c.action, json::array({c.options})});
    EXPECT_EQ(adapter().isTesting(), c.testing);
    EXPECT_EQ(adapter().autoShowBanner(), c.banner);
    EXPECT_EQ(adapter().autoShowInterstitial(), c.interstitial);
    EXPECT_EQ(adapter().autoShowRewardVideo(), c.rewardVideo);
  }
}

// Unit ids are remembered per kind: an empty, missing or non-text id reuses the last text id given
// for that kind, and a banner's id never serves an interstitial.
TEST_F(AdDisplayTest, EmptyOrMissingUnitIdReusesTheOneGivenEarlierForTheSameKind) {
  struct Step {
    Call call;
    std::string expectedCreate;  // the first create/prepare hook call of the step
  };
  const Step steps[] = {
      {{"prepareInterstitial"}, "createInterstitial <none>"},
      {{"createBanner", R"(["banner-1"])"_json}, "createAdView banner-1"},
      {{"prepareInterstitial", R"([""])"_json}, "createInterstitial <none>"},  // kinds do not share
      {{"prepareInterstitial", R"([{"adId":"int-1"}])"_json}, "createInterstitial int-1"},
      {{"prepareInterstitial", R"([{"adId":""}])"_json}, "createInterstitial int-1"},
      {{"prepareInterstitial", R"([{"adId":7,"x":1}])"_json}, "createInterstitial int-1"},
      {{"prepareInterstitial", R"([42])"_json}, "createInterstitial int-1"},
      {{"removeBanner"}, "destroyAdView banner#1"},
      {{"showBanner"}, "createAdView banner-1"},
      {{"prepareRewardVideoAd", R"([""])"_json}, "prepareRewardVideoAd <none>"},
      {{"prepareRewardVideoAd", R"(["rv-1"])"_json}, "prepareRewardVideoAd rv-1"},
      {{"prepareRewardVideoAd", json::array()}, "prepareRewardVideoAd rv-1"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.call.action + " " + step.call.args.dump());
    // Cleared for each step, since run() keeps adding to the same list.
    adapter().calls.clear();
    run(step.call);
    std::string first;
    for (const auto& call : adapter().calls) {
      // rfind with position 0 tests for a prefix; parseOptions lines and the destroy of the
      // interstitial held from the step before come ahead of the create, so they are skipped.
      if (call.rfind("parseOptions", 0) != 0 && call.rfind("destroyInterstitial", 0) != 0) {
        first = call;
        break;
      }
    }
    EXPECT_EQ(first, step.expectedCreate);
  }
}

// pluginInitialize() runs again after options, a shown banner, a held interstitial and the ready
// flag were all set, and must put each of them back to its starting value: 320 by 50,
// bottom-centre position, all automatic showing on, nothing held or visible.
TEST_F(AdDisplayTest, InitialStateAfterPluginInitialize) {
  prepare({{"setOptions",
            R"([{"isTesting":true,"position":2,"x":5,"overlap":true,"autoShow":false}])"_json},
           {"showBanner"},
           {"prepareInterstitial"}});
  adapter().setInterstitialReady(true);

  adapter().pluginInitialize();

  EXPECT_FALSE(adapter().isTesting());
  EXPECT_EQ(adapter().bannerWidth(), 320);
  EXPECT_EQ(adapter().bannerHeight(), 50);
  EXPECT_EQ(adapter().adPosition(), adkit::kPositionBottomCenter);
  EXPECT_EQ(adapter().posX(), 0);
  EXPECT_EQ(adapter().posY(), 0);
  EXPECT_TRUE(adapter().autoShowBanner() && adapter().autoShowInterstitial() &&
              adapter().autoShowRewardVideo());
  EXPECT_FALSE(adapter().overlap());
  EXPECT_FALSE(adapter().orientationRenew());
  EXPECT_EQ(adapter().banner(), nullptr);
  EXPECT_EQ(adapter().interstitial(), nullptr);
  EXPECT_FALSE(adapter().interstitialReady());
  EXPECT_FALSE(adapter().bannerVisible());
}

}  // namespace
}  // namespace adkit_test
