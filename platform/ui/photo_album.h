#pragma once
// The saved-photos album: a folder in the data directory. Each picture is written as a PNG file
// under a name the album makes itself, to a temporary name first, flushed and renamed, so that a
// crash never leaves half a picture.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/error.h"

namespace ui {

class Image;

using SaveCompletion =
    std::function<void(std::shared_ptr<Image> image, std::optional<foundation::Error> error)>;

// Writes the picture into the album and later calls `completion` once, on the main run loop,
// with an error when the write failed.
void writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, SaveCompletion completion);

// The album folder: <data directory>/Photos unless set (tests set their own).
std::filesystem::path savedPhotosAlbumDirectory();
void setSavedPhotosAlbumDirectory(const std::filesystem::path& directory);

}  // namespace ui
