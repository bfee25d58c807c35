/*
 * Checks that a web view controller, once its view loads, makes its on-load plug-ins, loads one
 * start page, routes exec messages from the shared bridge router to one plug-in instance per
 * service, answers bad calls with errors and resets its plug-ins on every page load. The Recorder
 * plug-in class records what the shell did to each instance, and the fixture's recording bridge
 * keeps every message sent, so each test compares counters and recorded messages. The config names
 * three services: "Recorder" (made on first use), "Early" (made at view load) and "Ghost", whose
 * class is not registered. Each test loads the controller's view through loadedController before
 * it dispatches anything.
 */
#include "webshell/web_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "webshell/bridge.h"
#include "webshell/plugin.h"
#include "webshell_fixture.h"

namespace {

using nlohmann::json;
using webshell::BridgeRouter;
using webshell::InvokedCommand;
using webshell::PluginResult;
using webshell::WebViewController;

// A plug-in that answers with its first argument and records what the shell did to it.
class Recorder : public webshell::Plugin {
 public:
  // Every live Recorder in construction order: the constructor adds it and the destructor removes
  // it, so the size is the number of instances that exist right now.
  static inline std::vector<Recorder*> made;

  // Actions are registered by name, and exec messages are matched against these names, so an
  // action such as "nope" is answered as an unknown action.
  Recorder() {
    made.push_back(this);
    registerAction("echo", &Recorder::echo);
    registerAction("explode", &Recorder::explode);
  }
  // std::erase takes this pointer out of made, so a destroyed plug-in never stays in the list that
  // the tests index into.
  ~Recorder() override { std::erase(made, this); }

  // Records the controller and the number of messages sent at the moment of initialization. For
  // Early a count of 0 proves it was initialized before the load message went out. Without a hook
  // installed the count is 0.
  void pluginInitialize() override {
    ++initialized;
    controllerAtInit = viewController().get();
    messagesSentBeforeInit = sentCount ? sentCount() : 0;
  }
  // One reset per page load is expected, the start page's load included.
  void onReset() override { ++resets; }

  // Answers ok with the JSON text of the first argument. For example, [{"k":[1,2]}] gives the
  // message {"k":[1,2]}. The test cases expect no message at all both for no arguments and for a
  // null first argument.
  void echo(const InvokedCommand& command) {
    auto first = command.argumentAtIndex(0);
    commandDelegate().sendPluginResult(
        PluginResult::ok(first ? std::optional(first->dump()) : std::nullopt),
        command.callbackId());
  }

  // The exception must not leave the router: the test expects it answered as status 9 with
  // "Recorder.explode failed: boom".
  void explode(const InvokedCommand&) { throw std::runtime_error("boom"); }

  int initialized = 0, resets = 0;
  WebViewController* controllerAtInit = nullptr;
  size_t messagesSentBeforeInit = 0;
  // Set by the fixture to count recorded messages, and cleared in the fixture's destructor so the
  // lambda that captures the fixture is not called after the fixture is gone.
  static inline std::function<size_t()> sentCount;
};

// The plug-in list mixes both entry forms: a plain name is used both as service and as class,
// while the object form gives the service, the class and whether it is made at load.
constexpr const char* kConfig = R"({
  "name": "TestShell",
  "startPage": "config.html",
  "plugins": ["Recorder",
              {"service": "Early", "class": "Recorder", "onload": true},
              {"service": "Ghost", "class": "NoSuchClass"}]
})";

class WebViewControllerTest : public webshell_testing::WebShellTest {
 protected:
  // The class registration, the sent-message hook and the config file are all set up in the
  // constructor, before any test body makes a controller that reads them.
  WebViewControllerTest() {
    webshell::registerPluginClass("Recorder", [] { return std::make_shared<Recorder>(); });
    Recorder::sentCount = [this] { return sent().messages.size(); };
    writeConfig(kConfig);
  }
  ~WebViewControllerTest() override { Recorder::sentCount = nullptr; }

  // The start page is set before view() is first called, because that call loads the view and with
  // it the page.
  std::shared_ptr<WebViewController> loadedController(
      std::optional<std::string> startPage = std::nullopt) {
    auto controller = std::make_shared<WebViewController>();
    if (startPage) controller->setStartPage(*startPage);
    controller->view();
    return controller;
  }

  // Dispatch is synchronous as far as this helper relies on it: the result for callbackId is
  // looked up in the recorded messages right after dispatch returns.
  json exec(const std::string& service, const std::string& action, const std::string& callbackId,
            json args = json::array()) {
    BridgeRouter::shared().dispatch({{"type", "exec"},
                                     {"service", service},
                                     {"action", action},
                                     {"args", args},
                                     {"callbackId", callbackId}});
    return sent().resultFor(callbackId);
  }

  std::vector<json> loads() { return sent().ofType("load"); }
};

TEST_F(WebViewControllerTest, ViewLoadMakesOnloadPluginsOnceThenLoadsTheStartPage) {
  auto controller = loadedController();
  ASSERT_EQ(Recorder::made.size(), 1u);
  Recorder* early = Recorder::made[0];
  EXPECT_EQ(early->initialized, 1);
  EXPECT_EQ(early->controllerAtInit, controller.get());
  EXPECT_EQ(early->messagesSentBeforeInit, 0u) << "made before the page loads";
  EXPECT_EQ(loads(), std::vector<json>{json::parse(R"({"type":"load","page":"config.html"})")});
  EXPECT_EQ(early->resets, 1);  // the start page's load

  // The web view fills the controller's view.
  ASSERT_NE(controller->webView(), nullptr);
  EXPECT_EQ(controller->webView()->superview(), controller->view());
  EXPECT_EQ(controller->webView()->frame(), controller->view()->bounds());

  // A second view() call makes no new plug-in and sends no second load message.
  controller->view();
  EXPECT_EQ(controller->pluginForService("Early").get(), early);
  EXPECT_EQ(Recorder::made.size(), 1u);
  EXPECT_EQ(loads().size(), 1u);
  // "TestShell" from the config becomes "testshell".
  EXPECT_EQ(controller->config().nameLowercase(), "testshell");
}

TEST_F(WebViewControllerTest, StartPageSetBeforeTheViewLoadsWins) {
  struct Case {
    const char* config;
    std::optional<std::string> setPage;
    std::string loaded;
  };
  // The cases are: a page set in code beats the config; without one the config's startPage is
  // used; a config with no startPage falls back to index.html; and a set page wins even over a
  // config that names another page.
  const std::vector<Case> cases = {
      {kConfig, "indexPhone.html", "indexPhone.html"},
      {kConfig, std::nullopt, "config.html"},
      {R"({"plugins":[]})", std::nullopt, "index.html"},
      {R"({"startPage":"config.html"})", "index.html", "index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loaded);
    writeConfig(c.config);
    // Messages are cleared so that each case sees only its own load message.
    sent().messages.clear();
    auto controller = loadedController(c.setPage);
    EXPECT_EQ(loads(), std::vector<json>{json({{"type", "load"}, {"page", c.loaded}})});
    EXPECT_EQ(controller->webView()->currentPage(), c.loaded);
  }
}

TEST_F(WebViewControllerTest, ExecReachesOnePluginPerServiceAndAnswersErrorsForTheRest) {
  auto controller = loadedController();
  struct Case {
    std::string service, action;
    json args;
    json status, message;
  };
  // Status 1 answers carry the echoed text and status 9 answers carry the error. Service names
  // match case-sensitively, so "recorder" is unknown. Ghost is unknown because its class could not
  // be made.
  const std::vector<Case> cases = {
      {"Recorder", "echo", json::parse(R"([{"k":[1,2]}])"), 1, R"({"k":[1,2]})"},
      {"Recorder", "echo", json::array(), 1, nullptr},
      {"Recorder", "echo", json::parse("[null, 2]"), 1, nullptr},
      {"Early", "echo", json::parse(R"(["x"])"), 1, R"("x")"},
      {"Nope", "echo", json::array(), 9, "unknown service: Nope"},
      {"Ghost", "echo", json::array(), 9, "unknown service: Ghost"},
      {"Recorder", "nope", json::array(), 9, "unknown action: Recorder.nope"},
      {"recorder", "echo", json::array(), 9, "unknown service: recorder"},
      {"Recorder", "explode", json::array(), 9, "Recorder.explode failed: boom"},
  };
  // Numbering gives each call its own callbackId, from cb1 to cb9, so each answer can be found on
  // its own.
  int n = 0;
  for (const auto& c : cases) {
    const std::string callbackId = "cb" + std::to_string(++n);
    auto result = exec(c.service, c.action, callbackId, c.args);
    EXPECT_EQ(result["status"], c.status) << callbackId;
    EXPECT_EQ(result["message"], c.message) << callbackId;
  }
  // Failed calls come back as result messages with status 9, never as error lines.
  EXPECT_TRUE(errors().empty());
  // Two instances: Early from the view load and Recorder from the first call. The later calls
  // reuse it, and Ghost and the unknown services make nothing.
  EXPECT_EQ(Recorder::made.size(), 2u) << "Early and Recorder, one each";
  EXPECT_TRUE(
      log_.contains("webshell: no plug-in class named \"NoSuchClass\" for service \"Ghost\""));
}

TEST_F(WebViewControllerTest, MalformedExecIsAnErrorLineAndRunsNothing) {
  auto controller = loadedController();
  // Each message lacks one required field or gives it the wrong type, and the expected error names
  // that field.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::parse(R"({"type":"exec","action":"echo","callbackId":"c"})"),
       "exec: \"service\" must be a text"},
      {json::parse(R"({"type":"exec","service":"Recorder","action":3,"callbackId":"c"})"),
       "exec: \"action\" must be a text"},
      {json::parse(R"({"type":"exec","service":"Recorder","action":"echo"})"),
       "exec: \"callbackId\" must be a text"},
      {json::parse(
           R"({"type":"exec","service":"Recorder","action":"echo","callbackId":"c","args":{"a":1}})"),
       "exec: \"args\" must be a list"},
      {json::parse(
           R"({"type":"exec","service":"Recorder","action":"echo","callbackId":"c","args":"x"})"),
       "exec: \"args\" must be a list"},
  };
  for (const auto& [message, error] : cases) {
    sent().messages.clear();
    BridgeRouter::shared().dispatch(message);
    // The error answers the call it refuses, when the message names one.
    json line = {{"type", "error"}, {"message", error}};
    if (message.contains("callbackId")) line["callbackId"] = message["callbackId"];
    EXPECT_EQ(sent().messages, std::vector<json>{line}) << message.dump();
  }
  // No message got as far as making the lazy Recorder plug-in.
  EXPECT_EQ(Recorder::made.size(), 1u) << "only the onload plug-in exists";
}

TEST_F(WebViewControllerTest, PluginsLiveAcrossPageLoadsAndAreResetOnEach) {
  auto controller = loadedController();
  exec("Recorder", "echo", "first");
  ASSERT_EQ(Recorder::made.size(), 2u);
  auto early = controller->pluginForService("Early");
  auto recorder = controller->pluginForService("Recorder");

  controller->webView()->loadPage("other.html");
  controller->webView()->loadPage("third.html");

  EXPECT_EQ(controller->pluginForService("Recorder"), recorder);
  EXPECT_EQ(exec("Recorder", "echo", "again", json::parse("[5]"))["message"], "5");
  EXPECT_EQ(Recorder::made.size(), 2u);
  // Early saw the start page and both later loads, three in all. Recorder was made after the start
  // page, so it has two resets but only one initialization.
  EXPECT_EQ(static_cast<Recorder&>(*early).resets, 3);
  EXPECT_EQ(static_cast<Recorder&>(*recorder).resets, 2);
  EXPECT_EQ(static_cast<Recorder&>(*recorder).initialized, 1);
}

TEST_F(WebViewControllerTest, ExecRouteLeavesWithItsController) {
  // The controller is destroyed at once, so the exec route leaves with it and the router answers
  // with an error that carries the callbackId.
  loadedController().reset();
  BridgeRouter::shared().dispatch(
      json::parse(R"({"type":"exec","service":"Recorder","action":"echo","callbackId":"c"})"));
  EXPECT_EQ(errors(),
            std::vector<json>{json::parse(
                R"({"type":"error","callbackId":"c","message":"unknown message type: exec"})")});
}

TEST_F(WebViewControllerTest, DocumentEventsReachThePage) {
  auto controller = loadedController();
  // The event name and data reach the page unchanged, as one message of type "event".
  controller->fireDocumentEvent("onAdLoaded", {{"adNetwork", "AdMob"}, {"height", 50}});
  EXPECT_EQ(
      sent().ofType("event"),
      std::vector<json>{json::parse(
          R"({"type":"event","name":"onAdLoaded","data":{"adNetwork":"AdMob","height":50}})")});
}

}  // namespace
