/*
 * Checks audio::ParseIsoTime against a table of accepted and rejected texts, and checks
 * audio::FormatUtcHourMinute on whole and fractional seconds. Each accepted case differs from
 * kNoon only by a zone offset, missing seconds or a fraction, so every expectation reads as kNoon
 * plus a small number.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audiofile/RecordingTime.h"

namespace {

// 2026-12-13 11:54:04 UTC
constexpr double kNoon = 1797162844;

TEST(RecordingTime, ReadsIsoTimes) {
  const struct {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"2026-12-13T11:54:04Z", kNoon},
      {"2026-12-13T11:54:04", kNoon},  // no zone: UTC
      {"2026-12-13 11:54:04", kNoon},
      {"2026-12-13T11:54", kNoon - 4},
      {"2026-12-13T11:54:04.25Z", kNoon + 0.25},
      {"2026-12-13T12:54:04+01:00", kNoon},
      {"2026-12-13T06:24:04-0530", kNoon},
      {"2026-12-14T00:54:04+13", kNoon},
      {"1970-01-01T00:00:00Z", 0.0},
      {"2024-02-29T00:00:00Z", 1709164800.0},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00Z", std::nullopt},
      {"2026-12-13T24:00Z", std::nullopt},
      {"2026-12-13", std::nullopt},
      {"2026-12-13T11:54:04Zjunk", std::nullopt},
      {"13.12.2026 11:54", std::nullopt},
      {"", std::nullopt},
  };
  // Whether a value is present must match first; the values are compared only when both sides have
  // one.
  for (const auto& c : cases) {
    const std::optional<double> got = audio::ParseIsoTime(c.text);
    ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.text;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.seconds) << c.text;
    }
  }
}

TEST(RecordingTime, FormatsTheUtcMinute) {
  EXPECT_EQ(audio::FormatUtcHourMinute(kNoon), "11:54");
  // Seconds are truncated, not rounded: 55.9 seconds past 11:54:04 is 11:54:59.9, which still
  // shows 11:54, while 56 seconds reaches 11:55:00.
  EXPECT_EQ(audio::FormatUtcHourMinute(kNoon + 55.9), "11:54");
  EXPECT_EQ(audio::FormatUtcHourMinute(kNoon + 56), "11:55");
  EXPECT_EQ(audio::FormatUtcHourMinute(0), "00:00");
  EXPECT_EQ(audio::FormatUtcHourMinute(86399.5), "23:59");
  // -30 seconds falls before midnight and shows as 23:59, so negative times wrap into the previous
  // day.
  EXPECT_EQ(audio::FormatUtcHourMinute(-30), "23:59");
}

}  // namespace
