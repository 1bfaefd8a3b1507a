#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTextDocument>
#include <QThread>

namespace testing_support {

namespace {

// The application object goes when the tests have run, before the exit handlers take Qt's
// own global objects, which its children still use when they go.
class UiAppEnvironment : public ::testing::Environment {
public:
    void TearDown() override { delete app; }
    QApplication* app = nullptr;
};

}  // namespace

QApplication& uiApp() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static UiAppEnvironment* environment = [] {
        auto* env = new UiAppEnvironment;
        env->app = new QApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(env);
        return env;
    }();
    return *environment->app;
}

bool processUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

namespace {

void collect(QAccessibleInterface* node, std::vector<HeardObject>& out, int depth) {
    if (!node || !node->isValid() || depth > 64) return;
    out.push_back(
        {node->text(QAccessible::Name), node->text(QAccessible::Description), node->object()});
    if (qobject_cast<QAbstractItemView*>(node->object())) return;
    for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), out, depth + 1);
}

}  // namespace

std::vector<HeardObject> heardObjects(QWidget* root) {
    std::vector<HeardObject> out;
    collect(QAccessible::queryAccessibleInterface(root), out, 0);
    return out;
}

QString heardAs(QWidget* root, const QString& description) {
    for (const HeardObject& o : heardObjects(root))
        if (o.description == description) return o.name;
    return "(none)";
}

QStringList unheardLabels(QWidget* root) {
    QStringList out;
    for (const HeardObject& o : heardObjects(root)) {
        const auto* label = qobject_cast<QLabel*>(o.object);
        if (!label || label->text().isEmpty() || label->pixmap().cacheKey() != 0) continue;
        QString shown = label->text();
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
            QTextDocument doc;
            doc.setHtml(shown);
            shown = doc.toPlainText();
        }
        shown.remove('&');                                 // mnemonics
        if (shown.endsWith(QChar(0x2026))) shown.chop(1);  // an elided text: the full one is heard
        QString name = o.name;
        name.remove('&');
        if (!name.contains(shown)) out << shown + " -> " + o.name;
    }
    return out;
}

}  // namespace testing_support
