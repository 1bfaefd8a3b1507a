#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <memory>
#include <vector>

namespace ui {

// The explorer's folder tree: root folders ("/", the home folder, the mounted volumes) and
// their sub-folders, listed when an item is first expanded. Files are not in the tree. A
// folder that cannot be listed has no children.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Root {
        QString path;
        QString label;
        QIcon icon;
    };

    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    // "/", the home folder and the mounted `volumes` in name order, each once.
    static std::vector<Root> systemRoots(const std::vector<QString>& volumes);
    // The mount points of the system's mounted volumes that are folders.
    static std::vector<QString> mountedVolumes();
    void setRoots(std::vector<Root> roots);
    // The roots become `roots`: those that went are removed with what was listed below them,
    // new ones are inserted at their place, and those that stay keep their listed folders (so
    // the view keeps what it has expanded and selected there).
    void updateRoots(std::vector<Root> roots);
    std::vector<QString> rootPaths() const;

    // The item's folder: its root's path with the names below it joined by "/".
    QString pathOf(const QModelIndex& index) const;
    // The child folder named exactly `name` (listing the parent first when needed).
    QModelIndex childNamed(const QModelIndex& parent, const QString& name);

    // The items along `path` from its root, as far as they exist (components compare exactly,
    // listing each folder on the way); `complete` when the whole path was found.
    struct Walk {
        std::vector<QModelIndex> items;
        bool complete = false;
    };
    Walk walk(const QString& path);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Node;
    static std::unique_ptr<Node> rootNode(Root root);
    void renumberRoots();
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;

    std::vector<std::unique_ptr<Node>> roots_;
    QIcon folderIcon_;
};

}  // namespace ui
