#pragma once
// The cursor a query shows its result through. The statement's operator tree owns the result
// table (a temporary table, an INTO table or, for a live result, the base table itself) and the
// cursor that filled it; the query gets a cursor of its own over the same table data, which its
// data set owns and closes. It sees what the statement's cursor sees: the same fields under the
// same names, the same order, the same row condition and the same distinct stepping. The
// statement, and with it the table data, outlives the query's cursor: a query closes before it
// lets its statement go.

#include <memory>

namespace qvx {

class TQVXLocalCursor;

// A new cursor over result's table, in result's session, open and standing before the first row.
// read_only: no row of it may be changed.
std::unique_ptr<TQVXLocalCursor> OpenResultCursor(TQVXLocalCursor& result, bool read_only);

}  // namespace qvx
