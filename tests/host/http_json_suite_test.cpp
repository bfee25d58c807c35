// JSONTestSuite's parsing files (tests/data/json, MIT) sent to the real app over the browser
// bridge, each as one text frame: the app answers a call after every file, refuses every n_ file
// that is text, never refuses a y_ file, and stores a y_ value exactly. A file that is not UTF-8
// cannot be a text frame: the socket is closed with 1007 and a new page socket goes on.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "json_suite_files.h"
#include "raw_http_client.h"
#include "support/app_process.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;

class PageSocketToApp {
 public:
  PageSocketToApp() {
    app_ = std::make_unique<testing_support::AppProcess>(
        std::vector<std::string>{"--port", "0", "--data-dir", data_.path().string()});
    EXPECT_TRUE(app_->waitForStderr("in a browser", 10));
    static const std::regex kAddress(
        R"(open http://(q-[0-9a-f]{16}\.localhost:(\d+))(/\?token=[0-9a-f]{32}) in a browser)");
    std::smatch found;
    for (const auto& line : app_->stderrLines()) {
      if (std::regex_search(line, found, kAddress)) {
        host_ = found[1];
        port_ = std::stoi(found[2]);
        auto visit = http_test::fetch(port_, found[3].str(), {{"Host", host_}});
        if (visit) cookies_ = cookieOf(*visit);
      }
    }
    // The start page hands out the pages' key with the page.
    auto page =
        http_test::fetch(port_, "/indexPhone.html", {{"Host", host_}, {"Cookie", cookies_}});
    if (page) cookies_ += "; " + cookieOf(*page);
    reopen();
  }

  bool reopen() {
    socket_ = std::make_unique<http_test::RawConnection>(port_);
    socket_->sendAll(http_test::upgradeRequest(
        "/quilvorenta/bridge",
        {{"Host", host_}, {"Origin", "http://" + host_}, {"Cookie", cookies_}}));
    auto answer = socket_->readResponse();
    return answer && answer->status == 101;
  }

  http_test::RawConnection& socket() { return *socket_; }

  // The result for `callbackId`, with the error lines that came before it; nullopt when the
  // socket ended first.
  std::optional<json> answerTo(const std::string& callbackId, std::vector<std::string>* errors) {
    errors->clear();
    while (auto text = socket_->readText(20)) {
      json message = json::parse(*text, nullptr, false);
      if (message.value("type", "") == "error") errors->push_back(message.value("message", ""));
      if (message.value("type", "") == "result" && message.value("callbackId", "") == callbackId) {
        return message;
      }
    }
    return std::nullopt;
  }

 private:
  static std::string cookieOf(const http_test::Response& response) {
    const std::string set = response.header("set-cookie");
    return set.substr(0, set.find(';'));
  }

  testing_support::TempDir data_;
  std::unique_ptr<testing_support::AppProcess> app_;
  std::string host_, cookies_;
  int port_ = 0;
  std::unique_ptr<http_test::RawConnection> socket_;
};

std::string call(const std::string& callbackId, const std::string& command,
                 const std::string& param) {
  return R"({"type":"exec","service":"SendCommand","action":"send","args":[")" + command + "\"," +
         param + R"(],"callbackId":")" + callbackId + "\"}";
}

// A file whose bytes are not UTF-8 cannot travel as a text frame.
bool isUtf8(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

TEST(HttpJsonSuiteTest, EveryFileLeavesTheAppAnsweringAndYFilesAreStoredExactly) {
  PageSocketToApp page;
  std::vector<std::string> errors;
  auto refusedAsMalformed = [&errors] {
    for (const auto& text : errors) {
      if (text.starts_with("malformed message: ") &&
          text != "malformed message: not a JSON object") {
        return true;
      }
    }
    return false;
  };

  const auto files = json_suite::files();
  ASSERT_FALSE(files.empty());
  int n = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const std::string text = json_suite::bytesOf(file);
    const std::string id = std::to_string(++n);

    ASSERT_TRUE(page.socket().sendText(text));
    if (!isUtf8(text)) {
      // Not text: the socket ends (1007), and the app goes on for a new one.
      EXPECT_TRUE(page.socket().waitForClose(10));
      ASSERT_TRUE(page.reopen()) << "the app no longer takes a page socket";
    }
    ASSERT_TRUE(page.socket().sendText(call("alive-" + id, "getFontIndex", "null")));
    ASSERT_TRUE(page.answerTo("alive-" + id, &errors)) << "no answer after the file";
    if (isUtf8(text) && name.front() == 'n') {
      EXPECT_TRUE(refusedAsMalformed());
    } else if (isUtf8(text) && name.front() == 'y') {
      EXPECT_FALSE(refusedAsMalformed());
    }

    if (name.front() != 'y') continue;
    const json expected = json::parse(text);
    if (!expected.is_string() && !expected.is_structured()) continue;
    ASSERT_TRUE(page.socket().sendText(call("set-" + id, "setFavColors", text)));
    ASSERT_TRUE(page.socket().sendText(call("get-" + id, "getFavColors", "null")));
    auto got = page.answerTo("get-" + id, &errors);
    ASSERT_TRUE(got);
    json_suite::expectStoredExactly(*got, expected);
  }
}

}  // namespace
