// Pictures written on the writer's own thread: every queued picture is on disk, whole, once
// finish() returns, and a picture that cannot be written makes finish() report it.
#include "platform/saver/png_writer_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3dx/png_decoder.h"
#include "platform/system/whole_file.h"

namespace kestravo {
namespace {

// Each test process gets its own folder, named by its process id, so runs side by side do not
// share files; TearDown removes the folder and everything the writer left in it.
class PngWriterThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("kestravo-png-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(PngWriterThreadTest, EveryQueuedPictureIsWrittenWholeByFinish) {
    PngWriterThread writer;
    const int frames = 5;
    for (int i = 0; i < frames; ++i) {
        // Each picture is 6 x 4 = 24 pixels of one colour whose red part differs by frame (0, 10,
        // 20, 30, 40), so a file holding another frame's picture fails the colour check.
        std::vector<D3DCOLOR> pixels(6 * 4, D3DCOLOR_ARGB(255, 10 * i, 20, 30));
        writer.write((folder / ("p" + std::to_string(i) + ".png")).string(), std::move(pixels), 6,
                     4);
    }
    // The files are read straight after finish(), so any picture still being written when finish()
    // returns would fail to read or decode.
    ASSERT_TRUE(writer.finish());
    for (int i = 0; i < frames; ++i) {
        std::string bytes;
        ASSERT_EQ(
            readWholeFile((folder / ("p" + std::to_string(i) + ".png")).c_str(), bytes, 1 << 20),
            ReadResult::Read);
        Picture picture;
        ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), &picture));
        EXPECT_EQ(picture.width, 6u);
        EXPECT_EQ(picture.height, 4u);
        // (5, 3) is the bottom-right pixel of a 6 x 4 picture, the last one stored.
        EXPECT_EQ(picture.at(5, 3), D3DCOLOR_ARGB(255, 10 * i, 20, 30));
    }
}

TEST_F(PngWriterThreadTest, APictureThatCannotBeWrittenIsReported) {
    PngWriterThread writer;
    // The folder "missing" is never made, so this write fails; the write queued after it must
    // still land, so one failed picture does not stop the rest.
    writer.write((folder / "missing" / "p.png").string(), std::vector<D3DCOLOR>(4, 0), 2, 2);
    writer.write((folder / "fine.png").string(), std::vector<D3DCOLOR>(4, 0), 2, 2);
    EXPECT_FALSE(writer.finish());
    EXPECT_TRUE(std::filesystem::exists(folder / "fine.png"));
}

}  // namespace
}  // namespace kestravo
