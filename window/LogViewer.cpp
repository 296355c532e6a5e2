// Reading a log file into the viewer: the file dialog at LogReadFolder, the
// deciphered lines in Memo2, the floating panel shown modally.

#include "window/LogListing.h"
#include "eventlog/LogReader.h"
#include "window/MainWindow.h"

#include <QCoreApplication>

#include <filesystem>

namespace kalvo {
namespace {

// Lines converted between two turns of the event loop: a few milliseconds' work.
constexpr qsizetype ListBatch = 20000;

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
    const LogReadResult result = ReadLogFile(path, Session.Keys(), [] { QCoreApplication::processEvents(); });
    if (!result.Ok) {
        listing_ = false;
        error = result.Error;
        return false;
    }
    // Converted in batches, with the window's events handled between them.
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(result.Lines.size()));
    for (const std::string& line : result.Lines) {
        lines << QString::fromStdString(line);
        if (lines.size() % ListBatch == 0)
            QCoreApplication::processEvents();
    }
    Memo2->SetLines(std::move(lines));
    listing_ = false;
    return true;
}

} // namespace kalvo
