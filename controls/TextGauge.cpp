/*
 * Shows a value between two limits as text or as a bar, and can double as a slider. SetProgress
 * takes new values and repaints when the whole percent changes. During a mouse drag the gauge
 * leaves progress_ alone and tracks the thumb in dragPos_, reporting through OnPercentCharge; the
 * release can turn that position into a value and then calls OnAfterPtCharge. Keys change the
 * value at once and report through the same two callbacks. Compose builds the picture from this
 * state in an off-screen image.
 */
#include "controls/TextGauge.h"

#include <QKeyEvent>

#include "controls/Drawing.h"
#include "controls/Glyphs.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kalvo {

// Cuts to whole pixels, so 33 percent of 150 gives 49. Negative results become 0, but percentages
// above 100 pass through, which is why the callers cap the result themselves.
int PercentToPixels(double Percent, int Size)
{
    const double pixels = std::trunc(Size * (Percent / 100.0));
    return pixels < 0 ? 0 : static_cast<int>(pixels);
}

// Truncates, so 2 of 3 is 66. An empty range gives 0 instead of a division by zero.
int PercentOf(std::int64_t Part, std::int64_t Whole)
{
    if (Whole == 0)
        return 0;
    return static_cast<int>(std::trunc(static_cast<double>(Part) * 100.0 / static_cast<double>(Whole)));
}

TTextGauge::TTextGauge(QWidget* parent) : QWidget(parent), NextGlyph(BtnNextGlyph()), PriorGlyph(BtnPriorGlyph())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 24);
}

int TTextGauge::ProgressPercent() const
{
    return PercentOf(static_cast<std::int64_t>(progress_) - minValue_,
                     static_cast<std::int64_t>(maxValue_) - minValue_);
}

void TTextGauge::SetProgress(int value)
{
    // std::clamp needs a lower bound that is not above the upper one, and while loading the
    // setters let the limits cross.
    value = std::clamp(value, minValue_, std::max(minValue_, maxValue_));
    if (value == progress_)
        return;
    const int before = ProgressPercent();
    progress_ = value;
    // With limits 0 and 1000, going from 500 to 509 stays at 50 percent and paints nothing.
    if (ProgressPercent() != before)
        repaint();
}

void TTextGauge::SetMinValue(int value)
{
    if (value == minValue_)
        return;
    // Thrown before anything changes. Equal limits are accepted and show as 0 percent.
    if (value > maxValue_ && !loading_)
        throw EInvalidOperation(
            QString::asprintf("Value must be between %d and %d", -INT_MAX, maxValue_ - 1).toStdString());
    minValue_ = value;
    if (progress_ < minValue_)
        progress_ = minValue_;
    repaint();
}

void TTextGauge::SetMaxValue(int value)
{
    if (value == maxValue_)
        return;
    if (value < minValue_ && !loading_)
        throw EInvalidOperation(
            QString::asprintf("Value must be between %d and %d", minValue_ + 1, INT_MAX).toStdString());
    maxValue_ = value;
    if (progress_ > maxValue_)
        progress_ = maxValue_;
    repaint();
}

// Tells whether the field changed, so that the setters repaint just for a real change.
template <typename T>
static bool Store(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

void TTextGauge::SetKind(TGaugeKind value)
{
    if (Store(kind_, value))
        repaint();
}
void TTextGauge::SetShowText(bool value)
{
    if (Store(showText_, value))
        repaint();
}
void TTextGauge::SetText(const QString& value)
{
    if (Store(text_, value))
        repaint();
}
void TTextGauge::SetForeColor(const QColor& value)
{
    if (Store(foreColor_, value))
        repaint();
}
void TTextGauge::SetBackColor(const QColor& value)
{
    if (Store(backColor_, value))
        repaint();
}
void TTextGauge::SetButtonEnable(bool value)
{
    if (Store(buttonEnable_, value))
        repaint();
}
void TTextGauge::SetButtonWidth(int value)
{
    if (Store(buttonWidth_, value))
        repaint();
}

void TTextGauge::SetForeBitmap(const QImage& picture)
{
    // A null picture is ignored, so it cannot be used to remove one. The copy below detaches the
    // picture from memory the caller may own.
    if (picture.isNull())
        return;
    foreBitmap_ = picture.copy();
    repaint();
}

void TTextGauge::SetBackBitmap(const QImage& picture)
{
    if (picture.isNull())
        return;
    backBitmap_ = picture.copy();
    repaint();
}

double TTextGauge::DragFraction() const
{
    // A gauge squeezed to no width has no position to report but its start.
    return width() > 0 ? static_cast<double>(dragPos_) / width() : 0.0;
}

void TTextGauge::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int x = event->position().toPoint().x();
    lastX_ = x;
    dragStartX_ = x;
    dragging_ = true;
    dragPos_ = std::min(PercentToPixels(ProgressPercent(), width()), width());
    repaint();
}

void TTextGauge::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const int x = event->position().toPoint().x();
    if (!dragging_ || x == lastX_)
        return;
    lastX_ = x;
    // The thumb moves by the mouse's travel from the press point, so a click
    // never makes the value jump to where the mouse happens to be.
    dragPos_ = std::clamp(PercentToPixels(ProgressPercent(), width()) + (x - dragStartX_), 0, width());
    repaint();
    // With 200 pixels and a value at 50 percent, a press at 20 and a move to 50 put the thumb at
    // 100 + 30 = 130, reported as 0.65.
    if (OnPercentCharge)
        OnPercentCharge(DragFraction());
}

void TTextGauge::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (!dragging_)
        return;
    // buttons() no longer holds the released button, so a left button still down means another one
    // was let go and the drag goes on.
    dragging_ = (event->buttons() & Qt::LeftButton) != 0;
    if (dragging_) {
        repaint();
        return;
    }
    const int x = event->position().toPoint().x();
    // Where the mouse is released decides: over a button strip the callback runs and the dragged
    // position is dropped.
    if (buttonEnable_ && x <= buttonWidth_) {
        if (OnClickBtnPrior)
            OnClickBtnPrior(this);
        repaint();
        return;
    }
    if (buttonEnable_ && x >= width() - buttonWidth_) {
        if (OnClickBtnNext)
            OnClickBtnNext(this);
        repaint();
        return;
    }
    // D89: a click that did not move the thumb leaves the value alone (the
    // thumb's whole pixels would take it a point lower each time).
    const bool moved = dragPos_ != std::min(PercentToPixels(ProgressPercent(), width()), width());
    // A thumb at 130 of 200 pixels with limits 50 and 250 gives 0.65 * 200 + 50 = 180. Without
    // ProgressChanging the drag is reported but the value stays.
    if (ProgressChanging && moved)
        SetProgress(
            static_cast<int>(std::lround(DragFraction() * (static_cast<double>(maxValue_) - minValue_) + minValue_)));
    if (x != lastX_) {
        lastX_ = x;
        if (OnPercentCharge)
            OnPercentCharge(DragFraction());
    }
    if (OnAfterPtCharge)
        OnAfterPtCharge(DragFraction());
    repaint();
}

void TTextGauge::keyPressEvent(QKeyEvent* event)
{
    if (!TrackBar || !ProgressChanging) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int range = maxValue_ - minValue_;
    int value = progress_;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: value -= 1; break;
    case Qt::Key_Right:
    case Qt::Key_Up: value += 1; break;
    // A page is a tenth of the range but at least 1, as range / 10 is 0 for a range below 10.
    case Qt::Key_PageDown: value -= std::max(1, range / 10); break;
    case Qt::Key_PageUp: value += std::max(1, range / 10); break;
    case Qt::Key_Home: value = minValue_; break;
    case Qt::Key_End: value = maxValue_; break;
    default: QWidget::keyPressEvent(event); return;
    }
    value = std::clamp(value, minValue_, maxValue_);
    event->accept();
    if (value == progress_)
        return;
    SetProgress(value);
    const double fraction = range > 0 ? static_cast<double>(value - minValue_) / range : 0.0;
    if (OnPercentCharge)
        OnPercentCharge(fraction);
    if (OnAfterPtCharge)
        OnAfterPtCharge(fraction);
    repaint();
}

void TTextGauge::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    repaint(); // the thumb shows where the keys act
}

void TTextGauge::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    repaint();
}

void TTextGauge::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    mouseInside_ = true;
    repaint();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TTextGauge::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseInside_ = false;
    repaint();
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// The foreground is drawn at full size and then just its filled part is copied, so a bitmap is
// uncovered as the value grows instead of being squeezed. The bar runs from the left or, when not
// horizontal, from the bottom. Its span is one pixel larger than the widget, so 50 percent of a
// 100 pixel width is 101 * 0.5, cut to 50.
void TTextGauge::DrawBar(QImage& image) const
{
    const int W = width(), H = height();
    const int w = W + 1, h = H + 1;
    QImage fore(w, h, QImage::Format_RGB32);
    {
        QPainter fp(&fore);
        if (!foreBitmap_.isNull())
            fp.drawImage(QRect(0, 0, w, h), foreBitmap_);
        else
            fp.fillRect(0, 0, w, h, foreColor_);
    }
    QPainter p(&image);
    if (kind_ == TGaugeKind::gkHorizontalBar) {
        int f = PercentToPixels(ProgressPercent(), w);
        // While dragging, the bar follows the thumb, as the value itself is set on release.
        if (dragging_ && ProgressChanging)
            f = dragPos_;
        f = std::min(f, w);
        if (f > 0)
            p.drawImage(QPoint(0, 0), fore, QRect(0, 0, f, h));
    } else {
        int f = PercentToPixels(ProgressPercent(), h);
        // A full bar stays one short of h: at height 24, h is 25 and f becomes 24, so the fill
        // starts at row 1.
        if (f >= h)
            f = h - 1;
        if (f > 0)
            p.drawImage(QPoint(0, h - f), fore, QRect(0, h - f, w, f));
    }
}

void TTextGauge::DrawThumb(QPainter& p) const
{
    const int W = width(), H = height();
    int x = dragging_ ? dragPos_ : PercentToPixels(ProgressPercent(), W);
    x = std::min(x, W + 1);
    const QPalette& pal = palette();
    FillRectLTRB(p, x - 4, 3, x + 4, H - 4, pal.color(QPalette::Button));
    LineExclusive(p, {x - 4, 3}, {x + 4, 3}, pal.color(QPalette::Base));
    PolylineExclusive(p, {{x + 4, 3}, {x + 4, H - 4}, {x - 4, H - 4}}, Qt::black);
    LineExclusive(p, {x - 4, H - 4}, {x - 4, 3}, pal.color(QPalette::Base));
}

void TTextGauge::DrawButtons(QPainter& p) const
{
    const int W = width(), H = height(), B = buttonWidth_;
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor light = pal.color(QPalette::Base);
    const QColor shadow = pal.color(QPalette::Dark);

    FillRectLTRB(p, 1, 1, B + 1, H - 1, face);
    PolylineExclusive(p, {{1, H - 2}, {1, 1}, {B + 1, 1}}, light);
    PolylineExclusive(p, {{B, 2}, {B, H - 2}, {1, H - 2}}, shadow);
    p.drawPixmap((B - 12) / 2, (H - 13) / 2, PriorGlyph);

    const int x0 = W - B - 1;
    FillRectLTRB(p, x0, 1, x0 + B, H - 1, face);
    PolylineExclusive(p, {{x0, H - 2}, {x0, 1}, {x0 + B, 1}}, light);
    PolylineExclusive(p, {{x0 + B - 1, 2}, {x0 + B - 1, H - 2}, {x0, H - 2}}, shadow);
    p.drawPixmap(x0 + (B - 12) / 2, (H - 13) / 2, NextGlyph);
}

QImage TTextGauge::Compose() const
{
    const int W = width(), H = height();
    // A painter cannot draw on an empty image, hence at least 1 x 1. The new image holds no
    // defined pixels, so the background has to cover it.
    QImage image(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
    {
        // An image takes one painter at a time, so this one must end with its block before DrawBar
        // opens its own.
        QPainter p(&image);
        if (!backBitmap_.isNull())
            p.drawImage(QRect(0, 0, W, H), backBitmap_);
        else
            p.fillRect(0, 0, W, H, backColor_);
    }
    if (kind_ == TGaugeKind::gkText) {
        QPainter p(&image);
        p.fillRect(0, 0, W, H, backColor_);
    } else {
        DrawBar(image);
    }

    QPainter p(&image);
    const QPalette& pal = palette();
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Base);
    LineExclusive(p, {0, 0}, {W - 1, 0}, shadow);
    PolylineExclusive(p, {{W - 1, 0}, {W - 1, H - 1}, {0, H - 1}}, light);
    LineExclusive(p, {0, H - 1}, {0, 0}, shadow);

    const QString shown = showText_ ? text_ : QString::asprintf("%d%%", ProgressPercent());
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(shown), th = fm.height();
    // Centred, but never further left than 4, so text that is too wide is cut at its right end: at
    // width 100, a text of 40 pixels starts at 30 and one of 120 at 4.
    const int x = std::max((W + 1 - tw) / 2, 4), y = (H + 1 - th) / 2;
    p.setClipRect(0, 0, W, H);
    p.drawText(QRect(x, y, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);

    // Drawn last, over bar and text. The buttons need the mouse inside, while the thumb also shows
    // during a drag or with the focus.
    if (TrackBar && (mouseInside_ || dragging_ || hasFocus()) && kind_ == TGaugeKind::gkHorizontalBar)
        DrawThumb(p);
    if (buttonEnable_ && mouseInside_ && kind_ == TGaugeKind::gkHorizontalBar)
        DrawButtons(p);
    return image;
}

void TTextGauge::paintEvent(QPaintEvent*)
{
    // Composed off-screen and copied in one step, so dragging never flickers.
    QPainter p(this);
    p.drawImage(0, 0, Compose());
}

} // namespace kalvo
