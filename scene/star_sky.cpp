#include "scene/star_sky.h"

#include <cmath>

#include "painter/colour.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

// Degrees to radians, as a single-precision factor.
constexpr float DEGREES_TO_RADIANS = 0.017453293005625408f;

const Colour WHITE = {255.0f, 255.0f, 255.0f, 255.0f};

}  // namespace

void layoutStarSky(Particle* stars, int count, int showLevel) {
    const int coloured = colouredStarCount(showLevel);
    for (int i = 0; i < count; ++i) {
        // Height on the unit sphere; squaring crowds the stars toward the horizon.
        float u = static_cast<float>(rand() % 10000) * 0.0001f;
        float h = static_cast<float>(std::pow(static_cast<double>(u), 2.0));
        float radius = std::sin(std::acos(h));

        int azimuth = rand() % 36000;  // hundredths of a degree
        float angle = static_cast<float>(azimuth * 0.01) * DEGREES_TO_RADIANS;
        float x = std::sin(angle) * radius;
        float z = std::cos(angle) * radius;

        Colour colour = i < coloured ? PickColour(rand()) : WHITE;
        float intensity = 2.0f * h * h;  // dark at the horizon, brightest at the zenith
        float size = static_cast<float>(20 + rand() % 40);

        stars[i].init(true, size, intensity, 0.0f, 0.0f, x * STAR_DOME_RADIUS, h * STAR_DOME_RADIUS,
                      z * STAR_DOME_RADIUS, colour.red, colour.green, colour.blue, colour.alpha,
                      STAR_TEXTURE_INDEX);
    }
}

void drawStarSky(const Particle* stars, int count, IDirect3DDevice9* device,
                 BurstelPainter* painter) {
    for (int i = 0; i < count; ++i) {
        // The comparison in double makes the twinkling part the first tenth plus one star.
        bool steady = i > count * 0.1;
        if (steady || rand() % 1000 > 7) {
            stars[i].draw(device, painter);
        }
    }
}

}  // namespace kestravo
