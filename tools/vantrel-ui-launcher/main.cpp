// Shows the app's root in a window of the host's size without the host: for development and
// quick looks. The VPN channel has no handler here, so every call is answered "not
// implemented". With --grab FILE it saves the first settled frame as PNG and exits.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>
#include <cstdio>

#include "app/ui/app_main.h"
#include "channel/messenger.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption grab("grab", "Save the window as PNG to <file> and exit.", "file");
    parser.addOption(grab);
    parser.process(app);

    vantrel::channel::DirectMessenger messenger;
    QQuickView view;
    view.resize(590, 800);
    if (!vantrel::app::loadAppRoot(view, messenger)) return 1;
    view.show();
    if (parser.isSet(grab)) {
        // Leaves time for the remembered credentials and the fonts to settle.
        QTimer::singleShot(600, &view, [&] {
            const bool saved = view.grabWindow().save(parser.value(grab));
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
