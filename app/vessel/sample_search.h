#pragma once
// The sample search dialog's list: every sample of an engine on file, newest first, with its main
// operating data composed into texts under the column titles the dialog's grid shows.

#include <string>

namespace qvx {
class TQVXQuery;
}

namespace app::vessel {

// Closes the query (the dialog's, on the vessel database), sets the list's statement, asks for a
// live result and opens it. Columns: SampleID, then "Equipment", "Date Sampled", "Engine Running
// Hours", "Actual Output", "Sulphur In Fuel", "Avg Fuel Oil Consumption", "Cyl Oil Feed Rate".
void OpenSampleSearch(qvx::TQVXQuery& search);

// The current row's SampleID as the database's text.
std::string SearchRowSampleID(qvx::TQVXQuery& search);

}  // namespace app::vessel
