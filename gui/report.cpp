// The PDF report (input, fit summary, states listing and plot images of one job)
// and the export of every plot as its own PDF.  Both write only their PDF files
// into the job folder: the report's images are rendered in memory.
#include "report.h"

#include <qcustomplot.h>

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "bridge.h"
#include "file_writes.h"
#include "mainwindow.h"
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

QString fixed_width_html(const QString& text, const QFont& font, double width,
                         QPaintDevice* device, double smallest_points) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    // Tabs to the next multiple of eight columns, as a terminal shows them.
    for (int at = line.indexOf(QLatin1Char('\t')); at >= 0; at = line.indexOf(QLatin1Char('\t')))
      line.replace(at, 1, QString(8 - at % 8, QLatin1Char(' ')));
  }
  const QFontMetricsF metrics(font, device);
  double widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  double points = font.pointSizeF();
  // A little room for the rounding of glyph advances at the smaller size.
  if (widest > width) points = std::max(smallest_points, std::floor(points * 0.97 * width / widest * 10) / 10);
  QStringList escaped;
  for (const QString& line : lines) escaped << line.toHtmlEscaped();
  return QStringLiteral("<p style=\"white-space:pre-wrap; font-size:%1pt\">").arg(points) +
         escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

namespace {

// Top of the first line of a block in document coordinates.
double first_line_top(QTextDocument& document, const QTextBlock& block) {
  document.documentLayout()->blockBoundingRect(block);  // lays the block out
  const QTextLayout* layout = block.layout();
  return layout->position().y() + (layout->lineCount() > 0 ? layout->lineAt(0).y() : 0.0);
}

int page_at(const QTextDocument& document, double y) {
  return static_cast<int>(y / document.pageSize().height());
}

// Calls visit(heading, page of its first line, page of the line after it) for
// every heading that has a block after it, laying out only as far as needed.
template <typename Visit>
void for_each_heading(QTextDocument& document, Visit visit) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 0 || !block.next().isValid()) continue;
    visit(block, page_at(document, first_line_top(document, block)),
          page_at(document, first_line_top(document, block.next())));
  }
}

}  // namespace

QVector<QPair<int, int>> heading_pages(QTextDocument& document) {
  QVector<QPair<int, int>> pages;
  for_each_heading(document, [&pages](const QTextBlock&, int heading, int next) {
    pages.append({heading, next});
  });
  return pages;
}

void keep_headings_with_next(QTextDocument& document) {
  for_each_heading(document, [](const QTextBlock& block, int heading, int next) {
    if (heading == next) return;
    QTextBlockFormat format = block.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(block).setBlockFormat(format);
  });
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

QString MainWindow::job_file(const QString& suffix) const {
  return cwd + QLatin1Char('/') + jobname + suffix;
}

bool MainWindow::may_replace(const QStringList& paths) {
  QStringList existing;
  for (const QString& path : paths)
    if (QFileInfo::exists(path)) existing << QFileInfo(path).fileName();
  return existing.isEmpty() || prompts().ask_to_replace(this, existing);
}

void MainWindow::genReport() {
  if (return_all.load() != 0) return;
  if (zan_running.load()) return tell(tr("The report can be saved once the run has ended."));
  if (!wd_selected || jobname.isEmpty())
    return tell(tr("No report: open or save the input first; the report is written beside it."));
  if (ui->classic_box->toPlainText().isEmpty()) return tell(tr("No report: the input is empty."));
  // The input the results on screen came from: that of the job's last run, or
  // the editor's text while the job has not run.
  const QString input = run_input.isEmpty() ? file_text() : run_input;
  const job_text::Reading job =
      job_text::read(input, run_input.isEmpty() ? input_latin1 : run_latin1);
  const QString& mode = job.mode;
  if (!report_name_edit) return;
  const QString name = report_name_edit->text();
  if (!report::name_acceptable(name)) {
    prompts().warning(this, tr("Report not saved"),
                      tr("The report name must not contain \"/\" or control characters.\n\n"
                         "Please choose another name."));
    return;
  }
  const QString target = job_file(QLatin1Char('_') + name + QStringLiteral(".pdf"));
  if (!may_replace({target})) return tell(tr("Report not saved."));

  // The document is laid out for the printer's pages, so that fixed-width
  // blocks can be fitted to the page width and headings kept with their text.
  QPrinter printer(QPrinter::PrinterResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(12, 12, 12, 12));
  QTextDocument document;
  document.documentLayout()->setPaintDevice(&printer);
  document.setPageSize(QSizeF(printer.width(), printer.height()));
  const double margin = printer.logicalDpiY() / 2.54;  // 1 cm inside the page margins
  QFont font = fixedFont;
  font.setPointSize(10);
  document.setDefaultFont(font);
  // Tables shrink as far as needed to keep their columns; the input, whose long
  // lines (comments) may wrap at blanks, stays readable.
  const auto fixed = [&](const QString& text, double smallest_points = 4.0) {
    return report::fixed_width_html(text, font, printer.width() - 2 * margin, &printer,
                                    smallest_points);
  };

  // How the run ended, as the status bar said it.
  const QString outcome = run_outcome() == tr("Idle") ? tr("no run in this session")
                                                       : tr("run ") + run_outcome().toLower();
  QString html = QStringLiteral("<h2 align=left>ZAN report - ") + jobname.toHtmlEscaped() +
                 QLatin1Char('_') + name.toHtmlEscaped() + QStringLiteral("</h2><p>") +
                 (QStringLiteral("ZAN ") + version + QStringLiteral(" \u00b7 ") +
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                  QStringLiteral(" \u00b7 ") + outcome)
                     .toHtmlEscaped() +
                 QStringLiteral("</p><h3>Input:</h3>") + fixed(input.left(job.end), 7.0);

  // A stopped fit reports the point its plots show, that of <job>.best, rather
  // than the last evaluation of its log.
  if (mode == QLatin1String("fit")) {
    QString output = stopped_fit_best();
    if (output.isEmpty()) output = report::fit_excerpt(ui->output_box->toPlainText());
    html += QStringLiteral("<h3>Output:</h3>") + fixed(output);
  }

  // The states report of a simulation: the levels (l) and the g-tensors (g, d).
  if (mode == QLatin1String("sim") && (job.wants('l') || job.wants('g') || job.wants('d')))
    html += QStringLiteral("<h3>States:</h3>") + fixed(ui->states_box->toPlainText());

  const QVector<ReportPlot> plots = report_plots(*ui);
  const struct {
    char letter;
    const char* heading;
  } sections[] = {
      {'s', "Susceptibility:"}, {'m', "Magnetization:"}, {'c', "Magnetocaloric Effect:"},
      {'h', "Heat Capacity:"},  {'e', "EPR:"},           {'z', "Zeeman Effect:"}};
  if (job.computes_observables()) {
    for (const auto& section : sections) {
      if (!job.wants(section.letter)) continue;
      html += QStringLiteral("<h3>") + QLatin1String(section.heading) + QStringLiteral("</h3><p>");
      for (const ReportPlot& p : plots) {
        if (p.letter != section.letter) continue;
        // The images live in the document, under names no file can have.
        const QString url =
            QStringLiteral("zan-report:/") + QLatin1String(p.name) + QStringLiteral(".png");
        QImage image = p.plot->toPixmap(image_width, image_height, image_scale).toImage();
        image.setDotsPerMeterX(qRound(image_dots_per_metre));
        image.setDotsPerMeterY(qRound(image_dots_per_metre));
        document.addResource(QTextDocument::ImageResource, QUrl(url), image);
        html += QStringLiteral("<img src=\"") + url +
                QStringLiteral("\" width=\"460\" height=\"345\" align=center>");
      }
      html += QStringLiteral("</p>");
    }
  }

  document.setHtml(html);
  QTextFrameFormat frame = document.rootFrame()->frameFormat();
  frame.setMargin(margin);
  document.rootFrame()->setFrameFormat(frame);
  report::keep_headings_with_next(document);

  const bool written = write_rendered_file(target, [&](const QString& file) {
    printer.setOutputFileName(file);
    document.print(&printer);
    return printer.printerState() != QPrinter::Error;
  });
  if (!written) {
    prompts().warning(this, tr("Report not saved"),
                      tr("The report could not be written:\n%1").arg(target));
    return;
  }
  tell(tr("Report saved: %1").arg(QFileInfo(target).fileName()));
}

void MainWindow::save_pdfs() {
  if (return_all.load() != 0) return;
  if (zan_running.load()) return tell(tr("The plots can be saved once the run has ended."));
  // Without a chosen job there is no folder and no name to write to.
  if (!wd_selected || jobname.isEmpty())
    return tell(tr("No plots saved: open or save the input first; the plots are written beside it."));
  const QVector<ReportPlot> plots = report_plots(*ui);
  // Export order: χT, M, reduced M, MCE, heat capacity, χ, 1/χ, Zeeman, EPR; only
  // plots that show data of this job.
  QVector<ReportPlot> shown;
  QStringList targets;
  for (int i : {0, 3, 4, 5, 6, 1, 2, 8, 7}) {
    if (!holds_data(plots[i].plot)) continue;
    shown << plots[i];
    targets << job_file(QLatin1Char('_') + QLatin1String(plots[i].name) + QStringLiteral(".pdf"));
  }
  if (shown.isEmpty()) return tell(tr("No plots saved: no plot shows data yet."));
  if (!may_replace(targets)) return tell(tr("Plots not saved."));
  // The status bar names the written files by their plot, after their common
  // name: "Plots saved as job_<plot>.pdf: sus, mag".
  QStringList saved, failed;
  for (int i = 0; i < shown.size(); ++i) {
    QCustomPlot* plot = shown[i].plot;
    const bool ok = write_rendered_file(targets[i], [plot](const QString& file) {
      return plot->savePdf(file, 640, 480, QCP::epAllowCosmetic, QString(), QString());
    });
    if (ok)
      saved << QLatin1String(shown[i].name);
    else
      failed << QFileInfo(targets[i]).fileName();
  }
  if (!failed.isEmpty())
    prompts().warning(this, tr("Plots not saved"),
                      tr("These plots could not be written:\n%1").arg(failed.join(QLatin1Char('\n'))));
  if (!saved.isEmpty())
    tell(tr("Plots saved as %1_<plot>.pdf: %2").arg(jobname, saved.join(QStringLiteral(", "))));
}
