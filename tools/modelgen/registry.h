// The generator's list of models. Each file in models/ registers the models it builds
// with one line per model; the build compiles every file there, so adding a model never
// touches a shared file.
//
//   static void BuildProbe(modelgen::ModelBuilder& b) { ... }
//   OXTRELLE_MODEL("data/models/zendrift/gh22_dren/Probe5_textured.glb", BuildProbe);
//
// Paths are relative to the generated tree (build/generated): models the player reads
// start with "data/", test fixtures with "test_models/".
#pragma once

#include <string>
#include <vector>

#include "toolkit/model_builder.h"

namespace modelgen {

enum class ModelKind {
  Data,     // read by the player; must pass the glTF validator
  Fixture,  // read by the tests; must pass the glTF validator
  Broken,   // a deliberately damaged test file; the validator is not asked
};

using BuildFunction = void (*)(ModelBuilder&);

struct ModelEntry {
  std::string path;
  ModelKind kind;
  BuildFunction build;
};

// Every registered model, sorted by path.
std::vector<ModelEntry> RegisteredModels();

struct Registration {
  Registration(const char* path, ModelKind kind, BuildFunction build);
};

}  // namespace modelgen

#define OXTRELLE_MODEL_JOIN2(a, b) a##b
#define OXTRELLE_MODEL_JOIN(a, b) OXTRELLE_MODEL_JOIN2(a, b)
#define OXTRELLE_REGISTER_MODEL(path, kind, function)                                  \
  static const ::modelgen::Registration OXTRELLE_MODEL_JOIN(oxtrelle_model_, __LINE__)( \
      path, kind, function)
#define OXTRELLE_MODEL(path, function) \
  OXTRELLE_REGISTER_MODEL(path, ::modelgen::ModelKind::Data, function)
#define OXTRELLE_FIXTURE(path, function) \
  OXTRELLE_REGISTER_MODEL(path, ::modelgen::ModelKind::Fixture, function)
#define OXTRELLE_BROKEN_FIXTURE(path, function) \
  OXTRELLE_REGISTER_MODEL(path, ::modelgen::ModelKind::Broken, function)
