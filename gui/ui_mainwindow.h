// The main window's form: builds the widget tree and sets its texts, nothing else.
// Every member is named after the object name it gives its widget or layout.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <qcustomplot.h>

// Widget tree of the main window. Every member is a raw pointer that stays unset until setupUi
// runs. setupUi parents each widget and layout into the window's tree, so Qt deletes them with the
// window and this class frees nothing itself. The window code then reaches widgets through these
// members, as show_states does with states_box.
class Ui_MainWindow {
 public:
  // Root of the tree; every other widget here descends from it.
  QWidget* centralWidget;
  QVBoxLayout* verticalLayout_2;
  QHBoxLayout* horizontalLayout_3;
  QGroupBox* groupBox_4;
  QVBoxLayout* verticalLayout;
  // retranslateUi sets its text to empty, so calling it again clears any directory shown here.
  QLabel* cwd_label;
  QSplitter* LR_splitter;
  QWidget* layoutWidget;
  QHBoxLayout* horizontalLayout_5;
  QGroupBox* input_group_box;
  QVBoxLayout* verticalLayout_18;
  QScrollArea* classic_scroll;
  QWidget* scrollAreaWidgetContents_4;
  QVBoxLayout* verticalLayout_16;
  QPlainTextEdit* classic_box;
  QWidget* layoutWidget1;
  QHBoxLayout* horizontalLayout_4;
  QSplitter* TB_splitter;
  QWidget* layoutWidget2;
  QVBoxLayout* verticalLayout_4;
  QTabWidget* tabWidget;
  QWidget* tab;
  QVBoxLayout* verticalLayout_7;
  // The plot members follow the tab order: mag_plot on page 0 through zeeman_plot on page 7, then
  // epr_plot on page 8.
  QCustomPlot* mag_plot;
  QWidget* tab_2;
  QVBoxLayout* verticalLayout_8;
  QCustomPlot* redmag_plot;
  QWidget* tab_3;
  QVBoxLayout* verticalLayout_9;
  QCustomPlot* mce_plot;
  QWidget* tab_4;
  QVBoxLayout* verticalLayout_10;
  QCustomPlot* heat_plot;
  QWidget* tab_5;
  QVBoxLayout* verticalLayout_11;
  QCustomPlot* sus_plot;
  QWidget* tab_6;
  QVBoxLayout* verticalLayout_12;
  QCustomPlot* chi_plot;
  QWidget* tab_7;
  QVBoxLayout* verticalLayout_13;
  QCustomPlot* invchi_plot;
  QWidget* tab_8;
  QVBoxLayout* verticalLayout_14;
  QCustomPlot* zeeman_plot;
  QWidget* tab_9;
  QHBoxLayout* horizontalLayout_8;
  QVBoxLayout* verticalLayout_22;
  QCustomPlot* epr_plot;
  QVBoxLayout* epr_slider_layout;
  // No range is set here, so the slider keeps QSlider's default of 0 to 99 unless it is changed
  // after setupUi.
  QSlider* epr_slider;
  QWidget* tab_10;
  QVBoxLayout* verticalLayout_5;
  QScrollArea* scrollArea_2;
  QWidget* scrollAreaWidgetContents_2;
  QVBoxLayout* verticalLayout_6;
  // show_states replaces its whole text with the job's states report and moves the cursor to the
  // start.
  QPlainTextEdit* states_box;
  QWidget* layoutWidget3;
  QVBoxLayout* verticalLayout_3;
  QGroupBox* groupBox_2;
  QHBoxLayout* horizontalLayout_2;
  QScrollArea* scrollArea;
  QWidget* scrollAreaWidgetContents;
  QHBoxLayout* horizontalLayout_6;
  QPlainTextEdit* output_box;
  QMenuBar* menuBar;
  QStatusBar* statusBar;

  // Builds the whole tree top-down and must run once, before any member is read. The central
  // widget is installed first, then retranslateUi runs once all labelled widgets exist, then the
  // EPR page is selected.
  void setupUi(QMainWindow* window) {
    // An object name the window already has is kept; only an empty one is replaced.
    if (window->objectName().isEmpty()) window->setObjectName(QString::fromUtf8("MainWindow"));
    window->resize(1166, 727);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QString::fromUtf8("centralWidget"));
    verticalLayout_2 = new QVBoxLayout(centralWidget);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));

    // Top row: the directory line.
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
    groupBox_4 = new QGroupBox(centralWidget);
    groupBox_4->setObjectName(QString::fromUtf8("groupBox_4"));
    // Expanding width and minimum height: the directory row spans the window but stays as short as
    // its label allows.
    groupBox_4->setSizePolicy(policy(groupBox_4, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout = new QVBoxLayout(groupBox_4);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(9, 4, 9, 6);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
    cwd_label = new QLabel(groupBox_4);
    cwd_label->setObjectName(QString::fromUtf8("cwd_label"));
    cwd_label->setSizePolicy(policy(cwd_label, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(cwd_label);
    horizontalLayout_3->addWidget(groupBox_4);
    verticalLayout_2->addLayout(horizontalLayout_3);

    // Left/right splitter: the input editor on the left.
    LR_splitter = new QSplitter(centralWidget);
    LR_splitter->setObjectName(QString::fromUtf8("LR_splitter"));
    // Expanding both ways, so the splitter is preferred over the directory row when spare height
    // is shared out.
    LR_splitter->setSizePolicy(policy(LR_splitter, QSizePolicy::Expanding, QSizePolicy::Expanding));
    LR_splitter->setOrientation(Qt::Horizontal);
    layoutWidget = new QWidget(LR_splitter);
    layoutWidget->setObjectName(QString::fromUtf8("layoutWidget"));
    horizontalLayout_5 = new QHBoxLayout(layoutWidget);
    horizontalLayout_5->setSpacing(6);
    // The 4-pixel right margin here and the 4-pixel left margin of horizontalLayout_4 leave an
    // 8-pixel gap around the left/right splitter handle.
    horizontalLayout_5->setContentsMargins(0, 0, 4, 0);
    horizontalLayout_5->setObjectName(QString::fromUtf8("horizontalLayout_5"));
    input_group_box = new QGroupBox(layoutWidget);
    input_group_box->setObjectName(QString::fromUtf8("input_group_box"));
    input_group_box->setSizePolicy(
        policy(input_group_box, QSizePolicy::Preferred, QSizePolicy::Expanding));
    // A zero minimum lets the splitter squeeze the input pane as far as its contents allow.
    input_group_box->setMinimumSize(QSize(0, 0));
    verticalLayout_18 = new QVBoxLayout(input_group_box);
    verticalLayout_18->setSpacing(6);
    verticalLayout_18->setContentsMargins(6, 4, 6, 6);
    verticalLayout_18->setObjectName(QString::fromUtf8("verticalLayout_18"));
    classic_scroll = new QScrollArea(input_group_box);
    classic_scroll->setObjectName(QString::fromUtf8("classic_scroll"));
    classic_scroll->setSizePolicy(
        policy(classic_scroll, QSizePolicy::Expanding, QSizePolicy::Expanding));
    classic_scroll->setFrameShape(QFrame::NoFrame);
    classic_scroll->setLineWidth(0);
    // Resizable contents: the scroll area stretches scrollAreaWidgetContents_4 to its viewport, so
    // the editor fills the area.
    classic_scroll->setWidgetResizable(true);
    // Created without a parent; setWidget below reparents it into the scroll area.
    scrollAreaWidgetContents_4 = new QWidget();
    scrollAreaWidgetContents_4->setObjectName(QString::fromUtf8("scrollAreaWidgetContents_4"));
    verticalLayout_16 = new QVBoxLayout(scrollAreaWidgetContents_4);
    verticalLayout_16->setSpacing(6);
    verticalLayout_16->setContentsMargins(0, 0, 0, 0);
    verticalLayout_16->setObjectName(QString::fromUtf8("verticalLayout_16"));
    classic_box = new QPlainTextEdit(scrollAreaWidgetContents_4);
    classic_box->setObjectName(QString::fromUtf8("classic_box"));
    verticalLayout_16->addWidget(classic_box);
    classic_scroll->setWidget(scrollAreaWidgetContents_4);
    verticalLayout_18->addWidget(classic_scroll);
    horizontalLayout_5->addWidget(input_group_box);
    LR_splitter->addWidget(layoutWidget);

    // Right side: the plots and states above the output pane.
    layoutWidget1 = new QWidget(LR_splitter);
    layoutWidget1->setObjectName(QString::fromUtf8("layoutWidget1"));
    horizontalLayout_4 = new QHBoxLayout(layoutWidget1);
    horizontalLayout_4->setSpacing(6);
    horizontalLayout_4->setContentsMargins(4, 0, 0, 0);
    horizontalLayout_4->setObjectName(QString::fromUtf8("horizontalLayout_4"));
    TB_splitter = new QSplitter(layoutWidget1);
    TB_splitter->setObjectName(QString::fromUtf8("TB_splitter"));
    TB_splitter->setOrientation(Qt::Vertical);
    layoutWidget2 = new QWidget(TB_splitter);
    layoutWidget2->setObjectName(QString::fromUtf8("layoutWidget2"));
    verticalLayout_4 = new QVBoxLayout(layoutWidget2);
    verticalLayout_4->setSpacing(6);
    // The 4-pixel bottom margin here and the 4-pixel top margin of verticalLayout_3 leave an
    // 8-pixel gap around the top/bottom splitter handle.
    verticalLayout_4->setContentsMargins(0, 0, 0, 4);
    verticalLayout_4->setObjectName(QString::fromUtf8("verticalLayout_4"));
    tabWidget = new QTabWidget(layoutWidget2);
    tabWidget->setObjectName(QString::fromUtf8("tabWidget"));

    // Each call adds one page at the next index, so these give pages 0 to 7 in the order listed;
    // the EPR and States pages follow as 8 and 9.
    plot_page(tab, "tab", verticalLayout_7, "verticalLayout_7", mag_plot, "mag_plot");
    plot_page(tab_2, "tab_2", verticalLayout_8, "verticalLayout_8", redmag_plot, "redmag_plot");
    plot_page(tab_3, "tab_3", verticalLayout_9, "verticalLayout_9", mce_plot, "mce_plot");
    plot_page(tab_4, "tab_4", verticalLayout_10, "verticalLayout_10", heat_plot, "heat_plot");
    plot_page(tab_5, "tab_5", verticalLayout_11, "verticalLayout_11", sus_plot, "sus_plot");
    plot_page(tab_6, "tab_6", verticalLayout_12, "verticalLayout_12", chi_plot, "chi_plot");
    plot_page(tab_7, "tab_7", verticalLayout_13, "verticalLayout_13", invchi_plot, "invchi_plot");
    plot_page(tab_8, "tab_8", verticalLayout_14, "verticalLayout_14", zeeman_plot, "zeeman_plot");

    // EPR page: the plot above the direction slider row.
    tab_9 = new QWidget();
    tab_9->setObjectName(QString::fromUtf8("tab_9"));
    horizontalLayout_8 = new QHBoxLayout(tab_9);
    horizontalLayout_8->setSpacing(6);
    horizontalLayout_8->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_8->setObjectName(QString::fromUtf8("horizontalLayout_8"));
    verticalLayout_22 = new QVBoxLayout();
    verticalLayout_22->setSpacing(6);
    verticalLayout_22->setObjectName(QString::fromUtf8("verticalLayout_22"));
    epr_plot = new QCustomPlot(tab_9);
    epr_plot->setObjectName(QString::fromUtf8("epr_plot"));
    epr_plot->setSizePolicy(policy(epr_plot, QSizePolicy::Expanding, QSizePolicy::Expanding));
    verticalLayout_22->addWidget(epr_plot);
    epr_slider_layout = new QVBoxLayout();
    epr_slider_layout->setSpacing(6);
    epr_slider_layout->setObjectName(QString::fromUtf8("epr_slider_layout"));
    epr_slider = new QSlider(tab_9);
    epr_slider->setObjectName(QString::fromUtf8("epr_slider"));
    epr_slider->setOrientation(Qt::Horizontal);
    epr_slider_layout->addWidget(epr_slider);
    verticalLayout_22->addLayout(epr_slider_layout);
    horizontalLayout_8->addLayout(verticalLayout_22);
    // Page index 8, the one setupUi selects at the end.
    tabWidget->addTab(tab_9, QString());

    // States page.
    tab_10 = new QWidget();
    tab_10->setObjectName(QString::fromUtf8("tab_10"));
    verticalLayout_5 = new QVBoxLayout(tab_10);
    verticalLayout_5->setSpacing(6);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    verticalLayout_5->setObjectName(QString::fromUtf8("verticalLayout_5"));
    scrollArea_2 = new QScrollArea(tab_10);
    scrollArea_2->setObjectName(QString::fromUtf8("scrollArea_2"));
    scrollArea_2->setFrameShape(QFrame::NoFrame);
    scrollArea_2->setFrameShadow(QFrame::Sunken);
    scrollArea_2->setLineWidth(0);
    scrollArea_2->setWidgetResizable(true);
    scrollAreaWidgetContents_2 = new QWidget();
    scrollAreaWidgetContents_2->setObjectName(QString::fromUtf8("scrollAreaWidgetContents_2"));
    verticalLayout_6 = new QVBoxLayout(scrollAreaWidgetContents_2);
    verticalLayout_6->setSpacing(6);
    verticalLayout_6->setContentsMargins(0, 0, 0, 0);
    verticalLayout_6->setObjectName(QString::fromUtf8("verticalLayout_6"));
    states_box = new QPlainTextEdit(scrollAreaWidgetContents_2);
    states_box->setObjectName(QString::fromUtf8("states_box"));
    // states_box draws no frame of its own, like the scroll area around it.
    states_box->setFrameShape(QFrame::NoFrame);
    states_box->setLineWidth(0);
    verticalLayout_6->addWidget(states_box);
    scrollArea_2->setWidget(scrollAreaWidgetContents_2);
    verticalLayout_5->addWidget(scrollArea_2);
    // Page index 9, the last tab.
    tabWidget->addTab(tab_10, QString());

    verticalLayout_4->addWidget(tabWidget);
    TB_splitter->addWidget(layoutWidget2);

    // Bottom: the output pane.
    layoutWidget3 = new QWidget(TB_splitter);
    layoutWidget3->setObjectName(QString::fromUtf8("layoutWidget3"));
    verticalLayout_3 = new QVBoxLayout(layoutWidget3);
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(0, 4, 0, 0);
    verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
    groupBox_2 = new QGroupBox(layoutWidget3);
    groupBox_2->setObjectName(QString::fromUtf8("groupBox_2"));
    // Expanding both ways, so the output group fills its half of the top/bottom splitter.
    groupBox_2->setSizePolicy(policy(groupBox_2, QSizePolicy::Expanding, QSizePolicy::Expanding));
    horizontalLayout_2 = new QHBoxLayout(groupBox_2);
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(6, 4, 6, 6);
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    scrollArea = new QScrollArea(groupBox_2);
    scrollArea->setObjectName(QString::fromUtf8("scrollArea"));
    scrollArea->setLayoutDirection(Qt::LeftToRight);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setLineWidth(0);
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QString::fromUtf8("scrollAreaWidgetContents"));
    horizontalLayout_6 = new QHBoxLayout(scrollAreaWidgetContents);
    horizontalLayout_6->setSpacing(6);
    horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_6->setObjectName(QString::fromUtf8("horizontalLayout_6"));
    output_box = new QPlainTextEdit(scrollAreaWidgetContents);
    output_box->setObjectName(QString::fromUtf8("output_box"));
    // Unlike the other text panes, the output box keeps a styled frame.
    output_box->setFrameShape(QFrame::StyledPanel);
    // No wrapping: long output lines scroll sideways instead of folding onto the next line.
    output_box->setLineWrapMode(QPlainTextEdit::NoWrap);
    horizontalLayout_6->addWidget(output_box);
    scrollArea->setWidget(scrollAreaWidgetContents);
    horizontalLayout_2->addWidget(scrollArea);
    verticalLayout_3->addWidget(groupBox_2);
    TB_splitter->addWidget(layoutWidget3);

    horizontalLayout_4->addWidget(TB_splitter);
    LR_splitter->addWidget(layoutWidget1);
    verticalLayout_2->addWidget(LR_splitter);

    // setCentralWidget hands the tree to the window, which then owns and deletes it.
    window->setCentralWidget(centralWidget);
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QString::fromUtf8("menuBar"));
    window->setMenuBar(menuBar);
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QString::fromUtf8("statusBar"));
    window->setStatusBar(statusBar);

    // Texts are set only now because retranslateUi dereferences every labelled widget.
    retranslateUi(window);

    // Index 8 is the EPR page, so the window opens on it.
    tabWidget->setCurrentIndex(8);

    // Connects the window's slots named on_<object>_<signal> to the widgets with those object
    // names, so it comes after every name is set; a widget renamed here would no longer reach its
    // slot.
    QMetaObject::connectSlotsByName(window);
  }

  // Sets every user-visible text through tr, so it can run again after a translator change; tabs
  // are found by indexOf their page, so the texts follow the pages even if the tab order changes.
  void retranslateUi(QMainWindow* window) {
    window->setWindowTitle(tr("MainWindow"));
    groupBox_4->setTitle(tr("Directory"));
    cwd_label->setText(QString());
    input_group_box->setTitle(tr("Input"));
    tabWidget->setTabText(tabWidget->indexOf(tab), tr("Mag."));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), tr("Reduced Mag."));
    tabWidget->setTabText(tabWidget->indexOf(tab_3), tr("MCE"));
    tabWidget->setTabText(tabWidget->indexOf(tab_4), tr("Heat Capacity"));
    tabWidget->setTabText(tabWidget->indexOf(tab_5), tr("\u03c7T"));
    tabWidget->setTabText(tabWidget->indexOf(tab_6), tr("\u03c7"));
    tabWidget->setTabText(tabWidget->indexOf(tab_7), tr("1/\u03c7"));
    tabWidget->setTabText(tabWidget->indexOf(tab_8), tr("Zeeman"));
    tabWidget->setTabText(tabWidget->indexOf(tab_9), tr("EPR"));
    tabWidget->setTabText(tabWidget->indexOf(tab_10), tr("States"));
    groupBox_2->setTitle(tr("Output"));
  }

 private:
  // Looks texts up in the "MainWindow" context with no disambiguation, so translation files must
  // file them under that context.
  static QString tr(const char* text) {
    return QCoreApplication::translate("MainWindow", text, nullptr);
  }

  // A size policy with the widget's own height-for-width flag kept.
  static QSizePolicy policy(QWidget* w, QSizePolicy::Policy h, QSizePolicy::Policy v) {
    // Stretch factors stay 0 so layouts share space by policy alone, and the widget's current
    // height-for-width flag is copied so that replacing the policy does not drop it.
    QSizePolicy p(h, v);
    p.setHorizontalStretch(0);
    p.setVerticalStretch(0);
    p.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    return p;
  }

  // One plot page: page, its layout, its plot; added to the tab widget when complete.
  void plot_page(QWidget*& page, const char* page_name, QVBoxLayout*& layout,
                 const char* layout_name, QCustomPlot*& plot, const char* plot_name) {
    // page, layout and plot are references to members, so the new objects land in them directly.
    // The page starts without a parent and is reparented by addTab; tabWidget must already exist,
    // as it does once setupUi has built it.
    page = new QWidget();
    page->setObjectName(QString::fromUtf8(page_name));
    layout = new QVBoxLayout(page);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setObjectName(QString::fromUtf8(layout_name));
    plot = new QCustomPlot(page);
    plot->setObjectName(QString::fromUtf8(plot_name));
    layout->addWidget(plot);
    tabWidget->addTab(page, QString());
  }
};

namespace Ui {
// An empty subclass that gives the form the Ui::MainWindow name as well.
class MainWindow : public Ui_MainWindow {};
}  // namespace Ui
