/*
 * Splits a caption at its first run of two or more spaces and paints the two parts at opposite
 * edges, in place of QLabel's own drawing.
 */
#include "window/SpreadLabel.h"

#include <QPainter>
#include <QStyle>

namespace kalvo {

TSpreadLabel::TSpreadLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QString TSpreadLabel::First() const
{
    const QString t = text().trimmed();
    // A single space does not split: "a b   c" gives "a b" here and "c" in Last.
    const int gap = t.indexOf("  ");
    return gap < 0 ? t : t.left(gap);
}

QString TSpreadLabel::Last() const
{
    const QString t = text().trimmed();
    const int gap = t.indexOf("  ");
    return gap < 0 ? QString() : t.mid(gap).trimmed();
}

QSize TSpreadLabel::minimumSizeHint() const
{
    // The width of two spaces keeps the parts from touching at the smallest size.
    const QFontMetrics m(font());
    return {m.horizontalAdvance(First()) + m.horizontalAdvance(' ') * 2 + m.horizontalAdvance(Last()), m.height()};
}

void TSpreadLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect r = contentsRect();
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, First());
    p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, Last());
}

} // namespace kalvo
