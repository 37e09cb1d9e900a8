// The preferences dialog: loads the display preferences from the settings store
// when it is built and writes all of them back, then emits saved(), when the user
// saves.  Cancel writes nothing.
#pragma once

#include <QDialog>

class Ui_SettingsWindow;

class SettingsWindow : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsWindow(QWidget* parent = nullptr);
  ~SettingsWindow() override;

  int default_fontsize;

 signals:
  void saved();

 private slots:
  void accept_settings();

 private:
  Ui_SettingsWindow* ui;
};
