// The PDF report (input, fit summary, states listing and plot images of one job)
// and the export of every plot as its own PDF.  Both write only their PDF files
// into the job folder: the report's images are rendered in memory.
#include "report.h"

#include <qcustomplot.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "bridge.h"
#include "mainwindow.h"
#include "opmode.h"
#include "prompts.h"
#include "ui_mainwindow.h"
#include "zan.h"

namespace report {

QString fit_excerpt(const QString& log) {
  const int n = log.size();
  int end = n;
  int from = n - 50;
  if (log.contains(QLatin1String("Residual reduced by"))) {
    end = n - 217;
    from = n - 280;
  }
  // lastIndexOf counts a negative start from the end: no "=" lies before 0.
  const int q = from >= 0 ? log.lastIndexOf(QLatin1Char('='), from) : -1;
  const int start = std::max(q - 43, 0);
  end = std::clamp(end, 0, n);
  return end > start ? log.mid(start, end - start) : QString();
}

QString input_html(const QString& input) {
  const QString converted = Qt::convertFromPlainText(input, Qt::WhiteSpacePre);
  const int at = converted.indexOf(QLatin1String("****end"), 0, Qt::CaseInsensitive);
  return at >= 0 ? converted.left(at + 7) : converted;
}

bool name_acceptable(const QString& name) {
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c.category() == QChar::Other_Control) return false;
  return true;
}

}  // namespace report

namespace {

// The report's image size in logical pixels, rendered at three times that size.
constexpr int image_width = 460;
constexpr int image_height = 345;
constexpr double image_scale = 3.0;
constexpr double image_dots_per_metre = 96 / 0.0254;

struct ReportPlot {
  char letter;  // observable letter of the operation-mode line
  QCustomPlot* plot;
  const char* name;  // suffix of the exported PDF, name of the report image
};

// The plots in the order of the report's sections.
QVector<ReportPlot> report_plots(const Ui_MainWindow& ui) {
  return {{'s', ui.sus_plot, "sus"},       {'s', ui.chi_plot, "chi"},
          {'s', ui.invchi_plot, "invchi"}, {'m', ui.mag_plot, "mag"},
          {'m', ui.redmag_plot, "redmag"}, {'c', ui.mce_plot, "mce"},
          {'h', ui.heat_plot, "heat"},     {'e', ui.epr_plot, "epr"},
          {'z', ui.zeeman_plot, "zeeman"}};
}

}  // namespace

void MainWindow::report_start() {
  if (return_all.load() != 0) return;
  // The dialog of the previous report goes; genReport has read it long ago.
  delete report_dialog;
  report_dialog = new QDialog();
  // An open report dialog neither keeps the application running after the main
  // window has closed nor outlives the window.
  report_dialog->setAttribute(Qt::WA_QuitOnClose, false);
  connect(this, &QObject::destroyed, report_dialog, [dialog = report_dialog] { delete dialog; });
  report_vbox = new QVBoxLayout();
  report_hbox = new QHBoxLayout();
  report_prompt_label = new QLabel(tr("Please choose a name for the report file:"));
  report_prefix_label = new QLabel(jobname + QLatin1Char('_'));
  report_prefix_label->setTextFormat(Qt::PlainText);
  report_suffix_label = new QLabel(QStringLiteral(".pdf"));
  report_name_edit = new QLineEdit();
  report_save_button = new QPushButton(tr("Save"));
  connect(report_save_button, &QPushButton::clicked, report_dialog, &QWidget::close);
  connect(report_save_button, &QPushButton::clicked, this, &MainWindow::genReport);
  report_hbox->addWidget(report_prefix_label, 0, Qt::AlignCenter);
  report_hbox->addWidget(report_name_edit, 0, Qt::AlignCenter);
  report_hbox->addWidget(report_suffix_label, 0, Qt::AlignCenter);
  report_vbox->addWidget(report_prompt_label, 0, Qt::AlignCenter);
  report_vbox->addLayout(report_hbox);
  report_vbox->addWidget(report_save_button, 0, Qt::AlignCenter);
  report_dialog->setLayout(report_vbox);
  report_dialog->setWindowFlags(report_dialog->windowFlags() | Qt::WindowStaysOnTopHint);
  report_dialog->setWindowTitle(tr("Save report"));
  report_dialog->show();
}

void MainWindow::genReport() {
  if (return_all.load() != 0 || zan_running.load() || !wd_selected || jobname.isEmpty()) return;
  const QString input = ui->classic_box->toPlainText();
  if (input.isEmpty() || !report_name_edit) return;
  const QString name = report_name_edit->text();
  if (!report::name_acceptable(name)) {
    prompts().warning(this, tr("Report not saved"),
                      tr("The report name must not contain \"/\" or control characters.\n\n"
                         "Please choose another name."));
    return;
  }

  QTextDocument document;
  QString html = QStringLiteral("<h2 align=left>ZAN report - ") + jobname.toHtmlEscaped() +
                 QLatin1Char('_') + name.toHtmlEscaped() +
                 QStringLiteral("</h2><h3>Input:</h3><p>") + report::input_html(input) +
                 QStringLiteral("</p>");

  if (op_mode == QLatin1String("fit"))
    html += QStringLiteral("<h3>Output:</h3><p>") +
            Qt::convertFromPlainText(report::fit_excerpt(ui->output_box->toPlainText()),
                                     Qt::WhiteSpacePre) +
            QStringLiteral("</p>");

  const QVector<opmode::Line> lines = opmode::lines(input);
  if (op_mode == QLatin1String("sim")) {
    for (const opmode::Line& line : lines) {
      if (!opmode::letters(line).contains(QLatin1Char('l'))) continue;
      html += QStringLiteral("<h3>States:</h3><p>") +
              Qt::convertFromPlainText(ui->states_box->toPlainText(), Qt::WhiteSpacePre) +
              QStringLiteral("</p>");
      break;
    }
  }

  const QVector<ReportPlot> plots = report_plots(*ui);
  const struct {
    char letter;
    const char* heading;
  } sections[] = {
      {'s', "Susceptibility:"}, {'m', "Magnetization:"}, {'c', "Magnetocaloric Effect:"},
      {'h', "Heat Capacity:"},  {'e', "EPR:"},           {'z', "Zeeman Effect:"}};
  QSet<QString> rendered;
  for (const opmode::Line& line : lines) {
    if (!opmode::names_observable_mode(line)) continue;
    const QString letters = opmode::letters(line);
    for (const auto& section : sections) {
      if (!letters.contains(QLatin1Char(section.letter))) continue;
      html += QStringLiteral("<h3>") + QLatin1String(section.heading) + QStringLiteral("</h3><br>");
      for (const ReportPlot& p : plots) {
        if (p.letter != section.letter) continue;
        // The images live in the document, under names no file can have.
        const QString url =
            QStringLiteral("zan-report:/") + QLatin1String(p.name) + QStringLiteral(".png");
        if (!rendered.contains(url)) {
          QImage image = p.plot->toPixmap(image_width, image_height, image_scale).toImage();
          image.setDotsPerMeterX(qRound(image_dots_per_metre));
          image.setDotsPerMeterY(qRound(image_dots_per_metre));
          document.addResource(QTextDocument::ImageResource, QUrl(url), image);
          rendered.insert(url);
        }
        html += QStringLiteral("<img src=\"") + url +
                QStringLiteral("\" width=\"460\" height=\"345\" align=center>");
      }
    }
  }

  document.setHtml(html);
  QPrinter printer(QPrinter::PrinterResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setOutputFileName(cwd + QLatin1Char('/') + jobname + QLatin1Char('_') + name +
                            QStringLiteral(".pdf"));
  printer.setPageMargins(QMarginsF(12, 12, 12, 12));
  QFont font = fixedFont;
  font.setPointSize(10);
  document.setDefaultFont(font);
  document.print(&printer);
}

void MainWindow::save_pdfs() {
  // Without a chosen job there is no folder and no name to write to.
  if (return_all.load() != 0 || !wd_selected || jobname.isEmpty()) return;
  const QVector<ReportPlot> plots = report_plots(*ui);
  // Export order: χT, M, reduced M, MCE, heat capacity, χ, 1/χ, Zeeman, EPR.
  for (int i : {0, 3, 4, 5, 6, 1, 2, 8, 7}) {
    const ReportPlot& p = plots[i];
    if (p.plot->plottableCount() < 1) continue;
    p.plot->savePdf(cwd + QLatin1Char('/') + jobname + QLatin1Char('_') + QLatin1String(p.name) +
                        QStringLiteral(".pdf"),
                    640, 480, QCP::epAllowCosmetic, QString(), QString());
  }
}
