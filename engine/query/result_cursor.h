#pragma once
// The cursor a query shows its result through. The statement's operator tree owns the result
// table (a temporary table, an INTO table or, for a live result, the base table itself) and the
// cursor that filled it; the query gets a cursor of its own over the same table data, which its
// data set owns and closes. It sees what the statement's cursor sees: the same fields under the
// same names, the same order, the same row condition and the same distinct stepping. The
// statement, and with it the table data, outlives the query's cursor: a query closes before it
// lets its statement go.

//
// A prepared query whose statement keeps its tree fills the same result table again at its next
// run. Its reader then need not go with the run: closing, the query parks it with the result
// table (TQVXDataSet::ParkReader), still open on the table data, and the next open takes it back
// where it reads the table as a new reader would. A reader parked goes with the table, and
// wherever the table goes to the keeper or is dropped.

#include <memory>

namespace qvx {

class TQVXLocalCursor;
class TQVXTable;

// A new cursor over result's table, in result's session, open and standing before the first row.
// read_only: no row of it may be changed.
std::unique_ptr<TQVXLocalCursor> OpenResultCursor(TQVXLocalCursor& result, bool read_only);
// Whether reader, which read a query's result, may be parked with the result table: it reads the
// rows as they are stored, with nothing of its own (no condition, filter, range, distinct
// stepping or BLOB stream) that a new reader would not have.
bool ResultReaderParks(const TQVXLocalCursor& reader);
// The reader parked with table (result's data set) where it reads result's table as
// OpenResultCursor(result, read_only) would open a new one, standing before the first row again;
// nullptr where none serves (a reader parked that does not serve goes).
std::unique_ptr<TQVXLocalCursor> TakeParkedResultReader(TQVXTable& table, TQVXLocalCursor& result,
                                                        bool read_only);

}  // namespace qvx
