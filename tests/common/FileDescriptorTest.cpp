// D106: a file that must be a regular one is opened without blocking, kept
// only when it is one, and every descriptor is closed exactly once.
#include "common/FileDescriptor.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

std::size_t OpenDescriptors()
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

TEST(RegularFile, IsOpenedOnlyWhenItIsOneAndNothingIsLeftOpen)
{
    test::TempDir dir;
    const std::string file = (dir.Path() / "rec.mp3").string(), fifo = (dir.Path() / "fifo").string(),
                      link = (dir.Path() / "link").string(), missing = (dir.Path() / "none").string();
    std::ofstream(file) << "data";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(file, link);

    const std::size_t before = OpenDescriptors();
    const struct {
        std::string path;
        FinalLink link;
        bool opened;
        int error;
    } cases[] = {
        {file, FinalLink::Refuse, true, 0},
        {link, FinalLink::Follow, true, 0},
        {link, FinalLink::Refuse, false, ELOOP},
        {fifo, FinalLink::Refuse, false, 0},                // opened, no regular file
        {dir.Path().string(), FinalLink::Follow, false, 0}, // a folder
        {missing, FinalLink::Follow, false, ENOENT},
    };
    for (const auto& c : cases) {
        const RegularFile opened = OpenRegularFile(c.path, O_RDONLY, c.link);
        EXPECT_EQ(static_cast<bool>(opened), c.opened) << c.path;
        EXPECT_EQ(opened.Error, c.error) << c.path;
        if (c.opened) {
            EXPECT_EQ(opened.Stat.st_size, 4) << c.path;
        }
    }
    EXPECT_EQ(OpenDescriptors(), before) << "every descriptor closed with its owner";

    // Moved, the descriptor has one owner; reset, it is closed once.
    RegularFile opened = OpenRegularFile(file, O_RDONLY, FinalLink::Refuse);
    FileDescriptor owner = std::move(opened.Fd);
    EXPECT_FALSE(opened.Fd);
    char byte = 0;
    EXPECT_EQ(::pread(owner.Get(), &byte, 1, 0), 1);
    owner.Reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
} // namespace kalvo
