/*
 * Drives a folder box with its browse button, and then the desktop's folder dialog that
 * BrowseFolder opens. In the fixture BrowseDialog is replaced by a function that returns a
 * prepared answer, so no window waits for a user. A browse passes the box's text to that function,
 * hands the result to OnAfterDialog, and the box then shows the name the handler left, unless it
 * cleared its flag. The BrowseFolder test uses the real dialog and steers it from a timer.
 */
#include "controls/DirectoryEdit.h"

#include "tests/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kalvo;
using kalvo::test::TempDir;

namespace {

class DirectoryEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.show();
        edit.SetText("/data/A");
        edit.BrowseDialog = [this](QWidget* owner, const QString& initial) {
            EXPECT_EQ(owner, &edit);
            seenInitial = initial;
            // Null and empty differ in QString: a default one is null and stands for a cancel,
            // while "" is a real but empty answer.
            return answer.isNull() ? initial : answer; // a null answer is a cancel
        };
    }

    // The window's handler: the folder gets its separator, the box the folder.
    void InstallWindowHandler()
    {
        // Name is left as chosen although the box is given the folder with its slash; the tests
        // expect the box to end up showing Name.
        edit.OnAfterDialog = [this](TDirectoryEdit* sender, QString& Name, bool&) {
            ++calls;
            outputFolder = Name.endsWith('/') ? Name : Name + '/';
            sender->SetText(outputFolder);
        };
    }

    QWidget host;
    // The host is its Qt parent and deletes it, so the fixture keeps a reference; host has to be
    // declared first.
    TDirectoryEdit& edit = *new TDirectoryEdit(&host);
    QString answer;
    QString seenInitial;
    QString outputFolder;
    int calls = 0;
};

TEST_F(DirectoryEditTest, BrowsedFolderFillsTheBoxAsChosenAndTheFolderWithSeparator)
{
    InstallWindowHandler();
    answer = "/srv/Rec";
    edit.Button->click();
    EXPECT_EQ(seenInitial, "/data/A");
    EXPECT_EQ(edit.Text(), "/srv/Rec");
    EXPECT_EQ(outputFolder, "/srv/Rec/");

    // The root already ends in a slash and must not become "//".
    answer = "/";
    edit.Button->click();
    EXPECT_EQ(edit.Text(), "/");
    EXPECT_EQ(outputFolder, "/");
}

TEST_F(DirectoryEditTest, CancelledDialogMakesTheBoxTheFolder)
{
    // The answer stays null, so the dialog returns the initial folder and the handler is called as
    // for a choice.
    InstallWindowHandler();
    edit.Browse();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(edit.Text(), "/data/A");
    EXPECT_EQ(outputFolder, "/data/A/");
}

TEST_F(DirectoryEditTest, HandlerDecidesWhatTheBoxShows)
{
    // The handler has two ways to decide: clearing Action keeps the old text, and changing Name
    // replaces the dialog's answer "/srv/Rec".
    const struct {
        const char* name;
        bool replace;
        bool action;
        const char* shown;
    } cases[] = {
        {"kept by Action false", false, false, "/data/A"},
        {"renamed by the handler", true, true, "/mnt/other"},
    };
    for (const auto& c : cases) {
        // Each case starts from the same text, which the case before may have changed.
        edit.SetText("/data/A");
        edit.OnAfterDialog = [&](TDirectoryEdit*, QString& Name, bool& Action) {
            if (c.replace)
                Name = "/mnt/other";
            Action = c.action;
        };
        answer = "/srv/Rec";
        edit.Browse();
        EXPECT_EQ(edit.Text(), c.shown) << c.name;
    }
}

TEST_F(DirectoryEditTest, EmptyResultCallsNothingButEmptiesAnUnhandledBox)
{
    InstallWindowHandler();
    answer = "";
    edit.Browse();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(edit.Text(), "/data/A");

    // With no handler to ask, the empty result goes into the box itself.
    edit.OnAfterDialog = nullptr;
    edit.Browse();
    EXPECT_EQ(edit.Text(), "");
}

TEST_F(DirectoryEditTest, TextIsWrittenOnlyWhenItDiffers)
{
    int changes = 0;
    QObject::connect(edit.Edit, &QLineEdit::textChanged, [&] { ++changes; });
    // Setting a QLineEdit's text moves the cursor to the end, so a cursor still at 2 proves that
    // nothing was written.
    edit.Edit->setCursorPosition(2);
    edit.SetText("/data/A");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(edit.Edit->cursorPosition(), 2) << "an equal text must not disturb the operator's typing";
    edit.SetText("/data/B");
    EXPECT_EQ(changes, 1);
}

TEST_F(DirectoryEditTest, ResizeLaysOutBoxAndButtonFromTheFont)
{
    // The height of 10 is overruled by the font's. With a font 16 pixels high h is 24: the button
    // lies at x 179, 20 wide and 21 high, and the box is 178 wide.
    edit.resize(200, 10);
    const int h = QFontMetrics(edit.font()).height() + 8;
    EXPECT_EQ(edit.height(), h);
    EXPECT_EQ(edit.Button->geometry(), QRect(200 - (h - 4) - 1, 2, h - 4, h - 3));
    EXPECT_EQ(edit.Edit->geometry(), QRect(0, 0, edit.Button->x() - 1, h));
}

// The desktop's dialog itself: cancel answers the initial folder, a choice
// its path without a trailing separator.
TEST(BrowseFolderTest, DialogAnswersInitialOnCancelAndThePathOnChoice)
{
    TempDir dir;
    const QString initial = QString::fromStdString(dir.Path().string());
    const QString chosen = initial + "/Записи";
    ASSERT_TRUE(QDir().mkpath(chosen));
    QWidget owner;

    const struct {
        bool accept;
        QString expected;
    } cases[] = {{false, initial}, {true, chosen}};
    for (const auto& c : cases) {
        // Queued before the call below, which blocks until the dialog closes; the timer fires
        // inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = nullptr;
            const bool up = QTest::qWaitFor(
                [&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; },
                5000);
            ASSERT_TRUE(up);
            ASSERT_NE(dialog, nullptr);
            // Canonical paths are compared, as a temporary folder may be reached through a
            // symbolic link.
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(initial).canonicalPath());
            if (c.accept) {
                dialog->setDirectory(chosen);
                // accept is protected in QFileDialog but public in QDialog; being virtual, the
                // call still runs the file dialog's version.
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        EXPECT_EQ(BrowseFolder(&owner, initial), c.expected);
    }
}

} // namespace
