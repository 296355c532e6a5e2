#pragma once
// A label whose caption is two words set apart by a run of spaces, such as
// "длина                       ms" around a spin edit: the first word is drawn
// at the left edge and the last at the right edge, so the caption frames the
// control laid over its middle in any font. The text itself stays as given
// (accessible name, tests). Main thread only.

#include <QLabel>

namespace kalvo {

class TSpreadLabel : public QLabel {
public:
    TSpreadLabel(const QString& text, QWidget* parent);

    // The two ends as drawn; Last is empty for a text without a run of spaces.
    QString First() const;
    QString Last() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kalvo
