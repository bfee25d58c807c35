#pragma once
// What the message extension's view controller offers the plug-ins. The application's own view
// controller does not offer it; plug-ins test for it with dynamic_cast on their view controller.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace ui {
class Image;
}

class MessageExtension {
 public:
  virtual ~MessageExtension() = default;

  // The message data the extension was opened with, or nothing.
  virtual std::optional<std::string> getMessageData() = 0;
  // Replaces the message design data; nothing clears it.
  virtual void setMsgDesignData(std::optional<nlohmann::json> designData) = 0;
  // Takes a design from the page: its picture and the page's values as they were passed (a null
  // the page passed stays a JSON null).
  virtual void sendDesignImageAndData(std::shared_ptr<ui::Image> image, nlohmann::json designData,
                                      nlohmann::json uniqueName, nlohmann::json bkgImgData) = 0;
};
