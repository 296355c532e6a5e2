#pragma once
// Memo2, the log viewer's listing: one row per log line, shown as a memo would
// show them but holding the lines as a list, so that a log of a million
// records lists in about a second (a text document takes three times as long
// to build its blocks). The operator scrolls, selects lines and copies them
// (Ctrl+C, Ctrl+A); the listing is not edited, since nothing would keep an edit.
// Main thread only.

#include <QListView>
#include <QStringList>

class QStringListModel;

namespace kalvo {

class TLogListing : public QListView {
public:
    explicit TLogListing(QWidget* parent);

    void Clear();
    void SetLines(QStringList lines);
    int LineCount() const;
    // The lines joined with line feeds, as a memo's text reads.
    QString Text() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringListModel* model_;
};

} // namespace kalvo
