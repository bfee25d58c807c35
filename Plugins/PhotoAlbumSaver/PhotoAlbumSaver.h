#pragma once
// Pictures from the page: saved into the photo album, or handed to the message extension.
#include <memory>
#include <optional>
#include <string>

#include "foundation/error.h"
#include "webshell/invoked_command.h"
#include "webshell/plugin.h"

namespace ui {
class Image;
}

class PhotoAlbumSaver : public webshell::Plugin {
 public:
  PhotoAlbumSaver();

  // Argument 0: base64 text of a PNG or JPEG picture. The text is handed to the album's worker,
  // which decodes, encodes and writes the picture off the main loop; the answer comes when the
  // album reports (also when the text or the picture cannot be read), to the callback id held at
  // that moment (the latest taken call of either action). An argument that is plainly no picture's
  // base64 text (missing, not text, or starting otherwise), and a save while the album is busy with
  // ui::kMaxWaitingSaves others, are answered with the error status at once, to this call; nothing
  // is written and the held callback id stays as it was.
  void saveImageDataToLibrary(const webshell::InvokedCommand& command);

  // Argument 0 as for a save; arguments 1-3 (design data, unique name, background-image data) go
  // to the message extension unchanged, null for a missing one. Never answered. Without a message
  // extension, or when argument 0 gives no picture, nothing is handed over and one line is logged.
  void sendImageToMessageExtension(const webshell::InvokedCommand& command);

  // The album's report on a save: logs it and answers to the callback id held now.
  void imageDidFinishSaving(std::shared_ptr<ui::Image> image,
                            std::optional<foundation::Error> error, void* context);

  const std::optional<std::string>& callbackId() const { return callbackId_; }
  void setCallbackId(std::optional<std::string> callbackId) { callbackId_ = std::move(callbackId); }

 private:
  void answerAtOnce(const webshell::InvokedCommand& command, const std::string& message);

  // Shared by both actions and every save under way: there is deliberately one id, not one per
  // save.
  std::optional<std::string> callbackId_;
};
