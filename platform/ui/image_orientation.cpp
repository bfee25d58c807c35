#include "ui/image_orientation.h"

#include <libexif/exif-data.h>

#include <memory>

namespace ui::orientation {

int fromExif(std::span<const uint8_t> app1) {
  std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(exif_data_new(), &exif_data_unref);
  if (!data) return 1;
  // Read as it is: no entries added or repaired, maker notes left alone.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  exif_data_load_data(data.get(), app1.data(), static_cast<unsigned int>(app1.size()));
  // The orientation belongs to the main picture (IFD 0), not to the thumbnail (IFD 1).
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data ||
      entry->size < 2) {
    return 1;
  }
  const int code = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
  return code >= 1 && code <= 8 ? code : 1;
}

RowPlacement placeRow(int code, int64_t width, int64_t height, int64_t y) {
  const int64_t uprightWidth = swapsSides(code) ? height : width;
  switch (code) {
    case 2:
      return {y * uprightWidth + width - 1, -1};  // mirrored left to right
    case 3:
      return {(height - 1 - y) * uprightWidth + width - 1, -1};  // stored upside down
    case 4:
      return {(height - 1 - y) * uprightWidth, 1};  // mirrored top to bottom
    case 5:
      return {y, uprightWidth};  // mirrored on the diagonal
    case 6:
      return {height - 1 - y, uprightWidth};  // stored a quarter turn anticlockwise
    case 7:
      return {(width - 1) * uprightWidth + height - 1 - y, -uprightWidth};  // the other diagonal
    case 8:
      return {(width - 1) * uprightWidth + y, -uprightWidth};  // stored a quarter turn clockwise
    default:
      return {y * uprightWidth, 1};  // upright already
  }
}

}  // namespace ui::orientation
