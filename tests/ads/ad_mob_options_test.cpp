// The adapter's set-up, its option rules and the size names.
#include "ad_mob_fixture.h"

namespace ads_test {
namespace {

// The stored options as one object (absent values left out), for whole-state comparisons.
json storedOptions(const AdMobPlugin& adapter) {
  json stored = json::object();
  // Only present values become keys, so an adapter with nothing stored yields an empty object and
  // a cleared option shows as a missing key rather than null; size and testing mode are not part
  // of this record.
  auto put = [&stored](const char* key, const std::optional<json>& value) {
    if (value) stored[key] = *value;
  };
  put("adExtras", adapter.adExtras());
  put("location", adapter.mLocation());
  put("forChild", adapter.mForChild());
  put("contentURL", adapter.mContentURL());
  put("customTargeting", adapter.mCustomTargeting());
  put("exclude", adapter.mExclude());
  return stored;
}

// The size comes from the container frame at the time the adapter is made: landscape only when
// strictly wider than high, so a square container gets portrait.
TEST_F(AdMobTest, InitialSizeIsTheSmartSizeOfTheOrientationAtStart) {
  struct Case {
    const char* name;
    double width, height;
    adkit::AdSize expected;
  };
  const Case cases[] = {
      {"wider than high", 812, 375, adkit::kAdSizeSmartBannerLandscape},
      {"higher than wide", 375, 812, adkit::kAdSizeSmartBannerPortrait},
      {"square", 500, 500, adkit::kAdSizeSmartBannerPortrait},
  };
  for (const auto& c : cases) {
    container()->setFrame(ui::makeRect(0, 0, c.width, c.height));
    auto fresh = makeAdapter(controller_);
    EXPECT_TRUE(sameSize(fresh->adSize(), c.expected)) << c.name;
    EXPECT_EQ(storedOptions(*fresh), json::object()) << c.name;
  }
  // No web view at all (its controller's view never loaded): portrait.
  container()->setFrame(ui::makeRect(0, 0, 812, 375));
  // A controller whose view never loaded gives portrait even though the container frame is
  // landscape.
  auto unloaded = std::make_shared<webshell::WebViewController>();
  EXPECT_TRUE(sameSize(makeAdapter(unloaded)->adSize(), adkit::kAdSizeSmartBannerPortrait));
}

// Each step is parsed on top of the state the earlier steps left, so the table reads as one
// sequence.
TEST_F(AdMobTest, OptionSetsReplaceExtrasAndKeepOtherKeys) {
  const json everything =
      R"({"adSize":"LEADERBOARD","adExtras":{"color_bg":"AAAAFF"},"location":[1.5,2.5],
      "forChild":"yes","contentURL":"https://example.com/a","customTargeting":{"age":"25","k":"v"},
      "exclude":["news"]})"_json;
  struct Step {
    const char* name;
    json options;
    json expected;  // stored options afterwards
  };
  // Trace: "location alone" has no adExtras, so the extras are cleared while every other stored
  // key stays; "ForChild" differs in case and is ignored, so forChild stays "yes"; customTargeting
  // is replaced whole, losing "age" and "k"; null parses nothing, not even clearing extras.
  const Step steps[] = {
      {"everything", everything,
       R"({"adExtras":{"color_bg":"AAAAFF"},"location":[1.5,2.5],"forChild":"yes",
           "contentURL":"https://example.com/a","customTargeting":{"age":"25","k":"v"},"exclude":["news"]})"_json},
      {"null changes nothing", nullptr,
       R"({"adExtras":{"color_bg":"AAAAFF"},"location":[1.5,2.5],"forChild":"yes",
           "contentURL":"https://example.com/a","customTargeting":{"age":"25","k":"v"},"exclude":["news"]})"_json},
      {"location alone", R"({"location":[3,4]})"_json,
       R"({"location":[3,4],"forChild":"yes","contentURL":"https://example.com/a",
           "customTargeting":{"age":"25","k":"v"},"exclude":["news"]})"_json},
      {"objects replaced whole, keys exact",
       R"({"adExtras":{"x":"1"},"customTargeting":{"new":"1"},"ForChild":"no"})"_json,
       R"({"adExtras":{"x":"1"},"location":[3,4],"forChild":"yes","contentURL":"https://example.com/a",
           "customTargeting":{"new":"1"},"exclude":["news"]})"_json},
      {"empty object clears extras only", json::object(),
       R"({"location":[3,4],"forChild":"yes","contentURL":"https://example.com/a",
           "customTargeting":{"new":"1"},"exclude":["news"]})"_json},
      {"empty values stored like others", R"({"contentURL":"","exclude":[]})"_json,
       R"({"location":[3,4],"forChild":"yes","contentURL":"","customTargeting":{"new":"1"},"exclude":[]})"_json},
  };
  for (const auto& step : steps) {
    adapter().parseOptions(step.options);
    EXPECT_EQ(storedOptions(adapter()), step.expected) << step.name;
    // Only the first step names a size, so every later set, having no adSize, keeps LEADERBOARD.
    EXPECT_TRUE(sameSize(adapter().adSize(), adkit::kAdSizeLeaderboard)) << step.name;
  }
}

// Options given to a create call are parsed only when the argument object has at least two keys; a
// bare unit string or a one-key object is not parsed at all.
TEST_F(AdMobTest, PageActionsHandOnOptionsOfTwoEntriesOrMore) {
  run("setOptions", R"([{"adExtras":{"a":"1"},"forChild":"1"}])"_json);
  // Fewer than two entries: nothing stored changes, extras included.
  run("createBanner", R"(["unit-1"])"_json);
  run("createBanner", R"([{"adId":"unit-1"}])"_json);
  EXPECT_EQ(storedOptions(adapter()), R"({"adExtras":{"a":"1"},"forChild":"1"})"_json);
  // Two entries: parsed before the banner is loaded, so its request already carries them.
  run("removeBanner");
  run("createBanner", R"([{"adId":"unit-1","adSize":"MEDIUM_RECTANGLE"}])"_json);
  // The two-key object was parsed: its lack of adExtras cleared the extras, while forChild, which
  // it does not name, stays.
  EXPECT_EQ(storedOptions(adapter()), R"({"forChild":"1"})"_json);
  ASSERT_NE(bannerView(), nullptr);
  EXPECT_TRUE(sameSize(bannerView()->adSize(), adkit::kAdSizeMediumRectangle));
  EXPECT_TRUE(bannerView()->lastRequest()->networkExtras().empty());
  // A page load resets nothing.
  adapter().onReset();
  EXPECT_EQ(storedOptions(adapter()), R"({"forChild":"1"})"_json);
}

// Names match only exact upper-case text with no surrounding space; any other text or non-text
// value gives kAdSizeInvalid, and SMART_BANNER picks the smart size of the current orientation.
TEST_F(AdMobTest, SizeNamesAreExactAndEverythingElseAsksForTheCustomSize) {
  struct Case {
    json name;
    adkit::AdSize expected;
  };
  const Case cases[] = {
      {"BANNER", adkit::kAdSizeBanner},
      {"LARGE_BANNER", adkit::kAdSizeLargeBanner},
      {"MEDIUM_RECTANGLE", adkit::kAdSizeMediumRectangle},
      {"FULL_BANNER", adkit::kAdSizeFullBanner},
      {"LEADERBOARD", adkit::kAdSizeLeaderboard},
      {"SKYSCRAPER", adkit::kAdSizeSkyscraper},
      {"SMART_BANNER", adkit::kAdSizeSmartBannerPortrait},
      {"banner", adkit::kAdSizeInvalid},
      {"", adkit::kAdSizeInvalid},
      {" BANNER", adkit::kAdSizeInvalid},
      // Values that are no text name no size.
      {50, adkit::kAdSizeInvalid},
      {nullptr, adkit::kAdSizeInvalid},
      {json::array({"BANNER"}), adkit::kAdSizeInvalid},
  };
  for (const auto& c : cases) {
    // Every case starts from SKYSCRAPER, so any other result came from the parse.
    adapter().setAdSize(adkit::kAdSizeSkyscraper);
    // A one-key object parsed directly is accepted; the two-key rule holds only for page actions.
    adapter().parseOptions({{"adSize", c.name}});
    EXPECT_TRUE(sameSize(adapter().adSize(), c.expected)) << c.name.dump();
  }
  // The smart size follows the orientation at the moment the name is read, and stays.
  turnTo(812, 375);
  adapter().parseOptions(R"({"adSize":"SMART_BANNER"})"_json);
  turnTo(375, 812);
  EXPECT_TRUE(sameSize(adapter().adSize(), adkit::kAdSizeSmartBannerLandscape));
}

// Values of unexpected kinds are stored as they come; the request builder skips what it cannot use.
TEST_F(AdMobTest, OptionValuesOfOtherKindsAreStoredAndSkippedByRequests) {
  // Each value has the wrong kind for its option (text location, array extras, object forChild,
  // number contentURL), yet all are stored verbatim.
  adapter().parseOptions(R"({"location":"12.5,3","adExtras":["a","b"],"forChild":{"on":true},
                             "contentURL":42,"customTargeting":["k"],"exclude":"news"})"_json);
  EXPECT_EQ(storedOptions(adapter()),
            R"({"location":"12.5,3","adExtras":["a","b"],"forChild":{"on":true},
                             "contentURL":42,"customTargeting":["k"],"exclude":"news"})"_json);
  // Both flags true give an AdManagerRequest, so targeting and exclusions are checked too; the
  // builder leaves every field unset rather than failing.
  auto request =
      std::dynamic_pointer_cast<adkit::AdManagerRequest>(adapter().buildAdRequest(true, true));
  ASSERT_NE(request, nullptr);
  EXPECT_FALSE(request->location());
  EXPECT_TRUE(request->networkExtras().empty());
  EXPECT_EQ(request->childDirectedTag(), adkit::ChildDirectedTag::Unset);
  EXPECT_FALSE(request->contentURL());
  EXPECT_FALSE(request->customTargeting());
  EXPECT_FALSE(request->categoryExclusions());
}

}  // namespace
}  // namespace ads_test
