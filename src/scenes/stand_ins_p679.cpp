// Stand-ins of the classes of productions 6, 7 and 9 (no issue builds them yet).
#include "scenes/scene_classes.h"
#include "scenes/stand_in.h"

std::unique_ptr<Scene> CreateGlowBlobs() { return MakeStandIn("GlowBlobs"); }
