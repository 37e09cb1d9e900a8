#include "settingswindow.h"

#include <QSettings>

#include "preferences.h"
#include "ui_settingswindow.h"

namespace {

// One axis of a thermodynamic plot: its two buttons and its settings key.
struct AxisPair {
  QRadioButton* linear;
  QRadioButton* logarithmic;
  const char* key;
  int fallback;
};

// The 14 axes in the order of the preferences: plot by plot, x before y.
QVector<AxisPair> axis_pairs(const Ui_SettingsWindow& ui) {
  QRadioButton* const buttons[prefs::thermo_plot_count][4] = {
      {ui.MagXLin, ui.MagXLog, ui.MagYLin, ui.MagYLog},
      {ui.RedmagXLin, ui.RedmagXLog, ui.RedmagYLin, ui.RedmagYLog},
      {ui.MCEXLin, ui.MCEXLog, ui.MCEYLin, ui.MCEYLog},
      {ui.HeatXLin, ui.HeatXLog, ui.HeatYLin, ui.HeatYLog},
      {ui.SusXLin, ui.SusXLog, ui.SusYLin, ui.SusYLog},
      {ui.ChiXLin, ui.ChiXLog, ui.ChiYLin, ui.ChiYLog},
      {ui.OneOnChiXLin, ui.OneOnChiXLog, ui.OneOnChiYLin, ui.OneOnChiYLog}};
  QVector<AxisPair> pairs;
  for (int p = 0; p < prefs::thermo_plot_count; ++p) {
    const prefs::ScaleKeys& keys = prefs::scale_keys[p];
    pairs.append({buttons[p][0], buttons[p][1], keys.x, keys.fallback});
    pairs.append({buttons[p][2], buttons[p][3], keys.y, keys.fallback});
  }
  return pairs;
}

}  // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QDialog(parent) {
  ui = new Ui_SettingsWindow;
  ui->setupUi(this);
  setWindowTitle(tr("Preferences"));
  connect(this, &QDialog::accepted, this, &SettingsWindow::accept_settings);

  QSettings settings;
  default_fontsize = prefs::default_fontsize;
  // The spin boxes clamp values outside their ranges.
  ui->fontBox->setValue(settings.value("fontsize", default_fontsize).toInt());
  ui->pointsBox->setValue(settings.value("point_size", prefs::default_point_size).toInt());
  ui->lineBox->setValue(settings.value("line_size", prefs::default_line_size).toInt());
  // Each pair is an exclusive button group: checking one button clears the
  // other.  Any value but 0 counts as logarithmic here.
  for (const AxisPair& pair : axis_pairs(*ui))
    (settings.value(pair.key, pair.fallback).toInt() == 0 ? pair.linear : pair.logarithmic)
        ->setChecked(true);
  ui->epr_zeeman_check->setChecked(prefs::epr_zeeman(settings));
  // An index outside the tabs is ignored by the tab widget.
  ui->tabby->setCurrentIndex(settings.value("index", 0).toInt());
}

SettingsWindow::~SettingsWindow() { delete ui; }

void SettingsWindow::accept_settings() {
  QSettings settings;
  for (const AxisPair& pair : axis_pairs(*ui))
    settings.setValue(pair.key, pair.logarithmic->isChecked() ? 1 : 0);
  settings.setValue("EPRZeeman", ui->epr_zeeman_check->isChecked() ? 1 : 0);
  settings.setValue("fontsize", ui->fontBox->value());
  settings.setValue("index", ui->tabby->currentIndex());
  settings.setValue("point_size", ui->pointsBox->value());
  settings.setValue("line_size", ui->lineBox->value());
  settings.sync();
  emit saved();
}
