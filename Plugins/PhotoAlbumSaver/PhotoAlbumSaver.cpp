#include "Plugins/PhotoAlbumSaver/PhotoAlbumSaver.h"

#include <string>
#include <string_view>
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

// Characters of base64 text enough for the bytes that tell a PNG or JPEG file (eight).
constexpr size_t kSignatureCharacters = 12;

// Why argument 0 cannot be base64 text of a picture, or nothing when it may be. Only what is cheap
// is looked at (its kind, its length and its first characters), so that a missing, null or
// mistyped argument is answered at once while a picture's text is never read on the main loop.
std::optional<std::string> problemWithArgument0(const webshell::InvokedCommand& command) {
  if (command.argumentCount() == 0) return "got nothing";
  const nlohmann::json& argument = command.at(0);
  if (!argument.is_string()) return std::string("got ") + argument.type_name();
  const std::string& text = argument.get_ref<const std::string&>();
  const std::string_view start = std::string_view(text).substr(0, kSignatureCharacters);
  auto bytes = foundation::base64Decode(start);
  if (!bytes || text.size() % 4 != 0) return "got text that is not strict base64";
  if (!ui::Image::looksLikePicture(*bytes)) return std::string("got ") + ui::Image::kNotAPicture;
  return std::nullopt;
}

struct Picture {
  std::shared_ptr<ui::Image> image;
  std::string problem;  // why there is no image
};

Picture pictureFromArgument0(const webshell::InvokedCommand& command) {
  if (auto problem = problemWithArgument0(command)) return {nullptr, std::move(*problem)};
  auto bytes = foundation::base64Decode(command.at(0).get_ref<const std::string&>());
  if (!bytes) return {nullptr, "got text that is not strict base64"};
  ui::Image::Decoded decoded = ui::Image::decode(*bytes);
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
  // A call refused at once is answered on its own callback and leaves the remembered id alone:
  // saves under way still answer to the latest call that was taken.
  if (auto problem = problemWithArgument0(command)) {
    answerAtOnce(command, badPictureMessage(kSaveAction, *problem));
    return;
  }
  // The text is moved to the album's worker, which decodes the base64 and the picture, encodes
  // and writes it; the completion keeps this plug-in alive until the album has reported.
  auto self = std::static_pointer_cast<PhotoAlbumSaver>(shared_from_this());
  const bool accepted = ui::writeBase64ImageDataToSavedPhotosAlbum(
      std::move(command.takeArgument(0).get_ref<std::string&>()),
      [self](std::shared_ptr<ui::Image> image, std::optional<foundation::Error> error) {
        self->imageDidFinishSaving(std::move(image), std::move(error), nullptr);
      });
  if (!accepted) {
    answerAtOnce(command, std::string(kSaveAction) + ": the album is busy with " +
                              std::to_string(ui::kMaxWaitingSaves) +
                              " pictures waiting; try again once one is answered");
    return;
  }
  setCallbackId(command.callbackId());
}

void PhotoAlbumSaver::answerAtOnce(const webshell::InvokedCommand& command,
                                   const std::string& message) {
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
