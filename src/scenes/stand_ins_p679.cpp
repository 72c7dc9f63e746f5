// Stand-ins of the classes of productions 6, 7 and 9 (no issue builds them yet).
#include "scenes/scene_classes.h"
#include "scenes/stand_in.h"

std::unique_ptr<Scene> CreateUM20Text() { return MakeStandIn("UM20Text"); }
std::unique_ptr<Scene> CreateImageDisplay() { return MakeStandIn("ImageDisplay"); }
std::unique_ptr<Scene> CreateQRTTrain() { return MakeStandIn("QRTTrain"); }
std::unique_ptr<Scene> CreateCubeFormers() { return MakeStandIn("CubeFormers"); }
