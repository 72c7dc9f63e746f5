// Stand-ins of production 8's launch, separation, plankton, Earth and greetings scenes.
// Remove a line when its class exists.
#include "scenes/scene_classes.h"
#include "scenes/stand_in.h"

std::unique_ptr<Scene> CreateGh22NewLaunch() { return MakeStandIn("Gh22NewLaunch"); }
std::unique_ptr<Scene> CreateGh22RivuzSeparation() { return MakeStandIn("Gh22RivuzSeparation"); }
std::unique_ptr<Scene> CreateGh22SpacePlankton() { return MakeStandIn("Gh22SpacePlankton"); }
std::unique_ptr<Scene> CreateGh22Earth() { return MakeStandIn("Gh22Earth"); }
std::unique_ptr<Scene> CreateGreetSpinner() { return MakeStandIn("GreetSpinner"); }
