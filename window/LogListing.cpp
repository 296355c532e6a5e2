/*
 * Shows log records in a list view, keeping the records themselves and formatting a line afresh
 * whenever painting, searching or copying asks for it. The view passes new records to its model,
 * which resets so that the view drops its old rows; searching, copying and the full text then read
 * lines back through the same model.
 */
#include "window/LogListing.h"

#include "eventlog/LogReader.h"

#include <QAbstractListModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <malloc.h>

namespace kalvo {

// The records, each formatted as its line when a view asks for it.
class LogRecordsModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : static_cast<int>(records_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
            return {};
        return Line(index.row());
    }
    QString Line(int row) const { return QString::fromStdString(LogLine(records_[static_cast<std::size_t>(row)])); }
    void Set(std::vector<LogRecord> records)
    {
        // The reset also drops the view's current row and selection, so the next search starts
        // from the top.
        beginResetModel();
        records_ = std::move(records);
        // The moved-in vector brings its spare capacity along, which would otherwise be held as
        // long as the records.
        records_.shrink_to_fit();
        endResetModel();
    }

private:
    std::vector<LogRecord> records_;
};

TLogListing::TLogListing(QWidget* parent) : QListView(parent), model_(new LogRecordsModel(this))
{
    setModel(model_);
    setUniformItemSizes(true); // rows are measured once, not a million times
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSpacing(0);
}

void TLogListing::Clear()
{
    model_->Set({});
    // The allocator keeps freed blocks of this size for itself; a closed
    // viewer's megabytes go back to the system.
    ::malloc_trim(0);
}

void TLogListing::SetRecords(std::vector<LogRecord> records)
{
    model_->Set(std::move(records));
}

int TLogListing::LineCount() const
{
    return model_->rowCount();
}

QString TLogListing::Line(int row) const
{
    return model_->Line(row);
}

QString TLogListing::Text() const
{
    QStringList lines;
    for (int row = 0; row < LineCount(); ++row)
        lines << Line(row);
    return lines.join('\n');
}

bool TLogListing::FindNext(const QString& text)
{
    const int count = LineCount();
    if (text.isEmpty() || count == 0)
        return false;
    // Starts below the current row and wraps, reaching the current row last: with 5 rows and row 3
    // current, the order is 4, 0, 1, 2, 3. A lone match is therefore found again.
    const int from = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
    for (int step = 0; step < count; ++step) {
        const int row = (from + step) % count;
        if (Line(row).contains(text, Qt::CaseInsensitive)) {
            const QModelIndex found = model_->index(row);
            setCurrentIndex(found);
            selectionModel()->select(found, QItemSelectionModel::ClearAndSelect);
            scrollTo(found, QAbstractItemView::PositionAtCenter);
            return true;
        }
    }
    return false;
}

void TLogListing::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QModelIndexList rows = selectionModel()->selectedRows();
        // The selection lists rows by how they were picked, not from top to bottom; sorting puts
        // the copied lines in log order.
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        QStringList text;
        for (const QModelIndex& row : rows)
            text << Line(row.row());
        QGuiApplication::clipboard()->setText(text.join('\n'));
        return;
    }
    // Copy must not get here, as the base class would put just the current item on the clipboard.
    QListView::keyPressEvent(event);
}

} // namespace kalvo
