// Effect files: any bytes either parse or fail with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3dx/effect_parser.h"

// Beyond memory safety, this traps when a failed parse leaves no message, or when a parsed
// sampler's texture parameter is not an index into the parsed parameters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestravo::EffectDescription effect;
    std::string error;
    bool ok = kestravo::parseEffect(std::string_view(reinterpret_cast<const char*>(data), size),
                                    &effect, &error);
    if (!ok && error.empty()) {
        __builtin_trap();
    }
    if (ok) {
        for (const kestravo::EffectSampler& sampler : effect.samplers) {
            // The negative case is tested first, so the cast to size_t only ever sees a
            // non-negative index.
            if (sampler.textureParameter < 0 ||
                static_cast<std::size_t>(sampler.textureParameter) >= effect.parameters.size()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
