// BMP pictures: any bytes either decode into a picture within the limits or are refused.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_checks.h"
#include "platform/d3dx/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestravo::Picture picture;
    if (kestravo::decodeBmp(data, size, &picture)) {
        kestravo::checkPicture(picture);
    }
    return 0;
}
