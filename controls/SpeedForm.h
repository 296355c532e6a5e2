#pragma once
// TSpeedForm: a secondary window laid out inside the main window as a control,
// shown at run time as a real modal window. Its children live in ContentBox,
// which moves into a temporary TTaskBarForm for a modal show and back after it,
// so they keep their state between shows. Main thread only.

#include "controls/TaskBarForm.h"

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

namespace kalvo {

enum class TDockStyle { dsIcon, dsWindow };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum class TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class THitTest {
    htTopLeft,
    htBottomLeft,
    htTopRight,
    htBottomRight,
    htLeft,
    htRight,
    htTop,
    htBottom,
    htCaption,
    htClient
};

inline constexpr int MinFormWidth = 104;
inline constexpr int MinFormHeight = 28;

// Events of the temporary form, handed on with the form as Sender.
using TFormNotify = std::function<void(QWidget* Sender)>;
using TCloseQuery = std::function<void(QWidget* Sender, bool& CanClose)>;

class TSpeedForm : public QWidget {
public:
    // The control always lies directly on its parent's window.
    explicit TSpeedForm(QWidget* parent, const QString& name);
    ~TSpeedForm() override;

    // Runs the content as a modal window; -1 without showing anything when a
    // show of this control is already under way.
    int ShowModal();

    TDockStyle Style() const { return style_; }
    void SetStyle(TDockStyle value);
    void SetBounds(int left, int top, int width, int height);
    int Width() const { return FormWidth; }
    int Height() const { return FormHeight; }
    void SetVisible(bool value);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value);
    // Form-like settings: stored here and given to the temporary form. Icon,
    // ShowOnTaskBar and Position also reach a temporary form that exists.
    const QIcon& Icon() const { return icon_; }
    void SetIcon(const QIcon& value);
    bool ShowOnTaskBar() const { return showOnTaskBar_; }
    void SetShowOnTaskBar(bool value);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value);
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState value); // refuses wsMinimized
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsDialog;
    bool StayOnTop = false;

    // Where the hit test puts a point in the control's own coordinates.
    THitTest HitTest(QPoint point) const;

    // The widget child controls go into.
    QWidget* Content() const { return ContentBox->widget(); }

    bool CaptionActive = false;
    bool HasParent = true;
    int FormHeight = 150;
    int FormWidth = 200;
    int LastModalResult = -1;
    bool ModalShowing = false;
    QScrollArea* ContentBox;
    QPointer<TTaskBarForm> TempForm;

    TFormNotify OnShow, OnHide, OnResize, OnActivate, OnDeactivate, OnClose;
    TCloseQuery OnCloseQuery;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetParentForm(QWidget* parent);
    void CreateTempForm();
    void ApplyFormSettings();
    void RestoreContent();
    void PlaceTempForm();
    bool ContentParked() const { return ContentBox->x() == 200; }

    QMetaObject::Connection focusWatch_;
    TDockStyle style_ = TDockStyle::dsWindow;
    bool visibleFlag_ = false;
    QString caption_;
    QIcon icon_;
    bool showOnTaskBar_ = false;
    TPosition position_ = TPosition::poScreenCenter;
    TWindowState windowState_ = TWindowState::wsNormal;
    THitTest pressedHit_ = THitTest::htClient;
    QPoint pressGlobal_;
    QRect pressGeometry_;
};

} // namespace kalvo
