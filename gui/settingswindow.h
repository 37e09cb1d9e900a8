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
  // Each radio button clears the other button of its pair (connected by name).
  void on_MagXLin_clicked();
  void on_MagXLog_clicked();
  void on_MagYLin_clicked();
  void on_MagYLog_clicked();
  void on_RedmagXLin_clicked();
  void on_RedmagXLog_clicked();
  void on_RedmagYLin_clicked();
  void on_RedmagYLog_clicked();
  void on_MCEXLin_clicked();
  void on_MCEXLog_clicked();
  void on_MCEYLin_clicked();
  void on_MCEYLog_clicked();
  void on_HeatXLin_clicked();
  void on_HeatXLog_clicked();
  void on_HeatYLin_clicked();
  void on_HeatYLog_clicked();
  void on_SusXLin_clicked();
  void on_SusXLog_clicked();
  void on_SusYLin_clicked();
  void on_SusYLog_clicked();
  void on_ChiXLin_clicked();
  void on_ChiXLog_clicked();
  void on_ChiYLin_clicked();
  void on_ChiYLog_clicked();
  void on_OneOnChiXLin_clicked();
  void on_OneOnChiXLog_clicked();
  void on_OneOnChiYLin_clicked();
  void on_OneOnChiYLog_clicked();

 private:
  Ui_SettingsWindow* ui;
};
