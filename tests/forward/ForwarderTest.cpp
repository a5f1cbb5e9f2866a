// The forwarder against a real SiDS server on a loopback port: the fields
// of each frame, outages, refusals, restarts, and nothing while off.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>

#include "forward/Forwarder.h"
#include "forward/SidsForm.h"
#include "history/HistoryStore.h"
#include "tests/forward/SidsServer.h"

namespace {

// Upper bound for every wait on the forwarder; a wait returns as soon as its condition holds.
constexpr int kWaitMs = 10000;

// The first line begins with a six-character time label, which the forwarder leaves out of the
// frame; the second line has no label.
const char* const kLines[] = {"12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.17d eeeeeteette",
                              "0 qz9kvx kvlorb4 0 4.17v 0.17a 10.18d eeeeetettte"};

class ForwarderTest : public testing::Test {
 protected:
  // The server listens first so that its URL can go into the settings text, and the store opens
  // the history before Start so that openHistory finds the file.
  void SetUp() override {
    ASSERT_TRUE(server_.listen());
    path_ = dir_.filePath("history.sqlite3");
    ASSERT_EQ(store_.open(path_.toStdString()).state, history::StoreState::Writable);
    station_ = forward::ReadStation(settings::ParseSettings(
        "CALLSIGN=QB5RT\nLATITUDE=52.52\nLONGITUDE=13.405\nNORAD_ID=99999\nFORWARD=on\nSIDS_URL=" +
            server_.url().toStdString() + "\n",
        '/'));
    ASSERT_TRUE(station_.complete()) << station_.whatIsWrong();
    forwarder_ = Start();
  }

  std::unique_ptr<forward::Forwarder> Start() {
    auto f = std::make_unique<forward::Forwarder>();
    // Short pauses keep the retry tests fast; the restart test raises the first two values to
    // 60000 for its short-lived forwarder.
    f->setPauses({20, 100, 2000});
    f->setStation(station_);
    EXPECT_EQ(f->openHistory(path_), "");
    f->setEnabled(true);
    return f;
  }

  // Stores a line received at `received` and hands it to `f`.
  std::int64_t Receive(forward::Forwarder& f, const char* line, std::int64_t received) {
    const int written = store_.store(
        history::MakeArrival(line, "test", received, history::TimeRule::ArrivalTime, history::Repeats::Impossible));
    EXPECT_EQ(written, 1);
    // Hands over every id from the latest store call, then returns the first of them.
    f.framesStored(store_.storedIds());
    return store_.storedIds().at(0);
  }
  std::int64_t Receive(const char* line, std::int64_t received) { return Receive(*forwarder_, line, received); }

  // Polls until the three counts match and the forwarder reports idle, so no request is still in
  // flight; returns false after kWaitMs.
  bool WaitForCounts(int forwarded, int waiting, int refused) {
    return QTest::qWaitFor(
        [&] {
          const forward::Counts c = forwarder_->counts();
          return c.forwarded == forwarded && c.waiting == waiting && c.refused == refused && forwarder_->isIdle();
        },
        kWaitMs);
  }

  static QUrlQuery Form(const SidsServer::Request& r) { return QUrlQuery(QString::fromLatin1(r.body)); }

  // Taken once per test, so receive times set relative to it stay fixed while the test runs.
  std::int64_t now_ = QDateTime::currentMSecsSinceEpoch();
  QTemporaryDir dir_;
  QString path_;
  SidsServer server_;
  history::HistoryStore store_;
  forward::Station station_;
  std::unique_ptr<forward::Forwarder> forwarder_;
};

TEST_F(ForwarderTest, FramesArriveOldestFirstWithExactlyTheFields) {
  QSignalSpy counts(forwarder_.get(), &forward::Forwarder::countsChanged);
  Receive(kLines[0], now_ - 1000);
  // This line was received 61007 ms before now_, earlier than the first line, so it goes first and
  // becomes requests[0].
  Receive(kLines[1], now_ - 61007);
  ASSERT_TRUE(WaitForCounts(2, 0, 0));
  // The status line hears of each change once, and of the last one.
  ASSERT_FALSE(counts.isEmpty());
  EXPECT_EQ(counts.last(), QVariantList({2, 0, 0}));
  // Neighbouring emissions must differ, so the signal is never sent twice with unchanged counts.
  for (int i = 1; i < counts.size(); ++i) EXPECT_NE(counts[i], counts[i - 1]);
  ASSERT_EQ(server_.requests.size(), 2);
  const SidsServer::Request& r = server_.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/telemetry/");
  EXPECT_EQ(r.headers.value("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.headers.value("user-agent"), "kvlorb4-cw/" KVL_VERSION);
  const QUrlQuery form = Form(r);
  QStringList names;
  for (const auto& item : form.queryItems()) names << item.first;
  // The field names are checked in their order, not only as a set.
  EXPECT_EQ(names,
            QStringList({"noradID", "source", "timestamp", "frame", "locator", "longitude", "latitude", "version"}));
  EXPECT_EQ(form.queryItemValue("noradID"), "99999");
  EXPECT_EQ(form.queryItemValue("source"), "QB5RT");
  // The timestamp must be IsoUtcMillis of the receive time, not of the send time.
  EXPECT_EQ(form.queryItemValue("timestamp", QUrl::FullyDecoded),
            QString::fromStdString(forward::IsoUtcMillis(now_ - 61007)));
  // frame is the line encoded as hex, in upper case only.
  EXPECT_EQ(QByteArray::fromHex(form.queryItemValue("frame").toLatin1()), QByteArray(kLines[1]));
  EXPECT_EQ(form.queryItemValue("frame"), form.queryItemValue("frame").toUpper());
  EXPECT_EQ(form.queryItemValue("locator"), "longLat");
  // Coordinates carry four decimals and a hemisphere letter, so 13.405 becomes 13.4050E.
  EXPECT_EQ(form.queryItemValue("longitude"), "13.4050E");
  EXPECT_EQ(form.queryItemValue("latitude"), "52.5200N");
  EXPECT_EQ(form.queryItemValue("version"), KVL_VERSION);
  // The time label is not part of the frame.
  EXPECT_EQ(QByteArray::fromHex(Form(server_.requests[1]).queryItemValue("frame").toLatin1()),
            QByteArray(kLines[0]).mid(6));
}

// What the server answers first, and what then becomes of one frame.
struct OutageCase {
  const char* name;
  std::vector<SidsServer::Answer> answers;
  int requests;  // the frame is sent this often in all
  // True when the last listed answer refuses the frame for good instead of being followed by a
  // success.
  bool refused;
};
// Lets gtest name each parameter by its case name in the output.
void PrintTo(const OutageCase& c, std::ostream* os) { *os << c.name; }
class Outage : public ForwarderTest, public testing::WithParamInterface<OutageCase> {};

TEST_P(Outage, FrameGoesOnceOrIsRefusedForGood) {
  // The listed answers go to the first requests in order; later requests get the server's default
  // answer.
  for (const SidsServer::Answer& a : GetParam().answers) server_.answers.push_back(a);
  const std::int64_t id = Receive(kLines[0], now_);
  ASSERT_TRUE(WaitForCounts(GetParam().refused ? 0 : 1, 0, GetParam().refused ? 1 : 0))
      << forwarder_->stateText(id).toStdString();
  EXPECT_EQ(server_.requests.size(), GetParam().requests);
  // Every retry must send the identical body, so the original timestamp and frame are kept.
  for (const SidsServer::Request& r : server_.requests) EXPECT_EQ(r.body, server_.requests[0].body);
  if (GetParam().refused) {
    EXPECT_TRUE(forwarder_->stateText(id).contains("unknown satellite")) << forwarder_->stateText(id).toStdString();
    // A later frame goes; the refused one is not tried again.
    Receive(kLines[1], now_ + 1);
    ASSERT_TRUE(WaitForCounts(1, 0, 1));
    EXPECT_EQ(server_.requests.size(), GetParam().requests + 1);
    EXPECT_NE(server_.requests.back().body, server_.requests[0].body);
  }
}

// Each case's request count is its number of answers plus one final success, or one for a refusal:
// two 500s give 3 requests, and one missed answer gives 2.
INSTANTIATE_TEST_SUITE_P(Answers, Outage,
                         testing::Values(OutageCase{"500_500_then_201", {{500, "busy"}, {500, "busy"}}, 3, false},
                                         OutageCase{"429_then_201", {{429, "slow down"}}, 2, false},
                                         OutageCase{"no_answer_in_time_then_201", {{0, "", true}}, 2, false},
                                         OutageCase{"400_refused", {{400, "unknown satellite"}}, 1, true},
                                         OutageCase{"403_refused", {{403, "unknown satellite"}}, 1, true}));

TEST_F(ForwarderTest, FramesStoredBeforeTheProgramEndedGoAtTheNextStart) {
  // 503 answers keep both frames unsent while this first forwarder runs.
  server_.otherwise = {503, "down"};
  Receive(kLines[0], now_ - 2);
  Receive(kLines[1], now_ - 1);
  // Waits until at least one request has been tried and nothing is in flight before the forwarder
  // is dropped.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server_.requests.isEmpty() && forwarder_->isIdle(); }, kWaitMs));
  forwarder_.reset();
  // Two frames stored and queued, and the program gone before it could send them.
  auto first = Start();
  // Long pauses keep this short-lived forwarder from retrying the earlier frames before it is
  // destroyed.
  first->setPauses({60000, 60000, 2000});
  const std::int64_t third = Receive(*first, kLines[0], now_);
  first.reset();
  // Requests counted before the last forwarder starts, so that only its sends are compared.
  const int before = server_.requests.size();
  server_.otherwise = {201, ""};
  forwarder_ = Start();
  // All three frames, two from the first run and one from the short-lived forwarder, must go after
  // the restart.
  ASSERT_TRUE(WaitForCounts(3, 0, 0));
  EXPECT_EQ(server_.requests.size(), before + 3);
  EXPECT_TRUE(forwarder_->stateText(third).startsWith("Forwarded"));
}

TEST_F(ForwarderTest, NothingGoesForFramesReceivedWhileOff) {
  forwarder_->setEnabled(false);
  const std::int64_t id = Receive(kLines[0], now_);
  // The spy is attached before enabling, so an idle emitted during setEnabled is not missed.
  QSignalSpy idle(forwarder_.get(), &forward::Forwarder::idle);
  forwarder_->setEnabled(true);
  // Enabling again must not pick up the frame received while off; the forwarder reaches idle
  // without sending a request.
  ASSERT_TRUE(idle.wait(kWaitMs));
  EXPECT_TRUE(server_.requests.isEmpty());
  EXPECT_EQ(forwarder_->counts().waiting, 0);
  EXPECT_TRUE(forwarder_->stateText(id).startsWith("Not forwarded"));
}

TEST_F(ForwarderTest, IncompleteSettingsSendNothingAndSayWhy) {
  const forward::Station s = forward::ReadStation(settings::ParseSettings("CALLSIGN=QB5RT\nFORWARD=on\n", '/'));
  QSignalSpy status(forwarder_.get(), &forward::Forwarder::status);
  // A station without latitude, longitude and NORAD_ID makes the forwarder unavailable and emits
  // one status naming the missing keys.
  forwarder_->setStation(s);
  EXPECT_FALSE(forwarder_->available());
  EXPECT_FALSE(forwarder_->isActive());
  ASSERT_EQ(status.size(), 1);
  EXPECT_TRUE(status[0][0].toString().contains("LATITUDE LONGITUDE NORAD_ID")) << status[0][0].toString().toStdString();
  // A frame received in this state is marked not forwarded instead of being queued.
  const std::int64_t id = Receive(kLines[0], now_);
  EXPECT_EQ(forwarder_->counts().waiting, 0);
  EXPECT_TRUE(forwarder_->stateText(id).startsWith("Not forwarded"));
}

TEST_F(ForwarderTest, AHistoryMadeAfterTheStartIsOpenedWithItsFirstFrames) {
  const QString later = dir_.filePath("later/history.sqlite3");
  // openHistory reports an error for a file that does not exist yet, but the forwarder stays
  // available.
  EXPECT_NE(forwarder_->openHistory(later), "");
  EXPECT_TRUE(forwarder_->available());
  // Once the store has created the file, the next framesStored lets the forwarder open it and
  // send.
  ASSERT_EQ(store_.open(later.toStdString()).state, history::StoreState::Writable);
  Receive(kLines[0], now_);
  ASSERT_TRUE(WaitForCounts(1, 0, 0));
}

TEST_F(ForwarderTest, WithoutAHistoryNothingIsAvailable) {
  // An empty path means no history, and missingText then names HISTORY=off.
  forwarder_->openHistory(QString());
  EXPECT_FALSE(forwarder_->available());
  EXPECT_TRUE(forwarder_->missingText().contains("HISTORY=off")) << forwarder_->missingText().toStdString();
}

}  // namespace

int main(int argc, char* argv[]) {
  // QCoreApplication must exist before the tests run, because QTest::qWaitFor and QSignalSpy::wait
  // process its events.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
