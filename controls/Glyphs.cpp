/*
 * Paints the button pictures in code. Each starts from EmptyGlyph's transparent square and is
 * drawn at fixed pixel coordinates, so a change of GlyphSize would not scale the shapes.
 */
#include "controls/Glyphs.h"

#include <QPainter>
#include <QPolygon>

namespace kalvo {
namespace {

QPixmap EmptyGlyph()
{
    QPixmap glyph(GlyphSize, GlyphSize);
    // A new pixmap's contents are undefined until filled.
    glyph.fill(Qt::transparent);
    return glyph;
}

QPixmap Arrow(bool pointsRight)
{
    QPixmap glyph = EmptyGlyph();
    QPainter p(&glyph);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // A filled triangle 4 columns deep and 7 rows high, centred in the square.
    QPolygon tri;
    if (pointsRight)
        tri << QPoint(4, 3) << QPoint(8, 6) << QPoint(4, 9);
    else
        tri << QPoint(8, 3) << QPoint(4, 6) << QPoint(8, 9);
    p.drawPolygon(tri);
    return glyph;
}

} // namespace

QPixmap BtnPriorGlyph()
{
    return Arrow(false);
}
QPixmap BtnNextGlyph()
{
    return Arrow(true);
}

QPixmap BtnDirectoryEditGlyph()
{
    QPixmap glyph = EmptyGlyph();
    QPainter p(&glyph);
    const QColor edge(0x80, 0x60, 0x00);
    const QColor body(0xFF, 0xD8, 0x50);
    // Folder: a tab on the top left, then the body.
    p.fillRect(1, 2, 5, 2, edge);
    // The edge covers columns 1 to 11 and rows 4 to 11; the body then covers 2 to 10 and 5 to 10,
    // leaving a one-pixel border.
    p.fillRect(1, 4, 11, 8, edge);
    p.fillRect(2, 5, 9, 6, body);
    return glyph;
}

QPixmap BtnRecordGlyph()
{
    QPixmap glyph = EmptyGlyph();
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x80, 0x00, 0x00));
    p.setBrush(QColor(0xE0, 0x10, 0x10));
    // The half-pixel offset lets the one-pixel pen, centred on the outline, reach exactly from 2
    // to 11.
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    return glyph;
}

QPixmap BtnStopGlyph()
{
    QPixmap glyph = EmptyGlyph();
    QPainter p(&glyph);
    // Columns and rows 3 to 9, centred on pixel 6, the row of the arrows' tips.
    p.fillRect(3, 3, 7, 7, Qt::black);
    return glyph;
}

} // namespace kalvo
