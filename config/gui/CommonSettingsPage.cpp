/*
 * Builds the Common tab as a form of text fields and check boxes and copies settings between it
 * and a CommonPage. Fill converts each stored text for display with FromSettingsText, and Values
 * converts it back with ToSettingsText. The folder button asks the Prompter for a directory and
 * writes the trimmed choice into the path field.
 */
#include "CommonSettingsPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "EightBitText.h"
#include "MainFormTexts.h"
#include "Prompter.h"

namespace mirkal::config {
namespace {

// The object name lets the field be found by name, the accessible name gives assistive tools the
// row's label, and the hint becomes its tooltip.
QLineEdit* Field(const QString& objectName, const QString& label, const QString& hint, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setToolTip(hint);
    return field;
}

} // namespace

CommonSettingsPage::CommonSettingsPage(Prompter& prompter, QWidget* parent) : QWidget(parent), prompter_(prompter) {
    setObjectName("TabCommon");
    auto* form = new QFormLayout(this);
    dataPath_ = Field("edDataPath", "Data Path", "Path to store log files. If empty, current directory will be used",
                      this);
    chooseDir_ = new QToolButton(this);
    chooseDir_->setObjectName("bChooseDir");
    chooseDir_->setText("...");
    chooseDir_->setAccessibleName("Choose data path");
    chooseDir_->setToolTip(kChooseDirectoryTitle);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(dataPath_, 1);
    pathRow->addWidget(chooseDir_);
    // The path field stretches with factor 1, leaving the button at its natural width.
    form->addRow("Data Path", pathRow);
    logExtension_ = Field("edLogExt", "Log file extention", QString(), this);
    logExtension_->setMaximumWidth(80);
    form->addRow("Log file extention", logExtension_);
    keepLogOpen_ = new QCheckBox("Keep log open", this);
    keepLogOpen_->setObjectName("cbKeepLogOpen");
    keepLogOpen_->setToolTip("If unchecked, log file will be reopened each time when statistics is written");
    form->addRow(QString(), keepLogOpen_);
    maxErrors_ = Field("edMaxErrors", "Error limit", "Number of errors, when Pause on error applied", this);
    maxErrors_->setMaximumWidth(80);
    // 5 and 600 are only what an unfilled page shows; Fill replaces them.
    maxErrors_->setText("5");
    form->addRow("Error limit", maxErrors_);
    pauseOnError_ = Field("edPauseOnError", "Pause on error", "Delay in seconds when Error limit is reached", this);
    pauseOnError_->setMaximumWidth(80);
    pauseOnError_->setText("600");
    form->addRow("Pause on error", pauseOnError_);
    sampleAll_ = new QCheckBox("Sample every enabled database", this);
    sampleAll_->setObjectName("cbSampleAll");
    sampleAll_->setToolTip("If unchecked, the collector samples the first enabled database only");
    form->addRow(QString(), sampleAll_);
    connect(chooseDir_, &QToolButton::clicked, this, &CommonSettingsPage::ChooseDataPath);
}

void CommonSettingsPage::Fill(const CommonPage& values) {
    dataPath_->setText(FromSettingsText(values.DataPath));
    logExtension_->setText(FromSettingsText(values.LogExtention));
    keepLogOpen_->setChecked(values.KeepLogOpen);
    maxErrors_->setText(FromSettingsText(values.MaxErrors));
    pauseOnError_->setText(FromSettingsText(values.PauseOnError));
    sampleAll_->setChecked(values.SampleAllDatabases);
}

CommonPage CommonSettingsPage::Values() const {
    // Braced initialization fills CommonPage's members in declaration order, so this list's order
    // has to match that declaration.
    return {ToSettingsText(dataPath_->text()),  ToSettingsText(logExtension_->text()),
            keepLogOpen_->isChecked(),          ToSettingsText(maxErrors_->text()),
            ToSettingsText(pauseOnError_->text()), sampleAll_->isChecked()};
}

// Reads the checkbox directly, without building the full CommonPage.
bool CommonSettingsPage::SampleAllDatabases() const { return sampleAll_->isChecked(); }

void CommonSettingsPage::ChooseDataPath() {
    auto dir = prompter_.ChooseDirectory(kChooseDirectoryTitle, dataPath_->text());
    // A cancelled browser returns none and leaves the field as it was.
    if (!dir) return;
    while (dir->size() > 1 && dir->endsWith('/')) dir->chop(1);
    // Trailing slashes are cut but a lone slash stays: /var/log/ becomes /var/log, while / is
    // kept.
    dataPath_->setText(*dir);
}

} // namespace mirkal::config
