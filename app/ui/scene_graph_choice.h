// Which renderer draws the screens. Where OpenGL exists only as a software rasteriser (Mesa's
// llvmpipe on a machine without a GPU, a virtual display), Qt Quick's own software renderer
// draws these flat screens faster and without loading the rasteriser's compiler (tens of MB)
// or compiling shaders during the first frame. A machine with a GPU keeps the default.
#pragma once

#include <QString>

namespace vantrel::app {

struct GraphicsEnvironment {
    QString renderNodeDirectory = QStringLiteral("/dev/dri");  // where the kernel lists GPUs
    bool userChoseBackend = false;  // QT_QUICK_BACKEND or QSG_RHI_BACKEND is set
    bool softwareForced = false;    // LIBGL_ALWAYS_SOFTWARE asks Mesa for its rasteriser
};

// The program's environment.
GraphicsEnvironment currentGraphicsEnvironment();

// True where the software scene graph should be used: on Linux, when no GPU render node
// exists (so every OpenGL driver there is a software one) or Mesa is told to rasterise in
// software, unless the user chose a backend.
bool prefersSoftwareSceneGraph(const GraphicsEnvironment& environment);

// Applies the choice; call before the first window is created.
void chooseSceneGraphBackend();

}  // namespace vantrel::app
