#pragma once

// A list model over a vector of row values that takes each new list in place, keyed by the
// record's id (core/models/keyed_row_model.h): views keep their scroll position, current row,
// selection and painted cache across refreshes, and a row stays attached to its record.

#include "core/models/keyed_row_model.h"

namespace taliro::ui {

template<typename Row>
class RowVectorModel : public KeyedRowModel<Row>
{
public:
    using KeyedRowModel<Row>::KeyedRowModel;
};

}  // namespace taliro::ui
