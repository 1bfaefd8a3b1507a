#include "ui/explorer/FolderTreeModel.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <set>

#include "ui/PictureButton.h"
#include "ui/explorer/ExplorerPaths.h"

namespace ui {

struct FolderTreeModel::Node {
    QString name;  // the root's label for a root
    QString path;
    QIcon icon;  // roots only; folders share one
    Node* parent = nullptr;
    int row = 0;
    bool listed = false;
    bool mayHoldFolders = true;  // before it is listed: whether it holds a folder at all
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// The closed folder, with the open folder for expanded items (the view draws the "on" state).
QIcon folderIcon() {
    QFileIconProvider provider;
    QIcon closed = QIcon::fromTheme("folder", provider.icon(QFileIconProvider::Folder));
    if (closed.isNull()) closed = PictureButton::themedIcon("folder", ":/icons/folder.xpm");
    const QIcon open = QIcon::fromTheme("folder-open");
    if (open.isNull()) return closed;
    QIcon both;
    for (int size : {16, 22, 32}) {
        both.addPixmap(closed.pixmap(size), QIcon::Normal, QIcon::Off);
        both.addPixmap(open.pixmap(size), QIcon::Normal, QIcon::On);
    }
    return both;
}

// Sub-folder names in the order a reader expects (locale-aware, case-sensitive); dot-folders
// are hidden as the desktop's file managers hide them.
QStringList subFolders(const QString& path) {
    QStringList names;
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::sort(names.begin(), names.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

// Whether `path` holds a folder; the listing stops at the first one.
bool holdsFolder(const QString& path) {
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
    return it.hasNext();
}

}  // namespace

FolderTreeModel::FolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), folderIcon_(folderIcon()) {}

FolderTreeModel::~FolderTreeModel() = default;

std::vector<QString> FolderTreeModel::mountedVolumes() {
    std::vector<QString> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString path = volume.rootPath();
        // Containers bind single files; only folders are volumes to browse.
        if (QFileInfo(path).isDir()) volumes.push_back(path);
    }
    return volumes;
}

std::vector<FolderTreeModel::Root> FolderTreeModel::systemRoots(
    const std::vector<QString>& mounted) {
    QFileIconProvider provider;
    std::vector<Root> roots;
    std::set<QString> seen;
    auto add = [&](const QString& path, const QIcon& icon) {
        if (!seen.insert(path).second) return;
        roots.push_back({path, path, icon});
    };
    add("/", QIcon::fromTheme("drive-harddisk", provider.icon(QFileIconProvider::Computer)));
    add(QDir::homePath(), QIcon::fromTheme("user-home", provider.icon(QFileIconProvider::Folder)));
    std::vector<QString> volumes = mounted;
    std::sort(volumes.begin(), volumes.end());
    const QIcon drive =
        QIcon::fromTheme("drive-removable-media", provider.icon(QFileIconProvider::Drive));
    for (const QString& path : volumes) add(path, drive);
    return roots;
}

std::unique_ptr<FolderTreeModel::Node> FolderTreeModel::rootNode(Root root) {
    auto node = std::make_unique<Node>();
    node->name = std::move(root.label);
    node->path = std::move(root.path);
    node->icon = std::move(root.icon);
    return node;
}

void FolderTreeModel::renumberRoots() {
    for (std::size_t i = 0; i < roots_.size(); ++i) roots_[i]->row = int(i);
}

void FolderTreeModel::setRoots(std::vector<Root> roots) {
    beginResetModel();
    roots_.clear();
    for (Root& root : roots) roots_.push_back(rootNode(std::move(root)));
    renumberRoots();
    endResetModel();
}

void FolderTreeModel::updateRoots(std::vector<Root> roots) {
    auto given = [&](const QString& path) {
        return std::any_of(roots.begin(), roots.end(),
                           [&](const Root& r) { return r.path == path; });
    };
    for (int row = int(roots_.size()) - 1; row >= 0; --row) {
        if (given(roots_[std::size_t(row)]->path)) continue;
        beginRemoveRows({}, row, row);
        roots_.erase(roots_.begin() + row);
        renumberRoots();
        endRemoveRows();
    }
    // What stays keeps its order in `roots`; anything else is a new order, made afresh.
    std::size_t kept = 0;
    for (const Root& root : roots)
        if (kept < roots_.size() && roots_[kept]->path == root.path) ++kept;
    if (kept != roots_.size()) return setRoots(std::move(roots));
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i < roots_.size() && roots_[i]->path == roots[i].path) continue;
        beginInsertRows({}, int(i), int(i));
        roots_.insert(roots_.begin() + std::ptrdiff_t(i), rootNode(std::move(roots[i])));
        renumberRoots();
        endInsertRows();
    }
}

std::vector<QString> FolderTreeModel::rootPaths() const {
    std::vector<QString> out;
    for (const auto& root : roots_) out.push_back(root->path);
    return out;
}

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOf(const Node* node) const {
    return node ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

QString FolderTreeModel::pathOf(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->path : QString();
}

QModelIndex FolderTreeModel::childNamed(const QModelIndex& parent, const QString& name) {
    Node* node = nodeOf(parent);
    if (!node) return {};
    if (!node->listed) fetchMore(parent);
    for (const auto& child : node->children)
        if (child->name == name) return indexOf(child.get());
    return {};
}

FolderTreeModel::Walk FolderTreeModel::walk(const QString& path) {
    Walk out;
    const explorer::TreeRoute route = explorer::routeTo(rootPaths(), path);
    if (route.root < 0) return out;
    QModelIndex item = indexOf(roots_[std::size_t(route.root)].get());
    out.items.push_back(item);
    for (const QString& component : route.components) {
        item = childNamed(item, component);
        if (!item.isValid()) return out;
        out.items.push_back(item);
    }
    out.complete = true;
    return out;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid())
        return row < int(roots_.size()) ? indexOf(roots_[std::size_t(row)].get()) : QModelIndex();
    const Node* node = nodeOf(parent);
    if (row >= int(node->children.size())) return {};
    return indexOf(node->children[std::size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    const Node* node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(roots_.size());
    if (parent.column() != 0) return 0;
    return int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeOf(index);
    if (!node) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return node->name;
        case Qt::ToolTipRole:
            return node->path;
        case Qt::DecorationRole:
            return node->parent ? folderIcon_ : node->icon;
        default:
            return {};
    }
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !roots_.empty();
    const Node* node = nodeOf(parent);
    // The children of a listed folder were looked into, so each shows an expander only when
    // it holds a folder.
    return node->listed ? !node->children.empty() : node->mayHoldFolders;
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    return node && !node->listed;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
    Node* node = nodeOf(parent);
    if (!node || node->listed) return;
    node->listed = true;
    const QStringList names = subFolders(node->path);
    if (names.isEmpty()) {
        // The expander goes: the folder turned out to hold no folders.
        emit dataChanged(parent, parent);
        return;
    }
    beginInsertRows(parent, 0, int(names.size()) - 1);
    for (const QString& name : names) {
        auto child = std::make_unique<Node>();
        child->name = name;
        child->path = explorer::joinPath(node->path, name);
        child->mayHoldFolders = holdsFolder(child->path);
        child->parent = node;
        child->row = int(node->children.size());
        node->children.push_back(std::move(child));
    }
    endInsertRows();
}

}  // namespace ui
