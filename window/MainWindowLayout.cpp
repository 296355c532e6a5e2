// The main window's controls at their designed places, sizes, texts and
// states, in logical pixels (Qt scales them on high-DPI screens).

#include "controls/Glyphs.h"
#include "window/Words.h"
#include "window/LogListing.h"
#include "window/MainWindow.h"
#include "settings/Parametrs.h"
#include "window/SpreadLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvo {
namespace {

// The designed client area: the bottom-aligned progress bar ends it.
constexpr int ClientWidth = 405;
constexpr int ClientHeight = 415;

// The desktop's sans-serif at the designed pixel size, set a little narrower:
// the common sans-serif faces (DejaVu Sans, Liberation Sans) run a fifth wider
// than the face the boxes were sized for, and every caption must fit its box.
constexpr int DesignedStretch = 80;

QFont DesignedFont(int pixels, bool bold)
{
    QFont font("Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setStretch(DesignedStretch);
    font.setBold(bold);
    return font;
}

template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

QComboBox* Combo(QWidget* parent, const char* name, const QRect& r, const QString& designedText)
{
    auto* box = Place(new QComboBox(parent), name, r.x(), r.y(), r.width(), r.height());
    box->setPlaceholderText(designedText);
    return box;
}

QCheckBox* Check(QWidget* parent, const char* name, const QRect& r, const QString& caption, bool checked)
{
    auto* box = Place(new QCheckBox(caption, parent), name, r.x(), r.y(), r.width(), r.height());
    box->setChecked(checked);
    return box;
}

// D91: a wheel turned over a box the operator is not working in scrolls
// nothing and changes nothing.
class WheelOnlyWithFocus final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QSpinBox* Spin(QWidget* parent, const char* name, const QRect& r, int low, int high, int value)
{
    auto* spin = Place(new QSpinBox(parent), name, r.x(), r.y(), r.width(), r.height());
    spin->setFocusPolicy(Qt::StrongFocus); // not focused by a passing wheel
    spin->installEventFilter(new WheelOnlyWithFocus(spin));
    spin->setFont(DesignedFont(11, true));
    spin->setRange(low, high);
    spin->setValue(value);
    // A value counts once the operator has finished typing it (Enter, focus
    // away, arrows), never a half-typed one.
    spin->setKeyboardTracking(false);
    return spin;
}

QLabel* SunkenPanel(QWidget* parent, const char* name, const QRect& r)
{
    auto* panel = Place(new QLabel(parent), name, r.x(), r.y(), r.width(), r.height());
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}

QPushButton* GlyphButton(QWidget* parent, const char* name, const QRect& r, const QString& caption,
                         const QPixmap& glyph)
{
    auto* button = Place(new QPushButton(caption, parent), name, r.x(), r.y(), r.width(), r.height());
    button->setIcon(QIcon(glyph)); // the disabled look is derived from it
    button->setIconSize(glyph.size());
    return button;
}

} // namespace

void TForm1::BuildLayout()
{
    setObjectName("Form1");
    setWindowTitle("Kalvo Ridozeda");
    setFont(DesignedFont(11, false));
    setFixedSize(ClientWidth, ClientHeight);
    move(539, 112);

    CBoxADevice = Combo(this, "CBoxADevice", {4, 4, 350, 21}, QTr("TForm1", "Аудио девайс"));
    CBoxInOut = Combo(this, "CBoxInOut", {4, 28, 170, 21}, QTr("TForm1", "Контроль Входов/Выходов"));
    CBoxInputLine = Combo(this, "CBoxInputLine", {184, 28, 170, 21}, QTr("TForm1", "Линейка"));
    ChkMute = Check(this, "ChkMute", {4, 52, 73, 17}, QTr("TForm1", "Выключен"), false);

    GaugeLevel = Place(new TTextGauge(this), "GaugeLevel", 80, 52, 273, 18);
    GaugeLevel->SetBackColor(Qt::yellow);
    GaugeLevel->SetForeColor(Qt::blue);
    GaugeLevel->TrackBar = true;
    GaugeLevel->ProgressChanging = true;
    GaugeLevel->setFocusPolicy(Qt::StrongFocus); // D89: set from the keyboard too
    GaugeLevel->SetButtonEnable(false);
    GaugeLevel->SetButtonWidth(16);
    GaugeLevel->SetProgress(33);
    GaugeLevel->SetText(QTr("TForm1", "Уровень"));

    ChkDel_DC_Offset = Check(this, "ChkDel_DC_Offset", {4, 72, 209, 17},
                             QTr("TForm1", "Убрать постоянную составляющую"), true);
    Panel_DC = SunkenPanel(this, "Panel_DC", {208, 72, 141, 17});

    GroupBox3 = Place(new QGroupBox(QTr("TForm1", " Компрессия "), this), "GroupBox3", 4, 88, 173, 85);
    Label1 = Place(new QLabel(QTr("TForm1", "Битрейт"), GroupBox3), "Label1", 8, 24, 41, 13);
    Label2 = Place(new QLabel(QTr("TForm1", "Режим"), GroupBox3), "Label2", 8, 48, 35, 13);
    CBoxBitRate = Combo(GroupBox3, "CBoxBitRate", {60, 20, 69, 21}, {});
    CBoxBitRate->setFont(DesignedFont(11, true));
    for (const auto item : BitRateItems)
        CBoxBitRate->addItem(QString::fromLatin1(item.data(), static_cast<int>(item.size())));
    CBoxBitRate->setCurrentIndex(8); // "128"
    CBoxMode = Combo(GroupBox3, "CBoxMode", {60, 44, 69, 21}, {});
    CBoxMode->setFont(DesignedFont(11, true));
    for (const auto item : ModeItems)
        CBoxMode->addItem(QString::fromLatin1(item.data(), static_cast<int>(item.size())));
    CBoxMode->setCurrentIndex(0); // "Stereo"

    GroupBox2 = Place(new QGroupBox(QTr("TForm1", " Детектор тишины "), this), "GroupBox2", 180, 88, 169, 85);
    ChkSignalLowDetect = Check(GroupBox2, "ChkSignalLowDetect", {8, 16, 121, 17}, QTr("TForm1", "Детектор тишины :"),
                               true);
    Label3 = Place(new TSpreadLabel(QTr("TForm1", "длина                       ms"), GroupBox2), "Label3", 28, 36, 112,
                   13);
    SEdTimeDetect = Spin(GroupBox2, "SEdTimeDetect", {64, 32, 61, 22}, 1, 1000, 100);
    Label4 = Place(new TSpreadLabel(QTr("TForm1", "при                           dB"), GroupBox2), "Label4", 28, 56,
                   112, 13);
    SEdLevelDetect = Spin(GroupBox2, "SEdLevelDetect", {64, 54, 61, 22}, -96, 0, -60);

    GroupBox1 = Place(new QGroupBox(QTr("TForm1", " Настройки "), this), "GroupBox1", 4, 174, 345, 89);
    CBoxAutoStart = Check(GroupBox1, "CBoxAutoStart", {8, 16, 81, 17}, QTr("TForm1", "Автостарт"), true);
    CBox1H = Check(GroupBox1, "CBox1H", {8, 40, 81, 17}, QTr("TForm1", "Ровный час"), true);
    MaskEdit1 = Place(new QLineEdit(GroupBox1), "MaskEdit1", 92, 37, 65, 24);
    MaskEdit1->setFont(DesignedFont(13, true));
    MaskEdit1->setInputMask("90:00:00;_");
    MaskEdit1->setMaxLength(8);
    MaskEdit1->setText(EvenHourInterval);
    MaskEdit1->setEnabled(false);
    ChkDelRotation = Check(GroupBox1, "ChkDelRotation", {180, 16, 109, 17}, QTr("TForm1", "Удалять файлы "), true);
    SEDelRotation = Spin(GroupBox1, "SEDelRotation", {192, 32, 45, 22}, 1, 1000, 60);
    Label5 = Place(new QLabel(QTr("TForm1", "- дневной давности"), GroupBox1), "Label5", 238, 36, 98, 13);
    ChkBoxSaveMP3 = Check(GroupBox1, "ChkBoxSaveMP3", {8, 64, 157, 17}, QTr("TForm1", "Записывать аудиофайлы"), true);

    // The stop button lies under the record button and shows while it is hidden.
    StopBtn = GlyphButton(this, "StopBtn", {5, 265, 72, 20}, QTr("TForm1", "Стоп"), BtnStopGlyph());
    RecordBtn = GlyphButton(this, "RecordBtn", {4, 265, 73, 20}, QTr("TForm1", "Запись"), BtnRecordGlyph());
    RecordBtn->raise();
    Panel1 = SunkenPanel(this, "Panel1", {80, 265, 65, 20});
    Panel1->setFont(DesignedFont(13, true));
    Panel1->setText("00:00:00");
    DirectoryEdit1 = Place(new TDirectoryEdit(this), "DirectoryEdit1", 148, 265, 128, 21);
    DirectoryEdit1->SetText("d:\\");
    BitBtn1 = Place(new QPushButton(QTr("TForm1", "Читать лог"), this), "BitBtn1", 278, 265, 70, 20);

    Memo1 = Place(new QPlainTextEdit(this), "Memo1", 4, 288, 347, 109);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setMaximumBlockCount(JournalLineCap); // D15

    Panel3 = new TLevelMeters(Session.Meters(), this);
    Panel3->move(356, 2);

    ProgressBar1 = Place(new QProgressBar(this), "ProgressBar1", 0, 399, ClientWidth, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    fmReadLog = new TSpeedForm(this, "fmReadLog");
    fmReadLog->SetBounds(84, 160, 397, 369);
    fmReadLog->SetCaption("fmReadLog");
    fmReadLog->SetStyle(TDockStyle::dsIcon);
    Memo2 = new TLogListing(fmReadLog->Content());
    Memo2->setObjectName("Memo2");
    // D93: a log of a million lines is searched, not scrolled through.
    LogSearch = new QLineEdit(fmReadLog->Content());
    LogSearch->setObjectName("LogSearch");
    LogSearch->setPlaceholderText(QTr("TForm1", "Найти в журнале (Enter — следующая строка)"));
    LogSearch->setClearButtonEnabled(true);
    auto* memoLayout = new QVBoxLayout(fmReadLog->Content());
    memoLayout->setContentsMargins(0, 0, 0, 0);
    memoLayout->setSpacing(2);
    memoLayout->addWidget(LogSearch);
    memoLayout->addWidget(Memo2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    Timer1->start(); // designed enabled; the autostart box's handler stops it

    // Screen readers and tests find the controls by their names.
    for (QWidget* child : findChildren<QWidget*>())
        if (!child->objectName().isEmpty() && child->accessibleName().isEmpty())
            child->setAccessibleName(child->objectName());
    setAccessibleName("Form1");
}

} // namespace kalvo
