#pragma once
#include <QWidget>

#include "ConfigurationStore.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace mirkal::config {

class Prompter;

// The page "Common": the collector-wide settings. The fields accept any
// text; the two numbers are converted only when the configuration is saved.
class CommonSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit CommonSettingsPage(Prompter& prompter, QWidget* parent = nullptr);

    void Fill(const CommonPage& values);
    CommonPage Values() const;
    bool SampleAllDatabases() const;
    // The "..." button: the folder browser, starting at the current path.
    void ChooseDataPath();

private:
    Prompter& prompter_;
    QLineEdit* dataPath_;
    QToolButton* chooseDir_;
    QLineEdit* logExtension_;
    QCheckBox* keepLogOpen_;
    QLineEdit* maxErrors_;
    QLineEdit* pauseOnError_;
    QCheckBox* sampleAll_;
};

} // namespace mirkal::config
