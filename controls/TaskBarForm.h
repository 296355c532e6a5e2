#pragma once
// TTaskBarForm: the top-level dialog that a floating panel shows itself in.
// It gets a taskbar entry of its own only when ShowOnTaskBar asks for one;
// otherwise it stays a dialog of the window it was opened from. Main thread only.

#include <QDialog>
#include <QPointer>

namespace kalvo {

// Modal results as the rest of the program knows them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TTaskBarForm : public QDialog {
public:
    // `owner` is the window the dialog belongs to while it has no taskbar entry;
    // it is not the QObject parent: the form lives on its own.
    explicit TTaskBarForm(QWidget* owner = nullptr);

    bool ShowOnTaskBar() const { return showOnTaskBar_; }
    void SetShowOnTaskBar(bool value);

    // Closing by the window's close box means Cancel.
    void reject() override;

private:
    void ApplyTaskBarStyle();

    bool showOnTaskBar_ = false;
    QPointer<QWidget> owner_;
};

} // namespace kalvo
