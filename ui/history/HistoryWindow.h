#pragma once

#include <QMainWindow>
#include <array>
#include <vector>

#include "history/Reduce.h"
#include "telemetry/Catalogue.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;

namespace ui {

class Dialogs;
class HistoryChart;
class HistoryRecorder;

// The frame history: 1 to 4 of the 14 parameters over UTC time, for the
// last pass, the last 24 hours, the last 7 days, everything, or a range
// from/to; the list of passes picks one. File > Export CSV writes the frames
// in view, Delete Frames removes them after a question.
class HistoryWindow : public QMainWindow {
  Q_OBJECT
 public:
  enum Range { LastPass, Last24Hours, Last7Days, Everything, FromTo };
  static constexpr int kMaxParameters = 4;

  HistoryWindow(HistoryRecorder& recorder, Dialogs& dialogs, QWidget* parent = nullptr);

  // Reads the history again for the chosen range and parameters.
  void refresh();
  void setRange(Range range);
  void setFromTo(history::TimeRange range);
  void selectPass(int row);

  HistoryChart* chart() const { return chart_; }
  // Frames of the history in view on the chart.
  int shownFrames() const;
  std::vector<int> chosenParameters() const;

 private:
  void buildControls();
  void reload();
  void fillPasses();
  void exportCsv();
  void deleteShown();
  void parameterToggled();
  void enableParameters();
  void saveParameters() const;
  void restoreParameters();
  std::optional<history::TimeRange> rangeFor(Range range) const;

  HistoryRecorder& recorder_;
  Dialogs& dialogs_;
  std::array<QCheckBox*, telemetry::kParameterCount> parameters_;
  QComboBox* range_;
  QDateTimeEdit* from_;
  QDateTimeEdit* to_;
  QListWidget* passList_;
  HistoryChart* chart_;
  QLabel* status_;
  QAction* exportAction_;
  QAction* deleteAction_;
  std::vector<history::Pass> passes_;
  std::vector<history::Millis> shownTimes_;  // received times of the frames loaded
  bool updating_ = false;
};

}  // namespace ui
