/*
 * Draws a control that looks like a small window, lets the mouse move and resize it, and lends its
 * content to a real dialog for a modal show. ShowModal has CreateTempForm build the dialog and
 * move ContentBox into it, runs it, and has RestoreContent bring the box back and drop the dialog.
 * While the dialog lives, eventFilter passes its events to the On handlers. SetBounds keeps
 * FormWidth, FormHeight, the real geometry and the content box in step; the icon stub set by
 * SetStyle bypasses it, so the stored size survives.
 */
#include "controls/SpeedForm.h"

#include "controls/Drawing.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvo {
namespace {

const QColor ActiveCaption(0x00, 0x00, 0x80);
const QColor CaptionText(0xFF, 0xFF, 0xFF);
const QColor InactiveCaption(0x80, 0x80, 0x80);
const QColor InactiveCaptionText(0xC0, 0xC0, 0xC0);

Qt::CursorShape CursorFor(THitTest hit)
{
    switch (hit) {
    case THitTest::htTopLeft:
    case THitTest::htBottomRight: return Qt::SizeFDiagCursor;
    case THitTest::htTopRight:
    case THitTest::htBottomLeft: return Qt::SizeBDiagCursor;
    case THitTest::htLeft:
    case THitTest::htRight: return Qt::SizeHorCursor;
    case THitTest::htTop:
    case THitTest::htBottom: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

TSpeedForm::TSpeedForm(QWidget* parent, const QString& name) : QWidget(nullptr)
{
    setObjectName(name);
    ContentBox = new QScrollArea(this);
    ContentBox->setObjectName(name + "_ContentBox");
    ContentBox->setFrameShape(QFrame::NoFrame);
    ContentBox->setWidgetResizable(true);
    ContentBox->setWidget(new QWidget);
    // The frame takes 4 pixels left, right and below and 23 above, so a 200 x 150 control leaves
    // 192 x 123 for the content. SetBounds and RestoreContent count on the same margins.
    ContentBox->setGeometry(4, 23, FormWidth - 8, FormHeight - 27);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    SetParentForm(parent);
    SetBounds(x(), y(), FormWidth, FormHeight);
    hide();
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool active = now && (now == this || isAncestorOf(now));
        if (active != CaptionActive) {
            CaptionActive = active;
            repaint();
        }
    });
}

TSpeedForm::~TSpeedForm()
{
    // QWidget's destructor hands the focus on, which would reach this half-destroyed control.
    disconnect(focusWatch_);
    if (TempForm) {
        // The filter goes first so that closing the dialog calls no handlers of a control being
        // destroyed.
        TempForm->removeEventFilter(this);
        if (ModalShowing)
            TempForm->done(mrCancel); // ShowModal notices that the control is gone
        else
            TempForm->deleteLater();
    }
}

void TSpeedForm::SetParentForm(QWidget* parent)
{
    QPoint at = pos();
    if (parent && parent->window() != parent) {
        // The position was relative to the given parent, so it is mapped before the window takes
        // over as parent: (0, 0) in a panel lying at (10, 40) becomes (10, 40).
        at = parent->mapTo(parent->window(), at);
        parent = parent->window();
    }
    setParent(parent);
    move(at);
    HasParent = parent != nullptr;
    raise();
}

// Sets position and size together; without a parent the call does nothing. The minimum of 104 x 28
// holds in window style alone.
void TSpeedForm::SetBounds(int left, int top, int width, int height)
{
    if (!HasParent)
        return;
    if (style_ == TDockStyle::dsWindow) {
        width = std::max(width, MinFormWidth);
        height = std::max(height, MinFormHeight);
    }
    FormWidth = width;
    FormHeight = height;
    setGeometry(left, top, width, height);
    if (TempForm) {
        TempForm->resize(FormWidth, FormHeight);
        TempForm->update();
    }
    // Read back, because a size limit set on the widget can make setGeometry give another size
    // than asked.
    FormWidth = this->width();
    FormHeight = this->height();
    if (!ContentParked())
        ContentBox->resize(FormWidth - 8, FormHeight - 27);
}

void TSpeedForm::SetStyle(TDockStyle value)
{
    if (value == style_)
        return;
    style_ = value;
    if (style_ == TDockStyle::dsWindow) {
        SetBounds(x(), y(), FormWidth, FormHeight);
        setVisible(visibleFlag_);
        ContentBox->move(4, ContentBox->y());
    } else {
        // At run time the stub is never seen; the window size stays the stored one.
        hide();
        // setGeometry is called directly: SetBounds would overwrite FormWidth and FormHeight with
        // the stub's size.
        setGeometry(x(), y(), 180, 26);
        // 200 lies beyond the 180 pixel stub, which puts the content out of sight, and is also the
        // mark ContentParked looks for.
        ContentBox->move(200, ContentBox->y());
    }
    update();
}

void TSpeedForm::SetVisible(bool value)
{
    visibleFlag_ = value;
    if (style_ == TDockStyle::dsWindow)
        setVisible(value);
}

void TSpeedForm::SetCaption(const QString& value)
{
    caption_ = value;
    update();
}

void TSpeedForm::SetIcon(const QIcon& value)
{
    icon_ = value;
    if (TempForm)
        TempForm->setWindowIcon(icon_);
    update();
}

void TSpeedForm::SetShowOnTaskBar(bool value)
{
    showOnTaskBar_ = value;
    if (TempForm)
        TempForm->SetShowOnTaskBar(value);
}

void TSpeedForm::SetPosition(TPosition value)
{
    position_ = value;
    if (TempForm)
        PlaceTempForm();
}

void TSpeedForm::SetWindowState(TWindowState value)
{
    if (value != TWindowState::wsMinimized)
        windowState_ = value;
}

int TSpeedForm::ShowModal()
{
    LastModalResult = -1;
    if (ModalShowing || (TempForm && TempForm->isVisible()))
        return -1;
    if (!TempForm)
        CreateTempForm();

    // exec runs an event loop in which the control or the form can be deleted, hence the guarded
    // pointers. They are declared ahead of restore, which refers to them and so must be destroyed
    // first.
    QPointer<TSpeedForm> self(this);
    QPointer<TTaskBarForm> form(TempForm);
    // Restores the content also when the modal run ends by an exception.
    struct Restore {
        QPointer<TSpeedForm>& self;
        QPointer<TTaskBarForm>& form;
        ~Restore()
        {
            if (self) {
                // Cleared first, because RestoreContent processes events and a ShowModal called
                // from there would otherwise return -1.
                self->ModalShowing = false;
                self->RestoreContent();
            } else if (form) {
                form->deleteLater(); // the control went during the show; the content goes with the form
            }
        }
    } restore{self, form};

    ModalShowing = true;
    const int result = form->exec();
    if (self)
        LastModalResult = result;
    return result;
}

void TSpeedForm::CreateTempForm()
{
    auto* form = new TTaskBarForm(this);
    form->setObjectName("TempSpeedFM_" + objectName());
    TempForm = form;
    ApplyFormSettings();
    form->SetShowOnTaskBar(showOnTaskBar_);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    ContentBox->setParent(form);
    ContentBox->move(0, 0);
    layout->addWidget(ContentBox);
    ContentBox->show();
    // Installed last, so the events of the set-up above do not reach the handlers.
    form->installEventFilter(this);
}

void TSpeedForm::ApplyFormSettings()
{
    TTaskBarForm* form = TempForm;
    Qt::WindowFlags flags = form->windowFlags();
    if (BorderStyle == TFormBorderStyle::bsNone)
        flags |= Qt::FramelessWindowHint;
    if (StayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    form->setWindowFlags(flags);
    form->setWindowTitle(caption_);
    form->setWindowIcon(icon_.isNull() ? QApplication::windowIcon() : icon_);
    form->resize(ContentBox->size());
    if (BorderStyle == TFormBorderStyle::bsDialog || BorderStyle == TFormBorderStyle::bsSingle)
        form->setFixedSize(ContentBox->size());
    // The form has no parent widget to inherit these from, so they are copied from the control.
    form->setPalette(palette());
    form->setEnabled(isEnabled());
    form->setFont(font());
    if (windowState_ == TWindowState::wsMaximized)
        form->setWindowState(Qt::WindowMaximized);
    PlaceTempForm();
}

// Centres the form on the screen's usable area or on the window the control lies in; poDesigned
// leaves the area invalid and the form where it is. On a 1920 x 1040 area at (0, 0), whose centre
// is (959, 519), a 192 x 123 form goes to (863, 458).
void TSpeedForm::PlaceTempForm()
{
    TTaskBarForm* form = TempForm;
    QRect area;
    if (position_ == TPosition::poScreenCenter) {
        if (QScreen* screen = window()->screen() ? window()->screen() : QApplication::primaryScreen())
            area = screen->availableGeometry();
    } else if (position_ == TPosition::poOwnerFormCenter) {
        area = window()->frameGeometry();
    }
    if (area.isValid())
        form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
}

void TSpeedForm::RestoreContent()
{
    if (!TempForm)
        return;
    const int W = ContentBox->width();
    const int H = ContentBox->height();
    TempForm->removeEventFilter(this);
    ContentBox->setParent(this);
    // Adds the margins back, so a form stretched to 300 x 200 leaves the control 308 x 227. The
    // box then gets its exact size, whatever minimum SetBounds applied.
    SetBounds(x(), y(), W + 8, H + 27);
    ContentBox->setGeometry(4, 23, W, H);
    ContentBox->show();
    LastModalResult = TempForm->result();
    TempForm->deleteLater();
    TempForm = nullptr;
    QCoreApplication::processEvents();
}

bool TSpeedForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != TempForm)
        return QWidget::eventFilter(watched, event);
    QWidget* form = TempForm;
    switch (event->type()) {
    case QEvent::Show:
        if (OnShow)
            OnShow(form);
        break;
    case QEvent::Hide:
        if (OnHide)
            OnHide(form);
        break;
    case QEvent::Resize:
        if (OnResize)
            OnResize(form);
        break;
    case QEvent::WindowActivate:
        if (OnActivate)
            OnActivate(form);
        break;
    case QEvent::WindowDeactivate:
        if (OnDeactivate)
            OnDeactivate(form);
        break;
    case QEvent::Close: {
        bool canClose = true;
        if (OnCloseQuery)
            OnCloseQuery(form, canClose);
        // Ignoring the event and holding it back keeps the dialog open. An accepted close goes on
        // to the dialog, whose reject ends the show with mrCancel.
        if (!canClose) {
            event->ignore();
            return true;
        }
        if (OnClose)
            OnClose(form);
        break;
    }
    default: break;
    }
    return false;
}

void TSpeedForm::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // A control dropped onto the panel itself belongs in the content box. The
    // child may still be under construction here, so it moves a moment later.
    if (event->added() && event->child()->isWidgetType() && event->child() != ContentBox) {
        QPointer<QWidget> child = static_cast<QWidget*>(event->child());
        QMetaObject::invokeMethod(
            this,
            [this, child] {
                // Checked again on delivery, as the child may have been deleted or given another
                // parent in the meantime.
                if (child && child->parent() == this && child != ContentBox) {
                    child->setParent(Content());
                    child->show();
                }
            },
            Qt::QueuedConnection);
    }
}

// The corners are tested before the sides, since a side test would match them too. The box's left
// margin also serves as the depth of the top edge; the rest of the space above the box is caption.
// At 200 x 150 the box spans 4 to 196 and 23 to 146, so (2, 10) is htLeft, (100, 2) htTop and
// (100, 10) htCaption.
THitTest TSpeedForm::HitTest(QPoint point) const
{
    const int X = point.x(), Y = point.y();
    const QRect box = ContentBox->geometry();
    const int L = box.left(), T = box.top(), R = box.left() + box.width(), B = box.top() + box.height();
    if (X < L && Y < L)
        return THitTest::htTopLeft;
    if (X < L && Y > B)
        return THitTest::htBottomLeft;
    if (X > R && Y < L)
        return THitTest::htTopRight;
    if (X > R && Y > B)
        return THitTest::htBottomRight;
    if (X < L)
        return THitTest::htLeft;
    if (X > R)
        return THitTest::htRight;
    if (Y < L)
        return THitTest::htTop;
    if (Y > B)
        return THitTest::htBottom;
    if (Y < T)
        return THitTest::htCaption;
    return THitTest::htClient;
}

void TSpeedForm::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    pressedHit_ = HitTest(event->position().toPoint());
    // Global coordinates stay put while the control moves under the mouse; local ones would shift
    // with it.
    pressGlobal_ = event->globalPosition().toPoint();
    pressGeometry_ = geometry();
    raise();
}

void TSpeedForm::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        setCursor(CursorFor(HitTest(event->position().toPoint())));
        return;
    }
    const QPoint d = event->globalPosition().toPoint() - pressGlobal_;
    // Each step starts from the geometry at the press, so steps cut off at the minimum size do not
    // add up to an error.
    QRect g = pressGeometry_;
    const int minW = style_ == TDockStyle::dsWindow ? MinFormWidth : 1;
    const int minH = style_ == TDockStyle::dsWindow ? MinFormHeight : 1;
    switch (pressedHit_) {
    case THitTest::htCaption: g.translate(d); break;
    // The left edge stops at the minimum width. A control from 50 to 249 can go no further than
    // 249 + 1 - 104 = 146; otherwise SetBounds would widen it from the new left edge and push the
    // right edge along. Right and bottom need no such limit, as the opposite edge stays fixed
    // there.
    case THitTest::htLeft: g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - minW)); break;
    case THitTest::htRight: g.setRight(g.right() + d.x()); break;
    case THitTest::htTop: g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - minH)); break;
    case THitTest::htBottom: g.setBottom(g.bottom() + d.y()); break;
    case THitTest::htTopLeft:
        g.setTopLeft(
            {std::min(g.left() + d.x(), g.right() + 1 - minW), std::min(g.top() + d.y(), g.bottom() + 1 - minH)});
        break;
    case THitTest::htTopRight:
        g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - minH));
        g.setRight(g.right() + d.x());
        break;
    case THitTest::htBottomLeft:
        g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - minW));
        g.setBottom(g.bottom() + d.y());
        break;
    case THitTest::htBottomRight: g.setBottomRight(g.bottomRight() + d); break;
    case THitTest::htClient: return;
    }
    if (g != QRect(x(), y(), FormWidth, FormHeight))
        SetBounds(g.x(), g.y(), g.width(), g.height());
    raise();
}

void TSpeedForm::mouseReleaseEvent(QMouseEvent*)
{
    pressedHit_ = THitTest::htClient;
}

void TSpeedForm::paintEvent(QPaintEvent*)
{
    const int W = width(), H = height();
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);

    FillRectLTRB(p, 4, 4, W - 4, 22, CaptionActive ? ActiveCaption : InactiveCaption);
    const QIcon icon = icon_.isNull() ? QApplication::windowIcon() : icon_;
    if (!icon.isNull())
        icon.paint(&p, QRect(6, 5, 16, 16));
    QFont captionFont = font();
    captionFont.setPixelSize(11);
    captionFont.setBold(true);
    p.setFont(captionFont);
    p.setPen(CaptionActive ? CaptionText : InactiveCaptionText);
    p.setClipRect(4, 4, W - 8, 18);
    p.drawText(QRect(24, 6, std::max(W - 28, 0), 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);
    p.setClipping(false);

    FillRectLTRB(p, 2, 2, 4, H - 2, face);
    FillRectLTRB(p, W - 4, 2, W - 2, H - 2, face);
    FillRectLTRB(p, 4, 2, W - 4, 4, face);
    FillRectLTRB(p, 4, H - 4, W - 4, H - 2, face);
    FillRectLTRB(p, 4, 22, W - 4, 24, face);

    // Two rings make the raised edge, the inner one at 1 and W - 2, the outer at 0 and W - 1, with
    // one colour for top and left and another for bottom and right.
    PolylineExclusive(p, {{1, H - 3}, {1, 1}, {W - 2, 1}}, pal.color(QPalette::Base));
    PolylineExclusive(p, {{W - 2, 1}, {W - 2, H - 2}, {0, H - 2}}, pal.color(QPalette::Dark));
    PolylineExclusive(p, {{W - 1, 0}, {W - 1, H - 1}, {-1, H - 1}}, pal.color(QPalette::Shadow));
    PolylineExclusive(p, {{0, H - 2}, {0, 0}, {W - 1, 0}}, face);
}

} // namespace kalvo
