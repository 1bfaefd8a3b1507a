#include "ui/FolderChooser.h"

#include <dirent.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui {

QString FolderChooser::statusLine(const QString& path) {
    return path.size() > 35 ? path.left(35) + "..." : path;
}

bool FolderChooser::canList(const QString& path) {
    if (path.isEmpty()) return false;
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

FolderChooser::FolderChooser(const QString& title, const QString& initial, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setAccessibleName(title);
    resize(460, 420);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setAccessibleDescription("Selected folder");
    layout->addWidget(status_);

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath("/");
    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    tree_->setAccessibleName("Folders");
    for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
    tree_->header()->hide();
    layout->addWidget(tree_, 1);

    edit_ = new QLineEdit(this);
    edit_->setAccessibleName("Folder");
    layout->addWidget(edit_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setAccessibleName("OK");
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        chosen_ = edit_->text();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { selectionChanged(model_->filePath(index)); });
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        status_->setText(statusLine(text));
        ok_->setEnabled(canList(text));
    });

    selectFolder(initial.isEmpty() ? QDir::homePath() : initial);
}

void FolderChooser::selectFolder(const QString& folder) {
    const QModelIndex index = model_->index(folder);
    if (index.isValid()) {
        tree_->setCurrentIndex(index);
        tree_->scrollTo(index);
    }
    selectionChanged(folder);
}

void FolderChooser::selectionChanged(const QString& path) {
    edit_->setText(path);
    status_->setText(statusLine(path));
    ok_->setEnabled(canList(path));
}

QString FolderChooser::statusText() const {
    return status_->text();
}

bool FolderChooser::okEnabled() const {
    return ok_->isEnabled();
}

}  // namespace ui
