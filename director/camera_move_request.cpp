// The director's links to the show's own camera and shell classes, kept apart from the
// programs so that tests and benchmarks can run the programs without a camera.
#include "director/launch_director.h"
#include "director/shell_factory.h"
#include "world/camera.h"

namespace kestravo {

void requestNextCameraMove(Camera* camera) {
    if (camera != nullptr) {
        camera->selectMove(0);
    }
}

LaunchDirector::LaunchDirector(FireworkManager& manager)
    : LaunchDirector(manager, kestravo::makeShell, requestNextCameraMove) {}

}  // namespace kestravo
