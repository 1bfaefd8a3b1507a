/*
 * Opens the export dialog modally over a list page, gives its runner the page's disc covers by
 * drive, relays the dialog's job start, progress and end signals as the page's own, and returns
 * when it closes.
 */
#include "ui/JobLauncher.h"

#include "ui/ItemListModel.h"
#include "ui/ListPage.h"
#include "ui/export/ExportDialog.h"

namespace ui {

void runJobDialog(ListPage& page, const QString& outputFolder) {
    ExportDialog dialog(&page, page.model(), outputFolder.toStdString(), &page.settings(),
                        &page.endpoint());
    for (auto& [drive, picture] : page.discCovers()) dialog.runner().setDiscCover(drive, picture);
    QObject::connect(&dialog, &ExportDialog::jobStarted, &page, &ListPage::jobStarted);
    QObject::connect(&dialog, &ExportDialog::jobProgress, &page, &ListPage::jobProgress);
    QObject::connect(&dialog, &ExportDialog::jobEnded, &page, &ListPage::jobEnded);
    dialog.exec();
}

}  // namespace ui
