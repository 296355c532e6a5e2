// D111: the window offers to make a settings file named with --config that
// is not there, as its user meets the question: the buttons clicked.
#include "window/SettingsFileQuestion.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kalvo {
namespace {

TEST(SettingsFileQuestionTest, TheFileIsMadeOnlyWhenTheUserSaysSo)
{
    struct Case {
        const char* name;
        const char* button; // clicked; empty: Escape
        bool blocked;       // a file where its folder should be
        SettingsFileAnswer answer;
    };
    const Case cases[] = {
        {"create", "Создать", false, SettingsFileAnswer::Created},
        {"leave", "Выйти", false, SettingsFileAnswer::Declined},
        {"escape", "", false, SettingsFileAnswer::Declined},
        {"a folder that cannot be made", "Создать", true, SettingsFileAnswer::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so a file or folder left by one cannot decide the next.
        const test::TempDir dir;
        // With a regular file named typo, the folder typo/deeper cannot be made whatever the
        // user's permissions, so this case fails for root too.
        if (c.blocked)
            std::ofstream(dir.Path() / "typo") << "a file";
        const std::string path = (dir.Path() / "typo" / "deeper" / "y.ini").string();
        std::string question, warning;
        QTimer answer;
        // The call under test blocks in the message box's own event loop, so the clicks must come
        // from a timer started before it. The timer repeats: ticks that find no box yet do
        // nothing, and in the failing case a later tick answers the second box, the warning.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (box->icon() == QMessageBox::Warning) {
                warning = box->text().toStdString();
                box->accept();
                return;
            }
            question = box->text().toStdString();
            if (*c.button == '\0') {
                box->reject();
                return;
            }
            // The label must match the button's exactly: with no match the box stays open and the
            // call does not return.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(c.button))
                    b->click();
        });
        answer.start(20);
        std::string error;
        EXPECT_EQ(OfferToCreateSettingsFile(path, error), c.answer);
        answer.stop();
        EXPECT_NE(question.find(path), std::string::npos) << "the file is named: " << question;
        // In the blocked case a parent of the path is a file, which exists() reports as not found
        // rather than throwing.
        EXPECT_EQ(std::filesystem::exists(path), c.answer == SettingsFileAnswer::Created);
        if (c.answer == SettingsFileAnswer::Created) {
            EXPECT_EQ(std::filesystem::file_size(path), 0u) << "empty: the defaults";
        }
        // Checked for Declined alone, since in the blocked case typo is there from the start.
        if (c.answer == SettingsFileAnswer::Declined) {
            EXPECT_FALSE(std::filesystem::exists(dir.Path() / "typo")) << "no folders for a typo";
        }
        if (c.answer == SettingsFileAnswer::Failed) {
            EXPECT_FALSE(error.empty());
            EXPECT_NE(warning.find("не создать"), std::string::npos) << warning;
        }
    }
}

} // namespace
} // namespace kalvo
