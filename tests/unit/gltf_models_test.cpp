// The generated glTF models: the Khronos validator accepts every model the player reads
// and every well-formed test fixture, and the generator writes the same bytes twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGenerated = fs::path(OXTRELLE_BINARY_DIR) / "generated";
const fs::path kValidatorModules = fs::path(OXTRELLE_BINARY_DIR) / "tools/gltf-validator/node_modules";
const fs::path kValidateScript = fs::path(OXTRELLE_SOURCE_DIR) / "tools/modelgen/validator/validate.js";
const fs::path kModelgen = fs::path(OXTRELLE_BINARY_DIR) / "tools/oxtrelle-modelgen";

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(GltfModels, ValidatorAcceptsEveryGeneratedModel) {
  ASSERT_TRUE(fs::exists(kValidatorModules / "gltf-validator/package.json"))
      << "the glTF validator is missing: run scripts/install-deps.sh";
  ASSERT_TRUE(fs::is_directory(kGenerated / "data/models")) << "build oxtrelle-models first";
  // Deliberately damaged fixtures live under test_models/broken and are not asked.
  const auto run = testsupport::RunCommand(
      "node " + Quote(kValidateScript) + " " + Quote(kValidatorModules) + " " +
          Quote(kGenerated / "data/models") + " " + Quote(kGenerated / "test_models/objects3d"),
      600);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // Every file was seen: one line per model.
  EXPECT_NE(run.out.find("cube_flat.glb errors=0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("test_models/objects3d/"), std::string::npos) << run.out;
}

TEST(GltfModels, ValidatorRejectsADamagedModel) {
  // The check above can only pass for the right reason if the validator does see errors.
  ASSERT_TRUE(fs::exists(kValidatorModules / "gltf-validator/package.json"));
  const auto run = testsupport::RunCommand(
      "node " + Quote(kValidateScript) + " " + Quote(kValidatorModules) + " " +
      Quote(kGenerated / "test_models/broken/child_out_of_range.glb"));
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("errors="), std::string::npos) << run.out;
}

TEST(GltfModels, GeneratorWritesTheSameBytesTwice) {
  testsupport::TempDir first, second;
  const auto a = testsupport::RunCommand(Quote(kModelgen) + " --out " + Quote(first.path()));
  const auto b = testsupport::RunCommand(Quote(kModelgen) + " --out " + Quote(second.path()));
  ASSERT_EQ(a.exit_code, 0) << a.out;
  ASSERT_EQ(b.exit_code, 0) << b.out;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(first.path())) {
    if (!entry.is_regular_file() || entry.path().extension() == ".stamp") continue;
    const fs::path other = second.path() / fs::relative(entry.path(), first.path());
    ASSERT_TRUE(fs::exists(other)) << other;
    EXPECT_EQ(testsupport::ReadAll(entry.path()), testsupport::ReadAll(other)) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 3u);
}

}  // namespace
