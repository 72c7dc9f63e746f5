// Stand-ins of the classes of productions 0 and 10 and of production 8's caption,
// spectrum-planet, ribbon, probe and star-system scenes. Remove a line when its class exists.
#include "scenes/scene_classes.h"
#include "scenes/stand_in.h"

std::unique_ptr<Scene> CreateConvolve23() { return MakeStandIn("Convolve23"); }
std::unique_ptr<Scene> CreateGh22FftPlanet() { return MakeStandIn("Gh22FftPlanet"); }
std::unique_ptr<Scene> CreateGh22PlanetRibbons() { return MakeStandIn("Gh22PlanetRibbons"); }
std::unique_ptr<Scene> CreateGh22Probe5Solo() { return MakeStandIn("Gh22Probe5Solo"); }
std::unique_ptr<Scene> CreateGh22StarSystem() { return MakeStandIn("Gh22StarSystem"); }
