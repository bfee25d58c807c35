// The request builder: kind, test devices, location, child-directed tag, content address, extras.
#include <typeinfo>

#include "ad_mob_fixture.h"

namespace ads_test {
namespace {

// The second flag alone decides the kind: (true,false) gives a plain Request, while (false,true)
// and (true,true) give an AdManagerRequest, which lacks targeting and exclusions until options
// store them.
TEST_F(AdMobTest, RequestKindDecidesTargetingAndExclusions) {
  auto plain = adapter().buildAdRequest(true, false);
  auto adManager =
      std::dynamic_pointer_cast<adkit::AdManagerRequest>(adapter().buildAdRequest(false, true));
  ASSERT_NE(adManager, nullptr);
  EXPECT_FALSE(adManager->customTargeting());
  EXPECT_FALSE(adManager->categoryExclusions());

  adapter().parseOptions(R"({"customTargeting":{"age":"25"},"exclude":["news","games"]})"_json);
  plain = adapter().buildAdRequest(true, false);
  EXPECT_EQ(typeid(*plain), typeid(adkit::Request));
  adManager =
      std::dynamic_pointer_cast<adkit::AdManagerRequest>(adapter().buildAdRequest(true, true));
  ASSERT_NE(adManager, nullptr);
  EXPECT_EQ(adManager->customTargeting(), R"({"age":"25"})"_json);
  EXPECT_EQ(adManager->categoryExclusions(), R"(["news","games"])"_json);
  // Every call makes a request of its own.
  EXPECT_NE(adapter().buildAdRequest(true, true), adapter().buildAdRequest(true, true));
}

// The device id is the advertising-id digest; outside testing mode no test devices and no log line
// appear.
TEST_F(AdMobTest, TestDevicesAndTheirLogLineOnlyWhileTesting) {
  EXPECT_EQ(adapter().getAdMobDeviceId(), kAdvertisingIdMd5);
  foundation::LogCapture log;
  EXPECT_TRUE(adapter().buildAdRequest(true, false)->testDevices().empty());
  EXPECT_TRUE(log.lines().empty());

  adapter().parseOptions(R"({"isTesting":true})"_json);
  for (bool forDFP : {false, true}) {
    // Cleared per kind so each build must write exactly one line of its own.
    log.clear();
    auto request = adapter().buildAdRequest(true, forDFP);
    // While testing, both kinds list the digest first and the simulator's id second.
    EXPECT_EQ(request->testDevices(),
              (std::vector<std::string>{kAdvertisingIdMd5, adkit::kSimulatorTestDeviceID}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{std::string("request.testDevices: ") +
                                                    kAdvertisingIdMd5 + ", <Google> tips handled"});
  }
}

TEST_F(AdMobTest, ChildDirectedTagFromForChild) {
  struct Case {
    json forChild;  // null: no "forChild" stored
    adkit::ChildDirectedTag expected;
  };
  using Tag = adkit::ChildDirectedTag;
  // Worked cases: "yes" in any case is On; other text is read as a leading integer, so "0", "no",
  // "true" and "" give Off while "2", "-1" and " 7abc" give On; numbers count by whole part, so
  // 0.5 is Off and -1.5 is On.
  const Case cases[] = {
      {"Yes", Tag::On},
      {"yEs", Tag::On},
      {"0", Tag::Off},
      {"no", Tag::Off},
      {"true", Tag::Off},
      {"2", Tag::On},
      {"-1", Tag::On},
      {" 7abc", Tag::On},
      {"", Tag::Off},
      // Other kinds: a number by its whole part, true/false as themselves, anything else untagged.
      {true, Tag::On},
      {false, Tag::Off},
      {0, Tag::Off},
      {3, Tag::On},
      {0.5, Tag::Off},
      {-1.5, Tag::On},
      {json::array({1}), Tag::Unset},
  };
  for (const auto& c : cases) {
    // Sets the stored value directly, without going through parseOptions.
    adapter().setMForChild(c.forChild);
    EXPECT_EQ(adapter().buildAdRequest(true, false)->childDirectedTag(), c.expected)
        << c.forChild.dump();
  }
  // No stored value leaves the tag Unset, unlike empty text, which gives Off.
  adapter().setMForChild(std::nullopt);
  EXPECT_EQ(adapter().buildAdRequest(true, false)->childDirectedTag(), Tag::Unset);
}

TEST_F(AdMobTest, LocationFromTheFirstTwoElements) {
  struct Case {
    json location;
    std::optional<std::pair<double, double>> expected;
  };
  // Only the first two elements count; text is read by its leading number, so " 151.2east" gives
  // 151.2 and "" or "x" give 0, while a single element, a boolean, an object or a plain string
  // give no location.
  const Case cases[] = {
      {R"([48.85, 2.35])"_json, std::pair{48.85, 2.35}},
      {R"([1, 2, 3])"_json, std::pair{1.0, 2.0}},
      {R"(["-33.9", " 151.2east"])"_json, std::pair{-33.9, 151.2}},
      {R"(["", "x"])"_json, std::pair{0.0, 0.0}},
      {R"([1])"_json, std::nullopt},
      {R"([true, 2])"_json, std::nullopt},
      {R"({"lat":1,"lon":2})"_json, std::nullopt},
      {"48.85,2.35", std::nullopt},
  };
  for (const auto& c : cases) {
    adapter().setMLocation(c.location);
    auto location = adapter().buildAdRequest(true, false)->location();
    ASSERT_EQ(location.has_value(), c.expected.has_value()) << c.location.dump();
    if (!location) continue;
    EXPECT_DOUBLE_EQ(location->latitude, c.expected->first) << c.location.dump();
    EXPECT_DOUBLE_EQ(location->longitude, c.expected->second) << c.location.dump();
    // Every location produced uses best accuracy.
    EXPECT_EQ(location->accuracy, adkit::kLocationAccuracyBest);
  }
}

TEST_F(AdMobTest, ExtrasCarryTheShellEntryWhileTheStoredExtrasKeepThePagesValue) {
  struct Case {
    json adExtras;
    json expected;  // null: no extras record
  };
  // The request's extras always get "webshell":"1", overriding a page's "0" and keeping its other
  // keys, while adExtras() still returns exactly what the page gave; non-object extras give no
  // extras record at all.
  const Case cases[] = {
      {json::object(), R"({"webshell":"1"})"_json},
      {R"({"webshell":"0","color_bg":"AAAAFF"})"_json,
       R"({"webshell":"1","color_bg":"AAAAFF"})"_json},
      {R"(["webshell"])"_json, nullptr},
      {"webshell=1", nullptr},
  };
  for (const auto& c : cases) {
    adapter().parseOptions({{"adExtras", c.adExtras}, {"contentURL", "https://example.com/page"}});
    auto request = adapter().buildAdRequest(true, false);
    // The content address passes through unchanged in every case.
    EXPECT_EQ(request->contentURL(), "https://example.com/page");
    if (c.expected.is_null()) {
      EXPECT_TRUE(request->networkExtras().empty()) << c.adExtras.dump();
    } else {
      ASSERT_EQ(request->networkExtras().size(), 1u) << c.adExtras.dump();
      EXPECT_EQ(request->networkExtras()[0]->additionalParameters(), c.expected);
    }
    EXPECT_EQ(adapter().adExtras(), c.adExtras);
  }
  // An empty option set clears the extras, and with them the webshell entry.
  adapter().parseOptions(json::object());
  EXPECT_TRUE(adapter().buildAdRequest(true, false)->networkExtras().empty());
}

}  // namespace
}  // namespace ads_test
