// Reading a log file into the viewer: the file dialog at LogReadFolder, the
// deciphered lines in Memo2, the floating panel shown modally.

#include "LogReader.h"
#include "MainWindow.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

#include <filesystem>

namespace kalvo {
namespace {

// Lines handed to the memo at once: large enough that a million-record log
// lists in a few hundred appends, small enough that the window answers between them.
constexpr std::size_t ListBatch = 20000;

} // namespace

void TForm1::BitBtn1Click()
{
    if (listing_)
        return;
    const std::string folder = LogDialogFolder(LogReadFolder);
    const QString chosen = OpenDialog1(this, QString::fromStdString(folder));
    if (chosen.isEmpty())
        return;
    const std::string path = chosen.toStdString();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return;
    std::string error;
    if (!ListLog(path, error)) {
        ShowMessage("Не удалось прочитать журнал " + chosen + ": " + QString::fromStdString(error));
        return;
    }
    LogReadFolder = folder;
    fmReadLog->SetCaption(chosen);
    fmReadLog->ShowModal();
}

bool TForm1::ListLog(const std::string& path, std::string& error)
{
    listing_ = true;
    const LogReadResult result =
        ReadLogFile(path, Session.Log.Keys(), [] { QCoreApplication::processEvents(); });
    if (!result.Ok) {
        listing_ = false;
        error = result.Error;
        return false;
    }
    Memo2->clear();
    const std::size_t count = result.Lines.size();
    for (std::size_t from = 0; from < count; from += ListBatch) {
        QString batch;
        for (std::size_t i = from; i < std::min(count, from + ListBatch); ++i) {
            if (i > from)
                batch += '\n';
            batch += QString::fromStdString(result.Lines[i]);
        }
        Memo2->appendPlainText(batch);
        QCoreApplication::processEvents();
    }
    listing_ = false;
    return true;
}

} // namespace kalvo
