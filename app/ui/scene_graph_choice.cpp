#include "app/ui/scene_graph_choice.h"

#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vantrel::app {

GraphicsEnvironment currentGraphicsEnvironment() {
    GraphicsEnvironment environment;
    environment.userChoseBackend = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
                                   !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    environment.softwareForced = qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE") == "1" ||
                                 qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE") == "true";
    return environment;
}

bool prefersSoftwareSceneGraph(const GraphicsEnvironment& environment) {
#ifdef Q_OS_LINUX
    if (environment.userChoseBackend) return false;
    if (environment.softwareForced) return true;
    // Every GPU driver, Mesa's and the vendors', opens a render node; without one only a
    // software rasteriser can answer.
    const QStringList nodes =
        QDir(environment.renderNodeDirectory)
            .entryList({QStringLiteral("renderD*")}, QDir::Files | QDir::System);
    return nodes.isEmpty();
#else
    // Windows always has a Direct3D device, WARP at worst, which Qt Quick uses well.
    (void)environment;
    return false;
#endif
}

void chooseSceneGraphBackend() {
    if (prefersSoftwareSceneGraph(currentGraphicsEnvironment()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace vantrel::app
