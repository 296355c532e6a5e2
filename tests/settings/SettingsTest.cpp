/*
 * Runs settings text through a real INI file in a temporary folder and checks what is loaded, what
 * is said about ignored, repeated or unreadable values, and what a save writes back. WriteIni puts
 * the text on disk, a SettingsStore opened on that path reads it, LoadParametrs turns it into a
 * Parametrs, and SaveParametrs takes it back through a store. A store that saves sits in a block
 * of its own, so it is destroyed before the file is read again. Loading, saving and
 * UnreadableSettingsText take the section as a prefix ending in a backslash; IgnoredSettingsText
 * and RepeatedSettingsText take the bare name.
 */
#include "settings/Parametrs.h"
#include "settings/SettingsStore.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace kalvo {
namespace {

using test::TempDir;

class SettingsTest : public ::testing::Test {
protected:
    std::string Ini() const { return (dir.Path() / "KalvoRec.ini").string(); }
    // Opening truncates, so each call replaces the whole file and no table case sees the text of
    // the one before. The temporary stream closes at the end of the statement, so the text is on
    // disk before a store opens it.
    void WriteIni(const std::string& text) const { std::ofstream(Ini()) << text; }
    // Reads the raw bytes past the store, for checks on what a save did to the file itself. A file
    // that cannot be opened gives an empty string.
    std::string IniText() const
    {
        std::ifstream in(Ini());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Opens a new store on each call, so the result comes from the file as it is now and not from
    // what another store in the test holds. The last argument is the folder that PathWav and
    // PathReadLog default to.
    Parametrs Load(const std::string& prefix = "kalvorec\\")
    {
        SettingsStore store(Ini());
        return LoadParametrs(store, prefix, "/opt/kalvo/");
    }

    // gtest builds a new fixture for each test, so the folder starts without an INI file until
    // WriteIni or a save makes one.
    TempDir dir;
};

// A file of another program's, or one with names mistyped, once fell back to
// the defaults without a word.
TEST_F(SettingsTest, WhatTheFileHoldsThatIsIgnoredIsSaid)
{
    const struct {
        const char* name;
        const char* text;
        const char* said; // empty: nothing to say
    } cases[] = {
        {"empty file", "", ""},
        {"our section, known names", "[kalvorec]\nRecLevel=50\nChkMute=Yes\n", ""},
        {"another program's section", "[other]\nVolume=3\n[more]\nx=1\n",
         "has no [kalvorec] section (only [more], [other])"},
        {"not an INI file", "just some text\nwithout sections\n", "holds no settings it can read"},
        {"values outside any section", "RecLevel=50\n", "has no [kalvorec] section (only [General])"},
        {"names no setting has", "[kalvorec]\nRecLevel=50\nRecLvel=60\nVolume=1\n",
         "holds names that no setting has, ignored: RecLvel, Volume"},
    };
    for (const auto& c : cases) {
        WriteIni(c.text);
        SettingsStore store(Ini());
        // The expected texts also fix two details: foreign sections are listed by name, not in
        // file order ([other] comes first in the file, [more] in the message), and values above
        // any section header are reported under [General].
        const std::string said = IgnoredSettingsText(store, "kalvorec");
        // find("") matches in any string, so a case with nothing to say must be compared for
        // equality or it could not fail.
        if (std::string(c.said).empty())
            EXPECT_EQ(said, "") << c.name;
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
    }
}

// D111: a setting given twice is said; the last one holds, as it is read and written.
TEST_F(SettingsTest, ASettingGivenTwiceIsSaidAndTheLastHolds)
{
    // RecLevel stands three times in [kalvorec] but is to be named once, and ChkMute, given once,
    // not at all. [other] is opened twice with one RecLevel in each part: the parts count as one
    // section, so that is a repeat too.
    WriteIni("[other]\nRecLevel=1\n[kalvorec]\nRecLevel=50\nChkMute=Yes\nRecLevel=60\nRecLevel=70\n"
             "[other]\nRecLevel=2\n");
    SettingsStore store(Ini());
    EXPECT_EQ(RepeatedSettingsText(store, "kalvorec"),
              "the settings file " + Ini() + " gives RecLevel more than once; the last one is used");
    EXPECT_EQ(RepeatedSettingsText(store, "other"),
              "the settings file " + Ini() + " gives RecLevel more than once; the last one is used");
    EXPECT_EQ(Load().RecLevel, 70);
    WriteIni("[kalvorec]\nRecLevel=50\nChkMute=Yes\n");
    // A second store, opened after the rewrite, so the check does not depend on the first one
    // noticing that the file changed.
    SettingsStore once(Ini());
    EXPECT_EQ(RepeatedSettingsText(once, "kalvorec"), "");
}

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults)
{
    // No file has been written here, so this is also the case of a first start with no settings
    // file.
    const Parametrs p = Load();
    EXPECT_EQ(p.FormTop, 0);
    EXPECT_EQ(p.FormLeft, 0);
    EXPECT_EQ(p.MP3_Mode, 0);
    EXPECT_EQ(p.MP3_BitRate, 8);
    EXPECT_EQ(p.TimeLength, "01:00:00");
    EXPECT_EQ(p.PathWav, "/opt/kalvo/");
    EXPECT_EQ(p.PathReadLog, "/opt/kalvo/");
    EXPECT_TRUE(p.ChkBoxSaveMP3 && p.ChkAutoStart && p.Chk1H && p.ChkDelRotation && p.ChkSignalLowDetect);
    EXPECT_EQ(p.CountDelRotation, 30);
    EXPECT_EQ(p.TimeDetect, 800);
    EXPECT_EQ(p.LevelDetect, -60);
    EXPECT_EQ(p.RecLevel, 100);
    EXPECT_FALSE(p.ChkMute);
    const RecorderSettings s = ToRecorderSettings(p);
    // MP3_BitRate is an index into a list of rates, not a rate: the default 8 stands for 128, and
    // index 13 in the next test for 320.
    EXPECT_EQ(s.BitRate, 128u);
    EXPECT_EQ(s.Mode, Mp3Mode::Stereo);
}

TEST_F(SettingsTest, StoredTextsAreReadByTheControlsRules)
{
    // The values mix letter cases, an empty box, numbers beyond their range, indexes inside and
    // outside their lists, and a number with a letter after it. FormTop=12x must give the default
    // 0, not the 12 it begins with, while a negative FormLeft is an ordinary value.
    WriteIni("[kalvorec]\n"
             "ChkAutoStart=yes\nChk1H=No\nChkDelRotation=\nChkSignalLowDetect=Yes\nChkMute=yes\n"
             "TimeDetect=5000\nLevelDetect=-200\nCountDelRotation=0\nRecLevel=150\n"
             "MP3_BitRate=13\nMP3_Mode=7\nFormTop=12x\nFormLeft=-40\nTimeLength=00:30:00\n");
    const Parametrs p = Load();
    EXPECT_TRUE(p.ChkAutoStart);
    EXPECT_FALSE(p.Chk1H);
    EXPECT_TRUE(p.ChkDelRotation) << "an empty value is the default";
    EXPECT_TRUE(p.ChkSignalLowDetect);
    EXPECT_TRUE(p.ChkMute);
    // D111: a number outside its range is no value: its default holds, and it is said.
    EXPECT_EQ(p.TimeDetect, 800);
    EXPECT_EQ(p.LevelDetect, -60);
    EXPECT_EQ(p.CountDelRotation, 30) << "0 once became 1, and every recording before today went";
    EXPECT_EQ(p.RecLevel, 100);
    EXPECT_EQ(p.MP3_BitRate, 13);
    EXPECT_EQ(ToRecorderSettings(p).BitRate, 320u);
    EXPECT_EQ(p.MP3_Mode, -1) << "an index outside the list selects nothing";
    EXPECT_EQ(p.FormTop, 0);
    EXPECT_EQ(p.FormLeft, -40);
    EXPECT_EQ(ToRecorderSettings(p).Interval, "00:30:00");

    WriteIni("[kalvorec]\nMP3_BitRate=320\n");
    // 320 is taken as an index, lies beyond the list and gives the rate 0.
    EXPECT_EQ(ToRecorderSettings(Load()).BitRate, 0u) << "a bitrate is no index";
}

// D111: a number outside its range keeps the default and is said at start;
// one at either end of the range is taken as it stands.
TEST_F(SettingsTest, ANumberOutsideItsRangeKeepsItsDefaultAndIsSaid)
{
    // The rows tell a default from a clamp: CountDelRotation=1001 must read as 30, where a clamp
    // would give 1000, and -5 as 30, not 1. Negative is not wrong in itself either: -1 is a value
    // for OnFileClosedTimeoutSeconds but -3 is none for HookTimeoutSeconds.
    const struct {
        const char* line;
        int Parametrs::*field;
        int read;
        bool said;
    } cases[] = {
        {"CountDelRotation=0", &Parametrs::CountDelRotation, 30, true},
        {"CountDelRotation=-5", &Parametrs::CountDelRotation, 30, true},
        {"CountDelRotation=1", &Parametrs::CountDelRotation, 1, false},
        {"CountDelRotation=1000", &Parametrs::CountDelRotation, 1000, false},
        {"CountDelRotation=1001", &Parametrs::CountDelRotation, 30, true},
        {"HookTimeoutSeconds=-3", &Parametrs::HookTimeoutSeconds, 60, true},
        {"HookTimeoutSeconds=0", &Parametrs::HookTimeoutSeconds, 0, false},
        {"RecLevel=250", &Parametrs::RecLevel, 100, true},
        {"RecLevel=0", &Parametrs::RecLevel, 0, false},
        {"OnFileClosedTimeoutSeconds=-1", &Parametrs::OnFileClosedTimeoutSeconds, -1, false},
        {"FormLeft=-40", &Parametrs::FormLeft, -40, false},
    };
    for (const auto& c : cases) {
        WriteIni(std::string("[kalvorec]\n") + c.line + "\n");
        // field is a pointer to member, so one loop can check a different setting in each row.
        EXPECT_EQ(Load().*c.field, c.read) << c.line;
        SettingsStore store(Ini());
        const std::string said = UnreadableSettingsText(store, "kalvorec\\");
        // The " (" after the value is where the message gives the allowed range, so a match means
        // the setting was reported as out of range and not merely as unreadable.
        EXPECT_EQ(said.find(std::string(c.line) + " (") != std::string::npos, c.said) << said;
    }
    WriteIni("[kalvorec]\nCountDelRotation=0\n");
    SettingsStore store(Ini());
    // The whole message is compared here, which pins its wording, the range, the default used and
    // the path; the table above looks for one fragment.
    EXPECT_EQ(UnreadableSettingsText(store, "kalvorec\\"),
              "settings outside their range, their defaults are used: CountDelRotation=0 (1 to 1000; 30 is used) in " +
                  Ini());
}

// D63: "ChkBoxSaveMP3=yes" once recorded nothing, said nothing and exited 0.
TEST_F(SettingsTest, BoxesReadAsPeopleWriteThemAndWhatCannotBeReadIsSaid)
{
    const struct {
        const char* stored;
        bool ticked; // ChkBoxSaveMP3 (default: ticked) as read
        bool said;
    } cases[] = {
        {"Yes", true, false},    {"yes", true, false},  {"YES", true, false}, {"true", true, false},
        {"On", true, false},     {"1", true, false},    {"No", false, false}, {"no", false, false},
        {"FALSE", false, false}, {"off", false, false}, {"0", false, false},  {"maybe", true, true},
        {"Ja", true, true},      {"", true, false},
    };
    for (const auto& c : cases) {
        // The same text goes to two boxes with opposite defaults. A ticked ChkBoxSaveMP3 alone
        // could be either a value that was read or its default; ChkMute, unticked by default,
        // tells them apart.
        WriteIni(std::string("[kalvorec]\nChkBoxSaveMP3=") + c.stored + "\nChkMute=" + c.stored + "\n");
        const Parametrs p = Load();
        EXPECT_EQ(p.ChkBoxSaveMP3, c.ticked) << c.stored;
        // ChkMute is ticked only by a text that was really read as yes. "Yes" gives true; "maybe"
        // is ticked in the table but also said, so false; the empty text is ticked and not said,
        // but has no first character, so false.
        EXPECT_EQ(p.ChkMute, c.ticked && c.stored[0] != '\0' && !c.said) << c.stored << ": the default is unticked";
        SettingsStore store(Ini());
        const std::string said = UnreadableSettingsText(store, "kalvorec\\");
        EXPECT_EQ(said.find(std::string("ChkBoxSaveMP3=") + c.stored) != std::string::npos, c.said) << said;
    }
    // 800ms must be refused whole, not read as 800. LevelDetect=-60 is readable, and the "in "
    // right after TimeDetect=800ms in the expected text shows that nothing is listed behind it.
    WriteIni("[kalvorec]\nRecLevel=half\nTimeDetect=800ms\nLevelDetect=-60\n");
    SettingsStore store(Ini());
    EXPECT_NE(UnreadableSettingsText(store, "kalvorec\\").find("RecLevel=half, TimeDetect=800ms in "),
              std::string::npos);
}

// D74: the INI library once took a hook's quotes, split "a,b" into a list and
// cut "radio;1" at a comment, and the window's save wrote them back so.
TEST_F(SettingsTest, TextsAreReadAsWrittenAndASaveLeavesEveryOtherLineAlone)
{
    const std::string hand = "; the station's own lines\n"
                             "[kalvorec]\n"
                             "OnFileClosed=\"/srv/my hooks/args.sh\" one 'two, three'\n"
                             "OnSilenceStart=notify a,b\n"
                             "OnSilenceEnd=notify radio;1 # not a comment\n"
                             "StationName=Радио \"1\", утро\n"
                             "# a comment stays\n"
                             "PathWav=\"  /srv/rec, spaced/  \"\n"
                             "RecLevel=40\n";
    WriteIni(hand);
    Parametrs p = Load();
    // The text starts with a quote but goes on after the closing one, so its quotes belong to the
    // value and stay. PathWav below is one quoted text from end to end and loses them.
    EXPECT_EQ(p.OnFileClosed, "\"/srv/my hooks/args.sh\" one 'two, three'");
    EXPECT_EQ(p.OnSilenceStart, "notify a,b");
    EXPECT_EQ(p.OnSilenceEnd, "notify radio;1 # not a comment");
    EXPECT_EQ(p.StationName, "Радио \"1\", утро");
    EXPECT_EQ(p.PathWav, "  /srv/rec, spaced/  ") << "one quoted text is its inside";

    // The window saves: only its own values' lines change.
    p.RecLevel = 55;
    // Blanks, a comma and a semicolon inside a value need no quotes: the line is expected in the
    // file just as written here.
    p.PathWav = "/srv/a b,c;d/";
    {
        SettingsStore store(Ini());
        SaveParametrs(store, "kalvorec\\", p);
    }
    const std::string saved = IniText();
    // Adjacent literals join, so this loop has two items, each a run of whole lines. Finding a run
    // proves that its lines kept their text, their order and their neighbours, comments included.
    // A search is used instead of comparing the whole file because a save also writes settings the
    // file did not have.
    for (const char* line :
         {"; the station's own lines\n[kalvorec]\nOnFileClosed=\"/srv/my hooks/args.sh\" one 'two, three'\n"
          "OnSilenceStart=notify a,b\nOnSilenceEnd=notify radio;1 # not a comment\n"
          "StationName=Радио \"1\", утро\n# a comment stays\n",
          "PathWav=/srv/a b,c;d/\nRecLevel=55\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
    const Parametrs again = Load();
    EXPECT_EQ(again.OnFileClosed, p.OnFileClosed);
    EXPECT_EQ(again.PathWav, "/srv/a b,c;d/");
    EXPECT_EQ(again.RecLevel, 55);
    Parametrs spaced = again;
    // Unquoted, the blanks at the ends could be taken for padding around the value, so this path
    // must come back from the file with both of them.
    spaced.PathWav = " /srv/x/ ";
    {
        SettingsStore store(Ini());
        SaveParametrs(store, "kalvorec\\", spaced);
    }
    EXPECT_EQ(Load().PathWav, " /srv/x/ ") << "blanks at its ends survive, quoted";
}

TEST_F(SettingsTest, SaveWritesBackInRangeAndRewritesBoxesInTheirOwnCase)
{
    // TimeDetect=5000 is out of range and loads as 800, so the save replaces the stored 5000 with
    // 800.
    WriteIni("[kalvorec]\nChkAutoStart=yes\nTimeDetect=5000\nPathWav=/Data/REC/\nChkBoxSaveMP3=yes\n");
    Parametrs p = Load();
    p.PathWav = "/data/rec/";
    {
        SettingsStore store(Ini());
        SaveParametrs(store, "kalvorec\\", p);
    }
    SettingsStore again(Ini());
    // RegReadString gives the stored text, where Load would turn both "yes" and "Yes" into the
    // same ticked box.
    EXPECT_EQ(RegReadString(again, "kalvorec\\ChkAutoStart"), "Yes") << "the window writes its own way";
    EXPECT_EQ(RegReadString(again, "kalvorec\\ChkBoxSaveMP3"), "Yes");
    EXPECT_EQ(RegReadString(again, "kalvorec\\TimeDetect"), "800") << "its default, as it was read";
    // D88: another letter case is another folder here, and is saved.
    EXPECT_EQ(RegReadString(again, "kalvorec\\PathWav"), "/data/rec/");
    // Chk1H was not in the file: the save writes the default it was loaded with.
    EXPECT_EQ(RegReadString(again, "kalvorec\\Chk1H"), "Yes");
    EXPECT_EQ(RegReadString(again, "kalvorec\\RecDevice"), "") << "nothing selected saves an empty text";
}

TEST_F(SettingsTest, EachExecutableNameKeepsItsOwnSection)
{
    WriteIni("[rec]\nCountDelRotation=7\n");
    // The 7 belongs to [rec] and must not leak into a section that is absent: [kalvorec] gives its
    // default 30. After the save both sections exist, and each must still give its own number.
    EXPECT_EQ(Load("kalvorec\\").CountDelRotation, 30);
    {
        SettingsStore store(Ini());
        SaveParametrs(store, "kalvorec\\", Load("kalvorec\\"));
    }
    EXPECT_EQ(Load("rec\\").CountDelRotation, 7);
    EXPECT_EQ(Load("kalvorec\\").CountDelRotation, 30);
}

TEST_F(SettingsTest, FileIsPrivateAndAnOverrideReadsAsStored)
{
    {
        SettingsStore store(Ini());
        // The override is seen by the load, lands in the Parametrs and is then written by the save
        // like any other value, so it outlasts this store.
        store.Override("kalvorec\\LevelDetect", "-40");
        EXPECT_EQ(LoadParametrs(store, "kalvorec\\", "/").LevelDetect, -40);
        SaveParametrs(store, "kalvorec\\", LoadParametrs(store, "kalvorec\\", "/"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. No file existed before this
    // store, so 0600 is the mode it was created with: reading and writing for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(IniText().find("LevelDetect=-40"), std::string::npos);
}

TEST_F(SettingsTest, ReadOnlyStoreNeverTouchesTheFile)
{
    WriteIni("[kalvorec]\nChkAutoStart=yes\n");
    {
        SettingsStore store(Ini());
        store.SetReadOnly(true);
        SaveParametrs(store, "kalvorec\\", Load());
    }
    // The text is compared exactly, so even "yes" must not have become "Yes". The block above has
    // ended, which rules out a write held back until the store is destroyed.
    EXPECT_EQ(IniText(), "[kalvorec]\nChkAutoStart=yes\n");
}

TEST_F(SettingsTest, UnreadableStoreGivesDefaultsAndIsLeftAlone)
{
    // A folder where the file should be: nothing can be read from it or written to it.
    std::filesystem::create_directory(Ini());
    // Capturing starts before the store is opened and ends after it is destroyed, so a message
    // from any step of its life is counted.
    testing::internal::CaptureStderr();
    {
        SettingsStore store(Ini());
        const Parametrs p = LoadParametrs(store, "kalvorec\\", "/");
        EXPECT_EQ(p.TimeDetect, 800);
        SaveParametrs(store, "kalvorec\\", p);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("KalvoRec.ini"), std::string::npos);
    // Opening, loading and saving all meet the same unusable path, yet together they may print one
    // line, not one for each step.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(std::filesystem::is_directory(Ini()));
}

} // namespace
} // namespace kalvo
