// Stand-ins of the classes of productions 3, 4 and 5. Remove a line when its class exists.
#include "scenes/scene_classes.h"
#include "scenes/stand_in.h"

std::unique_ptr<Scene> CreateMurrow22() { return MakeStandIn("Murrow22"); }
std::unique_ptr<Scene> CreatePzBoxes() { return MakeStandIn("PzBoxes"); }
std::unique_ptr<Scene> CreatePzGlowShapes() { return MakeStandIn("PzGlowShapes"); }
std::unique_ptr<Scene> CreatePzBalls() { return MakeStandIn("PzBalls"); }
std::unique_ptr<Scene> CreateHypnoTunnel() { return MakeStandIn("HypnoTunnel"); }
std::unique_ptr<Scene> CreateNerithText() { return MakeStandIn("NerithText"); }
std::unique_ptr<Scene> CreateModulators() { return MakeStandIn("Modulators"); }
std::unique_ptr<Scene> CreateOscilloscope() { return MakeStandIn("Oscilloscope"); }
