#pragma once

// The state and the writes of the training page: the view of the current document, the busy
// flag, and the two writes (start a training, update its results), each followed by the
// root's refresh. Widget-free.

#include "core/api/page_writer.h"
#include "core/training/training_records.h"

#include <QObject>
#include <QSet>

#include <utility>

namespace taliro::training {

class TrainingController : public QObject
{
    Q_OBJECT
public:
    // What the root hands the page on every change.
    struct Inputs
    {
        WorkspaceDocument document;
        PostOp post;
        PutOp put;
        RefreshOp refresh;
    };

    explicit TrainingController(QObject* parent = nullptr);

    void setInputs(Inputs inputs);
    const TrainingView& view() const { return m_view; }
    // The cards of the current view, handed over to the list that shows them (the view keeps
    // its records, users and subjects; its cards are empty until the next document).
    std::vector<TrainingCard> takeCards() { return std::exchange(m_view.cards, {}); }
    WorkspaceDocument document() const { return m_document; }
    bool busy() const { return m_writer.isBusy(); }
    // The stored record `id` of the current document; null when it is not (or no longer) there.
    const JsonObject* record(const QString& id) const;

    // POST "/api/training-records" with the user and the subject ("" for none). Once it and the
    // refresh went through, recordStarted() names the new record of the refreshed document.
    QCoro::Task<void> create(QString userId, QString subjectId);
    // PUT the record's results; `values` are the six dialog values in order. A record gone from
    // the current document by then sends nothing and gives the notice "该记录已不存在".
    QCoro::Task<void> update(QString recordId, std::vector<std::pair<QString, QString>> values,
                             qint64 hours);

Q_SIGNALS:
    void changed();
    void busyChanged(bool busy);
    // The training create() started is record `id` of the current document: the record of its
    // user that was not there when create() was called (the last one, when several came).
    void recordStarted(const QString& id);
    // A success or failure text for the snack bar.
    void notice(const QString& text);

private:
    // The ids of the current document's records.
    QSet<QString> recordIds() const;
    void revealStarted(const QString& userId, const QSet<QString>& known);

    WorkspaceDocument m_document;
    TrainingView m_view;
    PageWriter m_writer;
};

}  // namespace taliro::training
