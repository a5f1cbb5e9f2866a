#pragma once

#include <array>
#include <string_view>

namespace telemetry {

inline constexpr int kParameterCount = 14;

// How a stored value is put into words: flags read "YES"/"NO", the mode has
// names for its known codes, numbers are written as numbers.
enum class ParameterKind { Flag, Mode, Number };

struct Parameter {
  int index;
  std::string_view caption;
  std::string_view unit;  // empty when the parameter has none
  ParameterKind kind;
};

// The 14 parameters of a frame. The index is the same everywhere: in
// TelemetryFrame::Value and in the window's option buttons, value boxes and
// unit labels.
inline constexpr std::array<Parameter, kParameterCount> kCatalogue{{
    {0, "Reset Notice", "", ParameterKind::Flag},
    {1, "Satellite Mode", "", ParameterKind::Mode},
    {2, "Battery Volt", "V", ParameterKind::Number},
    {3, "Battery Curr", "mA", ParameterKind::Number},
    {4, "Battery Temp", "C", ParameterKind::Number},
    {5, "Voice IC", "", ParameterKind::Flag},
    {6, "Magn Torquer", "", ParameterKind::Flag},
    {7, "IR RX Module", "", ParameterKind::Flag},
    {8, "CAM DDS SDC", "", ParameterKind::Flag},
    {9, "Temp Sensor", "", ParameterKind::Flag},
    {10, "Magn Gyro Sens", "", ParameterKind::Flag},
    {11, "Real Time Clock", "", ParameterKind::Flag},
    {12, "EEPROM SunSensor", "", ParameterKind::Flag},
    {13, "Ant Deploy Mech", "", ParameterKind::Flag},
}};

// The parameter at `index`; throws std::out_of_range outside 0..13.
const Parameter& CatalogueEntry(int index);

}  // namespace telemetry
