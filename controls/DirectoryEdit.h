#pragma once
// TDirectoryEdit: an edit box holding a folder and a browse button that opens
// the desktop's folder dialog. Main thread only.

#include <QFrame>
#include <QLineEdit>
#include <QString>
#include <QToolButton>

#include <functional>

namespace kalvo {

class TDirectoryEdit;

// Name and Action are passed by reference: the handler may replace the chosen
// folder, or keep the edit box as it is by setting Action to false.
using TOnAfterDialog = std::function<void(TDirectoryEdit* Sender, QString& Name, bool& Action)>;

// Shows the folder dialog at Initial; answers Initial when the operator cancels,
// otherwise the chosen folder's path (a root keeps its separator, other folders
// have none), empty for a choice without a path.
QString BrowseFolder(QWidget* Owner, const QString& Initial);

class TDirectoryEdit : public QFrame {
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& value); // replaced only when it differs

    TOnAfterDialog OnAfterDialog;
    // The dialog, replaceable so that a test can answer for the operator.
    std::function<QString(QWidget* Owner, const QString& Initial)> BrowseDialog = BrowseFolder;

    QLineEdit* Edit;
    QToolButton* Button;

    void Browse();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Arrange();
};

} // namespace kalvo
