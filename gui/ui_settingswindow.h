// The preferences dialog's form: builds the widget tree and sets its texts,
// nothing else.  Every member is named after the object name it gives its widget
// or layout.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

class Ui_SettingsWindow {
 public:
  QVBoxLayout* verticalLayout;
  QGroupBox* globalBox;
  QGridLayout* gridLayout_2;
  QSpinBox* fontBox;
  QSpinBox* pointsBox;
  QLabel* label;
  QLabel* label_20;
  QSpinBox* lineBox;
  QLabel* label_21;
  QGroupBox* plotsBox;
  QHBoxLayout* horizontalLayout_2;
  // Pages in index order: tab1 0, tab_3 1, tab_4 2, tab_5 3, tab_6 4, tab_7 5, tab_8 6, tab_2 7;
  // the numbers in the member names are not the indices.
  QTabWidget* tabby;
  QWidget* tab1;
  QVBoxLayout* verticalLayout_2;
  QHBoxLayout* horizontalLayout_3;
  QLabel* label_2;
  QRadioButton* MagXLin;
  QRadioButton* MagXLog;
  QHBoxLayout* horizontalLayout_4;
  QLabel* label_3;
  QRadioButton* MagYLin;
  QRadioButton* MagYLog;
  QWidget* tab_3;
  QVBoxLayout* verticalLayout_3;
  QHBoxLayout* horizontalLayout_5;
  QLabel* label_4;
  QRadioButton* RedmagXLin;
  QRadioButton* RedmagXLog;
  QHBoxLayout* horizontalLayout_6;
  QLabel* label_5;
  QRadioButton* RedmagYLin;
  QRadioButton* RedmagYLog;
  QWidget* tab_4;
  QVBoxLayout* verticalLayout_4;
  QHBoxLayout* horizontalLayout_7;
  QLabel* label_6;
  QRadioButton* MCEXLin;
  QRadioButton* MCEXLog;
  QHBoxLayout* horizontalLayout_8;
  QLabel* label_7;
  QRadioButton* MCEYLin;
  QRadioButton* MCEYLog;
  QWidget* tab_5;
  QVBoxLayout* verticalLayout_5;
  QHBoxLayout* horizontalLayout_9;
  QLabel* label_8;
  QRadioButton* HeatXLin;
  QRadioButton* HeatXLog;
  QHBoxLayout* horizontalLayout_10;
  QLabel* label_9;
  QRadioButton* HeatYLin;
  QRadioButton* HeatYLog;
  QWidget* tab_6;
  QVBoxLayout* verticalLayout_6;
  QHBoxLayout* horizontalLayout_11;
  QLabel* label_10;
  QRadioButton* SusXLin;
  QRadioButton* SusXLog;
  QHBoxLayout* horizontalLayout_12;
  QLabel* label_11;
  QRadioButton* SusYLin;
  QRadioButton* SusYLog;
  QWidget* tab_7;
  QVBoxLayout* verticalLayout_7;
  QHBoxLayout* horizontalLayout_13;
  QLabel* label_12;
  QRadioButton* ChiXLin;
  QRadioButton* ChiXLog;
  QHBoxLayout* horizontalLayout_14;
  QLabel* label_13;
  QRadioButton* ChiYLin;
  QRadioButton* ChiYLog;
  QWidget* tab_8;
  QVBoxLayout* verticalLayout_8;
  QHBoxLayout* horizontalLayout_15;
  QLabel* label_14;
  QRadioButton* OneOnChiXLin;
  QRadioButton* OneOnChiXLog;
  QHBoxLayout* horizontalLayout_16;
  QLabel* label_15;
  QRadioButton* OneOnChiYLin;
  QRadioButton* OneOnChiYLog;
  QWidget* tab_2;
  QVBoxLayout* verticalLayout_10;
  QCheckBox* epr_zeeman_check;
  QDialogButtonBox* buttonBox;

  void setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QString::fromUtf8("SettingsWindow"));
    dialog->resize(654, 449);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setSpacing(6);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));

    globalBox = new QGroupBox(dialog);
    globalBox->setObjectName(QString::fromUtf8("globalBox"));
    gridLayout_2 = new QGridLayout(globalBox);
    gridLayout_2->setSpacing(6);
    gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));
    fontBox = new QSpinBox(globalBox);
    fontBox->setObjectName(QString::fromUtf8("fontBox"));
    // Font size ranges 1 to 9999 with 16 as the form's default, which the dialog replaces with the
    // stored value.
    fontBox->setMinimum(1);
    fontBox->setMaximum(9999);
    fontBox->setValue(16);
    // Grid rows 0 to 2 hold font size, point size and line width, with labels in column 0 and spin
    // boxes in column 1.
    gridLayout_2->addWidget(fontBox, 0, 1, 1, 1);
    pointsBox = new QSpinBox(globalBox);
    pointsBox->setObjectName(QString::fromUtf8("pointsBox"));
    // Only a minimum is set, so the point size keeps QSpinBox's default maximum of 99.
    pointsBox->setMinimum(1);
    gridLayout_2->addWidget(pointsBox, 1, 1, 1, 1);
    label = new QLabel(globalBox);
    label->setObjectName(QString::fromUtf8("label"));
    gridLayout_2->addWidget(label, 0, 0, 1, 1);
    label_20 = new QLabel(globalBox);
    label_20->setObjectName(QString::fromUtf8("label_20"));
    gridLayout_2->addWidget(label_20, 1, 0, 1, 1);
    lineBox = new QSpinBox(globalBox);
    lineBox->setObjectName(QString::fromUtf8("lineBox"));
    lineBox->setMinimum(1);
    // Line width ranges 1 to 99.
    lineBox->setMaximum(99);
    gridLayout_2->addWidget(lineBox, 2, 1, 1, 1);
    label_21 = new QLabel(globalBox);
    label_21->setObjectName(QString::fromUtf8("label_21"));
    gridLayout_2->addWidget(label_21, 2, 0, 1, 1);
    verticalLayout->addWidget(globalBox);

    plotsBox = new QGroupBox(dialog);
    plotsBox->setObjectName(QString::fromUtf8("plotsBox"));
    horizontalLayout_2 = new QHBoxLayout(plotsBox);
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    tabby = new QTabWidget(plotsBox);
    tabby->setObjectName(QString::fromUtf8("tabby"));
    tabby->setTabPosition(QTabWidget::North);
    tabby->setMinimumSize(QSize(600, 0));
    // Each braced AxisRow binds references to the named members, so axis_page fills those members
    // in place; the pages are added in call order, giving indices 0 to 6.
    axis_page(tab1, "tab1", verticalLayout_2, "verticalLayout_2", false,
              {horizontalLayout_3, "horizontalLayout_3", label_2, "label_2", MagXLin, "MagXLin",
               MagXLog, "MagXLog"},
              {horizontalLayout_4, "horizontalLayout_4", label_3, "label_3", MagYLin, "MagYLin",
               MagYLog, "MagYLog"});
    axis_page(tab_3, "tab_3", verticalLayout_3, "verticalLayout_3", false,
              {horizontalLayout_5, "horizontalLayout_5", label_4, "label_4", RedmagXLin,
               "RedmagXLin", RedmagXLog, "RedmagXLog"},
              {horizontalLayout_6, "horizontalLayout_6", label_5, "label_5", RedmagYLin,
               "RedmagYLin", RedmagYLog, "RedmagYLog"});
    axis_page(tab_4, "tab_4", verticalLayout_4, "verticalLayout_4", false,
              {horizontalLayout_7, "horizontalLayout_7", label_6, "label_6", MCEXLin, "MCEXLin",
               MCEXLog, "MCEXLog"},
              {horizontalLayout_8, "horizontalLayout_8", label_7, "label_7", MCEYLin, "MCEYLin",
               MCEYLog, "MCEYLog"});
    // true: on this Heat Capacity page the form checks Logarithmic on both axes, while every other
    // page starts on Linear. SettingsWindow then checks one button of each pair from the settings
    // store.
    axis_page(tab_5, "tab_5", verticalLayout_5, "verticalLayout_5", true,
              {horizontalLayout_9, "horizontalLayout_9", label_8, "label_8", HeatXLin, "HeatXLin",
               HeatXLog, "HeatXLog"},
              {horizontalLayout_10, "horizontalLayout_10", label_9, "label_9", HeatYLin, "HeatYLin",
               HeatYLog, "HeatYLog"});
    axis_page(tab_6, "tab_6", verticalLayout_6, "verticalLayout_6", false,
              {horizontalLayout_11, "horizontalLayout_11", label_10, "label_10", SusXLin, "SusXLin",
               SusXLog, "SusXLog"},
              {horizontalLayout_12, "horizontalLayout_12", label_11, "label_11", SusYLin, "SusYLin",
               SusYLog, "SusYLog"});
    axis_page(tab_7, "tab_7", verticalLayout_7, "verticalLayout_7", false,
              {horizontalLayout_13, "horizontalLayout_13", label_12, "label_12", ChiXLin, "ChiXLin",
               ChiXLog, "ChiXLog"},
              {horizontalLayout_14, "horizontalLayout_14", label_13, "label_13", ChiYLin, "ChiYLin",
               ChiYLog, "ChiYLog"});
    axis_page(tab_8, "tab_8", verticalLayout_8, "verticalLayout_8", false,
              {horizontalLayout_15, "horizontalLayout_15", label_14, "label_14", OneOnChiXLin,
               "OneOnChiXLin", OneOnChiXLog, "OneOnChiXLog"},
              {horizontalLayout_16, "horizontalLayout_16", label_15, "label_15", OneOnChiYLin,
               "OneOnChiYLin", OneOnChiYLog, "OneOnChiYLog"});
    // The EPR page holds one check box and no axis rows, so it is built by hand; it gets index 7.
    tab_2 = new QWidget();
    tab_2->setObjectName(QString::fromUtf8("tab_2"));
    verticalLayout_10 = new QVBoxLayout(tab_2);
    verticalLayout_10->setSpacing(6);
    verticalLayout_10->setObjectName(QString::fromUtf8("verticalLayout_10"));
    epr_zeeman_check = new QCheckBox(tab_2);
    epr_zeeman_check->setObjectName(QString::fromUtf8("epr_zeeman_check"));
    // Unchecked by default; SettingsWindow sets it from prefs::epr_zeeman.
    epr_zeeman_check->setChecked(false);
    verticalLayout_10->addWidget(epr_zeeman_check);
    tabby->addTab(tab_2, QString());
    horizontalLayout_2->addWidget(tabby);
    verticalLayout->addWidget(plotsBox);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    // Save carries the accept role and Cancel the reject role, which the two connections below
    // turn into accept() and reject().
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    // accept() leads to QDialog::accepted, to which SettingsWindow ties accept_settings; reject()
    // leads to nothing that writes settings.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Index 7 is the EPR page; SettingsWindow then selects the page stored under "index".
    tabby->setCurrentIndex(7);
    QMetaObject::connectSlotsByName(dialog);
  }

  // Sets every visible text through tr and can run again after a translator change; pages are
  // found by indexOf, so texts follow the pages if the tab order changes.
  void retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(tr("Preferences"));
    globalBox->setTitle(tr("Global"));
    label->setText(tr("Font Size"));
    label_20->setText(tr("Plot Point Size"));
    label_21->setText(tr("Plot Line Width"));
    plotsBox->setTitle(tr("Plots"));
    // One call per plot page sets its axis labels and button captions.
    axis_texts(label_2, MagXLin, MagXLog, label_3, MagYLin, MagYLog);
    axis_texts(label_4, RedmagXLin, RedmagXLog, label_5, RedmagYLin, RedmagYLog);
    axis_texts(label_6, MCEXLin, MCEXLog, label_7, MCEYLin, MCEYLog);
    axis_texts(label_8, HeatXLin, HeatXLog, label_9, HeatYLin, HeatYLog);
    axis_texts(label_10, SusXLin, SusXLog, label_11, SusYLin, SusYLog);
    axis_texts(label_12, ChiXLin, ChiXLog, label_13, ChiYLin, ChiYLog);
    axis_texts(label_14, OneOnChiXLin, OneOnChiXLog, label_15, OneOnChiYLin, OneOnChiYLog);
    tabby->setTabText(tabby->indexOf(tab1), tr("Mag."));
    tabby->setTabText(tabby->indexOf(tab_3), tr("Reduced Mag."));
    tabby->setTabText(tabby->indexOf(tab_4), tr("MCE"));
    tabby->setTabText(tabby->indexOf(tab_5), tr("Heat Capacity"));
    tabby->setTabText(tabby->indexOf(tab_6), tr("\u03c7T"));
    tabby->setTabText(tabby->indexOf(tab_7), tr("\u03c7"));
    tabby->setTabText(tabby->indexOf(tab_8), tr("1/\u03c7"));
    epr_zeeman_check->setText(tr("Show Zeeman plots in Simulation mode"));
    tabby->setTabText(tabby->indexOf(tab_2), tr("EPR"));
  }

 private:
  // Texts are looked up in the "SettingsWindow" context with no disambiguation.
  static QString tr(const char* text) {
    return QCoreApplication::translate("SettingsWindow", text, nullptr);
  }

  // One axis row of a plot page: its layout, label and "Linear"/"Logarithmic" pair.
  struct AxisRow {
    // All four widget fields are references into Ui_SettingsWindow members, so an AxisRow is only
    // valid while that form lives; each is built as a temporary in the setupUi call.
    QHBoxLayout*& row;
    const char* row_name;
    QLabel*& label;
    const char* label_name;
    QRadioButton*& linear;
    const char* linear_name;
    QRadioButton*& logarithmic;
    const char* logarithmic_name;
  };

  // One plot page: page, its layout, the x row and the y row; the pair checked by
  // the form is "Logarithmic" when log_checked, else "Linear".  Added to the tab
  // widget when complete.
  void axis_page(QWidget*& page, const char* page_name, QVBoxLayout*& layout,
                 const char* layout_name, bool log_checked, AxisRow x, AxisRow y) {
    // Builds the page from the top: its vertical layout, then the x row above the y row, then adds
    // it to tabby at the next index; tabby must already exist.
    page = new QWidget();
    page->setObjectName(QString::fromUtf8(page_name));
    layout = new QVBoxLayout(page);
    layout->setSpacing(6);
    layout->setObjectName(QString::fromUtf8(layout_name));
    for (AxisRow* r : {&x, &y}) {
      // Rows are created without a parent and are owned by layout once added at the end of the
      // loop.
      r->row = new QHBoxLayout();
      r->row->setSpacing(6);
      r->row->setObjectName(QString::fromUtf8(r->row_name));
      r->label = new QLabel(page);
      r->label->setObjectName(QString::fromUtf8(r->label_name));
      r->row->addWidget(r->label);
      r->linear = new QRadioButton(page);
      r->linear->setObjectName(QString::fromUtf8(r->linear_name));
      r->linear->setChecked(!log_checked);
      // Buttons start auto-exclusive, and all four buttons on a page share the page as parent, so
      // if it were left on, checking one would uncheck the rest of both rows. Each button is
      // checked first and only then has it turned off; the siblings made before already have it
      // off and are left as they are.
      r->linear->setAutoExclusive(false);
      r->row->addWidget(r->linear);
      r->logarithmic = new QRadioButton(page);
      r->logarithmic->setObjectName(QString::fromUtf8(r->logarithmic_name));
      r->logarithmic->setChecked(log_checked);
      r->logarithmic->setAutoExclusive(false);
      r->row->addWidget(r->logarithmic);
      layout->addLayout(r->row);
    }
    tabby->addTab(page, QString());
  }

  // Static and page-independent: every plot page gets the same "x Axis", "y Axis", "Linear" and
  // "Logarithmic" texts, so one translation of each serves all seven pages.
  static void axis_texts(QLabel* x_label, QRadioButton* x_linear, QRadioButton* x_log,
                         QLabel* y_label, QRadioButton* y_linear, QRadioButton* y_log) {
    x_label->setText(tr("x Axis"));
    y_label->setText(tr("y Axis"));
    for (QRadioButton* b : {x_linear, y_linear}) b->setText(tr("Linear"));
    for (QRadioButton* b : {x_log, y_log}) b->setText(tr("Logarithmic"));
  }
};

namespace Ui {
// An empty subclass that gives the form the Ui::SettingsWindow name as well.
class SettingsWindow : public Ui_SettingsWindow {};
}  // namespace Ui
