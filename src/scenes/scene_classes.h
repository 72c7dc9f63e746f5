// Creation functions of every scene class. A production's scene set (the scene
// manager's LoadScenes) calls these and nothing else of a class before wiring it.
#pragma once

#include <memory>

#include "scenes/scene.h"

// Space-agency and vector-path productions (0, 8, 10).
std::unique_ptr<Scene> CreateConvolve23();
std::unique_ptr<Scene> CreateConvolve23Text();
std::unique_ptr<Scene> CreateGh22text();
std::unique_ptr<Scene> CreateGh22FftPlanet();
std::unique_ptr<Scene> CreateGh22NewLaunch();
std::unique_ptr<Scene> CreateGh22RivuzSeparation();
std::unique_ptr<Scene> CreateGh22SpacePlankton();
std::unique_ptr<Scene> CreateGh22Earth();
std::unique_ptr<Scene> CreateGh22PlanetRibbons();
std::unique_ptr<Scene> CreateGh22Probe5Solo();
std::unique_ptr<Scene> CreateGh22StarSystem();
std::unique_ptr<Scene> CreateGreetSpinner();

// Train, glow and cube-formers productions (6, 7, 9).
std::unique_ptr<Scene> CreateGlowText();
std::unique_ptr<Scene> CreateUM20Text();
std::unique_ptr<Scene> CreateImageDisplay();
std::unique_ptr<Scene> CreateQRTTrain();
std::unique_ptr<Scene> CreateGlowBlobs();
std::unique_ptr<Scene> CreateCubeFormers();

// Music-video productions (3, 4, 5).
std::unique_ptr<Scene> CreateMurrow22();
std::unique_ptr<Scene> CreatePzBoxes();
std::unique_ptr<Scene> CreatePzGlowShapes();
std::unique_ptr<Scene> CreatePzBalls();
std::unique_ptr<Scene> CreateHypnoTunnel();
std::unique_ptr<Scene> CreateNerithText();
std::unique_ptr<Scene> CreateModulators();
std::unique_ptr<Scene> CreateOscilloscope();
