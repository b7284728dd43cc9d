// Twinseek's match run with no contact manager running and no contact database: the brimapp it
// starts makes no database, and the link-failure box says where it looked and how to make one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QStackedWidget>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>

#include "kit_fixture.h"
#include "main_form.h"
#include "match_run.h"
#include "recorder_seam.h"

namespace twinseek {
namespace {

namespace fs = std::filesystem;

class NoDatabaseTest : public KitFixture {
 protected:
  platform::RecorderSeam seam;
};

TEST_F(NoDatabaseTest, TheStartedServerMakesNoDatabaseAndTheBoxSaysWhere) {
  MakeKit({"Lib", "Help", "Temp"});
  const std::string database = WithoutContactManager(KIT_DIR);

  fs::current_path(bin_);
  auto form = std::make_unique<TMainForm>();
  form->NextButton->click();  // to the criteria page
  form->NextButton->click();  // Start
  ASSERT_EQ(seam.boxes.size(), 1u) << seam.Texts().back();
  const std::string& told = seam.boxes[0].text;
  EXPECT_EQ(told.rfind(kLinkErrorMessage, 0), 0u) << told;
  EXPECT_NE(told.find("brimapp --db " + database + " --sample N"), std::string::npos) << told;
  EXPECT_EQ(form->PageControl->currentWidget(), form->MatchTab);
  EXPECT_FALSE(fs::exists(base_ / "home" / ".local"));
}

}  // namespace
}  // namespace twinseek
