/*
 * Checks embedded resources and the Win32-style functions that read them. findResourceIn searches
 * a given table by name and type, ignoring letter case in both. LoadResource, LockResource and
 * SizeofResource then return the exact bytes of the source file. Null or unknown handles give null
 * or zero. Every line of the program's manifest must be present, and no entries beyond them.
 */
#include "platform/system/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/system/embedded_resources.h"

namespace kestravo {

// Built from tests/platform/fixtures/manifest.txt by the same build step as the program's own.
std::span<const EmbeddedResource> testResources();

namespace {

// KESTRAVO_SOURCE_DIR is a macro supplied by the build, giving the source tree root.
const std::filesystem::path SOURCE_DIR = KESTRAVO_SOURCE_DIR;

// Reads the whole file in binary. If the file cannot be opened, the expectation fails and the
// result is empty.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies exactly SizeofResource bytes, so embedded zero bytes and empty resources compare in full.
std::string resourceBytes(HRSRC resource) {
    HMODULE module = GetModuleHandleA(nullptr);
    const void* data = LockResource(LoadResource(module, resource));
    EXPECT_NE(data, nullptr);
    return {static_cast<const char*>(data), SizeofResource(module, resource)};
}

TEST(Resources, EmbedsEveryByteAndFindsByNameAndTypeIgnoringCase) {
    const std::filesystem::path fixtures = SOURCE_DIR / "tests/platform/fixtures";
    struct Case {
        const char* name;
        const char* type;
        const char* file;  // nullptr: not found
    };
    const Case cases[] = {
        {"img/Mixed.BMP", RT_BITMAP, "bytes.bin"},
        {"IMG/mixed.bmp", RT_BITMAP, "bytes.bin"},
        {"img/mixed.bmp", RT_RCDATA, nullptr},  // right name, wrong type
        {"test/empty.txt", RT_RCDATA, "empty.txt"},
        {"Test/Hello.txt", RT_RCDATA, "hello.txt"},
        {"test/hello.txt", "obj", "bytes.bin"},  // named types too ignore case
        {"test/hello.txt", "X", nullptr},
        {"test/hello", RT_RCDATA, nullptr},  // no prefix matches
        {"", RT_RCDATA, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.type);
        // The lookup searches the test table built from the fixtures manifest, not the program's
        // own table.
        HRSRC found = findResourceIn(testResources(), c.name, c.type);
        if (c.file == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(resourceBytes(found), fileBytes(fixtures / c.file));
        }
    }
    // A null name or a null type finds nothing.
    EXPECT_EQ(findResourceIn(testResources(), nullptr, RT_RCDATA), nullptr);
    EXPECT_EQ(findResourceIn(testResources(), "test/empty.txt", nullptr), nullptr);
}

TEST(Resources, EmbeddedDataIsAlignedAndMissingHandlesAreHarmless) {
    HRSRC found = findResourceIn(testResources(), "img/mixed.bmp", RT_BITMAP);
    ASSERT_NE(found, nullptr);
    // Resource data starts on a 16-byte boundary. LoadResource needs only the handle here, since
    // the module is null.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(LockResource(LoadResource(nullptr, found))) % 16,
              0u);

    HMODULE module = GetModuleHandleA(nullptr);
    EXPECT_NE(module, nullptr);
    EXPECT_EQ(FindResourceA(module, "no/such.bmp", RT_BITMAP), nullptr);
    EXPECT_EQ(LoadResource(module, nullptr), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(SizeofResource(module, nullptr), 0u);
    EXPECT_EQ(FreeResource(nullptr), 0);
}

// Every line of the program's manifest can be found through FindResourceA with the listed
// file's bytes.
TEST(Resources, ProgramEmbedsEveryResourceOfItsManifest) {
    std::ifstream manifest(SOURCE_DIR / "resources/manifest.txt");
    ASSERT_TRUE(manifest);
    const std::pair<const char*, const char*> types[] = {
        {"BITMAP", RT_BITMAP}, {"RCDATA", RT_RCDATA}, {"X", "X"}, {"OBJ", "OBJ"}};
    std::size_t listed = 0;
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, type, file;
        // Blank lines and lines starting with # are skipped.
        if (!(fields >> name) || name.starts_with('#')) {
            continue;
        }
        ASSERT_TRUE(fields >> type >> file) << line;
        const char* typeString = nullptr;
        // Manifest type words map to resource types: BITMAP and RCDATA to the predefined types,
        // and X and OBJ to named string types.
        for (const auto& [manifestType, resourceType] : types) {
            if (type == manifestType) {
                typeString = resourceType;
            }
        }
        ASSERT_NE(typeString, nullptr) << line;
        // A "gen:" file is built output, so "gen:a.bmp" resolves to <binary dir>/generated/a.bmp.
        // Other files live under resources/ in the source tree.
        std::filesystem::path path =
            file.starts_with("gen:")
                ? std::filesystem::path(KESTRAVO_BINARY_DIR) / "generated" / file.substr(4)
                : SOURCE_DIR / "resources" / file;
        HRSRC found = FindResourceA(GetModuleHandleA(nullptr), name.c_str(), typeString);
        ASSERT_NE(found, nullptr) << line;
        EXPECT_EQ(resourceBytes(found), fileBytes(path)) << line;
        ++listed;
    }
    // The embedded table must have exactly as many entries as manifest lines.
    EXPECT_EQ(embeddedResources().size(), listed);
}

}  // namespace
}  // namespace kestravo
