/*
 * Asks in a modal box whether to make a missing settings file and, on consent, makes its folders
 * and then the empty file, with a failure of either step reported through one shared warning
 * branch.
 */
#include "window/SettingsFileQuestion.h"

#include "window/Words.h"

#include <QMessageBox>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kalvo {

SettingsFileAnswer OfferToCreateSettingsFile(const std::string& path, std::string& error, QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, "KalvoRec",
                    QTr("SettingsFileQuestion",
                        "Файла настроек %1 нет.\n\nСоздать его? Запись пойдёт с настройками по умолчанию, "
                        "и они будут сохраняться в этот файл.")
                        .arg(QString::fromStdString(path)),
                    QMessageBox::NoButton, parent);
    QPushButton* create = box.addButton(QTr("SettingsFileQuestion", "Создать"), QMessageBox::AcceptRole);
    QPushButton* leave = box.addButton(QTr("SettingsFileQuestion", "Выйти"), QMessageBox::RejectRole);
    box.setDefaultButton(leave); // a typo is not made into folders by Enter
    box.setEscapeButton(leave);
    box.exec();
    // Escape ends here too, before anything on disk is touched; error stays as the caller passed
    // it.
    if (box.clickedButton() != create)
        return SettingsFileAnswer::Declined;
    std::error_code folders;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as KalvoRec.ini has an empty parent path, so there is no folder to make.
    if (!folder.empty())
        std::filesystem::create_directories(folder, folders);
    // With O_EXCL a file that appeared while the box was open counts as a failure, not as Created;
    // a folder error skips open, and -1 joins the same branch.
    const int fd = folders ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = folders ? folders.message() : std::strerror(errno);
        QMessageBox::warning(parent, "KalvoRec",
                             QTr("SettingsFileQuestion", "Файл настроек %1 не создать: %2")
                                 .arg(QString::fromStdString(path), QString::fromStdString(error)));
        return SettingsFileAnswer::Failed;
    }
    ::close(fd);
    return SettingsFileAnswer::Created;
}

} // namespace kalvo
