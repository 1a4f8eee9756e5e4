// Every "gen:" entry of the resource manifest names a file the generator has written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestravo {
namespace {

TEST(GeneratedManifest, EveryGeneratedEntryExists) {
    std::ifstream manifest(std::filesystem::path(KESTRAVO_SOURCE_DIR) / "resources/manifest.txt");
    ASSERT_TRUE(manifest) << "resources/manifest.txt is missing";
    const std::filesystem::path generated =
        std::filesystem::path(KESTRAVO_BINARY_DIR) / "generated";
    int entries = 0;
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, type, file;
        if (!(fields >> name >> type >> file) || file.rfind("gen:", 0) != 0) {
            continue;
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(generated / file.substr(4))) << line;
        ++entries;
    }
    EXPECT_GE(entries, 13);
}

}  // namespace
}  // namespace kestravo
