#pragma once

#include <QGroupBox>
#include <array>
#include <string>

#include "telemetry/Catalogue.h"

class QLabel;
class QLineEdit;

namespace ui {

class OptionButton;

// The "Telemetry" group: for each of the 14 parameters its button (a click
// charts it), its value box and its unit label, three to a row.
class ParameterGrid : public QGroupBox {
  Q_OBJECT
 public:
  explicit ParameterGrid(QWidget* parent = nullptr);

  // Writes the texts of one frame; a box whose text stays is left alone.
  void showValues(const std::array<std::string, telemetry::kParameterCount>& texts);
  void clearValues();

  // Selects parameter `index` the way the program does (a click notice
  // follows when it was not selected), and un-selects the others.
  void select(int index);
  void unselectOthers(int index);
  // The selected parameter, or `otherwise` when none is.
  int selected(int otherwise) const;
  // Gives the charted parameter's box its own colour, the others plain.
  void highlight(int charted);

  OptionButton* button(int index) const { return parameterButtons_.at(static_cast<std::size_t>(index)); }

 signals:
  void parameterClicked(int index);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void writeCaptions();

  std::array<OptionButton*, telemetry::kParameterCount> parameterButtons_;
  std::array<QLineEdit*, telemetry::kParameterCount> valueBoxes_;
  std::array<QLabel*, telemetry::kParameterCount> unitLabels_;
};

}  // namespace ui
