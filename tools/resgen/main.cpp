// Writes every picture and model the show embeds into the directory named on the command
// line, under the names the program looks them up by. The output depends on nothing but
// this code, so each run writes the same bytes.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/resgen/bmp_file.h"
#include "tools/resgen/city_map_picture.h"
#include "tools/resgen/ground_models.h"
#include "tools/resgen/lattice_picture.h"
#include "tools/resgen/png_file.h"
#include "tools/resgen/sprite_pictures.h"
#include "tools/resgen/tower_model.h"
#include "tools/resgen/x_text_file.h"

namespace kestravo::resgen {
namespace {

// One output: its path under the output directory and a callback that builds the asset, writes it
// there and reports success.
struct Output {
    const char* name;
    std::function<bool(const std::string& path)> write;
};

// The maker runs only when the callback is called, so each picture is built just before its file
// is written.
std::function<bool(const std::string&)> bmp(Image (*make)()) {
    return [make](const std::string& path) { return writeBmp24(path, make()); };
}

std::function<bool(const std::string&)> model(Mesh (*make)()) {
    return [make](const std::string& path) { return writeXText(path, make()); };
}

int run(const std::filesystem::path& directory) {
    // Files are written in list order, and the first failure ends the run, so the later files are
    // not written.
    const std::vector<Output> outputs = {
        {"img/burstel0.bmp", bmp(makeSoftGlow)},
        {"img/burstel1.bmp", bmp(makeGroundNoise)},
        {"img/White.bmp", bmp(makeUniformGrey)},
        {"img/burstel2.bmp", bmp(makeGlint)},
        {"img/burstel3.bmp", bmp(makeHorizonStrip)},
        {"img/burstel4.bmp", bmp(makeDotBurst)},
        {"img/burstel5.bmp", bmp(makeSmokePuff)},
        {"img/flash.bmp", bmp(makeFlashGlow)},
        {"back/map.bmp", bmp(makeCityMap)},
        {"back/velltexture.png",
         [](const std::string& path) { return writePngRgba(path, makeLatticeTexture()); }},
        {"back/vell.x", model(makeTower)},
        {"back/paris.x", model(makeCitySquare)},
        {"back/circle.x", model(makeGroundDisc)},
    };
    for (const Output& output : outputs) {
        // Names carry a subdirectory such as img/ or back/, which is why its parent is created
        // first.
        std::filesystem::path path = directory / output.name;
        std::error_code error;
        // The error_code form reports failure instead of throwing; a directory that already exists
        // is not an error.
        std::filesystem::create_directories(path.parent_path(), error);
        if (error || !output.write(path.string())) {
            std::fprintf(stderr, "kestravo_resgen: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace kestravo::resgen

int main(int argc, char** argv) {
    // Exactly one argument is required; a usage error returns 2, so callers can tell it apart from
    // a write failure, which returns 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestravo_resgen OUTPUT_DIRECTORY\n");
        return 2;
    }
    return kestravo::resgen::run(argv[1]);
}
