#include "Plugins/PhotoAlbumSaver/PhotoAlbumSaver.h"

#include <utility>

#include "Plugins/MessageExtension.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "ui/image.h"
#include "ui/photo_album.h"
#include "webshell/plugin_result.h"
#include "webshell/web_view_controller.h"

namespace {

constexpr const char* kSaveAction = "saveImageDataToLibrary";
constexpr const char* kHandOverAction = "sendImageToMessageExtension";

struct Picture {
  std::shared_ptr<ui::Image> image;
  std::string problem;  // why there is no image
};

// Argument 0 as strict base64 text of a picture. Checked, so that a missing, null or mistyped
// argument never reaches the decoders.
Picture pictureFromArgument0(const webshell::InvokedCommand& command) {
  if (command.argumentCount() == 0) return {nullptr, "got nothing"};
  const nlohmann::json& argument = command.at(0);
  if (!argument.is_string()) return {nullptr, std::string("got ") + argument.type_name()};
  auto bytes = foundation::base64Decode(argument.get_ref<const std::string&>());
  if (!bytes) return {nullptr, "got text that is not strict base64"};
  auto image = ui::Image::fromData(*bytes);
  if (!image) return {nullptr, "got bytes that are no PNG or JPEG picture"};
  return {std::move(image), {}};
}

std::string badPictureMessage(const std::string& action, const Picture& picture) {
  return action + ": argument 0 must be base64 text of a PNG or JPEG picture (" + picture.problem +
         ")";
}

nlohmann::json argumentOrNull(const webshell::InvokedCommand& command, size_t index) {
  return index < command.argumentCount() ? command.at(index) : nlohmann::json(nullptr);
}

}  // namespace

PhotoAlbumSaver::PhotoAlbumSaver() {
  registerAction(kSaveAction, &PhotoAlbumSaver::saveImageDataToLibrary);
  registerAction(kHandOverAction, &PhotoAlbumSaver::sendImageToMessageExtension);
}

void PhotoAlbumSaver::saveImageDataToLibrary(const webshell::InvokedCommand& command) {
  setCallbackId(command.callbackId());
  Picture picture = pictureFromArgument0(command);
  if (!picture.image) {
    commandDelegate().sendPluginResult(
        webshell::PluginResult::error(badPictureMessage(kSaveAction, picture)),
        command.callbackId());
    return;
  }
  // The completion keeps this plug-in alive until the album has reported.
  auto self = std::static_pointer_cast<PhotoAlbumSaver>(shared_from_this());
  ui::writeImageToSavedPhotosAlbum(picture.image, [self](std::shared_ptr<ui::Image> image,
                                                         std::optional<foundation::Error> error) {
    self->imageDidFinishSaving(std::move(image), std::move(error), nullptr);
  });
}

void PhotoAlbumSaver::sendImageToMessageExtension(const webshell::InvokedCommand& command) {
  setCallbackId(command.callbackId());
  auto controller = viewController();
  auto* extension = dynamic_cast<MessageExtension*>(controller.get());
  if (!extension) {
    foundation::log(std::string(kHandOverAction) +
                    ": no message extension here; nothing handed over");
    return;
  }
  Picture picture = pictureFromArgument0(command);
  if (!picture.image) {
    foundation::log(badPictureMessage(kHandOverAction, picture) + "; nothing handed over");
    return;
  }
  extension->sendDesignImageAndData(picture.image, argumentOrNull(command, 1),
                                    argumentOrNull(command, 2), argumentOrNull(command, 3));
}

void PhotoAlbumSaver::imageDidFinishSaving(std::shared_ptr<ui::Image> /*image*/,
                                           std::optional<foundation::Error> error,
                                           void* /*context*/) {
  webshell::PluginResult result;
  if (error) {
    foundation::log("ERROR: " + error->description());
    result = webshell::PluginResult::error(error->description());
  } else {
    foundation::log("IMAGE SAVED!");
    result = webshell::PluginResult::ok("Image saved");
  }
  if (callbackId_) commandDelegate().sendPluginResult(result, *callbackId_);
}
