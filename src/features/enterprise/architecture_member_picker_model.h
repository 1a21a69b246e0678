#pragma once

// The rows of the position dialog's member picker: one checkable row per assignable member,
// "name\nsubtitle", checked while the member is on the position. Rows come in batches as the
// list view asks for more (scrolling to the end), so opening the dialog reads only the users of
// the first batch however many the workspace has.

#include "core/enterprise_canvas/position_dialog_model.h"

#include <QAbstractListModel>

#include <memory>

namespace taliro::enterprise {

class ArchitectureMemberPickerModel : public QAbstractListModel
{
public:
    // Members shown at first and added per fetch.
    static constexpr int kBatch = 200;

    explicit ArchitectureMemberPickerModel(std::shared_ptr<canvas::PositionDialogModel> model,
                                           QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    const JsonObject* memberAt(const QModelIndex& index) const;

    std::shared_ptr<canvas::PositionDialogModel> m_model;
    int m_rows = 0;
};

}  // namespace taliro::enterprise
