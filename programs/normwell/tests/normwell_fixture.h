// A kit of Normwell's own in a scratch folder: <root>/bin with the cluster-key tables, and the
// working folders a test asks for (Help holds the help file). The test starts with bin/ as its
// current folder, as the program does, and a recorder seam so no box blocks it.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

#include "filter_editor.h"
#include "main_form.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "recorder_seam.h"
#include "test_support.h"

namespace normwell {

using platform::ReadFile;

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class NormwellFixture : public platform::KitFolderFixture {
 protected:
  NormwellFixture() : KitFolderFixture("normwell") {}

  void TearDown() override {
    form_.reset();
    KitFolderFixture::TearDown();
  }

  // Makes the kit with the given working folders and makes bin/ current.
  void MakeKit(std::initializer_list<const char*> folders) {
    MakeKitFolders(KIT_DIR, {"GrpKB1.DAT", "GrpKB2.DAT"}, folders, "nw.html");
    std::filesystem::current_path(bin_);
  }

  // Creates the main window as the program block does, and activates it once.
  TMainForm& Start() {
    form_ = std::make_unique<TMainForm>();
    form_->FormActivate();
    return *form_;
  }

  // Picks a field in the field list, as a user does.
  void Choose(const char* field) {
    form_->FieldsComboBox->setCurrentIndex(form_->FieldsComboBox->findText(field));
    form_->FieldsComboBoxChange();
  }
  // Adds one scheme entry through the Data and Standard edits and the Add button.
  void Add(const std::string& data, const std::string& standard) {
    form_->DataEdit->setText(QString::fromLatin1(data.c_str()));
    form_->StandardEdit->setText(QString::fromLatin1(standard.c_str()));
    form_->AddButtonClick();
  }

  platform::RecorderSeam seam_;
  std::unique_ptr<TMainForm> form_;
};

// The kit and, as the program block makes them, the filter window and the progress window that a
// run of the main window uses. The test makes its kit, then calls MakeForms().
class NormwellFormsFixture : public NormwellFixture {
 protected:
  void MakeForms() {
    common::Form1 = new common::TForm1;
    ProgressForm = new common::TProgressForm;
  }
  void TearDown() override {
    form_.reset();
    delete ProgressForm;
    ProgressForm = nullptr;
    delete common::Form1;
    common::Form1 = nullptr;
    NormwellFixture::TearDown();
  }
};

}  // namespace normwell
