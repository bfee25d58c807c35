#include "Plugins/PhotoAlbumSaver/PhotoAlbumSaver.h"

#include <string>
#include <utility>
#include <vector>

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

// Argument 0 as the bytes of strict base64 text that start like a picture: the checks that are
// cheap, so that a missing, null or mistyped argument never reaches the decoders.
struct PictureBytes {
  std::optional<std::vector<uint8_t>> bytes;
  std::string problem;  // why there are none
};

PictureBytes pictureBytesFromArgument0(const webshell::InvokedCommand& command) {
  if (command.argumentCount() == 0) return {std::nullopt, "got nothing"};
  const nlohmann::json& argument = command.at(0);
  if (!argument.is_string()) return {std::nullopt, std::string("got ") + argument.type_name()};
  auto bytes = foundation::base64Decode(argument.get_ref<const std::string&>());
  if (!bytes) return {std::nullopt, "got text that is not strict base64"};
  if (!ui::Image::looksLikePicture(*bytes)) return {std::nullopt, std::string("got ") + ui::Image::kNotAPicture};
  return {std::move(bytes), {}};
}

struct Picture {
  std::shared_ptr<ui::Image> image;
  std::string problem;  // why there is no image
};

Picture pictureFromArgument0(const webshell::InvokedCommand& command) {
  PictureBytes picture = pictureBytesFromArgument0(command);
  if (!picture.bytes) return {nullptr, std::move(picture.problem)};
  ui::Image::Decoded decoded = ui::Image::decode(*picture.bytes);
  if (!decoded.image) return {nullptr, "got " + decoded.problem};
  return {std::move(decoded.image), {}};
}

std::string badPictureMessage(const std::string& action, const std::string& problem) {
  return action + ": argument 0 must be base64 text of a PNG or JPEG picture (" + problem + ")";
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
  PictureBytes picture = pictureBytesFromArgument0(command);
  if (!picture.bytes) {
    answerAtOnce(command, badPictureMessage(kSaveAction, picture.problem));
    return;
  }
  // The picture is decoded, encoded and written off the main loop; the completion keeps this
  // plug-in alive until the album has reported.
  auto self = std::static_pointer_cast<PhotoAlbumSaver>(shared_from_this());
  const bool accepted = ui::writeImageDataToSavedPhotosAlbum(
      std::move(*picture.bytes),
      [self](std::shared_ptr<ui::Image> image, std::optional<foundation::Error> error) {
        self->imageDidFinishSaving(std::move(image), std::move(error), nullptr);
      });
  if (!accepted) {
    answerAtOnce(command, std::string(kSaveAction) + ": the album is busy with " +
                              std::to_string(ui::kMaxWaitingSaves) +
                              " pictures waiting; try again once one is answered");
  }
}

void PhotoAlbumSaver::answerAtOnce(const webshell::InvokedCommand& command, const std::string& message) {
  commandDelegate().sendPluginResult(webshell::PluginResult::error(message), command.callbackId());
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
    foundation::log(badPictureMessage(kHandOverAction, picture.problem) + "; nothing handed over");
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
