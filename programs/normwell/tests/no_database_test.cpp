// Normwell's links with no contact manager running and no contact database: the server each
// starts ("BRIMLODE DATA", here brimapp under that name) makes no database, and the link-failure
// box says where it looked and how to make one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <filesystem>
#include <functional>
#include <string>

#include "normwell_fixture.h"
#include "user_fields.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;

class NoDatabaseTest : public NormwellFormsFixture {};

TEST_F(NoDatabaseTest, TheStartedServerMakesNoDatabaseAndTheBoxSaysWhere) {
  MakeKit({"Help", "Schemes", "Temp"});
  MakeForms();
  const std::string database = WithoutContactManager(KIT_DIR);
  fs::create_symlink("brimapp", bin_ + "BRIMLODE");

  TMainForm& form = Start();
  const std::pair<const char*, std::function<void()>> links[] = {
      {"the analysis run's", [&] { form.DataAnalysisButtonClick(); }},
      {"the user-field listing's", [&] { form.Contact21->trigger(); }},
  };
  for (const auto& [which, open] : links) {
    SCOPED_TRACE(which);
    seam_.boxes.clear();
    open();
    ASSERT_EQ(seam_.boxes.size(), 1u);
    const std::string& told = seam_.boxes[0].text;
    EXPECT_EQ(told.rfind(kLinkFailedMessage, 0), 0u) << told;
    EXPECT_NE(told.find("brimapp --db " + database + " --sample N"), std::string::npos) << told;
    EXPECT_NE(form.StatusWord(), "Processing Complete");
    EXPECT_FALSE(fs::exists(base_ / "home" / ".local"));
  }
}

}  // namespace
}  // namespace normwell
