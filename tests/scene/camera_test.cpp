/*
 * Tests Camera's scripted moves: the opening descent built at construction, interpolation between
 * keys and the frame counter that update() advances, when a requested or pre-drawn move replaces
 * the current one, the cut flag, and the projection, reflection and device transforms. Several
 * tests seed the C rand() and replay the sequence with randAfter. That fixes how many numbers each
 * step uses: one at construction for the pending move and one each time a move starts. Each case
 * builds a fresh Camera because frame and pending move carry over between calls.
 */
#include "world/camera.h"

#include <gtest/gtest.h>

#include "platform/d3d9/recording_device.h"
#include "platform/system/rand.h"

namespace kestravo {
namespace {

// EXPECT_FLOAT_EQ allows a few ulps, so interpolated components need not match bit for bit.
void expectVector(D3DXVECTOR3 actual, D3DXVECTOR3 expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// The value of the (skip + 1)-th rand() after seeding.
int randAfter(unsigned seed, int skip) {
    srand(seed);
    for (int i = 0; i < skip; ++i) {
        rand();
    }
    return rand();
}

TEST(Camera, FirstMoveIsBuiltBeforeSeedingWithOneRandomDraw) {
    srand(1);
    Camera camera;
    ASSERT_EQ(camera.getKeyCount(), 3);
    expectVector(camera.getKeys()[0].eye, {0.0f, 1000.0f, 1000.0f});
    EXPECT_EQ(camera.getKeys()[2].frame, 800);
    // The pending move is 1 + r % 7 for the first draw r, so it lies in 1..7.
    EXPECT_EQ(camera.getPendingMove(), 1 + randAfter(1, 0) % 7);
    // Rebuilding from the same seed and then reading rand() gives the sequence's second value,
    // which shows the constructor took exactly one number.
    int second = randAfter(1, 1);
    srand(1);
    Camera again;
    EXPECT_EQ(rand(), second);  // exactly one draw
}

struct InterpolationCase {
    int frame;
    D3DXVECTOR3 eye;
    D3DXVECTOR3 target;
};

// The expected values put the descent's keys at frames 0, 400 and 800, with eyes (0, 1000, 1000),
// (0, 250, 500) and (-100, 10, 200) and target heights 30, 350 and 400. Frame 200 is halfway
// through the first span, so eye y is (1000 + 250) / 2 = 625 and z is (1000 + 500) / 2 = 750.
TEST(Camera, InterpolatesTheDescentBetweenKeysAndHoldsTheLast) {
    const InterpolationCase cases[] = {
        {0, {0.0f, 1000.0f, 1000.0f}, {0.0f, 30.0f, 0.0f}},
        {200, {0.0f, 625.0f, 750.0f}, {0.0f, 190.0f, 0.0f}},
        {400, {0.0f, 250.0f, 500.0f}, {0.0f, 350.0f, 0.0f}},  // exactly key 1
        {600, {-50.0f, 130.0f, 350.0f}, {0.0f, 375.0f, 0.0f}},
        {1000, {-100.0f, 10.0f, 200.0f}, {0.0f, 400.0f, 0.0f}},  // past the end
    };
    for (const InterpolationCase& c : cases) {
        SCOPED_TRACE(c.frame);
        Camera camera;
        // update() computes the pose for the frame set here and only then advances the counter,
        // which is why frame + 1 is expected below.
        camera.setFrame(c.frame);
        camera.update();
        expectVector(camera.getEye(), c.eye);
        expectVector(camera.getTarget(), c.target);
        expectVector(camera.getUp(), {0.0f, 1.0f, 0.0f});
        EXPECT_EQ(camera.getFrame(), c.frame + 1);

        D3DXVECTOR3 eye = c.eye, target = c.target, up = {0.0f, 1.0f, 0.0f};
        D3DXMATRIX expected;
        // The view must match a left-handed look-at with y up; the 1e-3 margin absorbs rounding
        // differences.
        D3DXMatrixLookAtLH(&expected, &eye, &target, &up);
        D3DXMATRIX view = camera.getView();
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(view.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-3f);
        }
    }
}

TEST(Camera, LetsTheCurrentMoveFinishThenStartsThePendingOne) {
    // Requests 0, 9 and -1 all leave the choice to the pending move drawn in advance.
    for (int request : {0, 9, -1}) {
        SCOPED_TRACE(request);
        srand(7);
        Camera camera;
        int pending = camera.getPendingMove();
        // At frame 799 the current move, which ends at 800, is still running: selectMove returns
        // that end frame and changes nothing.
        camera.setFrame(799);
        EXPECT_EQ(camera.selectMove(request), 800);
        EXPECT_EQ(camera.getFrame(), 799);
        EXPECT_EQ(camera.getPendingMove(), pending);
        EXPECT_EQ(camera.getKeys()[2].frame, 800);

        // At the end frame the pending move starts, the frame resets to 0 and the next pending
        // move comes from the second rand() after seeding 7.
        camera.setFrame(800);
        EXPECT_EQ(camera.selectMove(request), 2);  // the second move made
        EXPECT_EQ(camera.getFrame(), 0);
        EXPECT_EQ(camera.getPendingMove(), 1 + randAfter(7, 1) % 7);

        // The keys are those of the move drawn in advance: every move starts at frame 0 and
        // the drawn type is never the low orbit.
        EXPECT_EQ(camera.getKeys()[0].frame, 0);
        EXPECT_GE(pending, 1);
        EXPECT_LE(pending, 7);
    }
}

TEST(Camera, RequestedLowOrbitStartsAtOnceAndEndsWhereItBegan) {
    srand(3);
    Camera camera;
    camera.setFrame(100);
    // Move 8 does not wait for the current move to end: at frame 100 it starts at once and draws
    // the next pending move.
    EXPECT_EQ(camera.selectMove(8), 2);
    EXPECT_EQ(camera.getFrame(), 0);
    EXPECT_EQ(camera.getPendingMove(), 1 + randAfter(3, 1) % 7);
    ASSERT_EQ(camera.getKeyCount(), 5);
    // The orbit's five keys sit at eye height 10, every 600 frames from 0 to 2400.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(camera.getKeys()[i].eye.y, 10.0f);
        EXPECT_EQ(camera.getKeys()[i].frame, 600 * i);
    }
    expectVector(camera.getKeys()[4].eye, camera.getKeys()[0].eye);

    // Frame 0 of the orbit uses key 0, whose eye is the descent's final eye (-100, 10, 200).
    camera.update();
    expectVector(camera.getEye(), {-100.0f, 10.0f, 200.0f});
}

TEST(Camera, CutIsTheFirstFrameOfAMove) {
    Camera camera;
    camera.setFrame(300);
    camera.selectMove(5);
    // The first update() after a move starts reports a cut, and the one after it does not.
    camera.update();
    EXPECT_TRUE(camera.isCutFrame());
    camera.update();
    EXPECT_FALSE(camera.isCutFrame());
}

TEST(Camera, ProjectionUsesTheDisplayAspect) {
    Camera camera;
    Settings settings;
    settings.displayWidth = 1280;
    settings.displayHeight = 1024;
    camera.setProjection(settings);
    // 1280 / 1024 = 1.25 is exact in float, so plain equality holds.
    EXPECT_EQ(camera.getAspect(), 1.25f);
    D3DXMATRIX expected;
    // The field of view is pi / 3 radians with near plane 5 and far plane 6000; the exact
    // comparison needs the camera to pass these same arguments.
    D3DXMatrixPerspectiveFovLH(&expected, 1.0471976f, 1.25f, 5.0f, 6000.0f);
    D3DXMATRIX projection = camera.getProjection();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(projection.m[i / 4][i % 4], expected.m[i / 4][i % 4]);
    }
}

TEST(Camera, ReflectionMirrorsInTheGroundPlane) {
    Camera camera;
    D3DXVECTOR3 point = {3.0f, 7.0f, -2.0f};
    D3DXMATRIX reflection = camera.getReflection();
    D3DXVECTOR4 mirrored;
    // (3, 7, -2) maps to (3, -7, -2, 1): only y flips, a mirror in the plane y = 0.
    D3DXVec3Transform(&mirrored, &point, &reflection);
    EXPECT_FLOAT_EQ(mirrored.x, 3.0f);
    EXPECT_FLOAT_EQ(mirrored.y, -7.0f);
    EXPECT_FLOAT_EQ(mirrored.z, -2.0f);
    EXPECT_FLOAT_EQ(mirrored.w, 1.0f);
}

TEST(Camera, AppliesProjectionThenViewAndReportsAFailure) {
    Camera camera;
    Settings settings;
    settings.displayWidth = 800;
    settings.displayHeight = 600;
    camera.setProjection(settings);
    camera.update();

    RecordingDevice device(D3DPRESENT_PARAMETERS{});
    EXPECT_EQ(camera.applyTransforms(&device), S_OK);
    auto transforms = device.callsNamed("SetTransform");
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_EQ(transforms[0]->args[0], D3DTS_PROJECTION);
    EXPECT_EQ(transforms[1]->args[0], D3DTS_VIEW);
    D3DXMATRIX view;
    // The recording device keeps the matrix it was given, so reading it back checks the value sent
    // and not only the call order.
    device.GetTransform(D3DTS_VIEW, &view);
    EXPECT_EQ(view.m[3][2], camera.getView().m[3][2]);

    device.clearCalls();
    // When the first SetTransform fails, applyTransforms returns that error and never sets the
    // view, so only one call is recorded.
    device.failNext("SetTransform");
    EXPECT_EQ(camera.applyTransforms(&device), E_FAIL);
    EXPECT_EQ(device.countCalls("SetTransform"), 1);
}

}  // namespace
}  // namespace kestravo
