// Shell preview: launches one shell of a class alone under a still camera, headless, and
// keeps pictures of its burst, so that each kind of shell can be looked at on its own.
//
//   kestravo_shell_preview [options] [CLASS ... | all]
//
// For each class it writes OUT/CLASS.png, a sheet of the moments side by side (left to
// right, then the next row), and OUT/CLASS_+NNN.png for each moment on its own.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "director/firework_manager.h"
#include "director/shell_factory.h"
#include "director/shell_kind.h"
#include "painter/colour.h"
#include "particles/shell.h"
#include "platform/saver/png_file.h"
#include "platform/system/rand.h"
#include "tools/shell_preview/preview_scene.h"

namespace kestravo {
namespace {

// Pairs a command-line class name with the shell kind it selects.
struct NamedKind {
    const char* name;
    ShellKind kind;
};

// The classes the tool can preview. printUsage lists them in this order, 'all' expands to them in
// this order, and a class not listed here cannot be named on the command line.
const NamedKind SHELL_NAMES[] = {
    {"ColourChangePeony", ShellKind::ColourChangePeony},
    {"ZigzagShell", ShellKind::ZigzagShell},
    {"ColourShiftShell", ShellKind::ColourShiftShell},
    {"DoubleSphereShell", ShellKind::DoubleSphereShell},
    {"RingedDoubleSphereShell", ShellKind::RingedDoubleSphereShell},
    {"RingedSphereShell", ShellKind::RingedSphereShell},
    {"QuadSphereShell", ShellKind::QuadSphereShell},
    {"TripleSphereShell", ShellKind::TripleSphereShell},
    {"ClusterShell", ShellKind::ClusterShell},
    {"ShiftSpraySphereShell", ShellKind::ShiftSpraySphereShell},
    {"GlitterSphereShell", ShellKind::GlitterSphereShell},
    {"GlitterDoubleShell", ShellKind::GlitterDoubleShell},
    {"SpraySphereShell", ShellKind::SpraySphereShell},
    {"SprayDoubleShell", ShellKind::SprayDoubleShell},
    {"TwoTierPeony", ShellKind::TwoTierPeony},
    {"FourTierPeony", ShellKind::FourTierPeony},
    {"ThreeTierPeony", ShellKind::ThreeTierPeony},
    {"RingShell", ShellKind::RingShell},
    {"FourColourSprayShell", ShellKind::FourColourSprayShell},
    {"DoubleBurstShell", ShellKind::DoubleBurstShell},
    {"RingChainShell", ShellKind::RingChainShell},
    {"TwoLayerShell", ShellKind::TwoLayerShell},
    {"FourLayerShell", ShellKind::FourLayerShell},
    {"ThreeLayerShell", ShellKind::ThreeLayerShell},
    {"CascadeShell", ShellKind::CascadeShell},
};

// Command-line settings with their defaults. parseOptions overwrites them and range-checks only
// the size, life, move, columns, and the show and particle levels.
struct Options {
    std::string outDir = "shell_preview";
    int width = 800;
    int height = 450;
    int cameraMove = 6;
    unsigned seed = 2024;  // small seeds tilt the first ring nearly flat
    int argument = 0;      // for the classes that take 0 or 1
    int flags = 0;         // rising extras
    int colourIndex = 6;   // palette row of the stars
    bool variant = false;
    float velocity[3] = {0.0f, 200.0f, 0.0f};  // of the rising head
    // Between the tower and the camera of move 6, 200 units from the camera, so that a burst fills
    // the picture.
    float place[3] = {0.0f, 0.0f, 300.0f};
    int life = 60;  // of the rising head
    int showLevel = 6;
    int particleLevel = 5;
    int columns = 3;
    // Default moments run from 10 frames before the burst to 55 after, which gives a two-row sheet
    // at three columns.
    std::vector<int> moments = {-10, 0, 8, 20, 35, 55};  // frames after the burst
    std::vector<NamedKind> kinds;
};

// Goes to stderr. run calls it for --help and for every parse failure.
void printUsage() {
    std::fprintf(stderr,
                 "usage: kestravo_shell_preview [--out DIR] [--size WxH] [--move 1..8]\n"
                 "         [--seed N] [--argument 0|1] [--flags N] [--colour N] [--variant]\n"
                 "         [--show N] [--particles N] [--columns N] [--moments A,B,...]\n"
                 "         [--place X,Y,Z] [--velocity X,Y,Z] [--life N]\n"
                 "         CLASS ... | all\n"
                 "moments are frames after the burst (negative: before it). Classes:\n");
    for (const NamedKind& named : SHELL_NAMES) {
        std::fprintf(stderr, "  %s\n", named.name);
    }
}

// Reads a comma-separated list of whole numbers, each in -100..2000, and replaces any earlier
// list. For '0,8,20' it pushes 0, 8 and 20. '0,,8' fails because strtol reads nothing at the
// second comma. '0,' passes with one moment, because the loop stops at the end of the text. An
// empty text gives an empty list and false.
bool parseMoments(const char* text, std::vector<int>* moments) {
    moments->clear();
    const char* at = text;
    while (*at != '\0') {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        if (end == at || value < -100 || value > 2000) {
            return false;
        }
        moments->push_back(static_cast<int>(value));
        // Step past a comma first; any other character after a number makes the whole list fail.
        at = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') {
            return false;
        }
    }
    return !moments->empty();
}

// 'all' appends every class; any other name appends its first case-insensitive match. A class
// named twice, or named along with 'all', is previewed twice and its files are written twice.
bool findKind(const char* name, std::vector<NamedKind>* kinds) {
    if (std::strcmp(name, "all") == 0) {
        kinds->insert(kinds->end(), std::begin(SHELL_NAMES), std::end(SHELL_NAMES));
        return true;
    }
    for (const NamedKind& named : SHELL_NAMES) {
        if (strcasecmp(named.name, name) == 0) {
            kinds->push_back(named);
            return true;
        }
    }
    std::fprintf(stderr, "shell preview: no shell class %s\n", name);
    return false;
}

// Any argument that matches no option is taken as a class name. --help returns false so that run
// prints the usage. atoi turns text that is not a number into 0: the final checks reject that for
// life, move and columns, but not for flags or colour.
bool parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--variant") {
            options->variant = true;
        } else if (arg == "--help" || arg == "-h") {
            return false;
        } else if (arg.rfind("--", 0) == 0 && !hasValue) {
            std::fprintf(stderr, "shell preview: %s needs a value\n", arg.c_str());
            return false;
        } else if (arg == "--out") {
            options->outDir = argv[++i];
        } else if (arg == "--size") {
            if (std::sscanf(argv[++i], "%dx%d", &options->width, &options->height) != 2 ||
                options->width < 16 || options->height < 16 || options->width > 4096 ||
                options->height > 4096) {
                return false;
            }
        } else if (arg == "--move") {
            options->cameraMove = std::atoi(argv[++i]);
        } else if (arg == "--seed") {
            options->seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--argument") {
            // Any non-zero number becomes 1.
            options->argument = std::atoi(argv[++i]) != 0 ? 1 : 0;
        } else if (arg == "--flags") {
            options->flags = std::atoi(argv[++i]);
        } else if (arg == "--colour") {
            options->colourIndex = std::atoi(argv[++i]);
        } else if (arg == "--show") {
            options->showLevel = std::atoi(argv[++i]);
        } else if (arg == "--particles") {
            options->particleLevel = std::atoi(argv[++i]);
        } else if (arg == "--columns") {
            options->columns = std::atoi(argv[++i]);
        } else if (arg == "--velocity") {
            float* v = options->velocity;
            if (std::sscanf(argv[++i], "%f,%f,%f", &v[0], &v[1], &v[2]) != 3) {
                return false;
            }
        } else if (arg == "--place") {
            float* p = options->place;
            if (std::sscanf(argv[++i], "%f,%f,%f", &p[0], &p[1], &p[2]) != 3) {
                return false;
            }
        } else if (arg == "--life") {
            options->life = std::atoi(argv[++i]);
        } else if (arg == "--moments") {
            if (!parseMoments(argv[++i], &options->moments)) {
                return false;
            }
        } else if (!findKind(argv[i], &options->kinds)) {
            return false;
        }
    }
    // The checks run after the loop, so a repeated option is judged by its last value. The final
    // line also requires at least one class.
    if (options->life < 1 || options->life > 1000 || options->cameraMove < 1 ||
        options->cameraMove > 8 || options->columns < 1 || options->showLevel < 2 ||
        options->showLevel > 12 || options->particleLevel < 0 || options->particleLevel > 10) {
        return false;
    }
    return !options->kinds.empty();
}

// Creates only the last path component, with mode 0755, and accepts one that already exists. stat
// then confirms the path is a directory, so an existing plain file of that name fails.
bool makeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat info {};
        return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

// The moments' pictures laid out in rows of `columns`, with a grey line between them.
class ContactSheet {
  public:
    // Columns shrink to the count when there are fewer moments. Two moments with three columns
    // give a 1x2 sheet. For 800x450 pictures and six moments in three columns: rows = (6 + 2) / 3
    // = 2, width = 3 * 804 - 4 = 2408, height = 2 * 454 - 4 = 904. count must be at least 1, which
    // parseMoments ensures.
    ContactSheet(int width, int height, int count, int columns)
        : width(width), height(height), columns(count < columns ? count : columns) {
        rows = (count + this->columns - 1) / this->columns;
        sheetWidth = this->columns * (width + kGap) - kGap;
        sheetHeight = rows * (height + kGap) - kGap;
        pixels.assign(static_cast<std::size_t>(sheetWidth) * sheetHeight,
                      D3DCOLOR_ARGB(255, 64, 64, 64));
    }

    // Copies a width x height picture into cell index, counting left to right and then down.
    // picture must hold width * height pixels and index must be below count. Cells that are never
    // filled keep the grey fill.
    void place(int index, const std::vector<D3DCOLOR>& picture) {
        const int left = (index % columns) * (width + kGap);
        const int top = (index / columns) * (height + kGap);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels[static_cast<std::size_t>(top + y) * sheetWidth + left + x] =
                    picture[static_cast<std::size_t>(y) * width + x];
            }
        }
    }

    // Writes the sheet at its full size, grey gaps included.
    bool write(const std::string& path) const {
        return writePngFile(path, pixels.data(), sheetWidth, sheetHeight);
    }

  private:
    // Pixels between neighbouring cells, in both directions.
    static constexpr int kGap = 4;
    int width, height, columns, rows = 0;
    int sheetWidth = 0, sheetHeight = 0;
    std::vector<D3DCOLOR> pixels;
};

// Builds, launches and hands over one shell the way the launch director does, straight up
// from its place.
Shell* launchShell(const Options& options, const Settings& settings, ShellKind kind,
                   FireworkManager* manager) {
    // A null from makeShell gives null. So does a negative build result; in that case the shell is
    // released and deleted here, because it never reached the manager. After append the shell sits
    // in the manager's list, and the caller keeps the returned pointer only to ask isRising.
    Shell* shell = makeShell(kind, options.argument);
    if (shell == nullptr) {
        return nullptr;
    }
    if (shell->build(settings.showLevel, settings.particleLevel, true, settings.flash) < 0) {
        shell->release();
        delete shell;
        return nullptr;
    }
    // Every star colour comes from the single palette row given by --colour.
    const Colour colour = PickColour(options.colourIndex);
    shell->launch(options.velocity[0], options.velocity[1], options.velocity[2], options.life,
                  manager->getLaunchSize(), 1.0f, 0.0f, 1.0f, options.place[0], options.place[1],
                  options.place[2], colour.red, colour.green, colour.blue, colour.alpha, 0,
                  options.variant, 0);
    // Extras are added after launch, with the --flags bits and the same particle level as the
    // build.
    shell->addExtras(options.flags, 10, settings.particleLevel);
    manager->append(shell);
    return shell;
}

// Runs one shell from launch until its last moment and keeps the pictures. The burst frame
// is found by watching the shell stop rising.
bool previewShell(const Options& options, const Settings& settings, const NamedKind& named,
                  PreviewScene* scene) {
    // Reseeding before each class lets every class start from the same random state, whatever
    // classes ran before it.
    kestravo::srand(options.seed);
    FireworkManager manager;
    manager.init(&settings);
    Shell* shell = launchShell(options, settings, named.kind, &manager);
    if (shell == nullptr) {
        std::fprintf(stderr, "shell preview: %s could not be built\n", named.name);
        return false;
    }

    // lastMoment is the largest moment but never below 0, so the loop always reaches the burst
    // frame.
    int lastMoment = 0;
    for (int moment : options.moments) {
        lastMoment = moment > lastMoment ? moment : lastMoment;
    }
    ContactSheet sheet(settings.displayWidth, settings.displayHeight,
                       static_cast<int>(options.moments.size()), options.columns);
    std::vector<D3DCOLOR> picture;
    // With the default life of 60, the burst is taken as frame 90: moment -10 is frame 80 and
    // moment 55 is frame 145. A moment earlier than 1 - burstFrame is never reached, so its cell
    // stays grey and no file is written for it.
    const int burstFrame = options.life + 30;  // the head's life, then the wait to the burst
    bool written = true;
    for (int frame = 1; frame <= burstFrame + lastMoment; ++frame) {
        scene->step(&manager);
        const int sinceBurst = frame - burstFrame;
        // Only a warning. The moments are still counted from burstFrame even if the shell has not
        // burst yet.
        if (sinceBurst == 0 && !manager.getFireworks().empty() && shell->isRising()) {
            std::fprintf(stderr, "shell preview: %s has not burst at frame %d\n", named.name,
                         frame);
        }
        for (std::size_t m = 0; m < options.moments.size(); ++m) {
            // A moment listed twice is captured into both of its cells. A failed read skips that
            // moment, leaving its cell grey and writing no file for it.
            if (options.moments[m] != sinceBurst || !scene->readPicture(&picture)) {
                continue;
            }
            char suffix[32];
            // %+04d gives a sign and at least three digits: -10 becomes _-010.png, 8 becomes
            // _+008.png.
            std::snprintf(suffix, sizeof(suffix), "_%+04d.png", sinceBurst);
            // The write comes before the &&, so it is always attempted even after an earlier file
            // failed.
            written = writePngFile(options.outDir + "/" + named.name + suffix, picture.data(),
                                   settings.displayWidth, settings.displayHeight) &&
                      written;
            sheet.place(static_cast<int>(m), picture);
        }
    }
    // Reports how many shells are still in the manager and how many smoke puffs remain at the last
    // moment.
    std::printf("%-24s %zu shell(s) live after %+d frames, %zu smoke puffs\n", named.name,
                manager.getFireworks().size(), lastMoment, manager.getSmoke().getPuffs().size());
    manager.release();
    // The sheet is written even if single pictures failed; the result is false if any write
    // failed.
    return sheet.write(options.outDir + "/" + named.name + ".png") && written;
}

// Returns 2 after the usage for bad arguments. Returns 1 if the folder or the scene cannot be
// made, or if any class fails. Every class is still attempted after a failure.
int run(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        printUsage();
        return 2;
    }
    if (!makeFolder(options.outDir)) {
        std::fprintf(stderr, "shell preview: cannot create the folder %s\n",
                     options.outDir.c_str());
        return 1;
    }
    // The buffer size equals the display size, which the scene relies on when it draws the light
    // map with the picture's depth buffer.
    Settings settings;
    settings.showLevel = options.showLevel;
    settings.particleLevel = options.particleLevel;
    settings.flash = true;
    settings.back = true;
    settings.displayWidth = options.width;
    settings.displayHeight = options.height;
    settings.bufferWidth = options.width;
    settings.bufferHeight = options.height;

    // One scene and device serve every class; each class gets a fresh FireworkManager in
    // previewShell.
    PreviewScene scene;
    if (!scene.create(settings, options.cameraMove)) {
        return 1;
    }
    bool ok = true;
    for (const NamedKind& named : options.kinds) {
        ok = previewShell(options, settings, named, &scene) && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace kestravo

int main(int argc, char** argv) {
    return kestravo::run(argc, argv);
}
