#include "eventlog/OldRecordings.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kalvo {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file)
{
    std::ofstream(file) << "audio";
}

TEST(OldRecordings, TheDayNDaysBackIsDeletedAndNothingElse)
{
    const struct {
        int count;
        const char* day;
    } cases[] = {{1, "29.02.2024"}, {60, "01.01.2024"}, {366, "01.03.2023"}};
    const TDateTime now = EncodeDateTime(2024, 3, 1, 10, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        test::TempDir dir, elsewhere;
        const std::string day = c.day;
        Touch(dir.Path() / (day + " 23_00_00.mp3"));
        Touch(dir.Path() / (day + " 00_00_00 (2).mp3"));
        Touch(dir.Path() / (day + ".mp3"));
        Touch(dir.Path() / (day + ".wav"));                // another kind of file
        Touch(dir.Path() / "01.03.2024 09_00_00.mp3");     // today
        Touch(dir.Path() / "28.02.2024 09_00_00.mp3");     // another day
        Touch(dir.Path() / ("x" + day + " 10_00_00.mp3")); // the date not at the start
        fs::create_directory(dir.Path() / (day + " folder.mp3"));
        fs::create_directory(dir.Path() / "sub");
        Touch(dir.Path() / "sub" / (day + " 10_00_00.mp3"));
        Touch(elsewhere.Path() / "target.mp3");
        fs::create_symlink(elsewhere.Path() / "target.mp3", dir.Path() / (day + " link.mp3"));
        fs::create_directory_symlink(elsewhere.Path(), dir.Path() / (day + " dirlink.mp3"));

        EXPECT_EQ(DeleteOldRecordings(RotateRequest{dir.Folder(), c.count}, now), 5);
        std::vector<std::string> kept = {
            "01.03.2024 09_00_00.mp3",  "28.02.2024 09_00_00.mp3", day + " folder.mp3", day + ".wav", "sub",
            "x" + day + " 10_00_00.mp3"};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(test::FileNames(dir.Path()), kept);
        EXPECT_TRUE(fs::exists(dir.Path() / "sub" / (day + " 10_00_00.mp3")));
        EXPECT_TRUE(fs::exists(elsewhere.Path() / "target.mp3")) << "a link is never followed";
    }
}

TEST(OldRecordings, OnlyACommittedCountWithinOneToAThousandActs)
{
    test::TempDir dir;
    const TDateTime now = EncodeDateTime(2024, 3, 1, 10, 0, 0);
    Touch(dir.Path() / "01.03.2024 09_00_00.mp3");
    Touch(dir.Path() / "05.06.2021 09_00_00.mp3"); // 1000 days back
    for (int count : {0, -1, 1001})
        EXPECT_EQ(DeleteOldRecordings(RotateRequest{dir.Folder(), count}, now), 0) << count;
    EXPECT_EQ(DeleteOldRecordings(RotateRequest{dir.Folder(), 1000}, now), 1);
    EXPECT_EQ(DeleteOldRecordings(RotateRequest{dir.Folder() + "missing/", 1}, now), 0);
    EXPECT_EQ(test::FileNames(dir.Path()), (std::vector<std::string>{"01.03.2024 09_00_00.mp3"}));
}

} // namespace
} // namespace kalvo
