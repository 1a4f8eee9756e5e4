/*
 * Starts layered bursts. startLayers walks a layer table and hands each layer to startLayer, which
 * aims every star, times it through timeStar and starts it with startBurstStar. startCore adds
 * core stars with their own speed, and under the variant switch their life is doubled. Every star
 * draws its life from rand(), so the order of these calls fixes which value each star gets.
 */
#include "shells/star_layers.h"

#include "platform/system/rand.h"

namespace kestravo {

namespace {

bool isDark(const StarLayer& layer, int i) {
    switch (layer.dark) {
        case DarkStars::multiples:
            // With period 3, directions 0, 3, 6 … are dark.
            return i % layer.period == 0;
        case DarkStars::nonMultiples:
            return i % layer.period != 0;
        case DarkStars::none:
            break;
    }
    // DarkStars::none leaves every star lit.
    return false;
}

int drawLife() {
    // Returns 40 to 54 frames.
    return rand() % 15 + 40;
}

}  // namespace

StarTiming timeStar(const StarLayer& layer, int life, int i, bool variant) {
    StarTiming timing{life, 0};
    if (variant) {
        switch (layer.timing) {
            case VariantTiming::waiting:
                // The life includes the wait. With fraction 0.5 and L 50, the delay is 25 and the
                // life 75, so the star still burns 50 frames once it appears.
                timing.delay = static_cast<int>(layer.fraction * static_cast<float>(life));
                timing.life = life + timing.delay;
                break;
            case VariantTiming::shortened:
                timing.life = static_cast<int>(layer.fraction * static_cast<float>(life));
                break;
            case VariantTiming::unchanged:
                break;
        }
    }
    // A star started with life 0 burns out at its first update and never shows.
    if (isDark(layer, i)) {
        // Applied after the variant timing, so a dark star keeps any delay it was given but still
        // gets life 0.
        timing.life = 0;
    }
    return timing;
}

void startBurstStar(const BurstSource& source, Emitter* star, D3DXVECTOR3 velocity, int life,
                    float intensity, const Colour& colour, int delay) {
    star->start(velocity.x, velocity.y, velocity.z, life, source.starScale * source.headSize,
                intensity, 0.0f, 1.0f, source.position.x, source.position.y, source.position.z,
                colour.red, colour.green, colour.blue, colour.alpha, 0, delay);
    star->update(source.wind, source.camera);
}

void startLayer(const BurstSource& source, const StarLayer& layer, int firstSlot, int count,
                const Colour& colour) {
    for (int i = 0; i < count; ++i) {
        const D3DXVECTOR3 v = source.burstSpeed * source.directions[i];
        // The life is drawn before the star is timed, one rand() per star in direction order.
        const StarTiming timing = timeStar(layer, drawLife(), i, source.variant);
        startBurstStar(source, source.stars[firstSlot + i], v * layer.speed, timing.life,
                       layer.intensity * source.starScale, colour, timing.delay);
    }
}

void startLayers(const BurstSource& source, std::span<const StarLayer> layers, int count,
                 const Colour& outerColour) {
    for (std::size_t p = 0; p < layers.size(); ++p) {
        // A further layer's palette colour is drawn before that layer's stars draw their lives.
        const Colour colour = p == 0 ? outerColour : PickColour(rand());
        startLayer(source, layers[p], static_cast<int>(p) * count, count, colour);
    }
}

void startCore(const BurstSource& source, float speed, int firstSlot, int firstDirection, int count,
               const Colour& colour) {
    for (int k = 0; k < count; ++k) {
        const D3DXVECTOR3 v = speed * source.burstSpeed * source.directions[firstDirection + k];
        int life = drawLife();
        if (source.variant) {
            // Doubled after the draw, so a variant core star lives 80 to 108 frames.
            life *= 2;
        }
        startBurstStar(source, source.stars[firstSlot + k], v, life, source.starScale, colour, 0);
    }
}

}  // namespace kestravo
