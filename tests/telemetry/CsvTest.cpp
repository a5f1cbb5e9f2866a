/*
 * Checks the CSV output. Field quotes a value that holds a comma, quote or line break and doubles
 * any inner quotes. WriteTable writes a header and then one CRLF-ended row per stored frame, led
 * by the frame's number.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "telemetry/BeaconParser.h"
#include "telemetry/Csv.h"

TEST(Csv, QuotesOnlyFieldsThatNeedIt) {
  EXPECT_EQ(telemetry::csv::Field("12:34"), "12:34");
  EXPECT_EQ(telemetry::csv::Field(""), "");
  EXPECT_EQ(telemetry::csv::Field("a,b"), "\"a,b\"");
  EXPECT_EQ(telemetry::csv::Field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(telemetry::csv::Field("a\nb"), "\"a\nb\"");
}

TEST(Csv, WritesAHeaderAndOneRowPerCurrentFrame) {
  telemetry::FrameTable table;
  telemetry::ParseText(
      "12:34 0 qz9kvx kvlorb4 1 4.19v 0.13a 10.37d eeeeetettte\r\n"
      "1,:0 0 qz9kvx kvlorb4 2 4.2v\r\n",
      table, {});
  std::ostringstream out;
  telemetry::csv::WriteTable(out, table);
  // The second line's time "1,:0 " keeps its trailing space and is quoted because of its comma.
  // Its missing current and temperature leave empty fields, and a current of 0.13a appears as 130
  // in the mA column.
  EXPECT_EQ(out.str(),
            "Frame,Time,Reset Notice,Satellite Mode,Battery Volt [V],Battery Curr [mA],"
            "Battery Temp [C],Voice IC,Magn Torquer,IR RX Module,CAM DDS SDC,Temp Sensor,"
            "Magn Gyro Sens,Real Time Clock,EEPROM SunSensor,Ant Deploy Mech\r\n"
            "1,12:34,NO,PWR SAVE,4.19,130,10.37,NO,NO,NO,NO,YES,NO,YES,YES,NO\r\n"
            "2,\"1,:0 \",NO,CUSTOM,4.2,,,NO,NO,NO,NO,NO,NO,NO,NO,NO\r\n");
}
