#include "ui/ItemEditor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "transcoder/CMyFFMpegImpl.h"
#include "ui/ItemListModel.h"

namespace ui {

ItemEditor::ItemEditor(ItemListModel& model, int row, QWidget* parent)
    : QDialog(parent), model_(model), row_(row) {
    setWindowTitle("Edit item");
    setAccessibleName("Edit item");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const std::pair<int, const char*> order[] = {
        {2, "Artist"}, {4, "Album"}, {3, "Title"}, {5, "Genre"}, {1, "Track"}};
    for (const auto& [column, title] : order) {
        auto* edit = new QLineEdit(model.cell(row, column), this);
        edit->setAccessibleName(title);
        edit->setMinimumWidth(320);
        form->addRow(title, edit);
        fields_[column] = edit;
    }
    layout->addLayout(form);

    std::string description;
    const std::string path = model.cell(row, 7).toStdString();
    const bool described = !path.empty() && mffmpg::DescribeFile(path, description);
    QString info = QString::fromStdString(description).replace("\r\n", "\n").trimmed();
    auto* infoTitle = new QLabel("Info:", this);
    info_ = new QLabel(described ? info : QString(), this);
    info_->setAccessibleDescription("Info:");
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info_->setWordWrap(true);
    layout->addWidget(infoTitle);
    layout->addWidget(info_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* applyButton = buttons->addButton("Apply", QDialogButtonBox::AcceptRole);
    QPushButton* cancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    applyButton->setAccessibleName("Apply");
    cancelButton->setAccessibleName("Cancel");
    applyButton->setDefault(true);
    connect(applyButton, &QPushButton::clicked, this, &ItemEditor::apply);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit* ItemEditor::field(int column) const {
    return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[column] : nullptr;
}

QString ItemEditor::infoText() const {
    return info_->text();
}

void ItemEditor::apply() {
    for (int column : {2, 4, 3, 5, 1}) model_.setCell(row_, column, fields_[column]->text());
    accept();
}

}  // namespace ui
