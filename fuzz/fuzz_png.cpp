// PNG pictures, checksums unchecked: any bytes either decode into a picture within the limits or
// are refused.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_checks.h"
#include "platform/d3dx/png_decoder.h"

// Mutated bytes almost never carry right chunk CRCs: with the checksums checked, the fuzzer
// would only ever explore the CRC check.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kestravo::ignorePngChecksums(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestravo::Picture picture;
    if (kestravo::decodePng(data, size, &picture)) {
        kestravo::checkPicture(picture);
    }
    return 0;
}
