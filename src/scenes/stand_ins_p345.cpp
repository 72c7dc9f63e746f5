// Stand-ins of the classes of productions 3, 4 and 5. Remove a line when its class exists.
#include "scenes/scene_classes.h"
#include "scenes/stand_in.h"

