// oxtrelle-p8models --out DATA_DIR: writes production 8's launch, Earth and relay-station
// models into DATA_DIR/models/zendrift/gh22_pexa11/.
#include <cstdio>
#include <cstring>
#include <string>

#include "../modelgen/models/model_desc.h"

int main(int argc, char** argv) {
  // Exactly one option pair is accepted, "--out" then the folder; any other arguments print the
  // usage and exit with 2.
  if (argc != 3 || std::strcmp(argv[1], "--out") != 0) {
    std::fprintf(stderr, "usage: oxtrelle-p8models --out DATA_DIR\n");
    return 2;
  }
  // Ends in a slash because each model's file name is appended directly; DATA_DIR itself needs no
  // trailing slash.
  const std::string dir = std::string(argv[2]) + "/models/zendrift/gh22_pexa11/";
  models::WriteGlb(models::RocketVU3(), dir + "VU3.glb");
  models::WriteGlb(models::LaunchComplex(), dir + "ZSA Launch Complex 47 Geometry Modifiers Applied.glb");
  models::WriteGlb(models::EarthGlobe(), dir + "Earth.glb");
  models::WriteGlb(models::RelayStation(), dir + "RS-8025.glb");
  return 0;
}
