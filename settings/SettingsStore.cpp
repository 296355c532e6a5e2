#include "settings/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kalvo {
namespace {

QString KeyOf(const std::string& name)
{
    QString key = QString::fromStdString(name);
    key.replace('\\', '/');
    return key;
}

} // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path))
{
    std::error_code ec;
    if (std::filesystem::exists(path_, ec) && ::access(path_.c_str(), R_OK) != 0) {
        readable_ = false;
        SayOnce("cannot read settings file " + path_ + ": permission denied; using defaults");
    }
    settings_ = std::make_unique<QSettings>(QString::fromStdString(path_), QSettings::IniFormat);
    settings_->sync(); // reads the file now, so that its status is known
    if (settings_->status() != QSettings::NoError) {
        readable_ = false;
        SayOnce("cannot read settings file " + path_ + "; using defaults and leaving it untouched");
    }
}

SettingsStore::~SettingsStore()
{
    Flush();
}

void SettingsStore::SayOnce(const std::string& text)
{
    if (said_)
        return;
    said_ = true;
    std::fprintf(stderr, "kalvorec: %s\n", text.c_str());
}

std::string SettingsStore::Read(const std::string& name)
{
    if (auto it = overrides_.find(name); it != overrides_.end())
        return it->second;
    if (!readable_)
        return {};
    const QVariant value = settings_->value(KeyOf(name));
    // An unquoted value holding commas comes back as a list; it was one text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(", ").toStdString();
    return value.toString().toStdString();
}

bool SettingsStore::Write(const std::string& name, const std::string& value)
{
    // A file we could not read is never overwritten: it may hold what the
    // operator wants back.
    if (!readable_)
        return false;
    if (readOnly_)
        return true;
    overrides_.erase(name);
    const QString stored = settings_->value(KeyOf(name)).toString();
    const QString text = QString::fromStdString(value);
    if (stored.compare(text, Qt::CaseInsensitive) == 0)
        return true;
    settings_->setValue(KeyOf(name), text);
    dirty_ = true;
    return true;
}

bool SettingsStore::Flush()
{
    if (!dirty_ || readOnly_ || !readable_)
        return true;
    dirty_ = false;
    // Made private before the first write; the atomic rewrite keeps the mode.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        SayOnce("cannot write settings file " + path_ + "; settings not saved");
        return false;
    }
    QFile::setPermissions(QString::fromStdString(path_), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

std::vector<std::string> SettingsStore::Sections() const
{
    std::vector<std::string> sections;
    if (!readable_)
        return sections;
    for (const QString& group : settings_->childGroups())
        sections.push_back(group.toStdString());
    // Values outside any section belong to QSettings' "General" group.
    if (!settings_->childKeys().isEmpty())
        sections.push_back("General");
    return sections;
}

std::vector<std::string> SettingsStore::Names(const std::string& section) const
{
    std::vector<std::string> names;
    if (!readable_)
        return names;
    settings_->beginGroup(QString::fromStdString(section));
    for (const QString& key : settings_->allKeys())
        names.push_back(key.toStdString());
    settings_->endGroup();
    return names;
}

void SettingsStore::Override(const std::string& name, const std::string& value)
{
    overrides_[name] = value;
}

std::string RegReadString(SettingsStore& Key, const std::string& Name)
{
    return Key.Read(Name);
}

bool RegWriteString(SettingsStore& Key, const std::string& Name, const std::string& Value)
{
    return Key.Write(Name, Value);
}

} // namespace kalvo
