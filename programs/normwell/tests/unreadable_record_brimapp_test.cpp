// Both runs of the main window over a damaged database served by a real brimapp. Each run stops
// at the damage with an error box and shows nothing as though it were whole; what the
// standardization wrote before the stop stays written, and nothing after it is touched. Beside
// them, a server that stops answering at the first move: that box still asks for a running Brimlode.
#include <signal.h>

#include <QComboBox>
#include <QLineEdit>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brimlode_test_support.h"
#include "contact_rows.h"
#include "damaged_file.h"
#include "normwell_fixture.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "virtual_list_box.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;
using testing_support::Brimapp;
using Addresses = std::vector<std::optional<std::string>>;

class UnreadableRecordTest : public NormwellFormsFixture {
 protected:
  static constexpr int kContacts = 400;
  static constexpr int kLongRow = 250;  // its COMPANY runs over two overflow pages, ADDRESS1 after it

  void SetUp() override {
    NormwellFormsFixture::SetUp();
    if (!Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
    setenv("XDG_RUNTIME_DIR", testing_support::socketFolder->folder().c_str(), 1);
    MakeKit({"Help", "Schemes", "Temp"});
    MakeForms();
  }
  void TearDown() override {
    form_.reset();
    server_.reset();
    NormwellFormsFixture::TearDown();
  }

  // A new brimapp on contacts whose ADDRESS1 is "1 Main St", their file damaged by `damage`.
  void ServeDamaged(const std::function<::testing::AssertionResult(const std::string&)>& damage) {
    server_.reset();
    server_ = std::make_unique<Brimapp>();
    std::vector<testing_support::ContactRow> rows;
    for (int i = 0; i < kContacts; ++i)
      rows.push_back({{"ACCOUNTNO", "A" + std::to_string(1000 + i)},
                      {"COMPANY", i == kLongRow ? std::string(10000, 'C') : "Company " + std::to_string(i)},
                      {"ADDRESS1", "1 Main St"}});
    testing_support::InsertRows(server_->Database(), "CONTACT1", rows);
    server_->Kill(SIGTERM);
    ASSERT_TRUE(damage(server_->Database()));
    server_->Start();
  }

  // ADDRESS1 of every contact as a walk of its own reads it, going on past a read that gets no
  // answer (nothing in its place); nothing at all when the first move gets no answer.
  std::optional<Addresses> ReadAddresses() {
    dde::TDdeClientConv conv;
    conv.SetLink(commands::kService, commands::kTopic);
    EXPECT_TRUE(conv.OpenLink());
    const std::string handle = conv.RequestData(commands::OpenTable("CONTACT1")).value_or("");
    std::optional<std::string> move = conv.RequestData(commands::MoveTop(handle));
    if (!move) return std::nullopt;
    Addresses addresses;
    for (; move == "1"; move = conv.RequestData(commands::MoveSkip(handle)))
      addresses.push_back(conv.RequestData(commands::Read(handle, "ADDRESS1")));
    EXPECT_EQ(move, "3");
    return addresses;
  }

  std::unique_ptr<Brimapp> server_;
};

TEST_F(UnreadableRecordTest, EachRunStopsAtTheFirstUnreadableContact) {
  using brimlode::testing::Damage;
  struct Case {
    const char* name;
    std::function<::testing::AssertionResult(const std::string&)> damage;
    bool standardize;  // else the analysis
    bool readsOnly;    // the walk cannot meet the damage but by a read
  };
  const auto damaged = [](Damage damage) {
    return [damage](const std::string& path) { return brimlode::testing::DamagePage(path, "CONTACT1", damage); };
  };
  const Case cases[] = {
      {"leaf page, analysis", damaged(Damage::kOverwrittenPage), false, false},
      {"leaf page, standardization", damaged(Damage::kOverwrittenPage), true, false},
      {"halved leaf, analysis", damaged(Damage::kHalvedLeaf), false, false},
      {"halved leaf, standardization", damaged(Damage::kHalvedLeaf), true, false},
      {"overflow page, analysis", damaged(Damage::kOverwrittenOverflow), false, true},
      {"overflow page, standardization", damaged(Damage::kOverwrittenOverflow), true, true},
  };
  const std::string why =
      "A contact could not be read from Brimlode.\n\nBrimlode answered with nothing; its error output says why (a "
      "damaged database, for example).\n\n";
  TMainForm& form = Start();
  Choose("ADDRESS1");
  Add("1 Main St", "1 MAIN ST");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServeDamaged(c.damage);
    if (HasFatalFailure()) return;
    const std::optional<Addresses> before = ReadAddresses();
    ASSERT_TRUE(before || !c.readsOnly);
    // A walk that reaches the damage only by its reads stops at the first of them. A walk whose
    // first move already meets it (brimapp takes a cursor's records from the table itself when
    // no order is set) ends saying that Brimlode, which is running, could not read the table.
    std::string box =
        "The table CONTACT1 could not be read from Brimlode.\n\nBrimlode answered with nothing; its error output "
        "says why (a damaged database, for example).";
    size_t readable = 0;
    if (before) {
      while (readable < before->size() && (*before)[readable]) ++readable;
      ASSERT_GT(readable, 0u);
      ASSERT_LT(readable, before->size());
      box = why + (c.standardize
                       ? std::to_string(readable) + " records were standardized before the stop; they stay written."
                       : "The analysis stopped at record " + std::to_string(readable + 1) +
                             "; no permutation list was made.");
    }

    seam_.boxes.clear();
    if (c.standardize)
      form.StandardizeButtonClick();
    else
      form.DataAnalysisButtonClick();
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_EQ(seam_.boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(seam_.boxes[0].text, box);
    EXPECT_EQ(seam_.boxes[0].text.find("running"), std::string::npos);
    EXPECT_EQ(form.StatusWord(), "Brimlode Access Error");
    EXPECT_EQ(form.VirtualListbox->NumItems(), 0);
    EXPECT_FALSE(ProgressForm->isVisible());
    EXPECT_FALSE(seam_.busy);
    EXPECT_TRUE(fs::is_empty(root_ + "Temp/"));

    // The contacts before the stop are standardized, the rest as they were.
    const std::optional<Addresses> after = ReadAddresses();
    ASSERT_EQ(after.has_value(), before.has_value());
    if (!after) continue;
    ASSERT_EQ(after->size(), before->size());
    for (size_t k = 0; k < after->size(); ++k) {
      const bool written = c.standardize && k < readable;
      EXPECT_EQ((*after)[k], written ? std::optional<std::string>("1 MAIN ST") : (*before)[k]) << "contact " << k;
    }
  }
}

// A server that answers the open, the count and the filter, then never answers the first move:
// the request times out and the link is dropped, as when Brimlode has gone. Each run ends with
// the message that asks for a running Brimlode, and its status word.
TEST_F(UnreadableRecordTest, AServerThatStopsAnsweringAtTheFirstMoveIsToldAsNotRunning) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  testing_support::ServerOnThread server([&](const std::string& item) -> std::optional<std::string> {
    if (item.rfind("[OPEN(", 0) == 0) return std::string("7");
    if (item == commands::kRecordCount) return std::string("3");
    if (item.rfind("[FILTER(", 0) == 0) return std::string(commands::kDone);
    if (item == commands::MoveTop("7")) {
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return release; });
    }
    return std::nullopt;
  });
  // The moves waiting on the server's threads are let go at the end, however the test ends.
  const std::unique_ptr<void, std::function<void(void*)>> letGo(&server, [&](void*) {
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    released.notify_all();
  });
  TMainForm& form = Start();
  Choose("ADDRESS1");
  Add("1 Main St", "1 MAIN ST");
  form.DdeClientConv1.RequestTimeout = std::chrono::milliseconds(200);
  for (const bool standardize : {false, true}) {
    SCOPED_TRACE(standardize ? "standardization" : "analysis");
    seam_.boxes.clear();
    if (standardize)
      form.StandardizeButtonClick();
    else
      form.DataAnalysisButtonClick();
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_EQ(seam_.boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(seam_.boxes[0].text, "Could not access Brimlode. Be sure it is running.");
    EXPECT_EQ(form.StatusWord(), "Brimlode Access Error");
    EXPECT_FALSE(ProgressForm->isVisible());
    EXPECT_FALSE(seam_.busy);
  }
}

}  // namespace
}  // namespace normwell
