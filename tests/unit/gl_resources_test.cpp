#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "util/gl_resources.h"

namespace {

// Stands in for a GL object: records its own end.
struct Tracked {
  // Only a reference to the log is kept, so the log must outlive every Tracked built from it.
  Tracked(std::vector<std::string>& out, std::string label) : log(out), name(std::move(label)) {}
  ~Tracked() { log.push_back(name); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(SharedGLResources, HoldersReleaseNewestFirstAndRebuildOnNextUse) {
  ReleaseSharedGLResources();
  std::vector<std::string> log;
  int builds = 0;
  SharedGLObject<Tracked> first, second;
  // builds counts factory calls, which shows whether Get reused the object or built a new one.
  const auto make = [&](const char* name) {
    return [&, name] {
      ++builds;
      return std::make_unique<Tracked>(log, name);
    };
  };
  Tracked& a = first.Get(make("first"));
  EXPECT_EQ(&first.Get(make("again")), &a);  // built once
  second.Get(make("second"));
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(SharedGLResourceCount(), 2u);

  ReleaseSharedGLResources();
  // Built first, then second; released in the reverse order.
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
  EXPECT_FALSE(first.Built());
  EXPECT_EQ(SharedGLResourceCount(), 0u);
  ReleaseSharedGLResources();  // nothing left: harmless
  EXPECT_EQ(log.size(), 2u);

  first.Get(make("first"));
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(SharedGLResourceCount(), 1u);
  ReleaseSharedGLResources();
  EXPECT_EQ(log.back(), "first");
}

TEST(SharedGLResources, ReleaseCallbacksMayUnregisterOrRegisterOthers) {
  ReleaseSharedGLResources();
  std::vector<int> order;
  const GLReleaseId one = RegisterGLRelease([&] { order.push_back(1); });
  GLReleaseId three = 0;
  RegisterGLRelease([&] {
    order.push_back(2);
    UnregisterGLRelease(one);  // its owner went away with this one
    three = RegisterGLRelease([&] { order.push_back(3); });
  });
  ReleaseSharedGLResources();
  // Callback 1 was unregistered before its turn and never ran; callback 3, registered mid-release,
  // waits for the next release.
  EXPECT_EQ(order, (std::vector<int>{2}));
  // Registered during the release: left for the next one.
  EXPECT_EQ(SharedGLResourceCount(), 1u);
  ReleaseSharedGLResources();
  EXPECT_EQ(order, (std::vector<int>{2, 3}));
  EXPECT_NE(three, 0u);
}

TEST(SharedGLResources, AHolderDestroyedUnreleasedUnregisters) {
  ReleaseSharedGLResources();
  std::vector<std::string> log;
  {
    SharedGLObject<Tracked> holder;
    holder.Get([&] { return std::make_unique<Tracked>(log, "leaked"); });
    EXPECT_EQ(SharedGLResourceCount(), 1u);
  }
  // Never touched again: no GL call without knowing the context is there.
  EXPECT_TRUE(log.empty());
  // The holder's destructor removed its entry without destroying the object, so a later release
  // has nothing to run.
  EXPECT_EQ(SharedGLResourceCount(), 0u);
  ReleaseSharedGLResources();
  EXPECT_TRUE(log.empty());
}

}  // namespace
