#include <QApplication>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ProgramWindow.h"
#include "ui/Splash.h"

int main(int argc, char** argv) {
    app::Application application;
    // Shell registration and the hand-over to a running instance need no display.
    if (auto code = application.startUp(app::programArguments(argc, argv))) return *code;
    QApplication qt(argc, argv);
    // Desktops match the window to its installed entry (and so to its icon) by this name.
    QGuiApplication::setDesktopFileName("doduraz-rezevud");
    // The splash is on the screen, painted, while the media libraries and the sound output
    // start; the main window's first tick closes it.
    std::unique_ptr<ui::Splash> splash;
    return application.run(
        [&splash](app::Application& self) -> std::shared_ptr<void> {
            return std::make_shared<app::ProgramWindow>(self, std::move(splash));
        },
        [&splash] {
            splash = std::make_unique<ui::Splash>();
            splash->showPainted();
        });
}
