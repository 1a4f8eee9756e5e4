// The device tests were written for the GL device: the test program draws with GL unless
// KESTRAVO_RENDERER says otherwise (ctest runs the device's pixel and set-up tests once more with
// the CPU device, see tests/CMakeLists.txt). Tests of the CPU device choose it themselves.
#include <cstdlib>

namespace {

const bool glUnlessAsked = [] {
    setenv("KESTRAVO_RENDERER", "gl", 0);
    return true;
}();

}  // namespace
