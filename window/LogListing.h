#pragma once
// Memo2, the log viewer's listing: one row per log record, shown as a memo
// would show them. D93: it holds the deciphered records themselves (20 bytes
// each) and formats a line only when it is shown or copied, so a log of a
// million records takes some 20 MB, not the 350 MB its lines did, and Clear
// gives it back. The operator scrolls, selects lines and copies them (Ctrl+C,
// Ctrl+A), and finds the next line that holds a text (Find). Main thread only.

#include "eventlog/LogRecord.h"

#include <QListView>

#include <vector>

namespace kalvo {

class LogRecordsModel;

class TLogListing : public QListView {
public:
    explicit TLogListing(QWidget* parent);

    // Empties the listing and frees what it held.
    void Clear();
    void SetRecords(std::vector<LogRecord> records);
    int LineCount() const;
    QString Line(int row) const;
    // The lines joined with line feeds, as a memo's text reads.
    QString Text() const;
    // Selects and shows the first line after the current one (from the top
    // when none is current, round to the start) that holds text in any letter
    // case; false, with nothing changed, when no line does.
    bool FindNext(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LogRecordsModel* model_;
};

} // namespace kalvo
