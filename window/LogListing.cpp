#include "window/LogListing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStringListModel>

#include <algorithm>

namespace kalvo {

TLogListing::TLogListing(QWidget* parent) : QListView(parent), model_(new QStringListModel(this))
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
    model_->setStringList({});
}

void TLogListing::SetLines(QStringList lines)
{
    model_->setStringList(std::move(lines));
}

int TLogListing::LineCount() const
{
    return model_->rowCount();
}

QString TLogListing::Text() const
{
    return model_->stringList().join('\n');
}

void TLogListing::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QModelIndexList rows = selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        QStringList text;
        for (const QModelIndex& row : rows)
            text << row.data().toString();
        QGuiApplication::clipboard()->setText(text.join('\n'));
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace kalvo
