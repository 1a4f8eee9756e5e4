#include "particles/particle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recording_painter.h"

namespace kestravo {
namespace {

TEST(BillboardTransform, IsScalingThenRotationAboutTheViewAxis) {
    for (float angle : {0.0f, 0.5f, -2.0f, 3.1415927f}) {
        D3DXMATRIX scaling;
        D3DXMATRIX rotation;
        D3DXMATRIX expected;
        D3DXMatrixScaling(&scaling, 2.0f, 3.0f, 1.0f);
        D3DXMatrixRotationZ(&rotation, angle);
        D3DXMatrixMultiply(&expected, &scaling, &rotation);
        const D3DXMATRIX actual = makeBillboardTransform(2.0f, 3.0f, angle);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_FLOAT_EQ(actual.m[r][c], expected.m[r][c]) << angle << " " << r << c;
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
    EXPECT_EQ(p.getTransform().m[2][2], 1.0f);
    EXPECT_EQ(p.getTransform().m[3][3], 1.0f);
    EXPECT_EQ(p.getTransform().m[0][0], 0.0f);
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
        EXPECT_EQ(painter.sprites[0].coronaExp, c.intensity);
        EXPECT_EQ(painter.sprites[0].textureIndex, c.texture);
        EXPECT_EQ(painter.sprites[0].position.y, 2.0f);
        EXPECT_FLOAT_EQ(painter.sprites[0].world.m[0][0], c.size * std::cos(0.25f));
    }
}

}  // namespace
}  // namespace kestravo
