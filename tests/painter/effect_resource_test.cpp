/*
 * Checks that createEffectFromResource either returns an effect without showing any message box,
 * or returns null after exactly one message box captioned "ERROR". Each case builds a fresh
 * RecordingDevice and can make its shader creation fail. While the call runs, message boxes go to
 * effectResourceBoxes instead of the screen. The table gives, per resource name, whether an effect
 * comes back and whether the box carries any text.
 */
#include "painter/effect_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/recording_device.h"
#include "platform/system/message_box.h"

namespace kestravo {
namespace {

struct ShownBox {
    std::string text;
    std::string caption;
};
// Shared by every case, so it is cleared before each call.
std::vector<ShownBox> effectResourceBoxes;

// Records the box instead of showing it and returns 1 to whoever asked for it.
int recordEffectResourceBox(const char* text, const char* caption) {
    effectResourceBoxes.push_back({text, caption});
    return 1;
}

struct EffectResourceCase {
    const char* name;
    bool shadersBuild;
    bool created;
    bool textShown;
};

TEST(EffectResource, CreatesTheEffectOrShowsTheCompilersText) {
    const EffectResourceCase cases[] = {
        {"BURSTEL.OBJ", true, true, false},
        {"map.obj", true, true, false},  // names compare without regard to case
        {"MAP.OBJ", false, false, true},
        {"NONE.OBJ", true, false, false},  // nothing to compile: an empty box
    };
    for (const EffectResourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDevice device{D3DPRESENT_PARAMETERS{}};
        if (!c.shadersBuild) {
            // Every CreateShaderProgram call on this device fails, so MAP.OBJ is found but cannot
            // build and the compiler's text is expected in the box.
            device.failAlways("CreateShaderProgram");
        }
        effectResourceBoxes.clear();
        setMessageBoxHandler(recordEffectResourceBox);
        ID3DXEffect* effect = createEffectFromResource(&device, c.name);
        // Removing the handler keeps later code from writing into this test's vector.
        setMessageBoxHandler(nullptr);

        EXPECT_EQ(effect != nullptr, c.created);
        if (c.created) {
            EXPECT_TRUE(effectResourceBoxes.empty());
            effect->Release();
            continue;
        }
        // ASSERT rather than EXPECT, so index 0 below is never read from an empty vector.
        ASSERT_EQ(effectResourceBoxes.size(), 1u);
        EXPECT_EQ(effectResourceBoxes[0].caption, "ERROR");
        EXPECT_EQ(!effectResourceBoxes[0].text.empty(), c.textShown);
    }
}

}  // namespace
}  // namespace kestravo
