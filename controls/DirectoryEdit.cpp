/*
 * Lets the operator type a folder or pick one. A click runs Browse, which opens the dialog at the
 * box's text, passes the answer through OnAfterDialog if one is set, and writes the result back.
 * Resizing and font changes both lead to Arrange, which places the box and button.
 */
#include "controls/DirectoryEdit.h"

#include "controls/Glyphs.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>

namespace kalvo {

QString BrowseFolder(QWidget* Owner, const QString& Initial)
{
    const QString chosen = QFileDialog::getExistingDirectory(Owner, QString(), Initial);
    // A null string means cancel; an empty but non-null one goes on and is returned as empty.
    if (chosen.isNull())
        return Initial; // cancelled
    QString path = QDir::toNativeSeparators(chosen);
    while (path.size() > 1 && path.endsWith(QDir::separator()))
        path.chop(1);
    return path;
}

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    Edit = new QLineEdit(this);
    Edit->setFrame(false);
    QPalette pal = Edit->palette();
    pal.setColor(QPalette::Base, Qt::white);
    Edit->setPalette(pal);
    Button = new QToolButton(this);
    Button->setIcon(BtnDirectoryEditGlyph());
    Button->setIconSize(QSize(GlyphSize, GlyphSize));
    Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(Button, &QToolButton::clicked, this, &TDirectoryEdit::Browse);
    resize(121, 24);
    Arrange();
}

QString TDirectoryEdit::Text() const
{
    return Edit->text();
}

void TDirectoryEdit::SetText(const QString& value)
{
    // Setting the same text again would still move the cursor and clear the undo history.
    if (Edit->text() != value)
        Edit->setText(value);
}

void TDirectoryEdit::Arrange()
{
    // The height follows the font: its text height plus eight one-pixel borders.
    const int panelHeight = QFontMetrics(font()).height() + 8;
    // This resize leads back here through resizeEvent; the test ends the recursion once the height
    // fits.
    if (height() != panelHeight)
        resize(width(), panelHeight);
    const int buttonWidth = panelHeight - 4;
    // With a font height of 16 and a width of 121, the panel is 24 high, the button 20 wide at
    // 100, and the box 99 wide.
    const int buttonLeft = width() - buttonWidth - 1;
    Button->setGeometry(buttonLeft, 2, buttonWidth, panelHeight - 3);
    Edit->setGeometry(0, 0, std::max(buttonLeft - 1, 0), panelHeight);
}

void TDirectoryEdit::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Arrange();
}

void TDirectoryEdit::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Arrange();
}

void TDirectoryEdit::Browse()
{
    const QString t = Edit->text();
    QString r = BrowseDialog ? BrowseDialog(this, t) : t;
    if (OnAfterDialog) {
        bool Action = true;
        QString Name = r;
        // An empty answer skips the handler and leaves the box alone; with no handler set, it
        // clears the box.
        if (!r.isEmpty()) {
            OnAfterDialog(this, Name, Action);
            if (Action)
                r = Name;
        }
        if (!r.isEmpty() && Action)
            Edit->setText(r);
        return;
    }
    Edit->setText(r);
}

} // namespace kalvo
