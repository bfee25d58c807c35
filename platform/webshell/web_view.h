#pragma once
// The web view: a view whose page lives on the other side of the bridge.
// Main thread only.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "ui/view.h"

namespace webshell {

class WebView : public ui::View {
 public:
  using ui::View::View;

  // Sends {"type":"load","page":P} and remembers the page.
  void loadPage(const std::string& page);
  const std::optional<std::string>& currentPage() const { return page_; }
  // Sends {"type":"event","name":N,"data":D}.
  void fireDocumentEvent(const std::string& name, const nlohmann::json& data);

  // Told each time a page starts loading, before the page side hears of it.
  void setPageLoadObserver(std::function<void(const std::string& page)> observer) {
    pageLoadObserver_ = std::move(observer);
  }

 private:
  std::optional<std::string> page_;
  std::function<void(const std::string& page)> pageLoadObserver_;
};

}  // namespace webshell
