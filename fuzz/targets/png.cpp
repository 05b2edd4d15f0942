// The PNG header reader: any bytes as the start of a picture. A size it accepts is
// positive and within the largest picture the game takes.
#include "fuzz/fuzz_target.h"
#include "platform/resources.h"

VARNELLO_FUZZ_TARGET(png) {
    int w = -1, h = -1;
    eng::PngHeader r = eng::pngHeaderSize(data, size, w, h);
    if (r == eng::PngHeader::Ok)
        fuzz::require(w >= 1 && h >= 1 && w <= eng::kMaxPictureSide && h <= eng::kMaxPictureSide);
    if (r == eng::PngHeader::TooLarge)
        fuzz::require(w > eng::kMaxPictureSide || h > eng::kMaxPictureSide);
    return 0;
}
