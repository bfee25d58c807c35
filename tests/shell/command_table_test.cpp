// The settings command table of the main view controller, against a real settings store.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_scope.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "shell/MainViewController.h"
#include "shell/TouchIndicatorSwitch.h"
#include "support/test_support.h"
#include "ui/window.h"

namespace {

using Text = std::optional<std::string>;
// An absent parameter or command, which differs from an empty text.
constexpr std::nullopt_t kAbsent = std::nullopt;

// Stands in for the application delegate and records what the switch passes on.
class RecordingSwitchDelegate : public ui::ApplicationDelegate, public TouchIndicatorSwitch {
 public:
  bool didFinishLaunching(ui::Application&, const nlohmann::json&) override { return true; }
  std::shared_ptr<ui::Window> window() override { return nullptr; }
  // Every call is kept in order, so tests can check both how many calls were made and which value
  // each passed.
  void setAlwaysShowTouches(bool on) override { flags.push_back(on); }
  std::vector<bool> flags;
};

class CommandTableTest : public ::testing::Test {
 protected:
  CommandTableTest() {
    // Pointing the store at the test's folder and then resetting it makes the store open from that
    // folder, not from one an earlier test used.
    foundation::UserDefaults::setDataDirectory(data_.path());
    foundation::UserDefaults::resetStandard();
    ui::Application::shared().setDelegate(delegate_);
  }
  // The store opened from this test's folder is dropped again after the test.
  ~CommandTableTest() override { foundation::UserDefaults::resetStandard(); }

  // Both the command and its parameter may be absent, and each case below decides which is passed.
  Text run(const Text& command, const Text& param = kAbsent) {
    return controller_->runCommand(command, param);
  }

  testing_support::ManualClockScope clock_;
  shell_testing::DeviceScope device_;
  testing_support::TempDir data_;
  std::shared_ptr<RecordingSwitchDelegate> delegate_ = std::make_shared<RecordingSwitchDelegate>();
  std::shared_ptr<MainViewController> controller_ = std::make_shared<MainViewController>();
};

struct TextSetting {
  const char* setter;
  const char* getter;
  const char* key;
};
// The table pairs each setter and getter with the key they store under. For example, setLanguage
// stores "lang", so a key is not always the command name.
const TextSetting kTextSettings[] = {
    {"setFavColors", "getFavColors", "favColors"},
    {"setListView", "getListView", "listView"},
    {"setSizeList", "getSizeList", "sizeList"},
    {"setQT", "getQT", "qt"},
    {"setPE", "getPE", "pe"},
    {"setLanguage", "getLanguage", "lang"},
};

// The getters ignore any parameter. Text settings answer absent, while the flag and number
// settings answer "0".
TEST_F(CommandTableTest, GettersBeforeAnySetterAnswerAbsentOrZero) {
  for (const auto& setting : kTextSettings)
    EXPECT_EQ(run(setting.getter, "ignored"), kAbsent) << setting.getter;
  for (const char* getter : {"getTouchGesture", "getRate", "getFontIndex"}) {
    EXPECT_EQ(run(getter, "1"), Text("0")) << getter;
  }
}

TEST_F(CommandTableTest, TextSettingsKeepTheirOwnKeyAndAnAbsentParameterRemovesIt) {
  for (const auto& setting : kTextSettings) {
    EXPECT_EQ(run(setting.setter, std::string("value of ") + setting.key), Text(""));
  }
  for (const auto& setting : kTextSettings) {
    SCOPED_TRACE(setting.key);
    const Text expected = std::string("value of ") + setting.key;
    EXPECT_EQ(run(setting.getter), expected);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(setting.key), expected);
  }
  for (const auto& setting : kTextSettings) {
    SCOPED_TRACE(setting.key);
    EXPECT_EQ(run(setting.setter, kAbsent), Text(""));
    EXPECT_EQ(run(setting.getter), kAbsent);
    EXPECT_EQ(run(setting.setter, ""), Text(""));
    // Setting an absent parameter removed the key, while an empty text stays stored.
    EXPECT_EQ(run(setting.getter), Text(""));  // the empty text is a value, not an absence
    EXPECT_EQ(run(setting.setter, "[\"#ff0000\", \"ünïcødé\"]\n"), Text(""));
    EXPECT_EQ(run(setting.getter), Text("[\"#ff0000\", \"ünïcødé\"]\n"));
  }
}

TEST_F(CommandTableTest, FlagSettersReadTheParameterAsTheSystemDoes) {
  struct Case {
    Text param;
    const char* answer;
  };
  // Leading whitespace is skipped. A first letter y or t in either case means true, and so does an
  // optional single sign followed by digits that include a nonzero one, so "007" and "-1" are true
  // while "00", "-0", "+-1", "on" and "x1" are false.
  const Case cases[] = {
      {"yes", "1"}, {"Y", "1"},   {"t", "1"},     {"1", "1"},        {"7", "1"},   {"007", "1"},
      {"-1", "1"},  {"+2", "1"},  {"true", "1"},  {"  \tTrue", "1"}, {"no", "0"},  {"false", "0"},
      {"0", "0"},   {"00", "0"},  {"-0", "0"},    {"on", "0"},       {"off", "0"}, {"x1", "0"},
      {"", "0"},    {"+-1", "0"}, {kAbsent, "0"},
  };
  for (const auto& [setter, getter, key] :
       {TextSetting{"setTouchGesture", "getTouchGesture", "touchGesture"},
        TextSetting{"setRate", "getRate", "rate"}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << setter << " " << c.param.value_or("(absent)"));
      // Start from the opposite value, so that the setter has to write.
      run(setter, std::string(c.answer) == "1" ? "0" : "1");
      EXPECT_EQ(run(setter, c.param), Text(""));
      EXPECT_EQ(run(getter), Text(c.answer));
      // The stored value is a real boolean under the setting's key, not just the text the getter
      // answers.
      EXPECT_EQ(foundation::UserDefaults::standard().boolForKey(key), std::string(c.answer) == "1");
    }
  }
}

TEST_F(CommandTableTest, FontIndexStoresTheLeadingIntegerWithinTheSigned32BitRange) {
  struct Case {
    Text param;
    const char* answer;
  };
  // The leading integer is read after whitespace and one sign, and it is clamped to the signed
  // 32-bit range. For example, "2147483648" stores 2147483647 and "-2147483649" stores
  // -2147483648. Text with no digits stores 0.
  const Case cases[] = {
      {"12px", "12"},
      {"abc", "0"},
      {" -3", "-3"},
      {"+5", "5"},
      {"2147483647", "2147483647"},
      {"2147483648", "2147483647"},
      {"-2147483649", "-2147483648"},
      {"99999999999999999999", "2147483647"},
      {"", "0"},
      {kAbsent, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param.value_or("(absent)"));
    // Starting from 41 makes a 0 answer prove that the setter really wrote.
    run("setFontIndex", "41");
    EXPECT_EQ(run("setFontIndex", c.param), Text(""));
    EXPECT_EQ(run("getFontIndex"), Text(c.answer));
    EXPECT_EQ(std::to_string(foundation::UserDefaults::standard().integerForKey("fontIndex")),
              c.answer);
  }
}

TEST_F(CommandTableTest, OnlyExactNamesRunAndEverythingElseAnswersEmptyAndStoresNothing) {
  // Names match exactly, letter case and whitespace included. Every other command answers empty
  // and does nothing.
  const std::pair<Text, Text> calls[] = {
      {"SetFavColors", "red"},
      {"setfavcolors", "red"},
      {"SETRATE", "1"},
      {" setRate", "1"},
      {"setRate ", "1"},
      {"setFontIndex\n", "9"},
      {"setShowTouches2", "true"},
      {"", "red"},
      {kAbsent, "red"},
      {"unknown", kAbsent},
  };
  for (const auto& [command, param] : calls) {
    EXPECT_EQ(run(command, param), Text("")) << command.value_or("(absent)");
  }
  // Nothing was stored by any of the calls above, and the touch switch was never called.
  EXPECT_EQ(run("getFavColors"), kAbsent);
  EXPECT_EQ(run("getRate"), Text("0"));
  EXPECT_EQ(run("getFontIndex"), Text("0"));
  EXPECT_TRUE(delegate_->flags.empty());
}

TEST_F(CommandTableTest, TheTouchSwitchIsOnOnlyForExactlyTrue) {
  // Only the exact text "true" turns the switch on. Every other value, absent included, still
  // calls the switch with false.
  const std::pair<Text, bool> cases[] = {
      {"true", true},   {"True", false},  {"TRUE", false}, {"1", false},     {"yes", false},
      {" true", false}, {"true ", false}, {"", false},     {kAbsent, false},
  };
  for (const auto& [param, on] : cases) {
    delegate_->flags.clear();
    EXPECT_EQ(run("setShowTouches", param), Text(""));
    EXPECT_EQ(delegate_->flags, std::vector<bool>{on}) << param.value_or("(absent)");
  }
}

TEST_F(CommandTableTest, TheSwitchWithoutATouchIndicatorDelegateDoesNothing) {
  // Without an application delegate that is a touch indicator switch, the command still answers
  // empty but switches nothing.
  ui::Application::shared().setDelegate(nullptr);
  EXPECT_EQ(run("setShowTouches", "true"), Text(""));
  EXPECT_TRUE(delegate_->flags.empty());
}

TEST_F(CommandTableTest, SafeAreaBottomComesFromTheKeyWindowFromIos11On) {
  struct Case {
    const char* ios;
    double bottom;
    bool keyWindow;
    const char* answer;
  };
  // The bottom inset is written with six decimal places. Below iOS 11, or when no key window
  // exists, the answer is "0.000000" whatever the inset.
  const Case cases[] = {
      {"17.0", 34, true, "34.000000"}, {"11.0", 21.5, true, "21.500000"},
      {"11.0.0", 0, true, "0.000000"}, {"10.3", 34, true, "0.000000"},
      {"17.0", 34, false, "0.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "iOS " << c.ios << ", bottom " << c.bottom << ", key window " << c.keyWindow);
    foundation::LaunchSettings settings;
    settings.iosVersion = c.ios;
    settings.safeArea = {47, 0, c.bottom, 0};
    device_.reset(settings);
    std::shared_ptr<ui::Window> window;
    if (c.keyWindow) {
      window = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
      window->makeKeyAndVisible();
    }
    EXPECT_EQ(run("getSafeAreaInsetsBottom", "ignored"), Text(c.answer));
  }
}

TEST_F(CommandTableTest, SettingsSurviveAReopenOfTheStore) {
  run("setFavColors", "teal,navy");
  run("setTouchGesture", "yes");
  run("setRate", "1");
  run("setFontIndex", "-7");
  run("setLanguage", "de");
  // Resetting drops the open store, so the new controller must find the values in the test's data
  // folder.
  foundation::UserDefaults::resetStandard();
  auto reopened = std::make_shared<MainViewController>();
  EXPECT_EQ(reopened->runCommand("getFavColors", kAbsent), Text("teal,navy"));
  EXPECT_EQ(reopened->runCommand("getTouchGesture", kAbsent), Text("1"));
  EXPECT_EQ(reopened->runCommand("getRate", kAbsent), Text("1"));
  EXPECT_EQ(reopened->runCommand("getFontIndex", kAbsent), Text("-7"));
  EXPECT_EQ(reopened->runCommand("getLanguage", kAbsent), Text("de"));
}

TEST_F(CommandTableTest, AStoreThatCannotBeWrittenStillAnswersAndKeepsTheValueForThisRun) {
  // A plain file where the data folder should be: nothing can be stored there.
  const auto blocked = data_.path() / "not-a-folder";
  std::ofstream(blocked) << "x";
  foundation::UserDefaults::setDataDirectory(blocked);
  foundation::UserDefaults::resetStandard();
  foundation::LogCapture log;
  EXPECT_EQ(run("setFavColors", "red"), Text(""));
  EXPECT_EQ(run("setFontIndex", "3"), Text(""));
  EXPECT_EQ(run("getFavColors"), Text("red"));
  EXPECT_EQ(run("getFontIndex"), Text("3"));
  // The failed write is logged, yet the calls above still answered and kept the values for this
  // run.
  EXPECT_FALSE(log.lines().empty());
}

}  // namespace
