#pragma once
// TTextGauge: a progress bar with a line of text that doubles as a horizontal
// slider. Main thread only. Values are whole numbers in MinValue..MaxValue;
// the events report the dragged position as a fraction of the width, 0.0 to 1.0.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace kalvo {

enum class TGaugeKind : std::uint8_t { gkText, gkHorizontalBar, gkVerticalBar };

using TPercentCharge = std::function<void(double Percent)>;

class TTextGauge;
using TGaugeNotify = std::function<void(TTextGauge* Sender)>;

// A property write that the control refuses (a range turned inside out).
class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int PercentToPixels(double Percent, int Size);
int PercentOf(std::int64_t Part, std::int64_t Whole);

class TTextGauge : public QWidget {
public:
    explicit TTextGauge(QWidget* parent = nullptr);

    int MinValue() const { return minValue_; }
    int MaxValue() const { return maxValue_; }
    int Progress() const { return progress_; }
    void SetMinValue(int value); // throws EInvalidOperation unless loading
    void SetMaxValue(int value); // throws EInvalidOperation unless loading
    void SetProgress(int value);
    int ProgressPercent() const;

    TGaugeKind Kind() const { return kind_; }
    void SetKind(TGaugeKind value);
    bool ShowText() const { return showText_; }
    void SetShowText(bool value);
    const QString& Text() const { return text_; }
    void SetText(const QString& value);
    QColor ForeColor() const { return foreColor_; }
    void SetForeColor(const QColor& value);
    QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& value);
    bool ButtonEnable() const { return buttonEnable_; }
    void SetButtonEnable(bool value);
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int value);
    // A null picture is ignored; otherwise the gauge keeps its own copy.
    void SetForeBitmap(const QImage& picture);
    void SetBackBitmap(const QImage& picture);

    bool TrackBar = false;
    bool ProgressChanging = false;
    QPixmap NextGlyph;
    QPixmap PriorGlyph;

    TPercentCharge OnPercentCharge;
    TPercentCharge OnAfterPtCharge;
    TGaugeNotify OnMouseEnter;
    TGaugeNotify OnMouseLeave;
    TGaugeNotify OnClickBtnNext;
    TGaugeNotify OnClickBtnPrior;

    // While loading (restoring a stored layout), a range that is momentarily
    // inside out is accepted.
    void SetLoading(bool loading) { loading_ = loading; }

    bool MouseInside() const { return mouseInside_; }
    bool Dragging() const { return dragging_; }
    int DragPos() const { return dragPos_; }

    // The whole picture as Paint composes it off-screen.
    QImage Compose() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A track bar the value may be changed on takes the keys too (D89).
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double DragFraction() const;
    void DrawBar(QImage& image) const;
    void DrawThumb(QPainter& p) const;
    void DrawButtons(QPainter& p) const;

    bool mouseInside_ = false;
    bool dragging_ = false;
    int lastX_ = 0;
    int dragStartX_ = 0;
    int dragPos_ = 0;
    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    bool buttonEnable_ = false;
    int buttonWidth_ = 16;
    TGaugeKind kind_ = TGaugeKind::gkHorizontalBar;
    bool showText_ = true;
    QString text_;
    QColor foreColor_ = Qt::black;
    QColor backColor_ = Qt::white;
    QImage foreBitmap_;
    QImage backBitmap_;
    bool loading_ = false;
};

} // namespace kalvo
