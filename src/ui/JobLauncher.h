#pragma once

#include <QString>

namespace ui {

class ListPage;

// Convert / Extract: opens the job dialog "Convert files" over `page`, modally, with the
// page's rows (its model is the job's row source; the job takes the ticked rows) and the
// output folder, and the page's disc covers for the tracks it extracts. The dialog posts
// "END_CONVERSION" to the page's endpoint.
void runJobDialog(ListPage& page, const QString& outputFolder);

}  // namespace ui
