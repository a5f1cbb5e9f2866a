/*
 * Shows recorded telemetry as a chart beside a side column of parameter check boxes, a range
 * chooser with UTC from/to edits and a list of recorded passes. Every change of choice ends in
 * reload(), which asks the recorder's store for the samples of the current range and hands them to
 * the chart. refresh() also rereads the passes, and runs half a second after the recorder's last
 * change notice. The updating_ flag is raised around edits made by code to the combo box, date
 * edits and pass list, so their change signals neither switch the range nor start a second reload.
 * Export and delete both act on the chart's current view, not on the chosen range.
 */
#include "ui/history/HistoryWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>

#include "history/HistoryStore.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/Fonts.h"
#include "ui/history/HistoryChart.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/shared/TextFiles.h"
#include "ui/shared/WindowPlacement.h"
#include "ui/shared/WindowSettings.h"

namespace ui {
namespace {

using history::Millis;

// Battery voltage and temperature: what a first look at a history wants.
constexpr std::array<int, 2> kChosenAtStart{2, 4};
constexpr int kRefreshDelayMs = 500;  // new frames arriving in a burst redraw once

const QString kParametersKey = QStringLiteral("history/parameters");

// Times are epoch milliseconds shown and entered in UTC; Minute() drops the seconds, so every
// label is to the minute.
QDateTime Utc(Millis t) { return QDateTime::fromMSecsSinceEpoch(t, Qt::UTC); }
QString Minute(Millis t) { return Utc(t).toString("yyyy-MM-dd HH:mm"); }
Millis Now() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// The controls must exist before restoreParameters() sets their checks, and the first refresh()
// comes after both, so the first chart already uses the kept choice.
HistoryWindow::HistoryWindow(HistoryRecorder& recorder, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), recorder_(recorder), dialogs_(dialogs) {
  setObjectName("historyWindow");
  setWindowTitle(tr("KVL-ORB4 History"));
  setFont(fonts::sansSerif(8.25));
  buildControls();
  restoreParameters();
  resize(1100, 620);
  FitToScreen(this);

  auto* refreshSoon = new QTimer(this);
  refreshSoon->setSingleShot(true);
  refreshSoon->setInterval(kRefreshDelayMs);
  connect(refreshSoon, &QTimer::timeout, this, &HistoryWindow::refresh);
  // Each changed() restarts the single-shot timer, so a burst of notices leads to one refresh 500
  // ms after the last; qOverload picks the start() without an interval.
  connect(&recorder_, &HistoryRecorder::changed, refreshSoon, qOverload<>(&QTimer::start));
  refresh();
}

void HistoryWindow::buildControls() {
  QMenu* file = menuBar()->addMenu(tr("File"));
  exportAction_ = file->addAction(tr("Export CSV..."));
  exportAction_->setObjectName("historyExportAction");
  exportAction_->setShortcut(QKeySequence(tr("Ctrl+E")));
  deleteAction_ = file->addAction(tr("Delete Frames in View..."));
  deleteAction_->setObjectName("historyDeleteAction");
  file->addSeparator();
  QAction* close = file->addAction(tr("Close"));
  close->setShortcut(QKeySequence::Close);
  connect(exportAction_, &QAction::triggered, this, &HistoryWindow::exportCsv);
  connect(deleteAction_, &QAction::triggered, this, &HistoryWindow::deleteShown);
  connect(close, &QAction::triggered, this, &QWidget::close);

  auto* client = new QWidget(this);
  setCentralWidget(client);
  auto* columns = new QHBoxLayout(client);
  auto* side = new QVBoxLayout;
  columns->addLayout(side);

  auto* chosen = new QGroupBox(tr("Parameters (1 to 4)"), client);
  auto* grid = new QGridLayout(chosen);
  grid->setVerticalSpacing(2);
  // The boxes fill columns of seven, top to bottom: index 9 lands in row 2 of column 1.
  for (int i = 0; i < telemetry::kParameterCount; ++i) {
    const telemetry::Parameter& p = telemetry::CatalogueEntry(i);
    auto* box = new QCheckBox(QString::fromUtf8(p.caption.data(), static_cast<int>(p.caption.size())), chosen);
    box->setObjectName(QString("historyParameter(%1)").arg(i));
    // The check is set before the toggled connection below, so the starting choice calls no
    // parameterToggled().
    box->setChecked(std::find(kChosenAtStart.begin(), kChosenAtStart.end(), i) != kChosenAtStart.end());
    connect(box, &QCheckBox::toggled, this, &HistoryWindow::parameterToggled);
    grid->addWidget(box, i % 7, i / 7);
    parameters_[static_cast<std::size_t>(i)] = box;
  }
  side->addWidget(chosen);

  auto* shown = new QGroupBox(tr("Range"), client);
  auto* form = new QFormLayout(shown);
  range_ = new QComboBox(shown);
  range_->setObjectName("historyRange");
  // The item order must match the Range enum, because reload() casts the current index to Range.
  range_->addItems({tr("Last pass"), tr("Last 24 hours"), tr("Last 7 days"), tr("Everything"), tr("From/to")});
  // Set before the currentIndexChanged connection, so it starts no reload.
  range_->setCurrentIndex(Everything);
  form->addRow(range_);
  from_ = new QDateTimeEdit(shown);
  to_ = new QDateTimeEdit(shown);
  for (QDateTimeEdit* edit : {from_, to_}) {
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat("yyyy-MM-dd HH:mm");
    edit->setCalendarPopup(true);
  }
  from_->setObjectName("historyFrom");
  to_->setObjectName("historyTo");
  form->addRow(tr("From (UTC)"), from_);
  form->addRow(tr("To (UTC)"), to_);
  side->addWidget(shown);
  connect(range_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    if (!updating_) reload();
  });
  for (QDateTimeEdit* edit : {from_, to_})
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
      if (updating_) return;
      updating_ = true;
      range_->setCurrentIndex(FromTo);
      updating_ = false;
      reload();
    });

  side->addWidget(new QLabel(tr("Passes (newest first)"), client));
  passList_ = new QListWidget(client);
  passList_->setObjectName("historyPasses");
  side->addWidget(passList_, 1);
  // Rows count newest first; -1 arrives when the list is cleared and is ignored.
  connect(passList_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!updating_ && row >= 0) selectPass(row);
  });
  client->setMinimumWidth(0);
  for (QWidget* w : {static_cast<QWidget*>(chosen), static_cast<QWidget*>(shown), static_cast<QWidget*>(passList_)})
    w->setFixedWidth(290);

  chart_ = new HistoryChart(client);
  chart_->setObjectName("historyChart");
  // The chart gives way first where the screen is small.
  chart_->setMinimumSize(240, 180);
  columns->addWidget(chart_, 1);
  // From and To show what is in view, also after a zoom or a drag.
  connect(chart_, &HistoryChart::viewChanged, this, [this](history::TimeRange view) {
    updating_ = true;
    from_->setDateTime(Utc(view.from));
    to_->setDateTime(Utc(view.to));
    updating_ = false;
  });

  status_ = new QLabel(this);
  status_->setObjectName("historyStatus");
  statusBar()->addWidget(status_, 1);
}

// Indexes come in catalogue order, whatever order the boxes were checked in.
std::vector<int> HistoryWindow::chosenParameters() const {
  std::vector<int> chosen;
  for (int i = 0; i < telemetry::kParameterCount; ++i)
    if (parameters_[static_cast<std::size_t>(i)]->isChecked()) chosen.push_back(i);
  return chosen;
}

void HistoryWindow::parameterToggled() {
  const std::vector<int> chosen = chosenParameters();
  // Unchecking the last box is undone with its signals blocked, so the undo does not re-enter
  // here, and nothing is saved or reloaded.
  if (chosen.empty()) {
    // One parameter at least: the last one stays.
    if (auto* box = qobject_cast<QCheckBox*>(sender())) {
      const QSignalBlocker block(box);
      box->setChecked(true);
    }
    return;
  }
  enableParameters();
  saveParameters();
  reload();
}

void HistoryWindow::enableParameters() {
  // At kMaxParameters checked boxes only those stay enabled, so no further box can be picked;
  // below that count every box is enabled.
  const bool full = static_cast<int>(chosenParameters().size()) >= kMaxParameters;
  for (QCheckBox* box : parameters_) box->setEnabled(box->isChecked() || !full);
}

// The chosen parameters are kept for the next time the window opens.
void HistoryWindow::saveParameters() const {
  QStringList chosen;
  for (int i : chosenParameters()) chosen << QString::number(i);
  // Kept as comma-joined indexes: indexes 2 and 4 are saved as "2,4".
  WindowSettings()->setValue(kParametersKey, chosen.join(','));
}

void HistoryWindow::restoreParameters() {
  // Entries that are not numbers, lie outside the catalogue or repeat are skipped, and at most
  // kMaxParameters are taken: "3,x,3,1" gives 3 and 1.
  const QStringList saved = WindowSettings()->value(kParametersKey).toString().split(',', Qt::SkipEmptyParts);
  std::vector<int> chosen;
  for (const QString& item : saved) {
    bool ok = false;
    const int i = item.toInt(&ok);
    if (ok && i >= 0 && i < telemetry::kParameterCount &&
        std::find(chosen.begin(), chosen.end(), i) == chosen.end() && chosen.size() < kMaxParameters)
      chosen.push_back(i);
  }
  if (chosen.empty()) return;  // nothing kept, or nothing usable: the start's choice
  for (int i = 0; i < telemetry::kParameterCount; ++i) {
    // Blocked so parameterToggled() does not run box by box, when a set caught halfway could be
    // empty and have a box checked again.
    const QSignalBlocker block(parameters_[static_cast<std::size_t>(i)]);
    parameters_[static_cast<std::size_t>(i)]->setChecked(std::find(chosen.begin(), chosen.end(), i) != chosen.end());
  }
  enableParameters();
}

void HistoryWindow::refresh() {
  fillPasses();
  reload();
}

void HistoryWindow::fillPasses() {
  // passes_ is used oldest first: the list shows it reversed and LastPass takes back().
  passes_ = recorder_.store().passes();
  // Clearing and adding rows fires currentRowChanged; updating_ keeps that from selecting a pass.
  updating_ = true;
  passList_->clear();
  for (auto p = passes_.rbegin(); p != passes_.rend(); ++p)
    passList_->addItem(p->frames == 1 ? tr("%1 UTC  (1 frame)").arg(Minute(p->start))
                                      : tr("%1 UTC  (%2 frames)").arg(Minute(p->start)).arg(p->frames));
  updating_ = false;
}

// Gives no range for LastPass without passes; Everything passes on the store's span() as it is.
std::optional<history::TimeRange> HistoryWindow::rangeFor(Range range) const {
  switch (range) {
    case LastPass:
      if (passes_.empty()) return std::nullopt;
      return history::TimeRange{passes_.back().start, passes_.back().end};
    case Last24Hours:
      return history::TimeRange{Now() - history::kDay, Now()};
    case Last7Days:
      return history::TimeRange{Now() - 7 * history::kDay, Now()};
    case Everything:
      return recorder_.store().span();
    case FromTo:
      break;
  }
  // From and to are read in either order, and the range runs from the earlier through the last
  // millisecond of the later minute: 10:05 and 10:00 give 10:00:00.000 to 10:05:59.999.
  const Millis from = from_->dateTime().toMSecsSinceEpoch();
  const Millis to = to_->dateTime().toMSecsSinceEpoch();
  // The "to" minute is shown whole.
  return history::TimeRange{std::min(from, to), std::max(from, to) + history::kMinute - 1};
}

// Goes through currentIndexChanged, so it reloads just as a choice by hand does.
void HistoryWindow::setRange(Range range) { range_->setCurrentIndex(range); }

// Both edits and the combo box are set under updating_, so exactly one reload follows.
void HistoryWindow::setFromTo(history::TimeRange range) {
  updating_ = true;
  from_->setDateTime(Utc(range.from));
  to_->setDateTime(Utc(range.to));
  range_->setCurrentIndex(FromTo);
  updating_ = false;
  reload();
}

// Row 0 is the newest pass, the last in passes_: with 5 passes, row 1 picks passes_[3].
void HistoryWindow::selectPass(int row) {
  if (row < 0 || row >= static_cast<int>(passes_.size())) return;
  const history::Pass& pass = passes_[passes_.size() - 1 - static_cast<std::size_t>(row)];
  updating_ = true;
  // Setting the row under updating_ keeps currentRowChanged from calling back here.
  passList_->setCurrentRow(row);
  updating_ = false;
  setFromTo({pass.start, pass.end});
}

void HistoryWindow::reload() {
  // Deleting is offered only while the store is writable; exporting depends on frames being loaded
  // instead.
  const bool writable = recorder_.store().state() == history::StoreState::Writable;
  deleteAction_->setEnabled(writable);
  const std::vector<int> chosen = chosenParameters();
  const std::optional<history::TimeRange> range = rangeFor(static_cast<Range>(range_->currentIndex()));
  std::vector<HistoryChart::Parameter> data;
  shownTimes_.clear();
  if (range) {
    // The k-th series belongs to chosen[k]; the first series' times go into shownTimes_, which
    // counts the frames in view and fills the status line.
    auto samples = recorder_.store().samples(*range, chosen);
    for (std::size_t k = 0; k < chosen.size(); ++k) data.push_back({chosen[k], std::move(samples[k])});
    if (!data.empty())
      for (const history::Sample& s : data.front().samples) shownTimes_.push_back(s.t);
  } else {
    // Without a range each chosen parameter gets an empty series, and the chart shows the last
    // hour.
    for (int index : chosen) data.push_back({index, {}});
  }
  const Millis now = Now();
  chart_->setData(std::move(data), range.value_or(history::TimeRange{now - history::kHour, now}));
  // For a preset range the edits show its bounds; under From/to they keep what was entered.
  if (range_->currentIndex() != FromTo && range) {
    updating_ = true;
    from_->setDateTime(Utc(range->from));
    to_->setDateTime(Utc(range->to));
    updating_ = false;
  }
  exportAction_->setEnabled(!shownTimes_.empty());
  // An unrecorded run takes precedence over an empty range in the status line.
  if (!recorder_.isOn())
    status_->setText(tr("The history is off for this run."));
  else if (shownTimes_.empty())
    status_->setText(tr("No frames in this range."));
  else
    status_->setText(
        tr("%1 frames, %2 to %3 UTC%4")
            .arg(shownTimes_.size())
            .arg(Minute(shownTimes_.front()), Minute(shownTimes_.back()), writable ? QString() : tr(" (read-only)")));
}

// Counts the loaded frame times inside the view, both ends included, by binary search over
// shownTimes_, which this relies on being in ascending order: times 1, 2, 3 and a view from 2 to 3
// give 2.
int HistoryWindow::shownFrames() const {
  const history::TimeRange view = chart_->view();
  const auto first = std::lower_bound(shownTimes_.begin(), shownTimes_.end(), view.from);
  const auto last = std::upper_bound(shownTimes_.begin(), shownTimes_.end(), view.to);
  return static_cast<int>(last - first);
}

void HistoryWindow::exportCsv() {
  const QString path = dialogs_.saveFileName(this, tr("Export CSV"), QDir::home().filePath("kvlorb4_history.csv"),
                                             tr("CSV files (*.csv);;All files (*)"));
  if (path.isEmpty()) return;
  std::ostringstream csv;
  // The chart's view is exported, not the chosen range, so a zoom narrows the file; rows is the
  // count the store reports.
  const int rows = recorder_.store().exportCsv(chart_->view(), csv);
  QString error;
  // The text is built whole in memory and written in one call; on failure the status line stays as
  // it was.
  if (!WriteWholeFile(path, QByteArray::fromStdString(csv.str()), &error)) {
    dialogs_.messageBox(this, "Error", tr("Cannot export the frames to %1: %2").arg(path, error),
                        Dialogs::Icon::Information);
    return;
  }
  status_->setText(tr("%1 frames exported to %2").arg(rows).arg(path));
}

void HistoryWindow::deleteShown() {
  // The count comes from the frames loaded, while erase() works on the store over the same view.
  const int frames = shownFrames();
  if (frames == 0) {
    status_->setText(tr("No frames in view to delete."));
    return;
  }
  const history::TimeRange view = chart_->view();
  if (!dialogs_.askYesNo(this, tr("Delete Frames"),
                         tr("Delete the %1 frames from %2 to %3 UTC from the history? This cannot be undone.")
                             .arg(frames)
                             .arg(Minute(view.from), Minute(view.to))))
    return;
  // A negative result means the store failed; refresh() runs either way so list and chart match
  // the store, and the status set after it replaces the one reload() wrote.
  const int deleted = recorder_.store().erase(view);
  refresh();
  status_->setText(
      deleted < 0 ? tr("The frames could not be deleted: %1").arg(QString::fromStdString(recorder_.store().error()))
                  : tr("%1 frames deleted.").arg(deleted));
}

}  // namespace ui
