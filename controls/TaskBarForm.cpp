#include "controls/TaskBarForm.h"

#include <QWindow>

namespace kalvo {

TTaskBarForm::TTaskBarForm(QWidget* owner) : QDialog(nullptr), owner_(owner)
{
    ApplyTaskBarStyle();
}

void TTaskBarForm::SetShowOnTaskBar(bool value)
{
    if (showOnTaskBar_ == value)
        return;
    showOnTaskBar_ = value;
    ApplyTaskBarStyle();
}

void TTaskBarForm::ApplyTaskBarStyle()
{
    // A window without a transient parent is an application window with a
    // taskbar button; one transient for the main window is a plain dialog.
    // Changing the window type recreates the native window, as it must.
    const bool wasVisible = isVisible();
    setWindowFlags(showOnTaskBar_ ? Qt::Window : Qt::Dialog);
    QWidget* ownerWindow = owner_ ? owner_->window() : nullptr;
    create();
    QWindow* transientFor = nullptr;
    if (!showOnTaskBar_ && ownerWindow && ownerWindow->windowHandle())
        transientFor = ownerWindow->windowHandle();
    windowHandle()->setTransientParent(transientFor);
    if (wasVisible)
        show();
}

void TTaskBarForm::reject()
{
    done(mrCancel);
}

} // namespace kalvo
