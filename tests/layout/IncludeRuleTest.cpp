// Each folder uses only the folders below it: the libraries' declared dependencies follow the
// layer order, and no source includes a header of a library it does not link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layers from the bottom up; a library may depend only on lower layers. A folder inside a
// subsystem folder sits above its parent.
const std::map<std::string, int> kLayers = {
    {"core", 0},
    {"media", 1},
    {"transcoder", 2},
    {"net", 2},
    {"export", 3},
    {"cd", 3},
    {"player", 3},
    {"cd/lookup", 4},
    {"ui", 5},
    {"shell", 5},
    {"update", 5},
    {"app", 6},
    // The command line's job: disc naming (cd/lookup) and the job runner (export) below it.
    {"convert", 5},
};

struct Target {
    std::string type;
    std::string folder;  // below src/
    std::set<std::string> deps;
    std::vector<fs::path> sources;
};

struct Manifest {
    std::map<std::string, Target> targets;
};

Manifest readManifest() {
    Manifest m;
    std::ifstream in(REZEVUD_LAYOUT_MANIFEST);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, name, a, b;
        fields >> kind >> name >> a;
        if (kind == "target") {
            fields >> b;
            m.targets[name].type = a;
            m.targets[name].folder = b;
        } else if (kind == "source") {
            m.targets[name].sources.emplace_back(a);
        } else if (kind == "dep") {
            m.targets[name].deps.insert(a);
        }
    }
    return m;
}

bool isLibrary(const Target& t) {
    return t.type == "STATIC_LIBRARY";
}

bool within(const std::string& folder, const std::string& prefix) {
    return folder == prefix || folder.rfind(prefix + "/", 0) == 0;
}

// The deepest entry of `table` that holds `folder`.
template <typename Map>
auto deepest(const Map& table, const std::string& folder) {
    auto best = table.end();
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (within(folder, it->first) &&
            (best == table.end() || it->first.size() > best->first.size())) {
            best = it;
        }
    }
    return best;
}

// The target that owns each folder: its library, else the program built there.
std::map<std::string, std::string> folderOwners(const Manifest& m) {
    std::map<std::string, std::string> out;
    for (const auto& [name, t] : m.targets) {
        if (isLibrary(t)) out[t.folder] = name;
    }
    for (const auto& [name, t] : m.targets) {
        if (!isLibrary(t)) out.emplace(t.folder, name);
    }
    return out;
}

std::set<std::string> closure(const Manifest& m, const std::string& name) {
    std::set<std::string> seen;
    std::vector<std::string> todo{name};
    while (!todo.empty()) {
        std::string next = todo.back();
        todo.pop_back();
        auto it = m.targets.find(next);
        if (it == m.targets.end()) continue;
        for (const std::string& dep : it->second.deps) {
            if (m.targets.count(dep) && seen.insert(dep).second) todo.push_back(dep);
        }
    }
    return seen;
}

// The folders named by `#include "folder/.../Header.h"` lines.
std::vector<std::string> includedFolders(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, 8, "#include") != 0) continue;
        std::size_t open = line.find('"', at);
        std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) continue;
        std::string header = line.substr(open + 1, close - open - 1);
        std::size_t slash = header.rfind('/');
        if (slash != std::string::npos) out.push_back(header.substr(0, slash));
    }
    return out;
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        manifest = readManifest();
        ASSERT_FALSE(manifest.targets.empty()) << REZEVUD_LAYOUT_MANIFEST;
        owners = folderOwners(manifest);
    }

    // The owner of `folder`, or of the nearest folder above it that has one.
    std::string ownerOf(const std::string& folder) const {
        auto it = deepest(owners, folder);
        return it == owners.end() ? std::string() : it->second;
    }

    Manifest manifest;
    std::map<std::string, std::string> owners;
};

TEST_F(Layout, EveryLibraryHasALayerAndDependsOnlyOnLowerOnes) {
    for (const auto& [name, t] : manifest.targets) {
        if (isLibrary(t)) {
            EXPECT_TRUE(kLayers.count(t.folder))
                << name << " (src/" << t.folder << ") needs a place in the layer table";
        }
        auto layer = deepest(kLayers, t.folder);
        if (layer == kLayers.end()) continue;
        for (const std::string& dep : t.deps) {
            auto d = manifest.targets.find(dep);
            if (d == manifest.targets.end()) continue;
            if (d->second.folder == t.folder) continue;  // a program and its folder's library
            auto depLayer = deepest(kLayers, d->second.folder);
            ASSERT_NE(depLayer, kLayers.end()) << dep;
            EXPECT_LT(depLayer->second, layer->second)
                << name << " (src/" << t.folder << ") links " << dep << " (src/" << d->second.folder
                << "), which is not below it";
        }
    }
}

TEST_F(Layout, OnlyTheWindowAndTheProgramsLinkQtWidgets) {
    for (const auto& [name, t] : manifest.targets) {
        if (!isLibrary(t) || t.folder == "ui") continue;
        EXPECT_FALSE(t.deps.count("Qt6::Widgets")) << name << " is not window code";
    }
}

TEST_F(Layout, SourcesIncludeOnlyTheirOwnAndLinkedFolders) {
    // Every file under src/ belongs to the target that lists it, else (headers) to the owner of
    // its folder.
    std::map<fs::path, std::string> owner;
    for (const auto& [name, t] : manifest.targets) {
        for (const fs::path& source : t.sources) owner[fs::weakly_canonical(source)] = name;
    }
    const fs::path root = REZEVUD_SOURCE_ROOT;
    std::size_t checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) {
            continue;
        }
        const std::string folder = fs::relative(path.parent_path(), root).generic_string();
        auto listed = owner.find(fs::weakly_canonical(path));
        const std::string target = listed != owner.end() ? listed->second : ownerOf(folder);
        if (target.empty()) {
            ADD_FAILURE() << path << " belongs to no library";
            continue;
        }
        std::set<std::string> allowed = closure(manifest, target);
        allowed.insert(target);
        for (const std::string& included : includedFolders(path)) {
            const std::string used = ownerOf(included);
            if (used.empty()) continue;  // not one of ours
            EXPECT_TRUE(allowed.count(used))
                << fs::relative(path, root).generic_string() << " (" << target << ") includes \""
                << included << "/...\" of " << used << ", which it does not link";
        }
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
