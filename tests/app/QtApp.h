#pragma once

#include <QCoreApplication>

namespace testing_support {

// The Qt application object that event loops, local sockets and processes need in a test.
inline QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

}  // namespace testing_support
