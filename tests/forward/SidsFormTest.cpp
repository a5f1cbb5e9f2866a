// The station's settings and their rules, and what one frame becomes on the
// wire.

#include <gtest/gtest.h>

#include "forward/SidsForm.h"
#include "forward/Station.h"
#include "history/UtcTime.h"

namespace {

// Settings that name every required key and switch FORWARD on but give no SIDS_URL, so the
// station's URL has to fall back to forward::kDefaultUrl.
settings::SettingsFile Complete() {
  return settings::ParseSettings("CALLSIGN=QB5RT\nLATITUDE=52.52\nLONGITUDE=13.405\nNORAD_ID=99999\nFORWARD=on\n", '/');
}

TEST(Station, CompleteSettingsRead) {
  const forward::Station s = forward::ReadStation(Complete());
  EXPECT_TRUE(s.complete()) << s.whatIsWrong();
  EXPECT_EQ(s.callsign, "QB5RT");
  EXPECT_DOUBLE_EQ(s.latitude, 52.52);
  EXPECT_DOUBLE_EQ(s.longitude, 13.405);
  EXPECT_EQ(s.noradId, 99999);
  EXPECT_EQ(s.url, forward::kDefaultUrl);
  EXPECT_TRUE(s.forward);
}

// Only LATITUDE is given. The message names each absent required key in the order CALLSIGN,
// LONGITUDE, NORAD_ID, after one prefix. An absent FORWARD reads as off rather than as a problem.
TEST(Station, MissingKeysAreNamedAndForwardIsOffByDefault) {
  const forward::Station s = forward::ReadStation(settings::ParseSettings("LATITUDE=1\n", '/'));
  EXPECT_FALSE(s.complete());
  EXPECT_FALSE(s.forward);
  EXPECT_EQ(s.whatIsWrong(), "missing in conf.ini: CALLSIGN LONGITUDE NORAD_ID");
}

// One value replaced in complete settings: whether it reads, and the key
// a problem names.
struct ValueCase {
  const char* line;
  bool ok;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.line; }
class StationValue : public testing::TestWithParam<ValueCase> {};

// The case's line is appended after valid values for the same key, so a rejected case such as
// LATITUDE=90.0001 only fails if the later line replaces the earlier one.
TEST_P(StationValue, IsCheckedAndNamed) {
  const forward::Station s = forward::ReadStation(settings::ParseSettings(
      std::string("CALLSIGN=QB5RT\nLATITUDE=52.52\nLONGITUDE=13.405\nNORAD_ID=99999\nFORWARD=on\n") + GetParam().line +
          "\n",
      '/'));
  EXPECT_EQ(s.complete(), GetParam().ok) << s.whatIsWrong();
  if (!GetParam().ok) {
    const std::string line = GetParam().line;
    // rfind at position 0 is a starts-with test. The problem must begin with the key and a colon,
    // e.g. NORAD_ID=12a must give a message starting with "NORAD_ID:".
    EXPECT_EQ(s.whatIsWrong().rfind(line.substr(0, line.find('=')) + ":", 0), 0u) << s.whatIsWrong();
  }
}

// The limits -90 and -180 pass while 90.0001 and 181 fail. FORWARD=OFF passes while yes fails. An
// http address to a host name fails here just as in CheckUrl below.
INSTANTIATE_TEST_SUITE_P(Settings, StationValue,
                         testing::Values(ValueCase{"LATITUDE=-90", true}, ValueCase{"LATITUDE=90.0001", false},
                                         ValueCase{"LATITUDE=52,52", false},  // a decimal comma is not read as a point
                                         ValueCase{"LATITUDE=52.5N", false}, ValueCase{"LONGITUDE=-180", true},
                                         ValueCase{"LONGITUDE=181", false}, ValueCase{"LONGITUDE=nan", false},
                                         ValueCase{"NORAD_ID=0", false}, ValueCase{"NORAD_ID=12a", false},
                                         ValueCase{"CALLSIGN=QB5RT/P", true}, ValueCase{"CALLSIGN=QB5 RT", false},
                                         ValueCase{"FORWARD=OFF", true}, ValueCase{"FORWARD=yes", false},
                                         ValueCase{"SIDS_URL=http://db.example.org/api/telemetry/", false},
                                         ValueCase{"SIDS_URL=https://db.example.org/api/telemetry/", true}));

// The value is changed after parsing, so ReadStation meets a FORWARD it cannot read and must not
// treat it as on.
TEST(Station, AnUnreadableForwardCountsAsOff) {
  settings::SettingsFile f = Complete();
  f.forward = "maybe";
  EXPECT_FALSE(forward::ReadStation(f).forward);
}

struct UrlCase {
  const char* url;
  bool ok;
};
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }
class Url : public testing::TestWithParam<UrlCase> {};
TEST_P(Url, HttpsAlwaysPlainHttpOnlyToThisComputer) {
  EXPECT_EQ(forward::CheckUrl(GetParam().url).empty(), GetParam().ok) << GetParam().url;
}
INSTANTIATE_TEST_SUITE_P(
    Addresses, Url,
    testing::Values(UrlCase{"https://db.satnogs.org/api/telemetry/", true}, UrlCase{"HTTPS://example.org", true},
                    UrlCase{"https://", false}, UrlCase{"http://127.0.0.1:8080/x", true},
                    UrlCase{"http://127.1.2.3/", true}, UrlCase{"http://[::1]:9/", true},
                    UrlCase{"http://localhost/", false},  // a name may resolve anywhere
                    UrlCase{"http://127.0.0.1.example.org/", false}, UrlCase{"http://128.0.0.1/", false},
                    UrlCase{"http://127.0.0.1@example.org/", false}, UrlCase{"ftp://127.0.0.1/", false},
                    UrlCase{"db.satnogs.org/api/telemetry/", false}));

struct FrameTextCase {
  const char* line;
  const char* text;
};
void PrintTo(const FrameTextCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }
class FrameText : public testing::TestWithParam<FrameTextCase> {};
// The HH:MM label is dropped even when no space follows it, as "12:340" shows. Outer spaces and
// tabs go as well, and an empty line stays empty.
TEST_P(FrameText, DropsTheTimeLabelAndOuterSpaces) { EXPECT_EQ(forward::FrameText(GetParam().line), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(Lines, FrameText,
                         testing::Values(FrameTextCase{"12:34 0 qz9kvx kvlorb4 0 4.19v", "0 qz9kvx kvlorb4 0 4.19v"},
                                         FrameTextCase{"0 qz9kvx kvlorb4 0 4.19v", "0 qz9kvx kvlorb4 0 4.19v"},
                                         FrameTextCase{"  12:34   0 qz9kvx \t", "0 qz9kvx"},
                                         FrameTextCase{"12:340 qz9kvx", "0 qz9kvx"}, FrameTextCase{"", ""}));

TEST(Form, FieldsOfOneFrame) {
  forward::Station s = forward::ReadStation(Complete());
  s.longitude = -0.1;
  // 5007 ms past 12:34:00 gives 12:34:05.007 in the timestamp. The longitude of -0.1 set above
  // comes out as 0.1000W.
  const std::int64_t t = history::UtcMidnight(2026, 12, 13) + 12 * history::kHour + 34 * history::kMinute + 5007;
  const forward::Fields fields = forward::FrameFields(s, t, "12:34 0 qz9kvx", "0.1");
  // The frame field is the capital hex of the line's text once its time label is dropped. The last
  // FrameFields argument becomes the version field.
  EXPECT_EQ(forward::FormEncode(fields),
            "noradID=99999&source=QB5RT&timestamp=2026-12-13T12%3A34%3A05.007Z&frame=3020717A39"
            "6B7678&locator=longLat&longitude=0.1000W&latitude=52.5200N&version=0.1");
}

// A space becomes +, while &, = and / are percent-escaped. é is escaped as its two UTF-8 bytes,
// and ~ passes unchanged.
TEST(Form, EscapesWhatAFormMust) { EXPECT_EQ(forward::FormEncode({{"a b", "x&y=z/é~"}}), "a+b=x%26y%3Dz%2F%C3%A9~"); }

TEST(Form, TimestampKeepsMillisecondsBefore1970Too) {
  EXPECT_EQ(forward::IsoUtcMillis(0), "1970-01-01T00:00:00.000Z");
  // One millisecond before the epoch must give .999 of the previous second, so the milliseconds
  // are floored, not truncated toward zero.
  EXPECT_EQ(forward::IsoUtcMillis(-1), "1969-12-31T23:59:59.999Z");
}

TEST(Form, CoordinatesCarryTheirHemisphere) {
  EXPECT_EQ(forward::Latitude(-33.86785), "33.8679S");
  EXPECT_EQ(forward::Longitude(151.20732), "151.2073E");
  // Four decimals, rounded (33.86785 gives 33.8679). A value that rounds to zero is written as
  // east.
  EXPECT_EQ(forward::Longitude(-0.00001), "0.0000E");
}

struct ClassifyCase {
  int status;
  forward::Outcome outcome;
};
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << "HTTP " << c.status; }
class Answer : public testing::TestWithParam<ClassifyCase> {};
// Any 2xx is Sent. 4xx is Refused except 429, which is retried like 5xx, 3xx and status 0.
TEST_P(Answer, DecidesTheFramesFate) { EXPECT_EQ(forward::Classify(GetParam().status), GetParam().outcome); }
INSTANTIATE_TEST_SUITE_P(
    Statuses, Answer,
    testing::Values(ClassifyCase{200, forward::Outcome::Sent}, ClassifyCase{201, forward::Outcome::Sent},
                    ClassifyCase{299, forward::Outcome::Sent}, ClassifyCase{400, forward::Outcome::Refused},
                    ClassifyCase{499, forward::Outcome::Refused}, ClassifyCase{429, forward::Outcome::Retry},
                    ClassifyCase{500, forward::Outcome::Retry}, ClassifyCase{503, forward::Outcome::Retry},
                    ClassifyCase{0, forward::Outcome::Retry}, ClassifyCase{302, forward::Outcome::Retry}));

// The pause doubles per attempt from the base, 15000 * 2^(n-1): attempt 6 gives 480000, and
// attempt 7 would give 960000 but is held at the 600000 cap, as is attempt 1000.
TEST(Pauses, GrowToTheCap) {
  EXPECT_EQ(forward::PauseAfter(1, 15000, 600000), 15000);
  EXPECT_EQ(forward::PauseAfter(2, 15000, 600000), 30000);
  EXPECT_EQ(forward::PauseAfter(6, 15000, 600000), 480000);
  EXPECT_EQ(forward::PauseAfter(7, 15000, 600000), 600000);
  EXPECT_EQ(forward::PauseAfter(1000, 15000, 600000), 600000);
}

}  // namespace
