// The forwarding state beside the frames in the history file: order, one
// sender per frame, and what is left after a program ends.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "forward/ForwardQueue.h"
#include "forward/SidsForm.h"
#include "history/HistoryStore.h"

namespace {

namespace fs = std::filesystem;
using forward::FrameState;

// Twelve hours after a fixed UTC midnight, in milliseconds; every receive time in these tests is
// built from it.
const history::Millis kT0 = history::UtcMidnight(2026, 12, 13) + 12 * history::kHour;

class ForwardQueueTest : public testing::Test {
 protected:
  // Each test gets a folder named for the process and the test, removed first so that leftovers
  // from an earlier run cannot change the result. The store opens and creates the history file
  // before the queue opens it, because the queue refuses a history that does not exist.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("forward-queue-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    path_ = (dir_ / "history.sqlite3").string();
    ASSERT_EQ(store_.open(path_).state, history::StoreState::Writable);
    ASSERT_EQ(queue_.open(path_), "");
  }
  // Closes in the reverse order of opening before the folder is deleted.
  void TearDown() override {
    queue_.close();
    store_.close();
    fs::remove_all(dir_);
  }
  // Stores lines received at the given times; returns their ids.
  std::vector<std::int64_t> Store(const std::vector<history::Millis>& times) {
    std::vector<std::int64_t> ids;
    for (history::Millis t : times) {
      // Each line carries t mod 100000, so lines stored at different times differ in text; store
      // must report one frame written, and storedIds then holds its id.
      const std::string line = "0 qz9kvx kvlorb4 0 4.19v 0.13a " + std::to_string(t % 100000) + "d eeeeeteette";
      EXPECT_EQ(store_.store(history::MakeArrival(line, "test", t, history::TimeRule::ArrivalTime,
                                                  history::Repeats::Impossible)),
                1);
      ids.push_back(store_.storedIds().at(0));
    }
    return ids;
  }

  fs::path dir_;
  std::string path_;
  history::HistoryStore store_;
  forward::ForwardQueue queue_;
};

TEST_F(ForwardQueueTest, OldestReceivedGoesFirstAndOnlyQueuedFramesGo) {
  // The receive times are 2000, 1000 and 3000 ms after kT0, so ids[1] is the oldest and must come
  // first even though it was stored second.
  const auto ids = Store({kT0 + 2000, kT0 + 1000, kT0 + 3000});
  ASSERT_TRUE(queue_.enqueue({ids[0], ids[1]}));  // the third came while forwarding was off
  const auto first = queue_.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frameId, ids[1]);
  // take claims the frame before it is sent; markSent then records the success at the later time.
  ASSERT_TRUE(queue_.take(first->frameId, kT0 + 5000));
  queue_.markSent(first->frameId, kT0 + 5100);
  const auto second = queue_.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->frameId, ids[0]);
  ASSERT_TRUE(queue_.take(second->frameId, kT0 + 6000));
  // A refusal is final: the frame is not offered again, and its reason is kept for status.
  queue_.markRefused(second->frameId, kT0 + 6100, "HTTP 400 Bad Request");
  EXPECT_FALSE(queue_.next());
  EXPECT_EQ(queue_.status(ids[2]).state, FrameState::None);
  EXPECT_EQ(queue_.status(ids[0]).reason, "HTTP 400 Bad Request");
  const forward::Counts c = queue_.counts();
  EXPECT_EQ(c.forwarded, 1);
  EXPECT_EQ(c.refused, 1);
  EXPECT_EQ(c.waiting, 0);
}

TEST_F(ForwardQueueTest, AFrameGoesToOneProgramOnly) {
  const auto ids = Store({kT0});
  ASSERT_TRUE(queue_.enqueue(ids));
  forward::ForwardQueue other;
  ASSERT_EQ(other.open(path_), "");
  ASSERT_TRUE(other.next());
  // Two queues on one file act as two programs: once one has taken the frame, take on the other
  // fails.
  EXPECT_TRUE(other.take(ids[0], kT0));
  EXPECT_FALSE(queue_.take(ids[0], kT0));
  EXPECT_FALSE(queue_.next());  // in flight elsewhere, not waiting
}

TEST_F(ForwardQueueTest, AFailureWaitsItsPauseAndCountsItsAttempts) {
  const auto ids = Store({kT0});
  ASSERT_TRUE(queue_.enqueue(ids));
  ASSERT_TRUE(queue_.take(ids[0], kT0));
  // markFailed records the attempt time and the earliest time for a retry; next still returns the
  // frame, and its attempts and notBefore tell the caller to wait until kT0 + 15000.
  queue_.markFailed(ids[0], kT0, kT0 + 15000, "HTTP 500");
  const auto due = queue_.next();
  ASSERT_TRUE(due);
  EXPECT_EQ(due->attempts, 1);
  EXPECT_EQ(due->notBefore, kT0 + 15000);
  EXPECT_EQ(queue_.counts().waiting, 1);
}

TEST_F(ForwardQueueTest, AMarkInFlightLeftByAnEndedProgramIsNeverSentAgain) {
  const auto ids = Store({kT0, kT0 + 1});
  ASSERT_TRUE(queue_.enqueue(ids));
  ASSERT_TRUE(queue_.take(ids[0], kT0));
  queue_.close();  // the program ends while sending
  ASSERT_EQ(queue_.open(path_), "");
  // Within the grace a running program may still hear back.
  EXPECT_TRUE(queue_.settle(kT0 + 1000).empty());
  EXPECT_EQ(queue_.next()->frameId, ids[1]);
  EXPECT_EQ(queue_.status(ids[0]).state, FrameState::InFlight);
  // Past kInFlightGraceMillis the old claim turns Interrupted and counts as not sent; it is never
  // queued again.
  const auto settled = queue_.settle(kT0 + forward::kInFlightGraceMillis + 1);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0].frameId, ids[0]);
  EXPECT_EQ(settled[0].state, FrameState::Interrupted);
  EXPECT_EQ(queue_.next()->frameId, ids[1]);
  EXPECT_EQ(queue_.status(ids[0]).state, FrameState::Interrupted);
  EXPECT_EQ(queue_.counts().notSent, 1);
}

TEST_F(ForwardQueueTest, FramesOlderThanAWeekWhenTheyCouldGoAreNotSentButKept) {
  // At kT0 + kMaxAgeMillis + 1 the first frame is one millisecond past the limit and turns Stale,
  // while the second is 1 ms old and stays due; both frames stay in the store.
  const auto ids = Store({kT0, kT0 + forward::kMaxAgeMillis});
  ASSERT_TRUE(queue_.enqueue(ids));
  const auto settled = queue_.settle(kT0 + forward::kMaxAgeMillis + 1);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0].state, FrameState::Stale);
  const auto due = queue_.next();
  ASSERT_TRUE(due);
  EXPECT_EQ(due->frameId, ids[1]);
  EXPECT_EQ(queue_.status(ids[0]).state, FrameState::Stale);
  EXPECT_EQ(store_.frameCount(), 2);
}

TEST_F(ForwardQueueTest, AnErasedFrameTakesItsStateAlong) {
  const auto ids = Store({kT0});
  ASSERT_TRUE(queue_.enqueue(ids));
  // Erasing the range [kT0, kT0] removes the one frame, and its queue entry must go with it.
  ASSERT_EQ(store_.erase({kT0, kT0}), 1);
  EXPECT_EQ(queue_.counts().waiting, 0);
  // SQLite hands the freed id out again: the new frame must not inherit.
  const auto again = Store({kT0 + 5});
  EXPECT_EQ(queue_.status(again[0]).state, FrameState::None);
}

TEST_F(ForwardQueueTest, StatesOfTheFramesAtOneTime) {
  // Two frames share one receive time and only the second is queued; statusAt lists both, the
  // queued one included, with None for ids[0] and Waiting for ids[1].
  const auto ids = Store({kT0, kT0});
  ASSERT_TRUE(queue_.enqueue({ids[1]}));
  const auto states = queue_.statusAt(kT0);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].state, FrameState::None);
  EXPECT_EQ(states[1].state, FrameState::Waiting);
}

TEST(ForwardQueue, NeedsTheHistoryAndNeverCreatesIt) {
  forward::ForwardQueue q;
  const std::string path = (fs::temp_directory_path() / ("no-history-" + std::to_string(::getpid()))).string();
  // open returns a non-empty error text for a missing file and leaves nothing on disk.
  EXPECT_NE(q.open(path), "");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
