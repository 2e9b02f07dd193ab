// When the software renderer is chosen: no GPU render node, or software forced, unless the
// user picked a backend.
#include "app/ui/scene_graph_choice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace vantrel::app {
namespace {

TEST(SceneGraphChoiceTest, SoftwareOnlyWhereNoGpuCanDrawAndTheUserChoseNothing) {
    QTemporaryDir withGpu, withoutGpu;
    QFile node(withGpu.filePath("renderD128"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    QFile card(withoutGpu.filePath("card0"));  // a display controller alone renders nothing
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    struct Case {
        QString directory;
        bool userChose;
        bool forced;
        bool software;
    };
    const QString missing = withoutGpu.filePath("absent");
    const std::vector<Case> cases = {
        {withGpu.path(), false, false, false},   {withoutGpu.path(), false, false, true},
        {missing, false, false, true},           {withGpu.path(), false, true, true},
        {withoutGpu.path(), true, false, false}, {missing, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prefersSoftwareSceneGraph({c.directory, c.userChose, c.forced}), c.software)
            << "case " << (&c - cases.data());
    }
}

}  // namespace
}  // namespace vantrel::app
