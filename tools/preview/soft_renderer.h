// A small CPU rasteriser for looking at the generated models: a left-handed y-up camera,
// near-plane clipping, a depth buffer, culling of counter-clockwise triangles as the show
// does, perspective-correct bilinear texturing with wrapping, the alpha test and the
// ground fog.
#pragma once

#include <vector>

#include "tools/resgen/image.h"
#include "tools/resgen/mesh.h"

namespace kestravo::resgen {

struct RenderOptions {
    bool cullCounterClockwise = true;
    bool fog = true;
    float brightness = 1.0f;
    bool depthTest = true;  // off also means no depth writes, as for the ground disc
};

class SoftRenderer {
  public:
    SoftRenderer(int width, int height);

    void clearToNightSky();
    void lookAt(Vec3 eye, Vec3 target, float fovYRadians);
    void draw(const Mesh& mesh, const Image& texture, const RenderOptions& options);
    Image picture() const;

  private:
    struct ClipVertex {
        Vec3 view;  // camera space
        Vec3 world;
        float u, v;
    };

    void rasterise(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                   const Image& texture, const RenderOptions& options);

    int width;
    int height;
    std::vector<Colour3> colour;
    std::vector<float> depth;
    Vec3 eye{};
    Vec3 right{}, up{}, forward{};
    float focal = 1.0f;
};

}  // namespace kestravo::resgen
