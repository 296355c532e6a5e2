#pragma once
// The program's own 13 x 13 button pictures, drawn at start-up rather than
// shipped as files: arrows for the gauge's buttons, a folder for the browse button.

#include <QPixmap>

namespace kalvo {

inline constexpr int GlyphSize = 13;

QPixmap BtnPriorGlyph();
QPixmap BtnNextGlyph();
QPixmap BtnDirectoryEditGlyph();
QPixmap BtnRecordGlyph();
QPixmap BtnStopGlyph();

} // namespace kalvo
