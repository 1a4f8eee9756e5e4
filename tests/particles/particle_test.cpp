/*
 * Checks the billboard transform helpers and the basic Particle. Both helpers are compared entry
 * by entry against D3DX scaling followed by rotation about z, requiring exact equality. The
 * Particle tests cover the default state and the rule that decides when an active particle is
 * dead. They also check what a draw passes to the painter, seen through RecordingPainter.
 */
#include "particles/particle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recording_painter.h"

namespace kestravo {
namespace {

// Written out, every entry is one rounded product, as in the general matrix product (the
// other terms there are zeros): the values agree exactly, not just closely.
TEST(BillboardTransform, IsScalingThenRotationAboutTheViewAxis) {
    struct Case {
        float sx;
        float sy;
        float angle;
    };
    // The cases include zero and negative scales, a half turn and a very large angle, which must
    // all match D3DX exactly.
    for (const Case& c : {Case{2.0f, 3.0f, 0.0f}, Case{2.0f, 3.0f, 0.5f}, Case{2.0f, 3.0f, -2.0f},
                          Case{0.3f, 0.7f, 3.1415927f}, Case{0.0f, 0.0f, 0.0f},
                          Case{1.0e-3f, 5.0f, 12345.0f}, Case{-0.25f, 0.1f, 0.004f}}) {
        D3DXMATRIX scaling;
        D3DXMATRIX rotation;
        D3DXMATRIX expected;
        // z keeps a scale of 1, so only x and y are scaled.
        D3DXMatrixScaling(&scaling, c.sx, c.sy, 1.0f);
        D3DXMatrixRotationZ(&rotation, c.angle);
        // Scaling first, then rotation, in D3DX's row-vector order.
        D3DXMatrixMultiply(&expected, &scaling, &rotation);
        const D3DXMATRIX actual = makeBillboardTransform(c.sx, c.sy, c.angle);
        // Built in place over a matrix that held something else: every entry is written.
        D3DXMATRIX inPlace;
        // Seeds translation and stray off-diagonal values, so a setter that skipped any entry
        // would be caught.
        D3DXMatrixTranslation(&inPlace, 7.0f, 8.0f, 9.0f);
        inPlace.m[0][2] = inPlace.m[1][3] = inPlace.m[2][0] = 5.0f;
        setBillboardTransform(inPlace, c.sx, c.sy, c.angle);
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                EXPECT_EQ(actual.m[r][col], expected.m[r][col]) << c.angle << " " << r << col;
                EXPECT_EQ(inPlace.m[r][col], expected.m[r][col]) << c.angle << " " << r << col;
            }
        }
    }
}

TEST(Particle, DefaultIsInactiveUndrawnAndNotDead) {
    Particle p;
    RecordingPainter painter;
    EXPECT_FALSE(p.isActive());
    EXPECT_FALSE(p.isDead());
    EXPECT_EQ(p.drag, 1.0f);
    // The default transform has zero scale in x, while the z and w diagonal stay at 1.
    EXPECT_EQ(p.getTransform().m[2][2], 1.0f);
    EXPECT_EQ(p.getTransform().m[3][3], 1.0f);
    EXPECT_EQ(p.getTransform().m[0][0], 0.0f);
    // A null device is enough here, since an inactive particle submits nothing to the painter.
    p.draw(nullptr, &painter);
    EXPECT_TRUE(painter.sprites.empty());
}

TEST(Particle, DeadWhenActiveWithoutSizeOrIntensityButStillSubmitted) {
    struct Case {
        float size;
        float intensity;
        int texture;
        bool dead;
    };
    // Zero size, negative intensity or zero intensity makes an active particle dead; a texture of
    // -1 on its own does not.
    const Case cases[] = {{0.0f, 1.0f, 0, true},
                          {1.0f, -0.5f, 1, true},
                          {1.0f, 0.0f, 7, true},
                          {1.0f, 0.5f, -1, false}};
    for (const Case& c : cases) {
        Particle p;
        p.drag = 0.4f;
        p.init(true, c.size, c.intensity, 0.25f, 1.0f, 1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f, 40.0f,
               c.texture);
        EXPECT_EQ(p.isDead(), c.dead);
        EXPECT_EQ(p.drag, 0.4f) << "init leaves the drag alone";
        RecordingPainter painter;
        p.draw(nullptr, &painter);
        ASSERT_EQ(painter.sprites.size(), 1u);
        // The intensity is passed to the painter unchanged as coronaExp, even when it is not
        // positive.
        EXPECT_EQ(painter.sprites[0].coronaExp, c.intensity);
        EXPECT_EQ(painter.sprites[0].textureIndex, c.texture);
        EXPECT_EQ(painter.sprites[0].position.y, 2.0f);
        // With angle 0.25 the first entry is size * cos(0.25); FLOAT_EQ allows for the rounded
        // product.
        EXPECT_FLOAT_EQ(painter.sprites[0].world.m[0][0], c.size * std::cos(0.25f));
    }
}

}  // namespace
}  // namespace kestravo
