/*
 * Implements the settings command table. A page command is matched by name in kCommands, and its
 * kind decides whether it reads or writes one user-defaults key, switches the touch indicator, or
 * reports the bottom safe-area inset. Every answer is text: setters answer "", flag getters "1" or
 * "0", integer getters the formatted number, text getters the stored text or nothing. The touch
 * switch reaches the window only through the application delegate's TouchIndicatorSwitch
 * interface.
 */
#include "shell/MainViewController.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/format.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "shell/TouchIndicatorSwitch.h"
#include "ui/application.h"
#include "ui/device.h"
#include "ui/window.h"

namespace {

// Each kind fixes both what runCommand does with the entry's key and how it writes its answer.
enum class Kind {
  ShowTouches,
  GetText,
  SetText,
  SetFlag,
  GetFlag,
  SetInteger,
  GetInteger,
  SafeAreaBottom
};

struct Command {
  std::string_view name;
  Kind kind;
  // Null for ShowTouches and SafeAreaBottom, the two kinds that never read it.
  const char* key;  // the settings key, none for commands that store nothing
};

// Looked up in this order, by exact, case-sensitive name.
constexpr std::array<Command, 20> kCommands{{
    {"setShowTouches", Kind::ShowTouches, nullptr},
    {"getFavColors", Kind::GetText, "favColors"},
    {"setFavColors", Kind::SetText, "favColors"},
    {"setTouchGesture", Kind::SetFlag, "touchGesture"},
    {"getTouchGesture", Kind::GetFlag, "touchGesture"},
    {"setListView", Kind::SetText, "listView"},
    {"getListView", Kind::GetText, "listView"},
    {"setSizeList", Kind::SetText, "sizeList"},
    {"getSizeList", Kind::GetText, "sizeList"},
    {"setQT", Kind::SetText, "qt"},
    {"getQT", Kind::GetText, "qt"},
    {"setPE", Kind::SetText, "pe"},
    {"getPE", Kind::GetText, "pe"},
    {"setRate", Kind::SetFlag, "rate"},
    {"getRate", Kind::GetFlag, "rate"},
    {"setFontIndex", Kind::SetInteger, "fontIndex"},
    {"getFontIndex", Kind::GetInteger, "fontIndex"},
    {"setLanguage", Kind::SetText, "lang"},
    {"getLanguage", Kind::GetText, "lang"},
    {"getSafeAreaInsetsBottom", Kind::SafeAreaBottom, nullptr},
}};

// An absent name and an unknown name both give nullptr. The match is exact, so "getfavcolors"
// finds nothing.
const Command* findCommand(const std::optional<std::string>& name) {
  if (!name) return nullptr;
  for (const auto& command : kCommands) {
    if (command.name == *name) return &command;
  }
  return nullptr;
}

// The key window's bottom inset; only asked for where the system has safe areas.
double bottomSafeAreaInset() {
  // Below system 11, and when there is no key window, the answer is 0.
  if (!ui::Device::current().isOperatingSystemAtLeast(11, 0, 0)) return 0;
  auto keyWindow = ui::Application::shared().keyWindow();
  return keyWindow ? keyWindow->safeAreaInsets().bottom : 0;
}

}  // namespace

void MainViewController::setAlwaysShowTouches(bool alwaysShowTouches) {
  // A delegate that does not implement TouchIndicatorSwitch makes this call do nothing.
  auto* touchSwitch = dynamic_cast<TouchIndicatorSwitch*>(ui::Application::shared().delegate());
  if (touchSwitch) touchSwitch->setAlwaysShowTouches(alwaysShowTouches);
}

// A setter whose write did not persist still answers "": the store has logged why, and the value
// stays in memory for this run.
std::optional<std::string> MainViewController::runCommand(const std::optional<std::string>& command,
                                                          const std::optional<std::string>& param) {
  const Command* found = findCommand(command);
  // An absent or unknown command answers "", the same as a successful setter.
  if (!found) return "";
  const std::string key = found->key ? found->key : "";
  switch (found->kind) {
    case Kind::ShowTouches:
      // Only the exact text "true" switches the indicator on; "1", "TRUE" or an absent parameter
      // switch it off.
      setAlwaysShowTouches(param && *param == "true");
      return "";
    case Kind::GetText:
      return foundation::UserDefaults::standard().stringForKey(key);
    case Kind::SetText:
      if (param) {
        foundation::UserDefaults::standard().setObject(*param, key);
      } else {
        // An absent parameter removes the key, so a later text getter answers nothing.
        foundation::UserDefaults::standard().removeObjectForKey(key);
      }
      return "";
    case Kind::SetFlag:
      foundation::UserDefaults::standard().setBool(foundation::boolValue(param), key);
      return "";
    case Kind::GetFlag:
      return foundation::UserDefaults::standard().boolForKey(key) ? "1" : "0";
    case Kind::SetInteger:
      foundation::UserDefaults::standard().setInteger(
          static_cast<int64_t>(foundation::intValue(param)), key);
      return "";
    case Kind::GetInteger:
      return foundation::formatLD(foundation::UserDefaults::standard().integerForKey(key));
    case Kind::SafeAreaBottom:
      return foundation::formatF(bottomSafeAreaInset());
  }
  // Reached only for a kind value outside the enumeration.
  return "";
}
