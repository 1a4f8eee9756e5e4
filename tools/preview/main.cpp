// Writes PNG previews of the generated pictures and models into the directory named on the
// command line: every picture enlarged, the tower from several sides, and the city with
// the tower from above and from a flying camera.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/preview/soft_renderer.h"
#include "tools/resgen/city_map_picture.h"
#include "tools/resgen/ground_models.h"
#include "tools/resgen/lattice_picture.h"
#include "tools/resgen/png_file.h"
#include "tools/resgen/sprite_pictures.h"
#include "tools/resgen/tower_model.h"

namespace kestravo::resgen {
namespace {

// Nearest-neighbour enlargement: output pixel (x, y) copies source pixel (x / scale, y / scale),
// so with scale 4 output columns 0 to 3 repeat source column 0. Alpha is forced to 255 so that
// transparent parts show their colour.
Image enlarged(const Image& image, int scale) {
    Image out(image.width * scale, image.height * scale);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* p = image.at(x / scale, y / scale);
            out.set(x, y, p[0], p[1], p[2], 255);
        }
    }
    return out;
}

// The lattice over a chequer board so its cut-out gaps show.
Image overChequer(const Image& image) {
    Image out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            // The squares are 16 pixels wide and alternate in shade: x = 20, y = 5 gives 1 + 0,
            // which is odd, so the pixel is 40. The blue raised by 40 tints the board so it stands
            // apart from grey lattice.
            std::uint8_t back = ((x / 16 + y / 16) % 2) ? 40 : 90;
            // Any non-zero alpha shows the lattice colour; only fully transparent pixels reveal
            // the board.
            if (p[3] > 0) {
                out.set(x, y, p[0], p[1], p[2]);
            } else {
                out.set(x, y, back, back, back + 40);
            }
        }
    }
    return out;
}

int run(const std::filesystem::path& directory) {
    // Intermediate directories are created too; an existing directory is accepted.
    std::filesystem::create_directories(directory);
    auto save = [&](const char* name, const Image& image) {
        writePngRgba((directory / name).string(), image);
    };
    save("burstel0.png", enlarged(makeSoftGlow(), 4));
    save("burstel1.png", enlarged(makeGroundNoise(), 3));
    save("burstel2.png", enlarged(makeGlint(), 3));
    save("burstel3.png", enlarged(makeHorizonStrip(), 3));
    save("burstel4.png", enlarged(makeDotBurst(), 3));
    save("burstel5.png", enlarged(makeSmokePuff(), 2));
    save("flash.png", enlarged(makeFlashGlow(), 4));
    Image map = makeCityMap();
    save("map.png", enlarged(map, 2));
    Image lattice = makeLatticeTexture();
    save("velltexture.png", overChequer(lattice));

    Mesh tower = makeTower();
    Mesh square = makeCitySquare();
    Mesh disc = makeGroundDisc();
    Image noise = makeGroundNoise();
    std::printf("tower %zu vertices %zu triangles\n", tower.positions.size(),
                tower.triangles.size());
    std::printf("square %zu vertices %zu triangles\n", square.positions.size(),
                square.triangles.size());
    std::printf("disc %zu vertices %zu triangles\n", disc.positions.size(), disc.triangles.size());

    struct View {
        const char* name;
        Vec3 eye;
        Vec3 target;
        float fov;
        bool ground;
    };
    // Each view has a slight z offset on its eye so that the straight-down and straight-up cameras
    // never look exactly along the world up vector that lookAt crosses with.
    const View views[] = {
        {"tower_front.png", {0, 140, -520}, {0, 160, 0}, 0.8f, true},
        {"tower_corner.png", {330, 60, -330}, {0, 150, 0}, 0.9f, true},
        {"tower_below.png", {40, 8, -90}, {0, 120, 0}, 1.3f, true},
        {"tower_top.png", {120, 420, -160}, {0, 250, 0}, 0.8f, true},
        {"city_flight.png", {900, 500, -1300}, {0, 60, 0}, 0.9f, true},
        {"city_above.png", {0, 3000, -1}, {0, 0, 0}, 1.2f, true},
        {"city_below.png", {0, -300, -1}, {0, 0, 0}, 1.2f, true},
    };
    for (const View& view : views) {
        // A fresh renderer for each view starts with its own colour and depth buffers.
        SoftRenderer renderer(640, 480);
        renderer.clearToNightSky();
        renderer.lookAt(view.eye, view.target, view.fov);
        if (view.ground) {
            // The disc is drawn first, dimmed to 0.6 and without depth writes, so the square and
            // tower drawn after it always cover it.
            renderer.draw(disc, noise, {true, true, 0.6f, false});
            renderer.draw(square, map, {true, true, 1.0f});
        }
        // The tower is drawn last and depth-tested against the square.
        renderer.draw(tower, lattice, {true, true, 1.0f});
        save(view.name, renderer.picture());
    }
    return 0;
}

}  // namespace
}  // namespace kestravo::resgen

int main(int argc, char** argv) {
    // Exactly one argument, the output directory, is required; anything else prints the usage and
    // exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestravo_resgen_preview OUTPUT_DIRECTORY\n");
        return 2;
    }
    return kestravo::resgen::run(argv[1]);
}
