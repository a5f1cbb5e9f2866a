/*
 * Tests the number routines. LeadingNumber reads the longest number at the start of a token,
 * returns zero when there is none, and returns nothing when the value overflows. NumberText and
 * WriteNumberText write a double with 15 significant digits in plain decimal. Fixed cases pin the
 * beacon forms and edge inputs. Two randomized sweeps compare against the C library: snprintf for
 * writing and strtod for reading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "telemetry/NumberText.h"

using telemetry::LeadingNumber;
using telemetry::NumberText;

struct LeadingCase {
  const char* token;
  std::optional<double> expected;
};

// Prints the token when a parameterized case fails, so the failure names the input.
void PrintTo(const LeadingCase& c, std::ostream* os) { *os << "\"" << c.token << "\""; }

class LeadingNumberTest : public testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingNumberTest, ReadsTheLongestNumberAtTheStart) {
  const auto& c = GetParam();
  const auto got = LeadingNumber(c.token);
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.token;
  if (got) {
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is compared separately; "-0" must
    // give negative zero.
    EXPECT_EQ(*got, *c.expected) << c.token;
    EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected)) << c.token;
  }
}

// In "1e+", no digit follows the sign, so the exponent is not taken and the value is 1. In
// "10.37dx", d is read as an exponent letter only where digits follow it. 1e999 overflows and is
// absent, while 1e-999 underflows to a zero that keeps its sign.
INSTANTIATE_TEST_SUITE_P(Tokens, LeadingNumberTest,
                         testing::Values(
                             // beacon tokens
                             LeadingCase{"4.19v", 4.19}, LeadingCase{"0.13a", 0.13}, LeadingCase{"10.37d", 10.37},
                             LeadingCase{"qz9kvx", 0.0}, LeadingCase{"eeeeetettte", 0.0}, LeadingCase{"kvlorb4", 0.0},
                             LeadingCase{"", 0.0}, LeadingCase{"0", 0.0}, LeadingCase{"2", 2.0},
                             // signs and points
                             LeadingCase{"-", 0.0}, LeadingCase{"+5", 5.0}, LeadingCase{"-2.5x", -2.5},
                             LeadingCase{"-0", -0.0}, LeadingCase{".5", 0.5}, LeadingCase{"5.", 5.0},
                             LeadingCase{".", 0.0}, LeadingCase{"-.25", -0.25}, LeadingCase{"1.2.3", 1.2},
                             // exponents: e or d, only when digits follow
                             LeadingCase{"1e3", 1000.0}, LeadingCase{"1d3", 1000.0}, LeadingCase{"2d-2", 0.02},
                             LeadingCase{"1E+2", 100.0}, LeadingCase{"1e", 1.0}, LeadingCase{"1e+", 1.0},
                             LeadingCase{"1ex", 1.0}, LeadingCase{"10.37dx", 10.37}, LeadingCase{"3d+", 3.0},
                             // out of range: too large is absent, too small is zero
                             LeadingCase{"1e999", std::nullopt}, LeadingCase{"-1e999v", std::nullopt},
                             LeadingCase{"1e99999999999999999999999", std::nullopt}, LeadingCase{"1e-999", 0.0},
                             LeadingCase{"-1e-999", -0.0}, LeadingCase{"0.0001e-99999999999999999999", 0.0},
                             LeadingCase{"0e999999", 0.0},
                             // forms beacon tokens never use
                             LeadingCase{"0x1f", 0.0}, LeadingCase{"&H1F", 0.0}, LeadingCase{"1 2", 1.0},
                             LeadingCase{"\xd9\xa1", 0.0}, LeadingCase{"inf", 0.0}, LeadingCase{"nan", 0.0}));

// Under a locale that writes decimals with a comma, both reading and writing must still use a
// point. The locale is restored right after the two calls, so later tests run in the saved one.
TEST(LeadingNumber, ReadsAPointWhateverTheLocale) {
  // setlocale returns text that a later call may overwrite, so it is copied into a string first.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  const auto volts = LeadingNumber("4.19v");
  const std::string text = NumberText(4.19);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(volts, 4.19);
  EXPECT_EQ(text, "4.19");
}

struct TextCase {
  double value;
  const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.expected; }

class NumberTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTest, WritesFifteenSignificantDigitsInDecimal) {
  EXPECT_EQ(NumberText(GetParam().value), GetParam().expected);
}

// Rounding to 15 digits turns 1/3 into 0.333333333333333 and 123456789012345678 into
// 123456789012346000, and rounds 999999999999999.9 up to 1000000000000000. -0.0 prints as "0", and
// small values are written without an exponent.
INSTANTIATE_TEST_SUITE_P(Values, NumberTextTest,
                         testing::Values(TextCase{4.19, "4.19"}, TextCase{130, "130"}, TextCase{10.37, "10.37"},
                                         TextCase{0, "0"}, TextCase{-0.0, "0"}, TextCase{-4.5, "-4.5"},
                                         TextCase{0.13 * 1000, "130"}, TextCase{0.1 + 0.2, "0.3"},
                                         TextCase{1.0 / 3, "0.333333333333333"}, TextCase{2.0 / 3, "0.666666666666667"},
                                         TextCase{1e15, "1000000000000000"},
                                         TextCase{123456789012345678.0, "123456789012346000"},
                                         TextCase{1e-5, "0.00001"}, TextCase{-2.5e-7, "-0.00000025"},
                                         TextCase{999999999999999.9, "1000000000000000"},
                                         TextCase{1e21, "1000000000000000000000"}));

// Infinity and NaN have no decimal form, so the text is empty.
TEST(NumberText, IsEmptyForValuesThatAreNotNumbers) {
  EXPECT_EQ(NumberText(std::numeric_limits<double>::infinity()), "");
  EXPECT_EQ(NumberText(-std::numeric_limits<double>::infinity()), "");
  EXPECT_EQ(NumberText(std::numeric_limits<double>::quiet_NaN()), "");
}

namespace {

// The text by the plain route: 15 significant digits in scientific form,
// laid out in decimal. The fast writer must give the same for every double.
std::string ReferenceText(double value) {
  if (!std::isfinite(value)) return {};
  char buf[64];
  // "%.14e" gives one digit before the point and 14 after, that is 15 significant digits; for
  // example, 4.19 becomes "4.19000000000000e+00".
  std::snprintf(buf, sizeof buf, "%.14e", value);
  const std::string sci = buf;
  const bool negative = sci[0] == '-';
  const std::size_t mant = negative ? 1 : 0;
  const std::size_t ePos = sci.find('e');
  // Joins the leading digit with the fraction and skips the point; mant + 2 is the index of the
  // first fractional digit.
  std::string digits = sci.substr(mant, 1) + sci.substr(mant + 2, ePos - mant - 2);
  const int exponent = std::stoi(sci.substr(ePos + 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Trailing zeros were stripped, but at least one digit is kept, so "419000000000000" became
  // "419". Both zeros end here, which makes -0.0 give "0" without a sign.
  if (digits == "0") return "0";
  std::string out = negative ? "-" : "";
  if (exponent >= 0) {
    // With digits "13" and exponent 2, intLen is 3, so the digits are padded to "130". With digits
    // "1037" and exponent 1, the point goes after two digits: "10.37".
    const auto intLen = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intLen)
      out += digits + std::string(intLen - digits.size(), '0');
    else
      out += digits.substr(0, intLen) + "." + digits.substr(intLen);
  } else {
    // Exponent -5 with digits "1" gives "0." plus four zeros plus "1", which is "0.00001".
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return out;
}

}  // namespace

// Compares WriteNumberText with ReferenceText over the extremes and subnormals, and over halfway
// values such as 0.5, 9.5 and 999999999999999.5. It also runs 200000 rounds that each add four
// random values of different kinds.
TEST(NumberText, WritesWhatFifteenDigitRoundingGivesForAnyDouble) {
  std::mt19937_64 random(7);
  std::vector<double> values = {std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(),
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::min(),
                                0.5,
                                9.5,
                                0.15,
                                1e22,
                                1e23,
                                5e-324,
                                999999999999999.4,
                                999999999999999.5,
                                0.1 + 0.7};
  std::uniform_int_distribution<int> cents(-1000000, 1000000);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int k = 0; k < 200000; ++k) {
    double bits;
    const std::uint64_t raw = random();
    // memcpy turns 64 random bits into a double without breaking aliasing rules, so NaNs,
    // infinities and subnormals all turn up.
    std::memcpy(&bits, &raw, sizeof bits);
    values.push_back(bits);                                        // any pattern, NaN and infinity included
    values.push_back(cents(random) / 100.0);                       // beacon-like readings
    values.push_back(cents(random) * 0.001 * 1000);                // scaled ones
    values.push_back(unit(random) * std::pow(10.0, k % 40 - 20));  // many digits, any size
  }
  int mismatches = 0;
  for (double v : values) {
    // WriteNumberText fills a buffer of kMaxNumberTextSize chars and returns the length it wrote.
    // The size check below guards that bound for every value.
    char text[telemetry::kMaxNumberTextSize];
    const std::string written(text, telemetry::WriteNumberText(v, text));
    // Only the first nine mismatches are printed, but the count covers them all.
    if (written != ReferenceText(v) && ++mismatches < 10)
      ADD_FAILURE() << std::hexfloat << v << ": " << written << " != " << ReferenceText(v);
    ASSERT_LE(written.size(), telemetry::kMaxNumberTextSize);
  }
  EXPECT_EQ(mismatches, 0);
}

// Short tokens take a quicker route than long ones: both must read the
// double the C library reads, for any digits, point and exponent.
TEST(LeadingNumber, ReadsWhatTheCLibraryReadsForAnyDigits) {
  std::mt19937 random(11);
  int mismatches = 0;
  // Each token has 1 to 20 digits and an optional minus sign. A point goes before digit number
  // point; when point equals digits, the token has no point. An e or d exponent from -30 to 30 is
  // added half of the time.
  for (int k = 0; k < 300000; ++k) {
    std::string token = random() % 4 == 0 ? "-" : "";
    const int digits = static_cast<int>(random() % 20) + 1;
    const int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) token += '.';
      token += static_cast<char>('0' + random() % 10);
    }
    if (random() % 2 == 0) token += (random() % 2 ? "e" : "d") + std::to_string(static_cast<int>(random() % 61) - 30);
    std::string c = token;
    // strtod has no d exponent, so the expected value comes from the same token with d turned into
    // e.
    std::replace(c.begin(), c.end(), 'd', 'e');
    const double expected = std::strtod(c.c_str(), nullptr);
    // A trailing "v", as on a beacon reading, checks that reading stops where the number ends.
    const auto got = LeadingNumber(token + "v");
    if ((!got || *got != expected || std::signbit(*got) != std::signbit(expected)) && ++mismatches < 10)
      ADD_FAILURE() << token << ": " << (got ? std::to_string(*got) : "absent") << " != " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}
