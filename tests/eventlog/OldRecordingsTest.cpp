/*
 * Fills temporary folders with dated files, runs DeleteOldRecordings with a fixed present moment,
 * and compares the names left and the report with what is expected. Days go either because of
 * their age or, oldest first, to reach a floor of free space, for which a probe plays the part of
 * the disk. The day is taken from the file's name: the files are all created while the test runs,
 * so their own timestamps could not tell them apart.
 */
#include "eventlog/OldRecordings.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kalvo {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the file is complete on return.
void Touch(const fs::path& file)
{
    std::ofstream(file) << "audio";
}

// D70: every day N or more back goes, not the one day N back alone: with N=3
// the days 05-09.12, whose turn came while the recorder was off, stayed for ever.
TEST(OldRecordings, EveryDayNOrMoreBackIsDeletedAndNothingElse)
{
    // The present day is 1 March of a leap year: 1 day back is 29.02, 3 back is 27.02, and 60 back
    // (29 + 31) is 01.01.
    const struct {
        int count;
        const char* lastDeleted; // the newest day that goes
    } cases[] = {{1, "29.02.2024"}, {3, "27.02.2024"}, {60, "01.01.2024"}};
    const TDateTime now = EncodeDateTime(2024, 3, 1, 10, 0, 0);
    const std::vector<std::string> days = {"05.06.2021", "01.01.2024", "27.02.2024", "28.02.2024", "29.02.2024"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        test::TempDir dir, elsewhere;
        std::vector<std::string> kept = {"01.03.2024 09_00_00.mp3", "sub", "notes.mp3", "32.01.2024 10_00_00.mp3"};
        int doomed = 0;
        // Counted from midnight, not from ten o'clock: with a count of 1 a recording of 29.02 at
        // 23:00 goes, though it is only eleven hours old.
        const TDateTime last = EncodeDateTime(2024, 3, 1) - c.count;
        for (const auto& day : days) {
            // The names start with dd.mm.yyyy: the year from position 6, the month from 3, the day
            // from 0.
            const bool goes = EncodeDateTime(std::stoi(day.substr(6)), std::stoi(day.substr(3, 2)),
                                             std::stoi(day.substr(0, 2))) <= last;
            for (const std::string& name :
                 {day + " 23_00_00.mp3", day + " 00_00_00 (2).mp3", day + ".wav", "x" + day + " 10_00_00.mp3"}) {
                Touch(dir.Path() / name);
                // Of the four names for each day only the two that begin with the date and end in
                // ".mp3" may go. With a count of 3 three days are due, which makes 6 files, and 8
                // with the two links.
                const bool recording = name.front() != 'x' && name.ends_with(".mp3");
                if (goes && recording)
                    ++doomed;
                else
                    kept.push_back(name);
            }
            // A folder stays even when its name reads like an old recording.
            fs::create_directory(dir.Path() / (day + " folder.mp3"));
            kept.push_back(day + " folder.mp3");
        }
        Touch(dir.Path() / "01.03.2024 09_00_00.mp3"); // today
        Touch(dir.Path() / "notes.mp3");
        Touch(dir.Path() / "32.01.2024 10_00_00.mp3"); // no day
        fs::create_directory(dir.Path() / "sub");
        Touch(dir.Path() / "sub" / "01.01.2020 10_00_00.mp3");
        Touch(elsewhere.Path() / "target.mp3");
        // Both links bear a day older than any file here, so they are due at every count and make
        // 01.01.2020 the first day of the report.
        fs::create_symlink(elsewhere.Path() / "target.mp3", dir.Path() / "01.01.2020 link.mp3");
        fs::create_directory_symlink(elsewhere.Path(), dir.Path() / "01.01.2020 dirlink.mp3");

        const DeletionReport report = DeleteOldRecordings(RotateRequest{dir.Folder(), c.count}, now);
        EXPECT_EQ(report.Files(), doomed + 2) << "the two links go as links";
        // Stops here on an empty report, because front() and back() below need an element.
        ASSERT_FALSE(report.Days.empty());
        EXPECT_EQ(FormatDateText(report.Days.front().Day), "01.01.2020");
        EXPECT_EQ(FormatDateText(report.Days.back().Day), c.lastDeleted);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(test::FileNames(dir.Path()), kept);
        EXPECT_TRUE(fs::exists(dir.Path() / "sub" / "01.01.2020 10_00_00.mp3"));
        EXPECT_TRUE(fs::exists(elsewhere.Path() / "target.mp3")) << "a link is never followed";
    }
}

TEST(OldRecordings, OnlyACommittedCountWithinOneToAThousandDeletesByAge)
{
    test::TempDir dir;
    const TDateTime now = EncodeDateTime(2024, 3, 1, 10, 0, 0);
    Touch(dir.Path() / "01.03.2024 09_00_00.mp3");
    Touch(dir.Path() / "05.06.2021 09_00_00.mp3"); // 1000 days back
    // Read as plain age limits, 0 and -1 would take today's file too; instead such counts delete
    // nothing.
    for (int count : {0, -1, 1001})
        EXPECT_EQ(DeleteOldRecordings(RotateRequest{dir.Folder(), count}, now).Files(), 0) << count;
    EXPECT_EQ(DeleteOldRecordings(RotateRequest{dir.Folder(), 1000}, now).Files(), 1);
    // A folder that does not exist gives an empty report, not an exception.
    EXPECT_EQ(DeleteOldRecordings(RotateRequest{dir.Folder() + "missing/", 1}, now).Files(), 0);
    EXPECT_EQ(test::FileNames(dir.Path()), (std::vector<std::string>{"01.03.2024 09_00_00.mp3"}));
}

// D70: KeepFreeMB: the oldest days go, a day at a time, until that much is
// free; today's files never (the one being written is among them).
TEST(OldRecordings, AFloorOfFreeSpaceTakesTheOldestDaysButNeverToday)
{
    const TDateTime now = EncodeDateTime(2026, 12, 13, 10, 0, 0);
    const std::uint64_t mb = 1024 * 1024;
    // Worked through: 30 MB free plus the 10 MB of 10.12 is exactly 40, so a floor of 40 spares
    // 12.12. A floor of 55 needs its 20 MB as well, which gives 60. A floor of 500 is still missed
    // with only today's file left, and that is reported as SpaceShort.
    const struct {
        const char* name;
        std::uint64_t freeMb; // before the pass
        std::uint64_t keepMb;
        std::vector<std::string> left;
        bool shortOfSpace;
    } cases[] = {
        {"enough free",
         50,
         40,
         {"10.12.2026 01.mp3", "10.12.2026 02.mp3", "12.12.2026 01.mp3", "13.12.2026 01.mp3"},
         false},
        {"one day", 30, 40, {"12.12.2026 01.mp3", "13.12.2026 01.mp3"}, false},
        {"all but today", 30, 55, {"13.12.2026 01.mp3"}, false},
        {"not even then", 30, 500, {"13.12.2026 01.mp3"}, true},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // Two files of 10.12 (5 MB each), one of 12.12 (20 MB), today's (40 MB).
        for (const auto& [name, size] : std::vector<std::pair<std::string, std::uint64_t>>{{"10.12.2026 01.mp3", 5},
                                                                                           {"10.12.2026 02.mp3", 5},
                                                                                           {"12.12.2026 01.mp3", 20},
                                                                                           {"13.12.2026 01.mp3", 40}})
            fs::resize_file((Touch(dir.Path() / name), dir.Path() / name), size * mb);
        // Free space as the deleted files give it back.
        std::uint64_t start = 0;
        // The first call fixes the total, so it must come before any deletion: 30 MB free and 70
        // held make 100. Once the two files of 10.12 are gone 60 are held, and the probe answers
        // 40. Since start is 0 only until then, it also serves as the mark for "not yet set".
        const FreeSpaceProbe probe = [&](int) {
            std::uint64_t held = 0;
            for (const auto& f : fs::directory_iterator(dir.Path()))
                held += fs::file_size(f);
            if (start == 0)
                start = c.freeMb * mb + held;
            return start - held;
        };
        // A count of 0 turns deletion by age off, so every day in the report must be marked
        // ForSpace.
        RotateRequest request{dir.Folder(), 0, c.keepMb};
        const DeletionReport report = DeleteOldRecordings(request, now, probe);
        EXPECT_EQ(test::FileNames(dir.Path()), c.left) << c.name;
        EXPECT_EQ(report.SpaceShort, c.shortOfSpace) << c.name;
        for (const DeletedDay& d : report.Days)
            EXPECT_TRUE(d.ForSpace) << c.name;
    }
}

} // namespace
} // namespace kalvo
