/*
 * Checks the text handling around shader programs: vertex attribute names and their numeric
 * locations, the replacement of "{VertexAttrib...}" placeholders in shader source, the numbering
 * of source lines for listings, and how shader files are found and read. The file-reading fixture
 * resets the data file service and switches to loose mode before each test, then creates both
 * shader folders at relative paths. It resets the service again afterwards. The ThrowOnFatal
 * member turns fatal errors into a thrown FatalException, so tests can tell a fatal error from an
 * ordinary runtime_error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

TEST(VertexAttribText, EveryNamedAttributeBecomesItsLocation) {
  // Matrix sits at 8 and NormalMatrix at 12; the values between them have no name, as the nameless
  // loop below checks.
  const std::vector<std::pair<std::string, int>> table = {
      {"Position", 0}, {"Normal", 1}, {"TexCoord1", 2}, {"Tangent", 3}, {"Color", 4},
      {"InstancedBaseColor", 5}, {"InstancedEmissionColor", 6}, {"TexCoord2", 7},
      {"Matrix", 8}, {"NormalMatrix", 12}, {"TargetPosition0", 16}, {"TargetPosition7", 23},
      {"TargetNormal0", 24}, {"TargetNormal3", 27}, {"TargetTangent0", 28},
      {"TargetTangent3", 31}};
  for (const auto& [suffix, value] : table) {
    const std::string name = "VertexAttrib" + suffix;
    EXPECT_EQ(GetVertexAttribString(static_cast<VertexAttrib>(value)), name);
    EXPECT_EQ(ReplaceVertexAttribNames("layout (location = {" + name + "}) in"),
              "layout (location = " + std::to_string(value) + ") in");
  }
}

TEST(VertexAttribText, PlaceholdersReplacedEverywhereButMaxAndNamelessValues) {
  // Two adjacent "{VertexAttribNormal}" give "1" and "1", so the text reads "11". NormalMatrix
  // must not be taken as Normal followed by leftover text.
  EXPECT_EQ(ReplaceVertexAttribNames("{VertexAttribNormal} {VertexAttribNormalMatrix} "
                                     "{VertexAttribNormal}{VertexAttribNormal}"),
            "1 12 11");
  // Not a location: left for the compiler to reject.
  EXPECT_EQ(ReplaceVertexAttribNames("{VertexAttribMax} VertexAttribColor {VertexAttribColor"),
            "{VertexAttribMax} VertexAttribColor {VertexAttribColor");
  // Digits inserted by one replacement never form a new placeholder.
  EXPECT_EQ(ReplaceVertexAttribNames("{{VertexAttribTexCoord1}}"), "{2}");

  // 32 is one past TargetTangent3 at 31, and -1 lies below Position.
  for (int nameless : {9, 10, 11, 13, 14, 15, 32, -1}) {
    try {
      GetVertexAttribString(static_cast<VertexAttrib>(nameless));
      ADD_FAILURE() << nameless << " has a name";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unhandled vertex attribute in GetVertexAttribString()");
    }
  }
}

TEST(VertexAttribText, NumberedSourceLines) {
  EXPECT_EQ(NumberSourceLines("a\nbb\n"), "   1: a\n   2: bb\n");
  // A final line without a line feed is dropped.
  EXPECT_EQ(NumberSourceLines("a\nlast without feed"), "   1: a\n");
  EXPECT_EQ(NumberSourceLines(""), "");
  EXPECT_EQ(NumberSourceLines("\n\n"), "   1: \n   2: \n");
  // Text from a file is listed as is, never read as a format.
  EXPECT_EQ(NumberSourceLines("{} {0} %s\n"), "   1: {} {0} %s\n");

  // Ten thousand lines show that a number wider than the four-character field widens the line
  // rather than being cut.
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "x\n";
  const std::string numbered = NumberSourceLines(many);
  EXPECT_NE(numbered.find("\n9999: x\n10000: x\n"), std::string::npos);
}

class ReadShaderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    // ReadShaderFile tries the name as given and then the common shader folder, so both folders
    // must exist.
    std::filesystem::create_directories("data/common/shaders");
    std::filesystem::create_directories("shaders");
  }
  void TearDown() override { ResetDataFileService(); }
  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
};

TEST_F(ReadShaderFileTest, NameAsGivenFirstThenTheCommonFolder) {
  testsupport::WriteAll("shaders/a.vert", "direct {VertexAttribColor}\n");
  testsupport::WriteAll("data/common/shaders/a.vert", "common\n");
  // The length 15 keeps the embedded NUL and the bytes after it; the reader stops at the NUL.
  testsupport::WriteAll("data/common/shaders/b.frag", std::string("common b\n\0junk", 15));
  EXPECT_EQ(ReadShaderFile("shaders/a.vert"), "direct 4\n");
  EXPECT_EQ(ReadShaderFile("a.vert"), "common\n");
  EXPECT_EQ(ReadShaderFile("b.frag"), "common b\n");  // up to the first NUL

  try {
    ReadShaderFile("missing.frag");
    FAIL() << "expected an error";
  } catch (const FatalException& e) {
    FAIL() << "fatal instead of a thrown error: " << e.error.message;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("data/common/shaders/missing.frag"), std::string::npos)
        << e.what();
  }
}

TEST_F(ReadShaderFileTest, EmptyFileNamesAndConstructorAreFatalBeforeAnyGLCall) {
  // Returns the fatal message, or "no fatal error" when make returns normally.
  const auto fatal = [](auto make) {
    try {
      make();
    } catch (const FatalException& e) {
      return e.error.message;
    }
    return std::string("no fatal error");
  };
  EXPECT_EQ(fatal([] { ShaderProgram p("", "b.frag"); }), "Need to specify shader filenames!");
  EXPECT_EQ(fatal([] { ShaderProgram p("a.vert", ""); }), "Need to specify shader filenames!");
  // With a directory prefix, an empty name in any position is fatal.
  EXPECT_EQ(fatal([] { ShaderProgram p("dir/", "a.vert", ""); }),
            "Need to specify shader filenames!");
  EXPECT_EQ(fatal([] { ShaderProgram p("dir/", "a.vert", "", "c.frag"); }),
            "Need to specify shader filenames!");
  EXPECT_EQ(fatal([] { ShaderProgram p(std::shared_ptr<ShaderConstructor>{}); }),
            "Need to specify Shader Constructor!");
}

}  // namespace
