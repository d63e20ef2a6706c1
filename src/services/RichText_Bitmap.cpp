// A laid-out rich text image as a bitmap, whichever renderer drew it.
#include "services/RichText.h"

namespace qx {

CBitmap32 RichImageToBitmap(const RichImage &image) {
    CBitmap32 b;
    if (image.width < 1 || image.height < 1) return b;
    b = CBitmap32(image.width, image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t p = image.pixels[i];
        uint8_t *d = &b.pixels[i * 4];
        d[0] = uint8_t(p);
        d[1] = uint8_t(p >> 8);
        d[2] = uint8_t(p >> 16);
        d[3] = uint8_t(p >> 24);
    }
    return b;
}

} // namespace qx
