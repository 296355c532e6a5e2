// Reading a log file into the viewer: the file dialog at LogReadFolder, the
// deciphered records in Memo2, the floating panel shown modally, its search.

#include "window/LogListing.h"
#include "window/Words.h"
#include "eventlog/LogReader.h"
#include "window/MainWindow.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <filesystem>

namespace kalvo {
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
        ShowMessage(QTr("TForm1", "Не удалось прочитать журнал %1: %2").arg(chosen, QString::fromStdString(error)));
        return;
    }
    LogReadFolder = folder;
    fmReadLog->SetCaption(chosen);
    fmReadLog->ShowModal();
}

bool TForm1::ListLog(const std::string& path, std::string& error)
{
    listing_ = true;
    Memo2->Clear();
    // D93: the records themselves, 20 bytes each; their lines are made as they are shown.
    std::vector<LogRecord> records;
    std::error_code ec;
    if (const auto bytes = std::filesystem::file_size(path, ec); !ec)
        records.reserve(static_cast<std::size_t>(bytes / LogRecordSize)); // one block, no doubling
    const LogReadResult result = ScanLogRecords(
        path, Session.Keys(), [&](const LogRecord& record) { records.push_back(record); },
        [] { QCoreApplication::processEvents(); });
    listing_ = false;
    if (!result.Ok) {
        error = result.Error;
        return false;
    }
    Memo2->SetRecords(std::move(records));
    return true;
}

void TForm1::LogSearchNext()
{
    const bool found = Memo2->FindNext(LogSearch->text());
    // Not found: the field says so in its colour, and nothing moves.
    LogSearch->setStyleSheet(found || LogSearch->text().isEmpty() ? QString() : "background: #ffd0d0;");
}

} // namespace kalvo
