// The generated pictures and models reach the program: every "gen:" entry of the resource
// manifest names a file the generator has written, and each is embedded byte for byte under
// the name and type the show loads it by.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/system/resources.h"

namespace kestravo {
namespace {

// Everything the generator writes lands under this directory of the build tree, and both tests
// resolve manifest and resource names relative to it.
const std::filesystem::path kGenerated = std::filesystem::path(KESTRAVO_BINARY_DIR) / "generated";

TEST(GeneratedManifest, EveryGeneratedEntryExists) {
    std::ifstream manifest(std::filesystem::path(KESTRAVO_SOURCE_DIR) / "resources/manifest.txt");
    // If the manifest cannot be opened, the test stops here instead of counting zero entries.
    ASSERT_TRUE(manifest) << "resources/manifest.txt is missing";
    int entries = 0;
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, type, file;
        // Lines with fewer than three whitespace-separated fields, such as blank lines, are
        // skipped, and rfind at position 0 is a prefix test; a line "a b gen:x/y.bmp" is checked,
        // while one whose third field is "x/gen:y" is not.
        if (!(fields >> name >> type >> file) || file.rfind("gen:", 0) != 0) {
            continue;
        }
        // substr(4) drops the "gen:" prefix, so "gen:x/y.bmp" is looked for at kGenerated/x/y.bmp.
        EXPECT_TRUE(std::filesystem::is_regular_file(kGenerated / file.substr(4))) << line;
        ++entries;
    }
    // Thirteen is the size of the resource table in the next test and the file count of the
    // determinism test.
    EXPECT_GE(entries, 13);
}

TEST(GeneratedManifest, ProgramFindsEveryGeneratedResource) {
    const struct {
        const char* name;
        const char* type;
    } resources[] = {
        {"img/burstel0.bmp", RT_BITMAP},
        {"img/burstel1.bmp", RT_BITMAP},
        {"img/White.bmp", RT_BITMAP},
        {"img/burstel2.bmp", RT_BITMAP},
        {"img/burstel3.bmp", RT_BITMAP},
        {"img/burstel4.bmp", RT_BITMAP},
        {"img/burstel5.bmp", RT_BITMAP},
        {"img/flash.bmp", RT_BITMAP},
        {"back/map.bmp", RT_BITMAP},
        {"back/velltexture.png", RT_RCDATA},
        {"back/vell.x", "X"},
        {"back/paris.x", "X"},
        {"back/circle.x", "X"},
    };
    // A null name gives the handle of the running executable, so the lookups search the resources
    // linked into this test binary.
    HMODULE module = GetModuleHandleA(nullptr);
    for (const auto& resource : resources) {
        HRSRC found = FindResourceA(module, resource.name, resource.type);
        ASSERT_NE(found, nullptr) << resource.name;
        const void* data = LockResource(LoadResource(module, found));
        ASSERT_NE(data, nullptr) << resource.name;
        // Built with an explicit length, so zero bytes inside the data are kept and compared.
        std::string embedded(static_cast<const char*>(data), SizeofResource(module, found));
        // If the generated file is missing, the stream reads nothing and the comparison fails
        // against an empty string.
        std::ifstream file(kGenerated / resource.name, std::ios::binary);
        std::string written((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
        EXPECT_EQ(embedded, written) << resource.name;
    }
}

}  // namespace
}  // namespace kestravo
