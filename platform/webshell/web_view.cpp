/*
 * Sends the page-load and document-event messages through the bridge; loadPage first records the
 * page and tells its observer.
 */
#include "webshell/web_view.h"

#include <nlohmann/json.hpp>

#include "webshell/bridge.h"

namespace webshell {

void WebView::loadPage(const std::string& page) {
  page_ = page;
  if (pageLoadObserver_) pageLoadObserver_(page);
  bridge()->send({{"type", "load"}, {"page", page}});
}

void WebView::fireDocumentEvent(const std::string& name, const nlohmann::json& data) {
  bridge()->send({{"type", "event"}, {"name", name}, {"data", data}});
}

}  // namespace webshell
